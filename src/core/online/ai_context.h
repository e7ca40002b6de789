// The short summary of this PC that travels with every question to the assistant, from what
// the caller has already read (the hardware, the benchmark history, the applied tweaks, the
// installed games).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/bench/bench.h"
#include "core/games/entry.h"
#include "core/hardware/hardware.h"

namespace vorlix::ai {

struct PcFacts {
    std::shared_ptr<const hardware::Hardware> hardware; // null before the hardware is known
    std::pair<double, double> scores { 100, 100 }; // GPU score, CPU score
    bool laptop = false;
    std::optional<bench::Display> monitor; // once it has been read
    // The benchmark history, or none when it could not be read (the line is left out).
    std::optional<std::vector<bench::BenchResult>> history;
    // The titles of the applied tweaks in catalogue order, or none when they could not be
    // read (the line is left out); and the catalogue's size.
    std::optional<std::vector<std::string>> applied_tweaks;
    std::size_t tweak_count = 0;
    std::shared_ptr<const std::vector<GameEntry>> games; // null before the first scan
};

// The summary's lines joined by line feeds (none at the end).
std::string pc_summary(const PcFacts& facts);

// "Включено твиков: n из total", with the first 25 applied titles after a colon when n > 0.
std::string tweaks_line(const std::vector<std::string>& applied_titles, std::size_t total);

} // namespace vorlix::ai

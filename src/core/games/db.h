// The program's knowledge of hardware and games: rating tables of graphics cards and
// processors (RTX 3060 and Ryzen 5 5600X are 100), the built-in database of 201 games,
// and the formulas that turn two ratings into expected frame rates, a verdict, a PC
// score, a ladder of reference PCs and upgrade advice. Pure computation over constant
// tables; callable from any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/hardware/hardware.h"

namespace vorlix::games_db {

struct Rating {
    int score = 0;
    bool known = false;
    bool operator==(const Rating&) const = default;
};

struct ScoreKey {
    std::string_view key;
    int score = 0;
};
// The rating tables in their listed order (142 and 140 keys).
std::span<const ScoreKey> GPU_SCORES();
std::span<const ScoreKey> CPU_SCORES();
// The match orders: indexes into the table, longest key first, equal lengths in table order.
const std::vector<std::size_t>& _GPU_KEYS();
const std::vector<std::size_t>& _CPU_KEYS();

struct ReferencePc {
    std::string_view label;
    std::string_view gpu_key;
    std::string_view cpu_key;
};
std::span<const ReferencePc> REFERENCE_PCS();

struct Upgrade {
    int rating = 0;
    std::string_view text;
};
// Ascending by rating.
std::span<const Upgrade> GPU_UPGRADES();
std::span<const Upgrade> CPU_UPGRADES();

// The table look-up: the first key (longest first, then table order) found inside the
// normalised name; `nullopt`-like score 0 / known false when none is.
Rating _match_gpu(std::string_view name);
Rating _match_cpu(std::string_view name);
std::string normalise(std::string_view name);

Rating gpu_score(std::string_view name);
Rating cpu_score(std::string_view name, int threads = 0, int mhz = 0);
bool cpu_known(std::string_view name);
int pc_score(double gpu, double cpu);

// The formula's frame rates (whole, cut towards zero) and the verdict on the 1080p rate
// before the cut.
struct Estimate {
    long long fps1080 = 0;
    long long fps1440 = 0;
    std::pair<std::string, std::string> verdict; // (label, colour)
    bool operator==(const Estimate&) const = default;
};
// nullopt for a row without "base".
std::optional<Estimate> estimate(const nlohmann::ordered_json& game, double gpu, double cpu, double ram_gb, double vram_gb);
// The same as {"1080", "1440", "verdict": [label, colour]}, or null.
nlohmann::ordered_json estimate_fps(const nlohmann::ordered_json& game, double gpu, double cpu, double ram_gb, double vram_gb);
std::pair<std::string, std::string> verdict(double fps);

std::string pretty(std::string_view key);
// [{"name", "spec", "score"}] in ladder order.
nlohmann::ordered_json reference_ladder();
// The main adapter by rating (first among equals), or the placeholder "Не определена".
hardware::Adapter main_gpu(const hardware::HardwareInfo& info);
// (title, text) pairs for a HardwareInfo and the two ratings.
std::vector<std::pair<std::string, std::string>> upgrade_advice(const hardware::HardwareInfo& info, double gpu, double cpu);

// The 201 rows, in catalogue order (a JSON array of GameInfo objects).
const nlohmann::ordered_json& GAMES();
// Row look-ups; nullptr when absent. `by_name` takes the lower-cased full name, looked up
// whole among the index keys (which are the row names cut before the first " (").
const nlohmann::ordered_json* game_by_appid(long long appid);
const nlohmann::ordered_json* game_by_name(std::string_view lower_name);
// The indexes behind the look-ups, built once; the pointers lead into GAMES().
const std::map<long long, const nlohmann::ordered_json*>& GAMES_BY_APPID();
const std::map<std::string, const nlohmann::ordered_json*, std::less<>>& GAMES_BY_NAME();
// The GAMES_BY_NAME key of a name: lower case, cut before the first " (".
std::string name_key(std::string_view name);

} // namespace vorlix::games_db

// The shared run-time state `ST`: what the loaders found about the PC and its games, the
// change journal, the liveness fields the launcher watches, the estimate cache and the
// application lock. Loaders publish whole values (the hardware fields together, the
// games list replaced as a whole) through atomic shared pointers, so readers on request
// threads never see a half-built value and never wait for a loader.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <utility>

#include "core/backup.h"

namespace vorlix::server {

// The hardware fields, published together: a reader that sees `hw` also sees the rest.
struct Hardware {
    std::shared_ptr<const nlohmann::ordered_json> hw;   // HardwareInfo
    std::shared_ptr<const nlohmann::ordered_json> gpu;  // the main GPU: at least "name", "vram_gb"
    std::pair<double, double> scores { 100, 100 };      // GPU score, CPU score
    std::pair<bool, bool> known { false, false };       // found in the rating tables
};

struct State {
    State();
    ~State();

    // The change journal; the only instance in the program.
    system::Backup backup;

    // Null until the hardware loader has finished.
    std::atomic<std::shared_ptr<const Hardware>> hardware;
    // The discovered games (a JSON list of entries) sorted by name; null until the first
    // Steam scan has finished. Replaced whole, never changed in place.
    std::atomic<std::shared_ptr<const nlohmann::ordered_json>> games;
    std::atomic<bool> games_done { false };

    // Liveness: seconds since the epoch, 0 = never.
    std::atomic<double> heartbeat { 0 };
    std::atomic<double> bye_at { 0 };

    // The application lock (not re-entrant). Whoever changes the system through the journal
    // holds it across the change and the save: tweaks, the full restore, per-game presets.
    std::mutex lock;

    // True when the system reported a battery at start.
    const bool laptop;

    // Store-based estimates by Steam appid; each insert and clear is atomic for readers.
    std::optional<nlohmann::ordered_json> est_get(long long appid) const;
    void est_put(long long appid, nlohmann::ordered_json estimate);
    void est_clear();

    // Convenience readers of the published values.
    std::shared_ptr<const nlohmann::ordered_json> hw() const;
    std::pair<double, double> scores() const;
    std::pair<bool, bool> known() const;

private:
    mutable std::mutex m_est_mutex;
    std::map<long long, nlohmann::ordered_json> m_est;
};

State& ST();

// The first entry of ST's games whose "id" equals `id`; nullopt also before the first scan.
std::optional<nlohmann::ordered_json> find_game(const std::string& id);

// Seconds since the epoch (wall clock, as the liveness rules are stated in).
double now_seconds();

} // namespace vorlix::server

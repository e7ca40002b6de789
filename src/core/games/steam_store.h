// The Steam store look-up: search by name, a game's PC requirements rated with the games
// database's tables, a database-like row made from them, and matching other launchers' game
// names to Steam appids. Every answer of the store is kept in requirements_cache.json, so each
// game is fetched at most once per installation; the `Store` object owns that cache (the
// program's state holds the one instance) and is safe to call from many threads.
#pragma once

#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/games/store_text.h"
#include "core/base/web.h"

namespace vorlix::steam_store {

// requirements_cache.json in the data folder.
std::string CACHE_FILE();
// The User-Agent of every store request.
inline constexpr const char* UA = "Mozilla/5.0 Vorlix";

// A row in the games database's shape, made from the store's requirements.
struct StoreGame {
    std::optional<std::string> name;
    long long appid = 0;
    std::optional<double> base; // null when no block could be rated
    double cpu = 0.4;
    int ram = 8;
    int vram = 4;
    std::string source; // "rec" or "min"; "" without a base
    std::string req_gpu;
    std::string req_cpu;
};

// The store is asked through `web` (its "store_api" address).
// At most 24 "app" items; empty on any failure. Not cached.
std::vector<SearchItem> search(const web::Services& web, const std::string& term);

// The look-ups whose answers are kept: the cache in memory and its file. The file is read
// on the first look-up, so a new Store sees what an earlier run (or instance) kept. The store
// is asked through `web`, which must outlive it.
class Store {
public:
    explicit Store(const web::Services& web, std::string file = CACHE_FILE());
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Cached per id; nullopt when the store did not answer (nothing cached).
    std::optional<Requirements> requirements(long long appid);
    // nullopt when the store did not answer. `name` only when the store gives none.
    std::optional<StoreGame> game_from_req(long long appid, const std::string& name = "");
    // The Steam appid of a launcher's game name; nullopt when none matched or the look-up failed.
    std::optional<long long> match_appid(const std::string& name);

private:
    void load_once();
    void save();

    const web::Services& m_web;
    const std::string m_file;
    std::mutex m_lock; // the cache in memory and its file
    bool m_loaded = false;
    nlohmann::ordered_json m_cache = nlohmann::ordered_json::object();
    bool m_unreadable = false;
};

// The rating tables as `Rate` functions (processors only when the table knows them).
std::optional<double> rate_gpu(std::string_view name);
std::optional<double> rate_cpu(std::string_view name);
// The row of a requirements record, as `game_from_req` makes it.
StoreGame game_row(const Requirements& r, long long appid, const std::string& name);

} // namespace vorlix::steam_store

// The shared run-time state: what the loaders found about the PC and its games, the change
// journal, the settings store, the store look-up cache, the liveness fields the launcher
// watches, the estimate cache, the long-lived job runners, the online units with their caches
// and locks, and the application lock. The program makes one (`ST`, in the launcher) and
// passes it to the server, the routes, the loaders and the jobs; a test makes its own.
// Loaders publish whole values (the hardware fields together, the games list replaced as a
// whole) as `Published` values, so readers on request threads never see a
// half-built value and never wait for a loader.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/published.h"
#include "core/online/ai.h"
#include "core/online/auth.h"
#include "core/journal/journal.h"
#include "core/cleaner/cleaner.h"
#include "core/bench/bench.h"
#include "core/bench/history.h"
#include "core/online/community.h"
#include "core/drivers/drivers.h"
#include "core/games/entry.h"
#include "core/hardware/hardware.h"
#include "core/online/hwid.h"
#include "core/base/jobs.h"
#include "core/online/leaderboard.h"
#include "core/bench/monitor.h"
#include "core/online/news.h"
#include "core/online/service.h"
#include "core/base/settings.h"
#include "core/games/steam.h"
#include "core/games/steam_store.h"
#include "core/update/updater.h"
#include "core/base/web.h"

namespace vorlix::server {

// Where the game loader finds games. The launcher units plug in here; a State made for a
// test finds nothing unless the test sets its sources.
struct GameSources {
    std::function<std::vector<GameEntry>()> steam;   // installed Steam games
    std::function<std::vector<GameEntry>()> others;  // the other launchers' games
    // The Steam appid the store finds for a name; nullopt when none (or the look-up failed).
    // Asked through the state's store, whose cache keeps the answers.
    std::function<std::optional<long long>(steam_store::Store& store, const std::string& name)> store_appid;
};

// The game list and whether the scan that made it has ended, published as one value, so
// that a reader never pairs one scan's list with another scan's end (a snapshot that said
// "done" beside the previous list would stop the front-end's polling on stale games).
class GameList {
public:
    struct Value {
        // Sorted by name; null until the first Steam scan has published.
        std::shared_ptr<const std::vector<GameEntry>> list;
        bool done = false;
    };
    // Both together, as one scan left them.
    std::shared_ptr<const Value> both() const { return m_value.load(); }
    std::shared_ptr<const std::vector<GameEntry>> load() const { return both()->list; }
    bool done() const { return both()->done; }
    // A new list and its state in one step.
    void publish(std::shared_ptr<const std::vector<GameEntry>> list, bool done);
    // A new list; the done flag stays as it is.
    void store(std::shared_ptr<const std::vector<GameEntry>> list);
    GameList& operator=(std::shared_ptr<const std::vector<GameEntry>> list)
    {
        store(std::move(list));
        return *this;
    }
    // The flag alone; the list stays.
    void set_done(bool done);

private:
    std::mutex m_write;  // one change at a time, each on the value the last one left
    Published<const Value> m_value { std::make_shared<const Value>() };
};

// The snapshot's kept part and what it was written from (defined where it is written).
struct SnapshotParts;

// The benchmarks' ways to the PC: the system's, with the processor load measured against
// the baseline GET /api/usage keeps.
bench::Hooks bench_hooks(hardware::UsageBaseline& usage);

struct State {
    // `sources`: where games are found (the real launchers in the program).
    explicit State(GameSources sources = {});
    // Waits for the loaders and jobs it owns, so nothing they touch is torn down under them.
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // The change journal; the only instance in the program.
    system::Backup backup;
    // The outside services' addresses (config.json, read at start) and the one way out.
    web::Services services;
    // The settings file and the one settings lock.
    settings::Store settings;
    // The Steam store's look-ups and their cache file.
    steam_store::Store store { services };
    // Where Steam is, looked up at most once a minute for the library's pictures.
    steam::RootCache steam_root;
    // The kept benchmark results (bench_history.json). Before the online units, whose
    // background submissions read it until their owners end.
    bench::History history;

    // Null until the hardware loader has finished.
    Published<const hardware::Hardware> hardware;
    // The discovered games and whether the last scan has ended; replaced whole.
    GameList games;

    // Liveness: seconds since the epoch, 0 = never.
    std::atomic<double> heartbeat { 0 };
    std::atomic<double> bye_at { 0 };

    // The application lock (not re-entrant). Whoever changes the system through the journal
    // holds it across the change and the save: tweaks, the full restore, per-game presets.
    std::mutex lock;

    // True when the system reported a battery at start.
    const bool laptop;

    // Where the game scans look; set before `load`.
    GameSources sources;
    // The folder the front-end's files are served from (WEB beside the executable).
    std::string web;

    // The game scans: the first at start and every rescan, one at a time.
    jobs::Runner games_job;
    // The tweak batches, one at a time.
    jobs::Runner tweaks_job;

    // The junk measurement and the disk scan, each on its own runner, one run at a time.
    cleaner::JunkScan junk;
    cleaner::DiskScan disk;
    // The memory purge and the code of its last failure.
    cleaner::MemoryPurge memory;
    // The driver survey, the update search and the installation (DRV).
    drivers::Drivers drivers;

    // The sign-in and the session; the launcher tells it where config.json lies.
    auth::Auth auth { services };
    // How the online units reach the service and the user: through `auth`, unless a test
    // installs its own ways.
    online::Connection online { online::real_client(auth, services) };
    // The top list's cache and the submissions.
    leaderboard::Board leaderboard { online };
    // The community's FPS figures and the user's reports.
    community::Figures community { online };
    // The news of the last gathering.
    news::Feed news { services };
    // This PC's id, computed on first use.
    hwid::Id hwid { settings };
    // The assistant's function.
    ai::Assistant assistant { online, hwid };

    // The self-updater (`UPD`) and the runner of its download.
    updater::Updater upd { services };
    jobs::Runner update_job;

    // The processor-time reading GET /api/usage measures the next sample against.
    hardware::UsageBaseline usage;

    // The benchmarks and the stress test (`BENCH`); its stress samples share `usage`.
    bench::Bench bench { bench_hooks(usage) };

    // The monitor the recommendations and game modes aim at (`MONITOR`).
    bench::Monitor monitor;

    // The first game whose id equals `id`; nullopt also before the first scan.
    std::optional<GameEntry> find_game(const std::string& id) const;

    // Runs `work` on a thread the state owns and joins when it goes (the start-up loaders).
    void own_thread(std::function<void()> work);

    // Store-based estimates by Steam appid; each insert and clear is atomic for readers.
    std::optional<nlohmann::ordered_json> est_get(long long appid) const;
    void est_put(long long appid, nlohmann::ordered_json estimate);
    void est_clear();

    // The snapshot's part that changes only on publishing, replaced whole by whichever request
    // finds it out of date; and the last snapshot's length, to reserve the next one's.
    mutable Published<const SnapshotParts> snapshot_parts;
    mutable std::atomic<size_t> snapshot_size { 0 };

    // Convenience readers of the published values.
    std::pair<double, double> scores() const;
    std::pair<bool, bool> known() const;

private:
    mutable std::mutex m_est_mutex;
    std::map<long long, nlohmann::ordered_json> m_est;
    std::mutex m_threads_mutex;
    std::vector<std::thread> m_threads;
};

// Seconds since the epoch (wall clock, as the liveness rules are stated in).
double now_seconds();

} // namespace vorlix::server

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <limits>
#include <thread>
#include <nlohmann/json.hpp>

#include "core/bench/history.h"
#include "common/json_text.h"
#include "core/base/settings.h"
#include "core/tweaks/tweaks.h"
#include "server/bench/json.h"
#include "server/games/estimates.h"
#include "server/server.h"
#include "server/base/state.h"
#include "games_support.h"
#include "snapshot_tree.h"
#include "state_support.h"
#include "test_support.h"

using namespace vorlix;
using nlohmann::ordered_json;
using test::FixturePc;

namespace {

// The written reply and the tree built from the same state, as the program wrote it.
void expect_same_bytes(const server::State& st, const std::string& what)
{
    std::string reference = json_text::dump(test::snapshot_tree(st));
    std::string written = server::snapshot_text(st);
    ASSERT_EQ(written.size(), reference.size()) << what;
    EXPECT_TRUE(written == reference) << what;
    // Again from the kept part.
    EXPECT_TRUE(server::snapshot_text(st) == reference) << what << " (kept)";
}

GameEntry full(GameEntry g, std::string library, std::optional<std::string> url, double size)
{
    g.library = std::move(library);
    g.launch_url = std::move(url);
    g.size_gb = size;
    return g;
}

// Games of every source, names and folders with quotes, control characters, ill-formed
// UTF-8 and Cyrillic, and odd sizes.
std::shared_ptr<const std::vector<GameEntry>> every_source()
{
    auto gog = test::game("gog:1", GameSource::Gog, 570, "Dota 2", "C:\\Games\\\"Dota\"");
    gog.exe_hint = "dota2.exe";
    auto xbox = test::game("xbox:pkg", GameSource::Xbox, std::nullopt, "Forza \x01\x1f\t\n", "D:\\Xbox");
    xbox.pkg = "Microsoft.Forza";
    xbox.art_cover = "cover.png";
    auto rp = test::game("rp:gta", GameSource::Rp, std::nullopt, "GTA5 \xff\xfe RP", "E:\\GTA");
    rp.exe_hint = "launcher.exe";
    rp.gta = true;
    return test::game_list({ full(test::game("steam:730", GameSource::Steam, 730, "Counter-Strike 2"), "C:\\Steam", "steam://rungameid/730", 33.3),
        full(test::game("steam:9", GameSource::Steam, 9, "Ведьмак 3: Дикая Охота — \"GOTY\""), "D:\\Steam\\", std::nullopt, 1e20),
        gog, full(test::game("epic:x", GameSource::Epic, std::nullopt, "Valorant"), "", "com.epicgames.launcher://x", 0.1),
        xbox, rp, full(test::game("steam:0", GameSource::Steam, 0, "\xd0"), "", std::nullopt, -0.0) });
}

// No benchmark history before or after a test.
struct NoHistory {
    NoHistory() { clear(); }
    ~NoHistory() { clear(); }
    static void clear()
    {
        std::error_code ec;
        std::filesystem::remove(bench::HISTORY(), ec);
    }
};

} // namespace

TEST(Snapshot, WrittenBytesEqualTheTree)
{
    NoHistory none;
    {
        server::State nothing;
        expect_same_bytes(nothing, "nothing loaded");
        nothing.games.publish(test::game_list({ test::game("steam:730", GameSource::Steam, 730, "Counter-Strike 2") }), false);
        expect_same_bytes(nothing, "games before the hardware");
    }
    FixturePc pc(59.9, 80);
    expect_same_bytes(pc.st, "hardware without games");

    pc.st.games.publish(every_source(), true);
    pc.st.community.set_stats({ { 730, { 4, 1.2 } }, { 570, { 1, 0.7 } } }, test::now());
    ASSERT_TRUE(server::record_correction(pc.st, "steam:730", 200, 100));
    ASSERT_TRUE(server::record_correction(pc.st, "epic:x", 50, 100));
    bench::BenchResult r;
    r.gpu = r.cpu_single = r.cpu_multi = r.ram = r.total = 1234;
    r.scale = bench::SCALE;
    ASSERT_TRUE(pc.st.history.save(r));
    ASSERT_TRUE(pc.st.settings.update({ { "calib", { { "gpu", 0.1 + 0.2 }, { "cpu", 1e-7 } } },
        { "name \"\x02\xff", "Привет\r\n\xc0" }, { "big", std::numeric_limits<double>::max() },
        { "neg", -9223372036854775807LL - 1 }, { "u", 18446744073709551615ULL } }));
    expect_same_bytes(pc.st, "every source, corrections, history, odd settings");

    auto odd = std::make_shared<hardware::Hardware>(*pc.st.hardware.load());
    odd->scores = { 12.345678901234567, 1e-5 };
    odd->known = { false, true };
    odd->hw.gpus[0].name = "AMD Radeon \"RX\" \x7f\xff";
    odd->gpu = odd->hw.gpus[0];
    odd->gpu.vram_gb = 0.30000000000000004;
    odd->hw.disks = { { std::nullopt, "SSD", 931, true } };
    pc.st.hardware.store(odd);
    expect_same_bytes(pc.st, "odd ratings and names");
}

TEST(Snapshot, KeptPartFollowsEveryInput)
{
    NoHistory none;
    FixturePc pc;
    auto text = [&] { return server::snapshot_text(pc.st); };
    auto same_as_tree = [&](const char* what) { EXPECT_TRUE(text() == json_text::dump(test::snapshot_tree(pc.st))) << what; };
    text();  // keeps the part for the state as it is

    pc.st.games.publish(test::game_list({ test::game("steam:730", GameSource::Steam, 730, "Counter-Strike 2") }), false);
    same_as_tree("a games scan published");
    pc.st.games.set_done(true);
    same_as_tree("the scan's end");

    auto h = std::make_shared<hardware::Hardware>(*pc.st.hardware.load());
    h->scores = { 40, 50 };
    pc.st.hardware.store(h);
    same_as_tree("new hardware");

    ASSERT_TRUE(pc.st.settings.update({ { "calib", { { "gpu", 0.5 }, { "cpu", 2 } } } }));
    same_as_tree("calibration saved");
    ASSERT_TRUE(server::record_correction(pc.st, "steam:730", 90, 100));
    same_as_tree("a correction recorded");
    ASSERT_TRUE(pc.st.settings.update({ { "theme", "dark" } }));
    same_as_tree("another setting saved");
    pc.st.community.set_stats({ { 730, { 9, 1.5 } } }, test::now());
    ASSERT_TRUE(pc.st.settings.update({ { "fps_fix", ordered_json::object() } }));
    same_as_tree("community figures arrived, correction dropped");

    bench::BenchResult r;
    r.gpu = r.cpu_single = r.cpu_multi = r.ram = r.total = 1000;
    r.scale = bench::SCALE;
    ASSERT_TRUE(pc.st.history.save(r));
    EXPECT_EQ(server::snapshot(pc.st)["game_score"], 1000);
    same_as_tree("a benchmark saved");
    pc.st.backup.remember_cmds(tweaks::TWEAKS()[0].id, { "echo undo" });
    same_as_tree("the journal changed");
}

TEST(Snapshot, HardwareKeysAndGames)
{
    FixturePc pc(59.9, 80);
    pc.st.games.store(test::game_list({ test::game("steam:730", GameSource::Steam, 730, "Counter-Strike 2"),
        test::game("gog:1", GameSource::Gog, 570, "Dota 2"), test::game("epic:x", GameSource::Epic, std::nullopt, "Valorant") }));
    auto s = server::snapshot(pc.st);
    std::vector<std::string> keys;
    for (auto it = s.begin(); it != s.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string> { "admin", "windows", "ready", "games_ready", "games_done", "has_backup", "categories",
                        "tweaks", "presets", "laptop", "settings", "hw", "gpu", "scores", "pc_score", "gpu_vendor", "game_score",
                        "weak", "ladder", "advice", "catalog", "games" }));
    EXPECT_EQ(s["ready"], true);
    EXPECT_EQ(s["gpu_vendor"], "nvidia");
    EXPECT_EQ(s["weak"], true) << "GPU 59.9 is below 60";
    EXPECT_TRUE(s["game_score"].is_null());
    EXPECT_EQ(s["catalog"].size(), 201u);
    EXPECT_EQ(s["catalog"][0]["name"], "Counter-Strike 2");
    EXPECT_EQ(s["catalog"][0]["installed"], true);
    EXPECT_EQ(s["catalog"][2]["name"], "Valorant");
    EXPECT_EQ(s["catalog"][2]["installed"], false) << "a row without appid is never installed";
    EXPECT_EQ(s["games"][0]["launch"], "-novid +fps_max 0");
    EXPECT_EQ(s["games"][1]["launch"], "") << "not a Steam entry";
    EXPECT_TRUE(s["games"][0]["fps"].is_object());
    EXPECT_TRUE(s["games"][2]["fps"].is_object()) << "found by its lower-case name";
}


TEST(Snapshot, WeakBoundaries)
{
    struct Case {
        double gpu, cpu;
        bool weak;
    };
    for (const auto& c : { Case { 60, 65, false }, Case { 59.9, 80, true }, Case { 100, 64.9, true } }) {
        FixturePc pc(c.gpu, c.cpu);
        EXPECT_EQ(server::snapshot(pc.st)["weak"], c.weak) << c.gpu << "/" << c.cpu;
    }
}

TEST(Snapshot, ReadersWhileLoadersPublish)
{
    FixturePc pc;
    std::atomic<bool> stop { false };
    std::atomic<int> bad { 0 }, reads { 0 };
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            while (!stop) {
                auto s = server::snapshot(pc.st);
                // Each published list has as many games as its first one's appid says.
                const auto& games = s["games"];
                if (s.is_discarded() || (!games.empty() && games.size() != games[0]["appid"].get<size_t>()))
                    ++bad;
                ++reads;
            }
        });
    for (long long n = 1; n <= 40; ++n) {
        std::vector<GameEntry> list;
        for (long long k = 0; k < n; ++k)
            list.push_back(test::game("steam:" + std::to_string(k), GameSource::Steam, n, "G" + std::to_string(k)));
        pc.st.games.publish(test::game_list(std::move(list)), n == 40);
        auto h = std::make_shared<hardware::Hardware>(*pc.st.hardware.load());
        h->scores = { 50.0 + static_cast<double>(n), 80 };
        pc.st.hardware.store(h);
    }
    while (reads < 20)
        std::this_thread::yield();
    stop = true;
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(server::snapshot(pc.st)["games"].size(), 40u);
    EXPECT_TRUE(server::snapshot_text(pc.st) == json_text::dump(test::snapshot_tree(pc.st)));
}

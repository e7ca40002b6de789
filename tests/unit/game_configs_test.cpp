#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <thread>

#include "api_support.h"
#include "core/games/cs2_config.h"
#include "server/games/config_json.h"
#include "server/base/state.h"
#include "support/fake_platform.h"
#include "support/refusal.h"
#include "test_support.h"

using namespace vorlix;
using namespace vorlix::game_configs;

namespace {

// Every managed key but msaa_samples, CR LF, prefixed, with a comment after one value and
// the keys the program must never touch.
const std::string CRLF_CFG = "\"video.cfg\"\r\n{\r\n"
                             "\t\"Version\"\t\t\"16\"\r\n"
                             "\t\"setting.defaultres\"\t\t\"1280\"\r\n"
                             "\t\"setting.defaultresheight\"\t\t\"960\"\r\n"
                             "\t\"setting.aspectratiomode\"\t\t\"0\"\r\n"
                             "\t\"setting.refreshrate_numerator\"\t\t\"240\"\r\n"
                             "\t\"setting.fullscreen\"\t\t\"1\"\r\n"
                             "\t\"setting.videocfg_shadow_quality\"\t\t\"0\"\r\n"
                             "\t\"setting.videocfg_dynamic_shadows\"\t\t\"0\"\r\n"
                             "\t\"setting.videocfg_texture_detail\"\t\t\"2\"\r\n"
                             "\t\"setting.shaderquality\"\t\t\"1\"\r\n"
                             "\t\"setting.videocfg_particle_detail\"\t\t\"3\"\r\n"
                             "\t\"setting.videocfg_ao_detail\"   \"2\"   // set by hand\r\n"
                             "\t\"setting.r_csgo_cmaa_enable\"\t\t\"1\"\r\n"
                             "\t\"setting.r_texturefilteringquality\"\t\t\"5\"\r\n"
                             "\t\"setting.videocfg_fsr_detail\"\t\t\"0\"\r\n"
                             "\t\"setting.mat_vsync\"\t\t\"1\"\r\n"
                             "\t\"setting.r_low_latency\"\t\t\"2\"\r\n"
                             "}\r\n";

// Swaps the first occurrence only. A missing fragment is reported by name and the replace then
// throws std::out_of_range, so a fixture that no longer matches cannot pass unnoticed. EXPECT is
// used because ASSERT needs a function that returns void.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

std::array<VideoValue, CS2_KEYS> pro()
{
    return cs2_target(cs2_mode("pro"));
}

// A write's answer as a restore's, so that both share one table of refusals.
Status without_count(const Result<int>& r)
{
    return r ? Status {} : std::unexpected(r.error());
}

} // namespace

// The expected text is the fixture with ten fragments swapped, so a change to the resolution, the
// spacing or the hand-written comment shows as a difference. videocfg_fsr_detail is not among the
// ten because it already has its target value. The fixture lacks msaa_samples, so the last
// fragment adds it after the last pair.
TEST(Cs2Video, RewriteChangesOnlyManagedValuesAndAddsTheMissingKeyInTheFilesStyle)
{
    auto out = rewrite_video(CRLF_CFG, pro());
    ASSERT_TRUE(out);
    std::string want = CRLF_CFG;
    for (auto [from, to] : std::vector<std::pair<std::string, std::string>> {
             { "shadow_quality\"\t\t\"0\"", "shadow_quality\"\t\t\"2\"" },
             { "dynamic_shadows\"\t\t\"0\"", "dynamic_shadows\"\t\t\"1\"" },
             { "texture_detail\"\t\t\"2\"", "texture_detail\"\t\t\"0\"" },
             { "shaderquality\"\t\t\"1\"", "shaderquality\"\t\t\"0\"" },
             { "particle_detail\"\t\t\"3\"", "particle_detail\"\t\t\"0\"" },
             { "ao_detail\"   \"2\"   // set by hand", "ao_detail\"   \"0\"   // set by hand" },
             { "cmaa_enable\"\t\t\"1\"", "cmaa_enable\"\t\t\"0\"" },
             { "filteringquality\"\t\t\"5\"", "filteringquality\"\t\t\"0\"" },
             { "mat_vsync\"\t\t\"1\"", "mat_vsync\"\t\t\"0\"" },
             { "r_low_latency\"\t\t\"2\"\r\n", "r_low_latency\"\t\t\"1\"\r\n\t\"setting.msaa_samples\"\t\t\"8\"\r\n" },
         })
        want = replaced(want, from, to);
    EXPECT_EQ(*out, want);
}

// None of the five texts has mat_vsync, so each grows by one pair, placed directly before the last
// closing brace. The prefix is added only where the existing key has it.
TEST(Cs2Video, AddedLinesFollowTheLineBreakAndPrefixOfTheText)
{
    struct Case {
        std::string text;
        std::string added;
    } cases[] = {
        { "\"video.cfg\"\n{\n\t\"defaultres\"\t\t\"1920\"\n}\n", "\t\"mat_vsync\"\t\t\"0\"\n" },
        { "\"video.cfg\"\r\n{\r\n\t\"defaultres\"\t\t\"1920\"\r\n}\r\n", "\t\"mat_vsync\"\t\t\"0\"\r\n" },
        { "\"video.cfg\"\n{\n\t\"setting.defaultres\"\t\t\"1920\"\n}\n", "\t\"setting.mat_vsync\"\t\t\"0\"\n" },
        // Trailing blank lines do not hide the brace; a brace after other text on its line
        // gets the added pairs on a line of their own.
        { "{\n\t\"x\" \"}\"\n\n  \n", "\n\t\"mat_vsync\"\t\t\"0\"\n" },
        { "{\r\n\t\"x\" \"1\" }", "\r\n\t\"mat_vsync\"\t\t\"0\"\r\n" },
    };
    VideoValue vsync[] = { { "mat_vsync", 0 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto out = rewrite_video(c.text, vsync);
        ASSERT_TRUE(out);
        auto brace = c.text.rfind('}');
        EXPECT_EQ(*out, c.text.substr(0, brace) + c.added + c.text.substr(brace));
    }
}

// The first two lines match in spite of their different indent, prefix and separator, and both
// become 0. As the key was found, no extra line is added before the brace.
TEST(Cs2Video, EveryOccurrenceIsRewrittenAndOtherShapesAreLeftAlone)
{
    std::string text = "{\n"
                       "  \"mat_vsync\" \"1\"\n"
                       "\"setting.mat_vsync\"\t\"1\"\n"
                       "\t\"mat_vsync\"\"1\"\n" // no blank between key and value
                       "\t\"Mat_Vsync\"\t\"1\"\n" // another letter case is another key
                       "\t// \"mat_vsync\" \"1\"\n" // a comment
                       "}";
    VideoValue vsync[] = { { "mat_vsync", 0 } };
    auto out = rewrite_video(text, vsync);
    ASSERT_TRUE(out);
    EXPECT_EQ(*out,
        "{\n  \"mat_vsync\" \"0\"\n\"setting.mat_vsync\"\t\"0\"\n\t\"mat_vsync\"\"1\"\n\t\"Mat_Vsync\"\t\"1\"\n"
        "\t// \"mat_vsync\" \"1\"\n}");
}

// Added pairs need a closing brace to stand before. Without one the result is nullopt, not a
// partial rewrite, and an opening brace alone is not enough.
TEST(Cs2Video, TextWithoutABraceIsRefused)
{
    for (std::string text : { "", "\"mat_vsync\" \"1\"\n", "\"video.cfg\"\n{\n" }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(rewrite_video(text, pro()), std::nullopt);
    }
}

// Both msaa_samples lines fall on one key once the prefix is gone, so 6 replaces 4. The comment
// after the value is ignored, and an empty value is kept as an empty string.
TEST(Cs2Video, ParseDropsThePrefixAndTheLaterLineWins)
{
    auto cfg = _parse("{\r\n\t\"setting.msaa_samples\"\t\"4\"\r\n\t\"msaa_samples\"\t\"6\" // x\r\n\t\"a\" \"\"\r\n}");
    EXPECT_EQ(cfg, (std::map<std::string, std::string> { { "a", "" }, { "msaa_samples", "6" } }));
}

// 1280×960 has 1,228,800 pixels against 2,073,600 at 1080p, about 59%, yet the gain is only 11%.
// 4K has four times the pixels and loses 43%, so the factor does not follow the pixel count in
// proportion.
TEST(Cs2Video, ResolutionFactorAgainst1080p)
{
    struct Case {
        int w, h, percent;
    } cases[] = { { 1280, 960, 11 }, { 1920, 1080, 0 }, { 2560, 1440, -16 }, { 3840, 2160, -43 } };
    for (auto c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_EQ(std::nearbyint((_fps_factor(c.w, c.h) - 1) * 100), c.percent);
    }
}

// The names already taken are passed in, so the second backup of a second gets _01. String order
// must equal write order: '.' sorts before '_', and 120000_01 sorts before 120001 because the time
// differs before the suffix is reached.
TEST(Cs2Video, BackupNamesWithinOneSecondStayDistinctAndInWriteOrder)
{
    std::string cfg = "C:\\cfg\\cs2_video.txt";
    std::vector<std::string> made;
    for (int i = 0; i < 3; ++i)
        made.push_back(_backup_name(cfg, "20261221-120000", made));
    made.push_back(_backup_name(cfg, "20261221-120001", made));
    EXPECT_EQ(made[0], cfg + ".vorlix-20261221-120000.bak");
    EXPECT_EQ(made[1], cfg + ".vorlix-20261221-120000_01.bak");
    EXPECT_EQ(made[3], cfg + ".vorlix-20261221-120001.bak");
    EXPECT_TRUE(std::is_sorted(made.begin(), made.end()));
    EXPECT_EQ(std::set<std::string>(made.begin(), made.end()).size(), made.size());
}

namespace {

// A config in its own folder under a fake platform. cfg is built from dir, so dir must stay
// declared before it. Backups land in the same folder, so folder() shows what a call left behind.
struct Cs2Files {
    test::FakePlatform fake;
    test::TempDir dir;
    std::string cfg = dir.file("cs2_video.txt");
    Cs2Files(const std::string& text = CRLF_CFG) { test::write_file(cfg, text); }
    std::string text() const { return test::read_file(cfg); }
    std::vector<std::string> folder() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

} // namespace

// Swapping the r_low_latency line for msaa_samples 6 puts both special cases in one config: a
// value without a label and a missing key.
TEST(Cs2Config, StatusComparesTheConfigWithTheMode)
{
    Cs2Files f(replaced(CRLF_CFG, "\"setting.r_low_latency\"\t\t\"2\"", "\"setting.msaa_samples\"\t\t\"6\""));
    auto s = cs2_status_of(f.cfg, "pro");
    ASSERT_TRUE(s);
    auto json = server::cs2_status_json(*s);
    EXPECT_EQ(json["found"], true);
    EXPECT_EQ(json["path"], f.cfg);
    EXPECT_EQ(json["running"], false);
    EXPECT_EQ(json["res"], "1280×960");
    EXPECT_EQ(json["aspect"], "4:3");
    EXPECT_EQ(json["fullscreen"], true);
    EXPECT_EQ(json["fps_vs_1080"], 11);
    EXPECT_EQ(json["has_backup"], false);
    ASSERT_EQ(json["changes"].size(), CS2_KEYS);
    EXPECT_EQ(json["changes"][0].dump(),
        R"({"key":"videocfg_shadow_quality","label":"Качество теней","old":"Низкое","new":"Высокое","same":false})");
    EXPECT_EQ(json["changes"][6]["old"], "6"); // a value without a name is shown raw
    EXPECT_EQ(json["changes"][6]["new"], "8x");
    EXPECT_EQ(json["changes"][9]["same"], true);
    // The key missing from this file shows a dash as its old value and counts as a difference.
    EXPECT_EQ(json["changes"][11]["old"], "—");
    EXPECT_EQ(json["changes"][11]["same"], false);

    EXPECT_EQ(server::cs2_status_json(*cs2_status_of(std::nullopt, "pro")).dump(), R"({"found":false})");
}

// An empty width still gives a status, with a blank resolution and no rate comparison. A width
// that is not a whole number gives no status at all, so a caller must check the result before
// reading it.
TEST(Cs2Config, StatusOfAnEmptyOrBrokenResolution)
{
    Cs2Files f("{\n\t\"defaultres\"\t\"\"\n}\n");
    auto s = cs2_status_of(f.cfg, "pro");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->res, "");
    EXPECT_EQ(s->fps_vs_1080, std::nullopt);
    EXPECT_EQ(s->aspect, "");

    test::write_file(f.cfg, "{\n\t\"defaultres\"\t\"1920.5\"\n}\n");
    EXPECT_FALSE(cs2_status_of(f.cfg, "pro"));
}

TEST(Cs2Config, ApplyTwiceThenRestoreBringsBackTheFirstState)
{
    Cs2Files f;
    auto first = cs2_apply_to(f.cfg, "fps");
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_EQ(*first, 12);
    std::string after_fps = f.text();
    EXPECT_EQ(_parse(after_fps)["msaa_samples"], "0");

    // An unknown or empty mode writes the pro set.
    for (auto mode : { "balance", "" }) {
        auto again = cs2_apply_to(f.cfg, mode);
        EXPECT_TRUE(again) << again.error().message;
    }
    EXPECT_EQ(f.text(), *rewrite_video(CRLF_CFG, pro()));

    auto backups = cs2_backups(f.cfg);
    ASSERT_EQ(backups.size(), 3u);
    EXPECT_EQ(test::read_file(backups[0]), CRLF_CFG);
    EXPECT_EQ(test::read_file(backups[1]), after_fps);
    EXPECT_TRUE(cs2_status_of(f.cfg, "pro")->has_backup);

    auto r = cs2_restore_to(f.cfg);
    EXPECT_TRUE(r) << r.error().message;
    EXPECT_EQ(f.text(), CRLF_CFG);
    EXPECT_EQ(cs2_backups(f.cfg).size(), 3u); // backups are kept
    EXPECT_EQ(server::cs2_restore_json(r).dump(), R"({"ok":true})");
}

TEST(Cs2Config, RefusalsLeaveTheFolderAsItWas)
{
    struct Case {
        std::string name;
        std::function<Status(Cs2Files&)> call; // a write's count is left out
        std::string error;
    } cases[] = {
        { "no config", [](Cs2Files&) { return without_count(cs2_apply_to(std::nullopt, "pro")); }, std::string(CS2_NOT_FOUND) },
        { "no backup", [](Cs2Files& f) { return cs2_restore_to(f.cfg); }, std::string(CS2_NO_BACKUP) },
        { "running",
            [](Cs2Files& f) {
                f.fake.on_command("tasklist /FI \"IMAGENAME eq cs2.exe\" /NH", 0, "cs2.exe    4242 Console   1   2 100 K\r\n");
                return without_count(cs2_apply_to(f.cfg, "pro"));
            },
            std::string(CS2_CLOSE_TO_APPLY) },
        { "replace fails",
            [](Cs2Files& f) {
                f.fake.fail_replace = true;
                return without_count(cs2_apply_to(f.cfg, "pro"));
            },
            "" },
        { "full disk",
            [](Cs2Files& f) {
                f.fake.fail_writes = true;
                return without_count(cs2_apply_to(f.cfg, "pro"));
            },
            "" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Cs2Files f;
        auto before = f.folder();
        auto r = c.call(f);
        EXPECT_FALSE(r);
        if (c.error.empty())
            EXPECT_NE(test::refusal(r).find("файл не изменён"), std::string::npos) << test::refusal(r);
        else
            EXPECT_EQ(test::refusal(r), c.error);
        EXPECT_EQ(f.text(), CRLF_CFG);
        // At most the backup of a write that then failed; never a temporary file.
        auto after = f.folder();
        std::erase_if(after, [](const std::string& n) { return n.ends_with(".bak"); });
        EXPECT_EQ(after, before);
        if (!c.error.empty()) {
            EXPECT_TRUE(cs2_backups(f.cfg).empty());
        }
    }
}

TEST(Cs2Config, RunningGameRefusesTheRestoreToo)
{
    Cs2Files f;
    ASSERT_TRUE(cs2_apply_to(f.cfg, "pro"));
    std::string applied = f.text();
    f.fake.on_command("tasklist", 0, "CS2.EXE    4242 Console\r\n");
    auto r = cs2_restore_to(f.cfg);
    EXPECT_EQ(test::refusal(r), CS2_CLOSE_TO_RESTORE);
    EXPECT_EQ(f.text(), applied);
    EXPECT_EQ(server::cs2_apply_json(cs2_apply_to(f.cfg, "pro")).dump(),
        R"({"ok":false,"error":"Закрой CS2 — иначе игра перезапишет настройки при выходе"})");
}

TEST(Cs2Config, AFileWithoutABraceIsRefusedAfterItsBackup)
{
    Cs2Files f("\"video.cfg\"\n\t\"mat_vsync\" \"1\"\n");
    auto r = cs2_apply_to(f.cfg, "pro");
    EXPECT_EQ(test::refusal(r), CS2_BAD_FORMAT);
    EXPECT_EQ(f.text(), "\"video.cfg\"\n\t\"mat_vsync\" \"1\"\n");
    EXPECT_EQ(cs2_backups(f.cfg).size(), 1u);
}

TEST(GameConfigRoutes, AnswerTheirRefusalsWithoutAnyConfig)
{
    test::FakePlatform fake; // no Steam, no Documents, no APPDATA
    server::State st;
    EXPECT_EQ(test::api_json(st, "GET", "/api/cfg/cs2").dump(), R"({"found":false})");
    EXPECT_EQ(test::post_json(st, "/api/cfg/cs2/apply", { { "mode", "fps" } })["error"], CS2_NOT_FOUND);
    EXPECT_EQ(test::post_json(st, "/api/cfg/cs2/restore")["error"], CS2_NO_BACKUP);
    EXPECT_EQ(test::post_json(st, "/api/cfg/gta/restore").dump(),
        R"({"ok":false,"count":0,"error":"Нет сохранённой копии — программа ещё не меняла настройки GTA"})");
}

TEST(Cs2Config, ApplicationsAtTheSameTimeNeverLeaveAMixedFile)
{
    Cs2Files f;
    std::set<std::string> whole = { CRLF_CFG, *rewrite_video(CRLF_CFG, pro()),
        *rewrite_video(CRLF_CFG, cs2_target(cs2_mode("fps"))) };
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i)
        threads.emplace_back([&f, i] {
            for (int n = 0; n < 5; ++n)
                EXPECT_TRUE(cs2_apply_to(f.cfg, i % 2 ? "fps" : "pro"));
        });
    for (auto& t : threads)
        t.join();
    EXPECT_TRUE(whole.contains(f.text()));
    auto backups = cs2_backups(f.cfg);
    EXPECT_EQ(backups.size(), 30u);
    EXPECT_EQ(test::read_file(backups.front()), CRLF_CFG);
    for (const auto& b : backups)
        EXPECT_TRUE(whole.contains(test::read_file(b))) << b;
}

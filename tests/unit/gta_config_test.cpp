#include <gtest/gtest.h>

#include <filesystem>

#include "core/games/gta_config.h"
#include "server/games/config_json.h"
#include "support/fake_platform.h"
#include "support/refusal.h"
#include "test_support.h"

using namespace vorlix;
using namespace vorlix::gta_config;

namespace {

// Shaped like the game's own file: CR LF, the same element names in other sections, a
// byte that is not UTF-8 in a comment.
const std::string SETTINGS = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                             "<Settings>\r\n"
                             "  <version value=\"27\" />\r\n"
                             "  <!-- caf\xe9 -->\r\n"
                             "  <graphics>\r\n"
                             "    <Tessellation value=\"3\" />\r\n"
                             "    <LodScale value=\"1.000000\" />\r\n"
                             "    <ShadowQuality value=\"2\"/>\r\n"
                             "    <FXAA_Enabled  value=\"False\" />\r\n"
                             "    <MotionBlurStrength value=\"0.000000\" />\r\n"
                             "    <AnisotropicFiltering value=\"16\" />\r\n"
                             "    <SamplingMode value=\"0\" />\r\n"
                             "  </graphics>\r\n"
                             "  <video>\r\n"
                             "    <ShadowQuality value=\"2\" />\r\n"
                             "    <VSync value=\"1\" />\r\n"
                             "  </video>\r\n"
                             "</Settings>\r\n";

std::string balanced()
{
    std::string out = SETTINGS;
    for (auto [from, to] : std::vector<std::pair<std::string, std::string>> {
             { "<Tessellation value=\"3\"", "<Tessellation value=\"1\"" },
             { "<LodScale value=\"1.000000\"", "<LodScale value=\"0.850000\"" },
             { "<ShadowQuality value=\"2\"/>", "<ShadowQuality value=\"1\"/>" },
             { "value=\"False\"", "value=\"true\"" },
         }) {
        auto at = out.find(from);
        EXPECT_NE(at, std::string::npos);
        out.replace(at, from.size(), to);
    }
    return out;
}

} // namespace

TEST(GtaSettings, RewriteChangesOnlyExistingElementsOfTheGraphicsSection)
{
    auto out = rewrite_graphics(SETTINGS, preset("balance", 8));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->text, balanced());
    // MotionBlurStrength and AnisotropicFiltering already had the preset's value.
    EXPECT_EQ(out->changed, 4);
    EXPECT_EQ(_diff(SETTINGS, preset("balance", 8)), 4);
    EXPECT_EQ(_diff(out->text, preset("balance", 8)), 0);
}

TEST(GtaSettings, ValueText)
{
    struct Case {
        std::string old;
        Value value;
        std::string text;
    } cases[] = {
        { "1.000000", 0.85, "0.850000" },
        { "0", 0.6, "0.600000" },
        { "2", 1LL, "1" },
        { "2.0", 1LL, "1.000000" },
        { "False", true, "true" },
        { "1", false, "false" },
        { "", 16LL, "16" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.old + " -> " + c.text);
        EXPECT_EQ(_fmt(c.old, c.value), c.text);
    }
}

TEST(GtaSettings, GraphicsSectionAndElementShapes)
{
    EXPECT_EQ(_graphics_span("<graphics></graphics>"), (std::pair<std::size_t, std::size_t> { 0, 10 }));
    for (std::string text : { "", "<graphics>", "</graphics><graphics>", "<Graphics></Graphics>" }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(_graphics_span(text), std::nullopt);
        EXPECT_EQ(rewrite_graphics(text, preset("fps")), std::nullopt);
    }
    auto values = _graphics_values("<graphics><A value=\"1\" /><B value=\"2\"></B><C  value=\"x\"/>"
                                   "<D\tvalue=\"3\"\n/><E value = \"4\" /><F name=\"5\" /><a value=\"6\" /></graphics>"
                                   "<G value=\"7\" />");
    EXPECT_EQ(values, (std::map<std::string, std::string> { { "A", "1" }, { "C", "x" }, { "D", "3" }, { "a", "6" } }));
}

TEST(GtaSettings, PresetsByVideoMemory)
{
    auto texture = [](std::string_view mode, double vram) {
        for (const auto& s : preset(mode, vram))
            if (s.element == "TextureQuality")
                return std::get<long long>(s.value);
        return -1LL;
    };
    EXPECT_EQ(texture("balance", 4), 1);
    EXPECT_EQ(texture("quality", 4), 2);
    EXPECT_EQ(texture("quality", 8), 2);
    EXPECT_EQ(texture("fps", 2), 0);
    EXPECT_EQ(texture("fps", 6), 2);
    EXPECT_EQ(texture("fps", 3.5), 1);
    EXPECT_EQ(texture("unknown", 2), 0); // balance
    auto has = [](std::string_view mode, std::string_view element) {
        for (const auto& s : preset(mode))
            if (s.element == element)
                return true;
        return false;
    };
    EXPECT_TRUE(has("fps", "PedLodBias"));
    EXPECT_FALSE(has("balance", "PedLodBias"));
    EXPECT_FALSE(has("quality", "MaxLodScale"));
}

TEST(GtaSettings, DescribeInRussian)
{
    auto lines = describe("balance", 8);
    ASSERT_EQ(lines.size(), LABELS().size());
    EXPECT_EQ(lines[0], "Качество текстур — Очень высокое");
    EXPECT_EQ(lines[1], "Качество шейдеров — Высокое");
    EXPECT_EQ(lines[11], "Анизотропная фильтрация — 16x");
    EXPECT_EQ(lines[12], "FXAA — Вкл.");
    EXPECT_EQ(lines[13], "MSAA — Выкл.");
    EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
        (std::vector<std::string> { "Дальность прорисовки — 85%", "Плотность населения — 75%", "Размытие в движении — Выкл.",
            "Глубина резкости — Выкл." }));
    auto fps = describe("fps", 2);
    EXPECT_EQ(fps[0], "Качество текстур — Нормальное");
    EXPECT_EQ(fps[15], "Дальность прорисовки — 60%");
    EXPECT_EQ(describe("quality", 8)[7], "Постобработка — Ультра");
}

namespace {

struct GtaFiles {
    test::FakePlatform fake;
    test::TempDir dir;
    std::vector<GtaFile> found;
    GtaFile add(const std::string& name, const std::string& text, const std::string& kind = "gta")
    {
        GtaFile f { dir.file(name + "/settings.xml"), name, kind };
        test::write_file(f.path, text);
        found.push_back(f);
        return f;
    }
};

} // namespace

TEST(GtaConfig, ApplyTwiceThenRestoreBringsBackTheFirstState)
{
    GtaFiles g;
    auto game = g.add("GTA V", SETTINGS);
    g.add("no section", "<Settings><video><ShadowQuality value=\"2\" /></video></Settings>");

    auto first = apply_to(g.found, "balance", 8);
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_EQ(first->changed, 4);
    EXPECT_EQ(first->files, (std::vector<std::string> { "GTA V", "no section" }));
    EXPECT_EQ(test::read_file(game.path), balanced());
    EXPECT_FALSE(std::filesystem::exists(saved_copy(g.found[1].path))); // skipped: no copy, no write

    auto second = apply_to(g.found, "fps", 8);
    EXPECT_TRUE(second);
    EXPECT_EQ(test::read_file(saved_copy(game.path)), SETTINGS); // the first copy stays

    auto st = server::gta_status_json(status_of(g.found, "fps", 8));
    EXPECT_EQ(st["found"], true);
    EXPECT_EQ(st["files"][0]["diff"], 0);
    EXPECT_EQ(st["files"][0]["has_backup"], true);
    EXPECT_EQ(st["files"][1]["has_backup"], false);

    auto r = restore_to(g.found);
    EXPECT_EQ(server::gta_restore_json(r).dump(), R"({"ok":true,"count":1,"error":""})");
    EXPECT_EQ(test::read_file(game.path), SETTINGS);
}

TEST(GtaConfig, ARestoreThatStopsHalfwayStillCountsWhatItPutBack)
{
    GtaFiles g;
    auto game = g.add("GTA V", SETTINGS);
    auto fivem = g.add("CitizenFX", SETTINGS, "fivem");
    ASSERT_TRUE(apply_to(g.found, "balance", 8));
    // A folder where the second file was: its copy cannot be put back over it.
    std::filesystem::remove(fivem.path);
    std::filesystem::create_directory(fivem.path);
    auto r = server::gta_restore_json(restore_to(g.found));
    EXPECT_EQ(r["ok"], false);
    EXPECT_EQ(r["count"], 1);
    EXPECT_NE(r["error"], "");
    EXPECT_EQ(test::read_file(game.path), SETTINGS);
}

TEST(GtaConfig, OnlyTheFiveMFile)
{
    GtaFiles g;
    g.add("CitizenFX", SETTINGS, "fivem");
    g.found[0].name = "FiveM";
    auto r = server::gta_apply_json(apply_to(g.found, "quality", 8));
    EXPECT_EQ(r["files"], nlohmann::ordered_json::array({ "FiveM" }));
    EXPECT_EQ(r["ok"], true);
}

TEST(GtaConfig, RefusalsWriteNothing)
{
    GtaFiles g;
    auto game = g.add("GTA V", SETTINGS);
    EXPECT_EQ(test::refusal(apply_to({}, "balance", 8)), GTA_NOT_FOUND);
    auto none = restore_to(g.found);
    EXPECT_EQ(server::gta_restore_json(none).dump(),
        R"({"ok":false,"count":0,"error":"Нет сохранённой копии — программа ещё не меняла настройки GTA"})");

    g.fake.fail_replace = true;
    auto failed = apply_to(g.found, "balance", 8);
    EXPECT_FALSE(failed);
    EXPECT_NE(test::refusal(failed).find("файл не изменён"), std::string::npos) << test::refusal(failed);
    g.fake.fail_replace = false;
    g.fake.fail_writes = true;
    EXPECT_FALSE(apply_to(g.found, "balance", 8));
    g.fake.fail_writes = false;
    EXPECT_EQ(test::read_file(game.path), SETTINGS);
    EXPECT_FALSE(std::filesystem::exists(game.path + ".vorlix-tmp"));

    // tasklist's CSV: the name must be a whole field.
    g.fake.on_command("tasklist /fo csv /nh", 0, "\"GTA5.exe\",\"4242\",\"Console\",\"1\",\"2 000 K\"\r\n");
    EXPECT_TRUE(running());
    EXPECT_EQ(test::refusal(apply_to(g.found, "balance", 8)), GTA_CLOSE);
    EXPECT_EQ(test::read_file(game.path), SETTINGS);
    EXPECT_TRUE(status_of(g.found, "balance", 8).running);
    g.fake.rules.clear();
    g.fake.on_command("tasklist /fo csv /nh", 0, "\"notgta5.exe\",\"1\"\r\n\"fivem.exe.bak\",\"2\"\r\n");
    EXPECT_FALSE(running());
}

TEST(GtaConfig, FilesInDocumentsAndFiveM)
{
    test::FakePlatform fake;
    test::TempDir dir;
    std::string docs = dir.file("Docs");
    test::write_file(dir.path() / "Docs/Rockstar Games/GTA V/settings.xml", SETTINGS);
    test::write_file(dir.path() / "Docs/Rockstar Games/GTAV Enhanced/settings.xml", SETTINGS);
    test::write_file(dir.path() / "Docs/Rockstar Games/Red Dead Redemption 2/settings.xml", SETTINGS);
    test::write_file(dir.path() / "AppData/CitizenFX/gta5_settings.xml", SETTINGS);
    fake.set(platform::Hive::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "Personal",
        platform::RegData::sz(docs));
    fake.environment["APPDATA"] = dir.file("AppData");
    EXPECT_EQ(_documents(), docs);

    auto found = files();
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].name, "GTA V (и RP-проекты на ней: Majestic, GTA5RP, alt:V)");
    EXPECT_EQ(found[1].name, "GTA V Enhanced");
    EXPECT_EQ(found[2].name, "FiveM");
    EXPECT_EQ(found[2].kind, "fivem");

    // A Personal folder that does not exist falls back to the home folder's Documents.
    fake.set(platform::Hive::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "Personal",
        platform::RegData::sz(dir.file("gone")));
    fake.environment["USERPROFILE"] = dir.str();
    EXPECT_EQ(_documents(), dir.str() + "/Documents");
}

TEST(GtaConfig, AnUnreadableFileIsReportedInTheStatus)
{
    GtaFiles g;
    g.found.push_back({ g.dir.file("missing.xml"), "GTA V", "gta" });
    auto st = server::gta_status_json(status_of(g.found, "balance", 8));
    EXPECT_TRUE(st["files"][0].contains("error"));
    EXPECT_FALSE(st["files"][0].contains("diff"));
}

// The game config writers against real files under Wine: CS2's video config in a Steam
// userdata folder found through the registry, GTA V's settings in the Documents folder that
// the shell folders name and FiveM's copy under %APPDATA%, each written through the Win32
// rename and compared byte for byte, and the running refusals through the stub tasklist.
#include "core/games/cs2_config.h"
#include "core/games/gta_config.h"
#include "core/base/registry.h"
#include "support/refusal.h"
#include "win_support.h"

#include <filesystem>

using namespace vorlix;
using wintest::json;
using wintest::read_file;
using wintest::wide;

namespace {

namespace fs = std::filesystem;

// Builds the path from __FILE__: the file name is cut off at the last separator of either kind,
// then slashes become backslashes. A path that began with a slash is a Unix one and gets Wine's Z:
// drive in front, so /src/tests/win gives Z:\src\tests\win\fixtures\configs\<name>. Other paths
// stay as they are.
std::string config_fixture(const std::string& name)
{
    std::string here = __FILE__;
    std::string dir = here.substr(0, here.find_last_of("/\\"));
    for (char& c : dir)
        if (c == '/')
            c = '\\';
    return read_file((dir.starts_with("\\") ? "Z:" : "") + dir + "\\fixtures\\configs\\" + name);
}

// A registry value set for the test and put back as it was afterwards.
class SetValue {
public:
    // The old value is read in the initializer list, before the body writes the new one. Reading
    // it later would save the test's own value.
    SetValue(const std::string& path, const std::string& name, const std::string& value)
        : m_path(path)
        , m_name(name)
        , m_old(system::reg_read(system::HKCU, path, name))
    {
        // Handed over before the write, because the write can create the key and afterwards a new
        // key looks like an old one.
        m_keys.watch(system::HKCU, path);
        EXPECT_TRUE(system::reg_write(system::HKCU, path, name, value, system::RegType::Sz));
    }
    // The body runs while m_keys is still alive, so the value is dealt with first and the watched
    // keys after it.
    ~SetValue()
    {
        // The pointer is null when the variant holds no text. A value that was not there before is
        // deleted, not written back as an empty string.
        if (auto text = std::get_if<std::string>(&m_old.value); m_old.exists && text)
            (void)system::reg_write(system::HKCU, m_path, m_name, *text, system::RegType::Sz);
        else
            system::reg_delete(system::HKCU, m_path, m_name);
    }
    // A copy would put the old value back a second time, perhaps in the middle of a test.
    SetValue(const SetValue&) = delete;
    SetValue& operator=(const SetValue&) = delete;

private:
    wintest::CreatedKeys m_keys;
    std::string m_path, m_name;
    system::RegValue m_old;
};

// An environment variable of this process set for the test and put back afterwards.
struct SetEnv {
    // Only the pointer is kept, so the name has to outlive the object; the test passes a literal.
    const char* name;
    std::string old;
    SetEnv(const char* n, const std::string& value)
        : name(n)
        , old(wintest::env(n))
    {
        wintest::set_env(name, value);
    }
    ~SetEnv() { wintest::set_env(name, old); }
};

// Moves the write time of an existing file into the past. The function returns void because
// ASSERT_FALSE needs that, and a failed assertion leaves only this helper, not the test that
// called it.
void set_written(const std::string& path, int seconds_ago)
{
    std::error_code ec;
    fs::last_write_time(utf8::to_path(path), fs::file_time_type::clock::now() - std::chrono::seconds(seconds_ago), ec);
    ASSERT_FALSE(ec) << path;
}

// The match text is part of the command line that the test expects further down. The memory column
// has spaces between its digit groups, as some locales print it.
const json CS2_RUNNING = json::array({ { { "match", "IMAGENAME eq cs2.exe" },
    { "stdout", "cs2.exe                      4242 Console                    1  2 345 678 K\r\n" } } });
// The game's process name carries a build number in the middle, so a comparison with one fixed
// name would miss it. explorer.exe is there as a row that does not count.
const json GTA_RUNNING = json::array({ { { "match", "/fo csv /nh" },
    { "stdout",
        "\"explorer.exe\",\"100\",\"Console\",\"1\",\"50 000 K\"\r\n"
        "\"FiveM_b2944_GTAProcess.exe\",\"4242\",\"Console\",\"1\",\"2 000 000 K\"\r\n" } } });

} // namespace

TEST(WinCs2, TheNewestConfigIsWrittenByteExactAndTheFirstStateComesBack)
{
    wintest::TempDir steam;
    fs::create_directories(utf8::to_path(steam.file("steamapps")));
    SetValue root("Software\\Valve\\Steam", "SteamPath", steam.str());
    std::string older = steam.file("userdata\\111\\730\\local\\cfg\\cs2_video.txt");
    std::string newer = steam.file("userdata\\222\\730\\local\\cfg\\cs2_video.txt");
    std::string original = config_fixture("cs2_video.txt");
    wintest::write_file(older, "\"video.cfg\"\r\n{\r\n}\r\n");
    wintest::write_file(newer, original);
    wintest::write_file(steam.file("userdata\\222\\730\\local\\cfg\\cs2_user_keys.vcfg"), "keys");
    set_written(older, 60);
    ASSERT_EQ(utf8::lower(game_configs::cs2_video_file().value_or("")), utf8::lower(newer));

    wintest::Stubs stubs; // tasklist finds nothing
    auto st = game_configs::cs2_status("pro");
    ASSERT_TRUE(st);
    EXPECT_EQ(st->res, "2560×1440");
    EXPECT_EQ(st->aspect, "16:9");
    EXPECT_EQ(st->fps_vs_1080, -16);
    EXPECT_FALSE(st->running);

    for (auto mode : { "fps", "pro" }) {
        auto r = game_configs::cs2_apply(mode);
        EXPECT_TRUE(r) << r.error().message;
    }
    EXPECT_EQ(read_file(newer), config_fixture("cs2_video_pro.txt"));
    EXPECT_EQ(read_file(older), "\"video.cfg\"\r\n{\r\n}\r\n");
    EXPECT_EQ(read_file(steam.file("userdata\\222\\730\\local\\cfg\\cs2_user_keys.vcfg")), "keys");
    auto backups = game_configs::cs2_backups(newer);
    ASSERT_EQ(backups.size(), 2u);
    EXPECT_EQ(read_file(backups[0]), original);
    EXPECT_FALSE(fs::exists(utf8::to_path(newer + ".vorlix-tmp")));
    EXPECT_TRUE(game_configs::cs2_status("pro")->has_backup);

    stubs.rules("tasklist", CS2_RUNNING);
    EXPECT_TRUE(game_configs::cs2_running());
    EXPECT_EQ(test::refusal(game_configs::cs2_apply("fps")), game_configs::CS2_CLOSE_TO_APPLY);
    EXPECT_EQ(test::refusal(game_configs::cs2_restore()), game_configs::CS2_CLOSE_TO_RESTORE);
    EXPECT_EQ(read_file(newer), config_fixture("cs2_video_pro.txt"));
    EXPECT_EQ(game_configs::cs2_backups(newer).size(), 2u);
    EXPECT_EQ(stubs.lines("tasklist").back(), "tasklist /FI IMAGENAME eq cs2.exe /NH");

    stubs.rules("tasklist", json::array());
    auto r = game_configs::cs2_restore();
    EXPECT_TRUE(r) << r.error().message;
    EXPECT_EQ(read_file(newer), original);
}

TEST(WinGta, DocumentsAndFiveMFilesAreWrittenByteExactAndRestored)
{
    wintest::TempDir home;
    SetValue docs(
        "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "Personal", home.file("Мои документы"));
    SetEnv appdata("APPDATA", home.file("AppData"));
    std::string game = home.file("Мои документы\\Rockstar Games\\GTA V\\settings.xml");
    std::string fivem = home.file("AppData\\CitizenFX\\gta5_settings.xml");
    std::string original = config_fixture("settings.xml");
    wintest::write_file(game, original);
    wintest::write_file(fivem, original);
    wintest::write_file(home.file("Мои документы\\Rockstar Games\\Social Club\\settings.xml"), "other");

    auto found = gta_config::files();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(utf8::lower(found[0].path), utf8::lower(game));
    EXPECT_EQ(found[1].name, "FiveM");

    wintest::Stubs stubs;
    EXPECT_EQ(gta_config::status("balance", 8).files.at(0).diff, 10);
    auto first = gta_config::apply("balance", 8);
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_EQ(first->changed, 20);
    EXPECT_EQ(read_file(game), config_fixture("settings_balance.xml"));
    EXPECT_EQ(read_file(fivem), config_fixture("settings_balance.xml"));
    EXPECT_TRUE(gta_config::apply("fps", 8));
    EXPECT_EQ(read_file(gta_config::saved_copy(game)), original);

    stubs.rules("tasklist", GTA_RUNNING);
    EXPECT_TRUE(gta_config::running());
    std::string fps = read_file(game);
    EXPECT_EQ(test::refusal(gta_config::apply("quality", 8)), gta_config::GTA_CLOSE);
    EXPECT_EQ(read_file(game), fps);

    // Restoring does not ask whether the game runs.
    auto r = gta_config::restore();
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(read_file(game), original);
    EXPECT_EQ(read_file(fivem), original);
}

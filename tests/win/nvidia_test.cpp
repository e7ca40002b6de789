// The NVIDIA settings through the real worker child: Vorlix.exe started as
// "--vorlix-worker nvidia <operation> <arguments>", loading the project's fake nvapi64.dll
// from the PATH (or finding none), with hangs and crashes of the driver library.
#include "core/drivers/nvidia.h"
#include "win_support.h"
#include "support/fake_nvapi.h"

using namespace vorlix;
using namespace vorlix::wintest;
namespace fake = vorlix::test::fake_nvapi;

namespace {

class WinNvidia : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The children keep their backup file in a data folder of this test's own. This
        // process never asks for its data folder: it is fixed on first use, and another
        // test decides where it lies.
        m_appdata = env("APPDATA");
        std::filesystem::create_directories(utf8::to_path(m_dir.file("AppData")));
        set_env("APPDATA", m_dir.file("AppData"));
        m_path = env("PATH");
        set_env("VORLIX_FAKE_NVAPI", m_dir.file("driver.txt"));
    }
    void TearDown() override
    {
        set_env("PATH", m_path);
        set_env("APPDATA", m_appdata);
        set_env("VORLIX_FAKE_NVAPI", "");
    }
    void with_driver(const std::string& state = "")
    {
        set_env("PATH", windows_path(VORLIX_FAKE_NVAPI_DIR) + ";" + m_path);
        write_file(m_dir.file("driver.txt"), state);
    }
    fake::Driver stored() const
    {
        fake::Driver d;
        d.load(read_file(m_dir.file("driver.txt")));
        return d;
    }
    static json call(const std::string& op, const json& args, double limit = 25)
    {
        return nvidia::isolated(op, args, limit, windows_path(VORLIX_APP_EXE));
    }

    TempDir m_dir;
    std::string m_path;
    std::string m_appdata;
};

const fake::Profile* named(const fake::Driver& d, const std::string& name)
{
    for (const auto& p : d.profiles)
        if (p.name == name)
            return &p;
    return nullptr;
}

} // namespace

TEST_F(WinNvidia, WithoutTheLibraryTheDriverIsNotFound)
{
    EXPECT_EQ(call("status", { { "exe", "" } }), json::parse(R"({"error":"Драйвер NVIDIA не найден"})"));
    EXPECT_EQ(call("available", json::object()), json::parse(R"({"result":[false,"Драйвер NVIDIA не найден"]})"));
}

TEST_F(WinNvidia, ApplyCreatesTheGameProfileAndAsItWasPutsEverythingBack)
{
    fake::Driver seed;
    seed.refuse = { nvidia::ULL_CPL, nvidia::ULL_ON };
    seed.profiles[0].settings[nvidia::PSTATE] = { 0, false };
    with_driver(seed.dump());

    auto r = call("apply", { { "changes", { { "latency", 2 } } }, { "exe", "D:\\Games\\CS2.exe" } });
    EXPECT_EQ(r["result"]["done"], 1) << r.dump();
    EXPECT_EQ(r["result"]["note"], "Ультра-режим задержки этим драйвером не поддерживается — включён обычный «Вкл.»");
    r = call("apply", { { "changes", { { "power", 2 } } }, { "exe", "" } });
    EXPECT_EQ(r["result"]["ok"], true) << r.dump();

    auto d = stored();
    const auto* game = named(d, "Vorlix - CS2.exe");
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->apps, std::set<std::string> { "cs2.exe" });
    EXPECT_EQ(game->settings.at(nvidia::PRERENDER).value, 1u);
    EXPECT_EQ(d.profiles[0].settings.at(nvidia::PSTATE).value, 1u);

    auto s = call("status", { { "exe", "CS2.exe" } });
    EXPECT_EQ(s["result"]["settings"]["latency"]["current"], 1);
    EXPECT_EQ(s["result"]["has_backup"], true);

    r = call("restore_all", json::object());
    EXPECT_EQ(r, json::parse(R"({"result":{"ok":true,"count":2}})"));
    d = stored();
    EXPECT_EQ(d.profiles[0].settings.at(nvidia::PSTATE).value, 0u);
    EXPECT_FALSE(named(d, "Vorlix - CS2.exe")->settings.contains(nvidia::PRERENDER));
}

TEST_F(WinNvidia, RightsHangsAndCrashesAreAnsweredWithoutHarm)
{
    with_driver("mode rights\n");
    EXPECT_EQ(call("status", { { "exe", "" } }), json::parse(R"({"error":"Нужны права администратора"})"));

    with_driver("mode hang\n");
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(call("status", { { "exe", "" } }, 3), json::parse(R"({"error":"Драйвер NVIDIA не ответил вовремя"})"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));

    with_driver("mode crash\n");
    EXPECT_EQ(call("status", { { "exe", "" } }), json::parse(R"({"error":"Драйвер NVIDIA не ответил вовремя"})"));
}

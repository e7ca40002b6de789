#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "api_support.h"
#include "core/drivers/nvidia.h"
#include "support/fake_nvapi.h"
#include "support/fake_platform.h"
#include "test_support.h"

using namespace vorlix;
using nlohmann::ordered_json;
namespace fake = vorlix::test::fake_nvapi;

namespace {

// A fresh driver and no backup file.
fake::Driver& fresh()
{
    std::error_code ec;
    std::filesystem::remove(nvidia::BACKUP(), ec);
    return fake::reset();
}

fake::Profile& base()
{
    return fake::driver().profiles[0];
}

std::optional<std::uint32_t> value_in(const fake::Profile& p, std::uint32_t id)
{
    auto it = p.settings.find(id);
    return it == p.settings.end() ? std::nullopt : std::optional(it->second.value);
}

const fake::Profile* profile_named(const std::string& name)
{
    for (const auto& p : fake::driver().profiles)
        if (p.name == name)
            return &p;
    return nullptr;
}

ordered_json backup_file()
{
    return ordered_json::parse(test::read_file(nvidia::BACKUP()));
}

} // namespace

// ---- the session -----------------------------------------------------------------------

TEST(NvSession, NamesAreCutAndTerminated)
{
    auto w = nvidia::_wstr(std::string(3000, 'a'));
    ASSERT_EQ(w.size(), 2048u);
    EXPECT_EQ(w[2046], 'a');
    EXPECT_EQ(w[2047], 0);
    auto r = nvidia::_wstr("Ж.exe", 8);
    EXPECT_EQ(r[0], 0x0416);
    EXPECT_EQ(r[1], '.');
}

TEST(NvSession, ProfileForAnExecutableIsFoundOrCreatedOnce)
{
    fresh();
    nvidia::NvAPI nv(fake::query);
    EXPECT_EQ(nv.profile_for_exe("CS2.exe", false), std::nullopt);
    auto first = nv.profile_for_exe("CS2.exe");
    ASSERT_TRUE(first);
    auto* p = profile_named("Vorlix - CS2.exe");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->apps, std::set<std::string> { "cs2.exe" });
    EXPECT_EQ(nv.profile_for_exe("CS2.exe"), first);
    EXPECT_EQ(fake::driver().profiles.size(), 2u);
}

TEST(NvSession, ValuesFailuresAndClose)
{
    auto& d = fresh();
    {
        nvidia::NvAPI nv(fake::query);
        auto b = nv.base();
        nv.set(b, nvidia::TEXQ, 4294967286u);
        nv.set(b, nvidia::PSTATE, static_cast<std::uint64_t>(-10));
        EXPECT_EQ(value_in(base(), nvidia::TEXQ), 0xFFFFFFF6u);
        EXPECT_EQ(value_in(base(), nvidia::PSTATE), 0xFFFFFFF6u);
        EXPECT_EQ(nv.get(b, nvidia::TEXQ), std::pair(std::optional<std::uint32_t>(0xFFFFFFF6u), true));
        base().settings[nvidia::VSYNC] = { 7, true };
        EXPECT_EQ(nv.get(b, nvidia::VSYNC), std::pair(std::optional<std::uint32_t>(7), false));
        EXPECT_EQ(nv.get(b, nvidia::FXAA), std::pair(std::optional<std::uint32_t>(), false));
        EXPECT_NO_THROW(nv.restore(b, nvidia::FXAA));
        d.refuse = { nvidia::FRL };
        try {
            nv.set(b, nvidia::FRL, 1);
            ADD_FAILURE();
        } catch (const nvidia::NvError& e) {
            EXPECT_STREQ(e.what(), "Ошибка драйвера NVIDIA (SetSetting: -5)");
        }
        d.no_rights = true;
        try {
            nv.save();
            ADD_FAILURE();
        } catch (const nvidia::NvError& e) {
            EXPECT_STREQ(e.what(), "Нужны права администратора");
        }
        d.no_rights = false;
    }
    EXPECT_EQ(d.sessions, 0);  // the destructor closed the session

    fresh().missing_function = 0x53F0381E;
    try {
        nvidia::NvAPI nv(fake::query);
        ADD_FAILURE();
    } catch (const nvidia::NvError& e) {
        EXPECT_STREQ(e.what(), "Функция драйвера RestoreDefault недоступна");
    }
}

// ---- the service -----------------------------------------------------------------------

TEST(NvService, WhichVariantIsInForce)
{
    using V = std::map<std::uint32_t, std::optional<std::uint32_t>>;
    struct Case {
        const char* key;
        V values;
        std::optional<int> want;
    } cases[] = {
        { "aniso", { { nvidia::ANISO_SEL, std::nullopt }, { nvidia::ANISO_LVL, 16 } }, 3 },
        { "aniso", { { nvidia::ANISO_SEL, 1 }, { nvidia::ANISO_LVL, 8 } }, 2 },
        { "vsync", { { nvidia::VSYNC, 12345 } }, std::nullopt },
        { "vsync", { { nvidia::VSYNC, std::nullopt } }, std::nullopt },  // not optional: null matches nothing
        { "shadercache", { { nvidia::SHADERCACHE, 0xFFFFFFFF } }, 3 },
        { "shadercache", { { nvidia::SHADERCACHE, 5000 } }, 0 },
        { "latency", { { nvidia::ULL_CPL, std::nullopt }, { nvidia::ULL_ON, std::nullopt }, { nvidia::PRERENDER, 1 } }, 1 },
        { "power", { { nvidia::PSTATE, 1 } }, 2 },
        { "nosuch", {}, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(nvidia::_which(c.key, c.values), c.want);
    }
}

TEST(NvService, StatusOfAGameWithoutProfileReadsTheGlobalValues)
{
    fresh();
    base().settings[nvidia::SHADERCACHE] = { 0xFFFFFFFF, false };
    base().settings[nvidia::PSTATE] = { 1, false };
    base().settings[nvidia::FRL] = { 141, false };
    auto s = nvidia::status("D:\\Games\\CS2.exe", fake::query);
    EXPECT_EQ(s["scope"], "CS2.exe");
    EXPECT_EQ(s["settings"]["shadercache"]["current"], 3);
    EXPECT_EQ(s["settings"]["power"]["current"], 2);
    EXPECT_EQ(s["settings"]["fpslimit"]["value"], 141);
    EXPECT_EQ(s["settings"]["fpslimit"]["custom"], true);
    EXPECT_EQ(s["settings"]["vsync"]["current"], nullptr);
    EXPECT_EQ(s["settings"]["power"]["options"].size(), 3u);
    EXPECT_EQ(s["has_backup"], false);
    EXPECT_EQ(fake::driver().profiles.size(), 1u);  // status creates nothing
    EXPECT_EQ(fake::driver().sessions, 0);
}

TEST(NvService, FpsLimitIsClampedAndUltraLatencyFallsBackWithTheNote)
{
    struct Case {
        double choice;
        std::uint32_t written;
    } cases[] = { { 2000, 1023 }, { -5, 0 }, { 0, 0 }, { 141.9, 141 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        fresh();
        auto r = nvidia::apply({ { "fpslimit", c.choice } }, "", fake::query);
        EXPECT_EQ(r["done"], 1);
        EXPECT_EQ(value_in(base(), nvidia::FRL), c.written);
    }

    fresh().refuse = { nvidia::ULL_CPL, nvidia::ULL_ON };
    auto r = nvidia::apply({ { "latency", 2 }, { "nosuch", 1 } }, "", fake::query);
    EXPECT_EQ(r, ordered_json::parse(R"({"ok":true,"done":1,"errors":[],)"
                                     R"("note":"Ультра-режим задержки этим драйвером не поддерживается — включён обычный «Вкл.»"})"));
    EXPECT_EQ(value_in(base(), nvidia::PRERENDER), 1u);
    // Only what was written is remembered.
    EXPECT_EQ(backup_file(), ordered_json::parse(R"({"global":{"8102046":null}})"));

    fresh().refuse = { nvidia::PSTATE };
    r = nvidia::apply({ { "power", 2 }, { "texq", 2 } }, "", fake::query);
    EXPECT_EQ(r["ok"], false);
    EXPECT_EQ(r["done"], 1);
    EXPECT_EQ(r["errors"], ordered_json::array({ "Режим управления питанием: Ошибка драйвера NVIDIA (SetSetting: -5)" }));
}

TEST(NvService, BackupKeepsTheFirstValueAndRestoreBringsItBack)
{
    auto& d = fresh();
    base().settings[nvidia::PSTATE] = { 0, false };  // the user's "Адаптивный"
    nvidia::apply({ { "power", 2 } }, "", fake::query);
    nvidia::apply({ { "power", 1 } }, "", fake::query);
    nvidia::apply({ { "texq", 2 } }, "", fake::query);  // set by nobody before
    nvidia::apply({ { "texq", 1 } }, "Game.exe", fake::query);
    EXPECT_EQ(backup_file(), ordered_json::parse(R"({"global":{"274197361":0,"13510289":null},"Game.exe":{"13510289":null}})"));
    EXPECT_EQ(profile_named("Vorlix - Game.exe")->apps, std::set<std::string> { "game.exe" });
    EXPECT_TRUE(nvidia::status("", fake::query)["has_backup"]);

    auto r = nvidia::restore_all(fake::query);
    EXPECT_EQ(r, ordered_json::parse(R"({"ok":true,"count":3})"));
    EXPECT_EQ(value_in(base(), nvidia::PSTATE), 0u);
    EXPECT_EQ(value_in(base(), nvidia::TEXQ), std::nullopt);
    EXPECT_EQ(value_in(*profile_named("Vorlix - Game.exe"), nvidia::TEXQ), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(nvidia::BACKUP()));

    d.calls.clear();
    EXPECT_EQ(nvidia::restore_all(fake::query), ordered_json::parse(R"({"ok":true,"count":0})"));
    EXPECT_TRUE(d.calls.empty());  // no session for an empty backup
}

TEST(NvService, ABadChoiceOrARestoreFailureSavesNothing)
{
    auto& d = fresh();
    EXPECT_THROW(nvidia::apply({ { "texq", 2 }, { "power", 7 } }, "", fake::query), nvidia::NvError);
    EXPECT_EQ(d.saves, 0);
    EXPECT_FALSE(std::filesystem::exists(nvidia::BACKUP()));

    nvidia::apply({ { "texq", 2 } }, "", fake::query);
    d.refuse = { nvidia::TEXQ };
    base().settings[nvidia::TEXQ] = { 20, false };
    test::write_file(nvidia::BACKUP(), R"({"global":{"13510289":10}})");
    auto w = nvidia::_worker("restore_all", ordered_json::object(), fake::query);
    EXPECT_EQ(w, ordered_json::parse(R"J({"error":"Ошибка драйвера NVIDIA (SetSetting: -5)"})J"));
    EXPECT_TRUE(std::filesystem::exists(nvidia::BACKUP()));
    EXPECT_EQ(nvidia::_worker("status", { { "exe", "" } }, fake::query)["result"]["ok"], true);
}

TEST(NvService, DefaultShaderCacheResetsEveryIdOfTheOption)
{
    fresh();
    base().settings[nvidia::SHADERCACHE] = { 10240, false };
    auto r = nvidia::apply({ { "shadercache", 0 } }, "", fake::query);
    EXPECT_EQ(r["done"], 1);
    EXPECT_EQ(value_in(base(), nvidia::SHADERCACHE), std::nullopt);
    EXPECT_EQ(backup_file(), ordered_json::parse(R"({"global":{"11306135":10240}})"));
}

// ---- the routes, with the worker child answered in-process ----------------------------

namespace {

void worker_in_process(test::FakePlatform& fake)
{
    fake.script = [](const platform::Command& cmd) -> std::optional<platform::Captured> {
        if (cmd.args.size() != 4 || cmd.args[0] != "--vorlix-worker")
            return std::nullopt;
        auto answer = nvidia::_worker(cmd.args[2], ordered_json::parse(cmd.args[3]), fake::query);
        return test::FakePlatform::exited(0, "log line\r\n" + answer.dump() + "\r\n");
    };
}

} // namespace

TEST(NvRoutes, ChangesNeedAdminAndRunInTheWorker)
{
    test::FakePlatform platform;
    worker_in_process(platform);
    fresh();
    server::State st;
    platform.admin = false;
    for (const char* path : { "/api/nvidia/apply", "/api/nvidia/preset", "/api/nvidia/restore" })
        EXPECT_EQ(test::post_json(st, path, { { "preset", "esports" } }), ordered_json::parse(R"({"ok":false,"error":"admin"})"));
    EXPECT_TRUE(platform.commands.empty());
    platform.admin = true;

    auto r = test::post_json(st, "/api/nvidia/preset", { { "preset", "esports" }, { "exe", "C:\\Games\\CS2.exe" } });
    EXPECT_EQ(r["ok"], true);
    EXPECT_EQ(r["done"], 7);
    EXPECT_EQ(value_in(*profile_named("Vorlix - CS2.exe"), nvidia::PSTATE), 1u);

    auto s = test::api_json(st, "GET", "/api/nvidia?exe=C%3A%5CGames%5CCS2.exe");
    EXPECT_EQ(s["scope"], "CS2.exe");
    EXPECT_EQ(s["settings"]["power"]["current"], 2);
    EXPECT_EQ(s["presets"]["default"]["title"], "Как было");
    EXPECT_EQ(s["driver"]["found"], false);

    r = test::post_json(st, "/api/nvidia/apply", { { "preset", "default" } });
    EXPECT_EQ(r["count"], 9);  // the latency option writes three ids
    EXPECT_EQ(value_in(*profile_named("Vorlix - CS2.exe"), nvidia::PSTATE), std::nullopt);
}

TEST(NvRoutes, ChildFailuresBecomeErrors)
{
    test::FakePlatform platform;
    server::State st;
    platform.on_timeout("--vorlix-worker");
    auto s = test::api_json(st, "GET", "/api/nvidia");
    EXPECT_EQ(s["ok"], false);
    EXPECT_EQ(s["error"], "Драйвер NVIDIA не ответил вовремя");
    EXPECT_TRUE(s.contains("presets"));

    platform.rules.clear();
    platform.on_command("--vorlix-worker", 3, "");  // ended without answering
    EXPECT_EQ(test::post_json(st, "/api/nvidia/restore")["error"], "Драйвер NVIDIA не ответил вовремя");
    platform.rules.clear();
    platform.on_start_failure("--vorlix-worker");
    EXPECT_EQ(test::post_json(st, "/api/nvidia/restore")["error"], "Не удалось обратиться к драйверу NVIDIA (запуск)");
    platform.rules.clear();
    platform.on_command("--vorlix-worker", 0, "garbage");
    EXPECT_EQ(test::post_json(st, "/api/nvidia/restore")["error"], "Не удалось обратиться к драйверу NVIDIA (ответ)");
}

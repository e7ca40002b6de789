#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "api_support.h"
#include "core/drivers/drivers.h"
#include "server/drivers/json.h"
#include "server/base/state.h"
#include "support/fake_platform.h"

using namespace vorlix;
using namespace std::chrono;
using nlohmann::ordered_json;

namespace {

const drivers::Day TODAY { year { 2024 }, month { 6 }, day { 30 } };

// A DriverDate as CIM prints it, `days` before TODAY.
std::string days_ago(int days)
{
    drivers::Day d { sys_days { TODAY } - std::chrono::days { days } };
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02u%02u000000.000000-000", int(d.year()), unsigned(d.month()), unsigned(d.day()));
    return buf;
}

ordered_json driver(std::string name, std::string cls, std::string version, std::string date, std::string provider = "Maker")
{
    return { { "DeviceName", name }, { "DeviceClass", cls }, { "DriverVersion", version }, { "DriverDate", date },
        { "DriverProviderName", provider } };
}

} // namespace

TEST(Drivers, DateReadsTheThreeFormsAndRefusesTheRest)
{
    struct Case {
        const char* value;
        const char* text;  // "" = null
    } cases[] = {
        { "/Date(1705276800000)/", "15.01.2024" },
        { "\\/Date(1705276800000)\\/", "15.01.2024" },
        { "/Date(1705276800000+0300)/", "15.01.2024" },
        { "/Date(0)/", "01.01.1970" },
        { "/Date(-0)/", "01.01.1970" },
        { "/Date(-1)/", "31.12.1969" },
        { "/Date(-86400000)/", "31.12.1969" },
        { "/Date(-62135596800000)/", "01.01.0001" },
        { "/Date(-62135596800001)/", "" },
        { "/Date(253402300799999)/", "31.12.9999" },
        { "/Date(253402300800000)/", "" },
        { "/Date(000000000000000)/", "01.01.1970" },  // fifteen digits
        { "/Date(0000000000000000)/", "" },  // sixteen
        { "/Date(99999999999999999999)/", "" },
        // The first "/Date(" with digits counts, wherever it stands, and decides alone.
        { "x /Date(x /Date(1705276800000)/", "15.01.2024" },
        { "/Date(99999999999999999999)/ /Date(0)/", "" },
        { "2024-01-15 /Date(0)/", "01.01.1970" },
        { "/Date(99999999999999999999)/2024-01-15", "" },
        { "/Date()/", "" },
        { "/Date(-)/", "" },
        { "/Date(--5)/", "" },
        { "/Date( 5)/", "" },
        { "/date(0)/", "" },
        { "/Date(x)/2024-01-15", "" },
        { "20240115000000.000000-000", "15.01.2024" },
        { "2024-01-15T00:00:00", "15.01.2024" },
        { "2024-0115", "15.01.2024" },
        { "202401-15", "15.01.2024" },
        { "20240229", "29.02.2024" },
        { "0000-01-01", "01.01.0000" },
        { "2024-1-15", "" },
        { "2024--01-15", "" },
        { "2024011", "" },
        { " 2024-01-15", "" },
        { "\n2024-01-15", "" },
        { "2024-02-30", "" },
        { "2023-02-29", "" },
        { "2024-13-01", "" },
        { "2024-00-10", "" },
        { "2024-01-00", "" },
        { "15.01.2024", "" },
        { "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        auto d = drivers::_date(c.value);
        EXPECT_EQ(d ? drivers::date_text(*d) : "", c.text);
    }
}

TEST(Drivers, DateOfAnOverlongValueIsNullAtOnce)
{
    // A backtracking reader recursed once per digit: 100,000 of them overflowed the stack.
    const std::string digits(100'000, '7');
    for (const std::string& value : { "/Date(" + digits + ")/", "/Date(-" + digits, "x" + digits + "/Date(0)/",
             std::string(100'000, ' ') + "20240115", "2024-01-15" + digits }) {
        SCOPED_TRACE(value.substr(0, 12));
        EXPECT_EQ(drivers::_date(value), std::nullopt);
    }
}

TEST(Drivers, NvidiaShortVersion)
{
    EXPECT_EQ(drivers::nvidia_version("32.0.16.1088"), "610.88");
    EXPECT_EQ(drivers::nvidia_version("31.0.15.3623"), "536.23");
    EXPECT_EQ(drivers::nvidia_version("1.2.3"), "1.2.3");
    EXPECT_EQ(drivers::nvidia_version("12"), "12");
}

TEST(Drivers, GroupRules)
{
    struct Case {
        const char* cls;
        const char* name;
        const char* group;  // "" = not listed
    } cases[] = {
        { "DISPLAY", "NVIDIA GeForce RTX 3060", "gpu" },
        { "display", "Microsoft Basic Display Adapter", "gpu" },
        { "NET", "Hyper-V Virtual Ethernet Adapter", "" },
        { "NET", "WAN Miniport (IP)", "" },
        { "NET", "Intel Wi-Fi 6 AX201 160MHz", "wifi" },
        { "NET", "Realtek PCIe GbE Family Controller", "lan" },
        { "BLUETOOTH", "Microsoft Bluetooth Enumerator", "" },
        { "BLUETOOTH", "Intel(R) Wireless Bluetooth(R)", "bt" },
        { "MEDIA", "Steam Streaming Speakers", "" },
        { "MEDIA", "Realtek High Definition Audio", "audio" },
        { "SCSIADAPTER", "Standard NVM Express Controller", "storage" },
        { "HDC", "Standard SATA AHCI Controller", "storage" },
        { "USB", "USB xHCI Compliant Host Controller", "usb" },
        { "USB", "USB Composite Device", "" },
        { "SYSTEM", "AMD SMBus", "chipset" },
        { "SYSTEM", "Intel(R) Management Engine Interface", "chipset" },
        { "SYSTEM", "System timer", "" },
        { "KEYBOARD", "HID Keyboard Device", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto g = drivers::_group({ c.name, c.cls, "", "", "" });
        EXPECT_EQ(g.value_or(""), c.group);
    }
}

TEST(Drivers, SurveyStatusesDuplicatesOrderAndProblems)
{
    ordered_json list = ordered_json::array({
        driver("Intel(R) UHD Graphics 770", "DISPLAY", "31.0.101.4502", days_ago(30), "Intel Corporation"),
        driver("AMD Radeon RX 6600", "DISPLAY", "31.0.24002.92", days_ago(61), "Advanced Micro Devices"),
        driver("NVIDIA GeForce RTX 3060", "DISPLAY", "31.0.15.3623", days_ago(181), "NVIDIA"),
        driver("Microsoft Basic Display Adapter", "DISPLAY", "10.0.1", days_ago(1), "Microsoft"),
        driver("Some Adapter", "DISPLAY", "1.0", ""),
        driver("Realtek High Definition Audio", "MEDIA", "6.0.9", days_ago(1461), "Realtek"),
        driver("Realtek High Definition Audio", "MEDIA", "6.0.9", days_ago(1461), "Realtek"),
        driver("Realtek High Definition Audio", "MEDIA", "6.0.10", days_ago(10), "Realtek"),
        driver("High Definition Audio Device", "MEDIA", "10.0", days_ago(1461), "Microsoft"),
        driver("Hyper-V Virtual Ethernet Adapter", "NET", "10.0", days_ago(1)),
    });
    ordered_json devices = ordered_json::array({
        { { "Name", "USB Device" }, { "PNPClass", "USB" }, { "ConfigManagerErrorCode", 28 } },
        { { "Name", "Disabled" }, { "PNPClass", "USB" }, { "ConfigManagerErrorCode", 22 } },
        { { "Name", "Gone" }, { "PNPClass", "USB" }, { "ConfigManagerErrorCode", 45 } },
        { { "Name", nullptr }, { "PNPClass", nullptr }, { "ConfigManagerErrorCode", 99 } },
    });
    auto s = drivers::survey(list, devices, TODAY);

    const auto& gpu = s.groups.at("gpu");
    ASSERT_EQ(gpu.size(), 5u);
    // NVIDIA first, then Radeon RX, then the rest in the order found.
    EXPECT_EQ(gpu[0].name, "NVIDIA GeForce RTX 3060");
    EXPECT_EQ(gpu[0].status, "old");
    EXPECT_EQ(gpu[0].pretty, "536.23");
    EXPECT_EQ(gpu[1].vendor, "amd");
    EXPECT_EQ(gpu[1].status, "check");
    EXPECT_EQ(gpu[1].note, "Возможно, вышла новая версия");
    EXPECT_EQ(gpu[2].vendor, "intel");
    EXPECT_EQ(gpu[2].status, "ok");
    EXPECT_EQ(gpu[2].note, "");
    EXPECT_EQ(gpu[3].status, "bad");
    EXPECT_EQ(gpu[4].status, "check");
    EXPECT_EQ(gpu[4].note, "Не удалось узнать дату драйвера — проверь обновления");
    EXPECT_EQ(gpu[4].age_days, std::nullopt);
    EXPECT_EQ(gpu[4].date, "");

    const auto& audio = s.groups.at("audio");
    ASSERT_EQ(audio.size(), 3u);
    EXPECT_EQ(audio[0].status, "check");
    EXPECT_EQ(audio[0].age_days, 1461);
    EXPECT_EQ(audio[1].version, "6.0.10");
    EXPECT_EQ(audio[2].status, "ok");  // Microsoft's own
    EXPECT_FALSE(s.groups.contains("lan"));

    ASSERT_EQ(s.problems.size(), 2u);
    EXPECT_EQ(s.problems[0].text, "Драйвер не установлен");
    EXPECT_EQ(s.problems[1].name, "Неизвестное устройство");
    EXPECT_EQ(s.problems[1].text, "Ошибка устройства");

    // Graphics entries carry their vendor's link; the others have no vendor keys at all.
    auto nv = server::driver_entry_json(gpu[0]);
    EXPECT_EQ(nv["link_title"], "NVIDIA App / сайт NVIDIA");
    EXPECT_EQ(nv["pretty"], "536.23");
    EXPECT_FALSE(server::driver_entry_json(gpu[4]).contains("link"));
    EXPECT_FALSE(server::driver_entry_json(audio[0]).contains("vendor"));
}

TEST(Drivers, UpdateOutputsAndInstallOutcomes)
{
    auto none = drivers::parse_search_output("  \r\n");
    EXPECT_TRUE(none.ok);
    EXPECT_TRUE(none.updates.empty());
    auto one = drivers::parse_search_output(R"({"id":"x","title":"T","cls":"DISPLAY","size":5})");
    ASSERT_EQ(one.updates.size(), 1u);
    EXPECT_TRUE(one.updates[0].gpu);
    EXPECT_EQ(one.updates[0].size, 5);
    auto bad = drivers::parse_search_output("Exception calling Search");
    EXPECT_FALSE(bad.ok);
    EXPECT_FALSE(bad.error.empty());

    struct Case {
        std::string output;
        std::string state;
        std::vector<std::string> log;
        bool reboot;
    } cases[] = {
        { "NONE\r\n", "error", { "Обновления больше не доступны — проверь ещё раз" }, false },
        { "RESULT=2;REBOOT=True\r\n", "done", { "Готово" }, true },
        { "RESULT=3;REBOOT=False", "done", { "Готово (часть с ошибками)" }, false },
        { "  RESULT=4;REBOOT=False\r\n", "error", { "Установка не удалась", "RESULT=4;REBOOT=False" }, false },
        { "", "error", { "Установка не удалась", "" }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        auto st = drivers::install_outcome(c.output);
        EXPECT_EQ(st.state, c.state);
        EXPECT_EQ(st.log, c.log);
        EXPECT_EQ(st.reboot, c.reboot);
    }
    auto long_error = drivers::install_outcome(std::string(400, 'x') + "end");
    EXPECT_EQ(long_error.log[1].size(), 300u);
}

TEST(DriversRoutes, SurveyStartsOnceAndAnswersTheGroups)
{
    test::FakePlatform fake;
    fake.on_powershell("Win32_PnPSignedDriver",
        R"([{"DeviceName":"NVIDIA GeForce RTX 3060","DeviceClass":"DISPLAY","DriverVersion":"31.0.15.3623","DriverDate":"/Date(1705276800000)/","DriverProviderName":"NVIDIA"}])");
    fake.on_powershell("Win32_PnPEntity", "");
    server::State st;
    auto before = test::api_json(st, "GET", "/api/drivers");
    EXPECT_EQ(before["groups"].size(), 8u);
    EXPECT_EQ(before["groups"][0]["icon"], "gamepad");
    st.drivers.wait();
    auto after = test::api_json(st, "GET", "/api/drivers");
    EXPECT_TRUE(after["ready"]);
    EXPECT_FALSE(after["scanning"]);
    EXPECT_EQ(after["groups"][0]["items"][0]["date"], "15.01.2024");
    EXPECT_EQ(after["wu"], ordered_json::parse(R"({"state":"idle","updates":[],"error":""})"));
    EXPECT_EQ(after["install"], ordered_json::parse(R"({"state":"idle","log":[]})"));
    st.drivers.wait();
    size_t surveys = 0;
    for (const auto& s : fake.powershell_scripts())
        surveys += s.find("Win32_PnPSignedDriver") != std::string::npos;
    EXPECT_EQ(surveys, 1u);  // a finished survey is not started again by GET
}

TEST(DriversRoutes, AnUnreadableOrFailingSurveyEndsAndALaterOneRuns)
{
    test::FakePlatform fake;
    const std::string drivers_q = "Win32_PnPSignedDriver";
    auto record = [](const std::string& date) {
        return R"([{"DeviceName":"NVIDIA GeForce RTX 3060","DeviceClass":"DISPLAY","DriverVersion":"31.0.15.3623","DriverDate":")"
            + date + R"(","DriverProviderName":"NVIDIA"}])";
    };
    fake.on_powershell(drivers_q, record("/Date(" + std::string(100'000, '1') + ")/"));
    server::State st;
    test::api_json(st, "GET", "/api/drivers");
    st.drivers.wait();
    auto after = test::api_json(st, "GET", "/api/drivers");
    EXPECT_FALSE(after["scanning"]);
    EXPECT_EQ(after["groups"][0]["items"][0]["date"], "");
    EXPECT_EQ(after["groups"][0]["items"][0]["status"], "check");

    // A query that throws ends that survey too; the result before it stays.
    fake.script = [&](const platform::Command& cmd) -> std::optional<platform::Captured> {
        if (test::FakePlatform::joined(cmd).find(drivers_q) != std::string::npos)
            throw std::runtime_error("the query broke");
        return std::nullopt;
    };
    test::post_json(st, "/api/drivers/rescan");
    st.drivers.wait();
    EXPECT_FALSE(test::api_json(st, "GET", "/api/drivers")["scanning"]);
    EXPECT_TRUE(st.drivers.devices());

    fake.script = nullptr;
    fake.rules.clear();
    fake.on_powershell(drivers_q, record("/Date(1705276800000)/"));
    test::post_json(st, "/api/drivers/rescan");
    st.drivers.wait();
    EXPECT_EQ(test::api_json(st, "GET", "/api/drivers")["groups"][0]["items"][0]["date"], "15.01.2024");
}

TEST(DriversRoutes, InstallNeedsAdminAndIdsAndSendsOnlyGuids)
{
    test::FakePlatform fake;
    fake.on_powershell("Microsoft.Update.UpdateColl", "RESULT=2;REBOOT=False");
    server::State st;
    fake.admin = false;
    EXPECT_EQ(test::post_json(st, "/api/drivers/wu_install", { { "ids", { "x" } } }),
        ordered_json::parse(R"({"ok":false,"error":"admin"})"));
    fake.admin = true;
    EXPECT_EQ(test::post_json(st, "/api/drivers/wu_install", { { "ids", ordered_json::array() } })["ok"], false);

    const std::string good = "6f1b5a4e-1c2d-4e3f-8a9b-0c1d2e3f4a5b";
    const std::string crafted = "');Remove-Item C:\\ -Recurse;('aaaaa";
    EXPECT_EQ(test::post_json(st, "/api/drivers/wu_install", { { "ids", { good, crafted } } })["ok"], true);
    st.drivers.wait();
    auto status = test::api_json(st, "GET", "/api/drivers");
    st.drivers.wait();
    EXPECT_EQ(status["install"], ordered_json::parse(R"({"state":"done","log":["Готово"],"reboot":false})"));
    bool sent = false;
    for (const auto& s : fake.powershell_scripts())
        if (s.find("UpdateColl") != std::string::npos) {
            sent = true;
            EXPECT_NE(s.find("'" + good + "'"), std::string::npos);
            EXPECT_EQ(s.find("Remove-Item"), std::string::npos);
        }
    EXPECT_TRUE(sent);
}

TEST(DriversRoutes, SearchAnswersUpdatesOrTheParserError)
{
    test::FakePlatform fake;
    fake.on_powershell("Microsoft.Update.Session", "not json");
    server::State st;
    EXPECT_EQ(test::post_json(st, "/api/drivers/wu_search")["ok"], true);
    st.drivers.wait();
    auto wu = *st.drivers.wu();
    EXPECT_EQ(wu.state, "error");
    EXPECT_FALSE(wu.error.empty());

    // Sizes are whole bytes on the wire, exact beyond a double's 53 bits.
    fake.rules.clear();
    fake.on_powershell("Microsoft.Update.Session",
        R"([{"id":"a","size":734003200},{"id":"b","size":9007199254740993},{"id":"c","size":5.0},{"id":"d","size":1e300},)"
        R"({"id":"e","size":"7"}])");
    test::post_json(st, "/api/drivers/wu_search");
    st.drivers.wait();
    auto updates = test::api_json(st, "GET", "/api/drivers")["wu"]["updates"];
    ASSERT_EQ(updates.size(), 5u);
    std::string sizes;
    for (const auto& u : updates) {
        EXPECT_TRUE(u["size"].is_number_integer()) << u.dump();
        sizes += u["size"].dump() + " ";
    }
    EXPECT_EQ(sizes, "734003200 9007199254740993 5 9223372036854775807 0 ");
}

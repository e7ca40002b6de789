#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "api_support.h"
#include "core/drivers/drivers.h"
#include "core/drivers/gpu_vendor.h"
#include "core/hardware/hardware.h"
#include "server/drivers/gpu_panel_json.h"
#include "state_support.h"
#include "support/fake_platform.h"

using namespace vorlix;
using namespace std::chrono;
using nlohmann::ordered_json;
using platform::Hive;
using platform::RegData;

namespace {

// DriverDate as the display class key holds it: month-day-year, `days` before today.
std::string mdy_days_ago(int days)
{
    drivers::Day d { sys_days { drivers::today() } - std::chrono::days { days } };
    return std::to_string(unsigned(d.month())) + "-" + std::to_string(unsigned(d.day())) + "-"
        + std::to_string(int(d.year()));
}

void adapter(test::FakePlatform& fake, const std::string& sub, const std::string& desc, const std::string& version,
    const std::string& date, const std::string& radeon = "")
{
    std::string key = std::string(hardware::GPU_CLASS) + "\\" + sub;
    fake.set(Hive::LocalMachine, key, "DriverDesc", RegData::sz(desc));
    fake.set(Hive::LocalMachine, key, "DriverVersion", RegData::sz(version));
    if (!date.empty())
        fake.set(Hive::LocalMachine, key, "DriverDate", RegData::sz(date));
    if (!radeon.empty())
        fake.set(Hive::LocalMachine, key, "RadeonSoftwareVersion", RegData::sz(radeon));
}

} // namespace

TEST(GpuPanel, DriverInfoOfAmdAndIntelAdapters)
{
    struct Case {
        const char* name;
        const char* vendor;
        const char* desc;
        const char* version;
        std::string date;
        const char* radeon;
        ordered_json want;  // without "date", "age_days" and "app"
    } cases[] = {
        { "adrenalin", "amd", "AMD Radeon RX 6600", "31.0.24033.1003", mdy_days_ago(10), "24.5.1",
            { { "found", true }, { "gpu", "AMD Radeon RX 6600" }, { "version", "Adrenalin 24.5.1" }, { "status", "ok" } } },
        { "raw amd version", "amd", "Radeon RX 580", "31.0.24033.1003", mdy_days_ago(46), "",
            { { "found", true }, { "gpu", "Radeon RX 580" }, { "version", "31.0.24033.1003" }, { "status", "check" } } },
        { "basic", "amd", "AMD Radeon Basic Display", "1.0", mdy_days_ago(121), "",
            { { "found", false }, { "gpu", "AMD Radeon Basic Display" }, { "version", "1.0" }, { "status", "old" } } },
        { "intel four parts", "intel", "Intel(R) Arc(TM) A770 Graphics", "31.0.101.5590", "13-45-2024", "",
            { { "found", true }, { "gpu", "Intel(R) Arc(TM) A770 Graphics" }, { "version", "101.5590" },
                { "status", "unknown" } } },
        { "intel three parts", "intel", "Intel(R) UHD Graphics", "27.20.100", "", "",
            { { "found", true }, { "gpu", "Intel(R) UHD Graphics" }, { "version", "27.20.100" }, { "status", "unknown" } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakePlatform fake;
        adapter(fake, "Properties", "AMD Radeon RX 9999", "9", "");  // not an adapter key
        adapter(fake, "0000", "NVIDIA GeForce RTX 3060", "31.0.15.3623", "1-2-2024");
        adapter(fake, "0001", c.desc, c.version, c.date, c.radeon);
        auto j = server::gpu_driver_json(gpu_vendor::driver_info(c.vendor));
        EXPECT_EQ(j["app"], "");
        ordered_json rest = j;
        rest.erase("date");
        rest.erase("age_days");
        rest.erase("app");
        EXPECT_EQ(rest, c.want);
        EXPECT_EQ(j["age_days"].is_null(), c.want["status"] == "unknown");
    }
    test::FakePlatform fake;
    adapter(fake, "0000", "NVIDIA GeForce RTX 3060", "31.0.15.3623", "1-2-2024");
    EXPECT_EQ(server::gpu_driver_json(gpu_vendor::driver_info("amd")), ordered_json::parse(R"({"found":false})"));
    EXPECT_EQ(gpu_vendor::driver_date("1-2-2024").first, "02.01.2024");
}

TEST(GpuPanel, DriverDateReadsMonthDayYearOnly)
{
    struct Case {
        const char* value;
        const char* text;  // "" = unreadable
    } cases[] = {
        { "1-2-2024", "02.01.2024" },
        { "11-15-2023", "15.11.2023" },
        { "01-02-2024", "02.01.2024" },
        { " \t1-2-2024\r\n", "02.01.2024" },
        { "\v\f1-2-2024 ", "02.01.2024" },
        { "2-29-2024", "29.02.2024" },
        { "2-29-2023", "" },
        { "13-45-2024", "" },
        { "0-1-2024", "" },
        { "001-02-2024", "" },
        { "1-002-2024", "" },
        { "1-2-24", "" },
        { "1-2-20245", "" },
        { "1-2-2024x", "" },
        { "1-2-2024 x", "" },
        { "1 -2-2024", "" },
        { "-1-2-2024", "" },
        { "1/2/2024", "" },
        { "2024-01-02", "" },
        { "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        auto [text, age] = gpu_vendor::driver_date(c.value);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(age.has_value(), !text.empty());
    }
    auto [text, age] = gpu_vendor::driver_date(mdy_days_ago(10));
    EXPECT_EQ(age, 10);
    // Registry text of any length is read in one pass, and an overlong one is no date.
    EXPECT_EQ(gpu_vendor::driver_date(std::string(100'000, ' ') + "1-2-2024").first, "");
    EXPECT_EQ(gpu_vendor::driver_date("1-2-2024" + std::string(100'000, ' ')).first, "");
}

TEST(GpuPanel, OpenAppFallsBackToTheStoreAppThenTheDownloadPage)
{
    test::FakePlatform fake;
    std::vector<std::string> started;
    auto starter = [&](bool ok) {
        return [&, ok](const std::string& target) {
            started.push_back(target);
            return ok;
        };
    };
    EXPECT_TRUE(gpu_vendor::open_app("intel", starter(true)));
    EXPECT_EQ(started, std::vector<std::string> { "shell:AppsFolder\\AppUp.IntelGraphicsExperience_8j3eq9eme6ctt!App" });
    EXPECT_TRUE(fake.opened.empty());

    EXPECT_FALSE(gpu_vendor::open_app("intel", starter(false)));
    ASSERT_EQ(fake.opened.size(), 1u);
    EXPECT_EQ(fake.opened[0], gpu_vendor::app_for("intel")->url);

    started.clear();
    EXPECT_FALSE(gpu_vendor::open_app("amd", starter(true)));  // nothing installed, no store app
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(fake.opened.back(), gpu_vendor::app_for("amd")->url);
    EXPECT_FALSE(gpu_vendor::open_app("nvidia", starter(true)));
}

TEST(GpuPanel, RouteServesTheMainAdaptersVendorOnly)
{
    test::FakePlatform fake;
    test::FixturePc pc;  // an RTX 3060
    EXPECT_EQ(test::api_json(pc.st, "GET", "/api/gpu_panel"), ordered_json::parse(R"({"ok":false})"));

    auto h = std::make_shared<hardware::Hardware>(*pc.st.hardware.load());
    h->gpu.name = "AMD Radeon RX 6600";
    pc.st.hardware.store(h);
    adapter(fake, "0000", "AMD Radeon RX 6600", "31.0.24033.1003", "", "24.5.1");
    auto panel = test::api_json(pc.st, "GET", "/api/gpu_panel");
    EXPECT_EQ(panel["ok"], true);
    EXPECT_EQ(panel["vendor"], "amd");
    EXPECT_EQ(panel["app_title"], "AMD Software: Adrenalin Edition");
    EXPECT_EQ(panel["driver"]["version"], "Adrenalin 24.5.1");
    EXPECT_EQ(panel["presets"]["esports"]["items"].size(), 11u);
    EXPECT_EQ(panel["presets"]["balance"]["items"].size(), 8u);
    EXPECT_EQ(panel["presets"]["balance"]["items"][6],
        ordered_json::parse(R"({"name":"Качество фильтрации текстур","value":"Стандартное","kind":"keep","why":"Значение по умолчанию."})"));
    EXPECT_EQ(panel["tips"].size(), 3u);

    fake.windows = false;
    EXPECT_EQ(test::post_json(pc.st, "/api/gpu_panel/open"), ordered_json::parse(R"({"ok":false})"));
    EXPECT_TRUE(fake.opened.empty());
}

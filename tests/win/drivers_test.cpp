// The driver survey, the Windows Update flow and the AMD and Intel driver records of the
// Windows build: the real process and registry backends against the stub powershell and
// display adapter keys written into Wine's registry.
#include "core/drivers/drivers.h"
#include "core/drivers/gpu_vendor.h"
#include "core/hardware/hardware.h"
#include "core/base/registry.h"
#include "server/drivers/gpu_panel_json.h"
#include "win_support.h"

using namespace vorlix;
using namespace vorlix::wintest;

namespace {

const char* GOOD_ID = "6f1b5a4e-1c2d-4e3f-8a9b-0c1d2e3f4a5b";

} // namespace

TEST(WinDrivers, SurveyAndUpdatesThroughPowershell)
{
    Stubs stubs;
    stubs.rules("powershell",
        json::array({
            { { "match", "Win32_PnPSignedDriver" },
                { "stdout",
                    R"([{"DeviceName":"Realtek PCIe GbE Family Controller","DeviceClass":"NET","DriverVersion":"10.68","DriverDate":"\/Date(1705276800000)\/","DriverProviderName":"Realtek"},)"
                    R"({"DeviceName":"Hyper-V Virtual Ethernet Adapter","DeviceClass":"NET","DriverVersion":"10.0","DriverDate":null,"DriverProviderName":"Microsoft"}])"
                    "\r\n" } },
            { { "match", "Win32_PnPEntity" },
                { "stdout", R"({"Name":"Unknown","PNPClass":null,"ConfigManagerErrorCode":28,"DeviceID":"X"})"
                            "\r\n" } },
            { { "match", "IsHidden=0" },
                { "stdout", std::string(R"({"id":")") + GOOD_ID
                        + R"(","title":"NVIDIA - Display","cls":"Display","maker":"NVIDIA","model":"RTX 3060","date":"15.01.2024","size":734003200})"
                        + "\r\n" } },
            { { "match", "UpdateColl" }, { "stdout", "RESULT=3;REBOOT=True\r\n" } },
        }));
    drivers::Drivers drv;
    drv.scan();
    drv.wu_search();
    drv.wait();
    auto s = drv.devices();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->groups.at("lan").size(), 1u);
    EXPECT_EQ(s->groups.at("lan")[0].date, "15.01.2024");
    ASSERT_EQ(s->problems.size(), 1u);
    EXPECT_EQ(s->problems[0].text, "Драйвер не установлен");
    auto wu = drv.wu();
    EXPECT_EQ(wu->state, "done");
    ASSERT_EQ(wu->updates.size(), 1u);
    EXPECT_TRUE(wu->updates[0].gpu);

    ASSERT_TRUE(drv.wu_install({ GOOD_ID, "x'; Remove-Item -Recurse C:\\; 'aaaaaaaaaaaaaaaaaaaaaaa" }));
    drv.wait();
    EXPECT_EQ(drv.install()->state, "done");
    EXPECT_EQ(drv.install()->log, std::vector<std::string> { "Готово (часть с ошибками)" });
    EXPECT_TRUE(drv.install()->reboot);
    bool seen = false;
    for (const auto& line : stubs.lines("powershell"))
        if (line.find("UpdateColl") != std::string::npos) {
            seen = true;
            EXPECT_NE(line.find(std::string("'") + GOOD_ID + "'"), std::string::npos);
            EXPECT_EQ(line.find("Remove-Item"), std::string::npos);
        }
    EXPECT_TRUE(seen);
}

TEST(WinDrivers, AmdAndIntelDriverRecordsFromTheRegistry)
{
    CreatedKeys created;
    std::string key = std::string(hardware::GPU_CLASS) + "\\0007";
    created.watch(system::HKLM, key);
    ASSERT_TRUE(system::reg_write(system::HKLM, key, "DriverDesc", std::string("AMD Radeon RX 6600"), system::RegType::Sz));
    ASSERT_TRUE(system::reg_write(system::HKLM, key, "DriverVersion", std::string("31.0.24033.1003"), system::RegType::Sz));
    ASSERT_TRUE(system::reg_write(system::HKLM, key, "DriverDate", std::string("1-2-2024"), system::RegType::Sz));
    ASSERT_TRUE(system::reg_write(system::HKLM, key, "RadeonSoftwareVersion", std::string("24.5.1"), system::RegType::Sz));
    auto amd = server::gpu_driver_json(gpu_vendor::driver_info("amd"));
    EXPECT_EQ(amd["found"], true);
    EXPECT_EQ(amd["version"], "Adrenalin 24.5.1");
    EXPECT_EQ(amd["date"], "02.01.2024");
    EXPECT_EQ(amd["status"], "old");
    EXPECT_EQ(server::gpu_driver_json(gpu_vendor::driver_info("intel")), json::parse(R"({"found":false})"));

    ASSERT_TRUE(system::reg_write(system::HKLM, key, "DriverDesc", std::string("Intel(R) Arc(TM) A770 Graphics"), system::RegType::Sz));
    ASSERT_TRUE(system::reg_write(system::HKLM, key, "DriverVersion", std::string("31.0.101.5590"), system::RegType::Sz));
    auto intel = server::gpu_driver_json(gpu_vendor::driver_info("intel"));
    EXPECT_EQ(intel["version"], "101.5590");
    EXPECT_EQ(intel["gpu"], "Intel(R) Arc(TM) A770 Graphics");
}

// The startup manager against Wine's registry and a real Startup folder: Run values in HKCU
// and HKLM and a shortcut, the shortcut's details through the stub PowerShell, and switches
// read back as the bytes Task Manager would find.
#include "core/base/registry.h"
#include "core/tweaks/startup.h"
#include "platform/platform.h"
#include "win_support.h"

#include <filesystem>

using namespace vorlix;
using namespace vorlix::wintest;

namespace {

const std::string RUN_APPROVED = std::string(startup::APPROVED) + "\\Run";
const std::string FOLDER_APPROVED = std::string(startup::APPROVED) + "\\StartupFolder";

// A folder under %TEMP% whose path does not name the program, which would make every entry
// in it the program's own.
class PlainDir {
public:
    PlainDir()
    {
        wchar_t buffer[MAX_PATH + 1];
        DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
        m_path = narrow(std::wstring(buffer, n)) + "pc-" + std::to_string(GetCurrentProcessId()) + "-"
            + std::to_string(GetTickCount());
        std::filesystem::create_directories(utf8::to_path(m_path));
    }
    ~PlainDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(utf8::to_path(m_path), ec);
    }
    std::string file(const std::string& name) const { return m_path + "\\" + name; }
    const std::string& str() const { return m_path; }

private:
    std::string m_path;
};

// The raw data of a binary value, or "<none>".
std::string binary_of(HKEY root, const std::string& path, const std::string& name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, wide(path).c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return "<none>";
    DWORD type = 0, size = 0;
    std::string out = "<none>";
    if (RegQueryValueExW(key, wide(name).c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_BINARY) {
        out.assign(size, '\0');
        RegQueryValueExW(key, wide(name).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(out.data()), &size);
    }
    RegCloseKey(key);
    return out;
}

std::uint64_t filetime_of(const std::string& bytes)
{
    std::uint64_t ft = 0;
    for (int i = 11; i >= 4; --i)
        ft = (ft << 8) | static_cast<unsigned char>(bytes[static_cast<size_t>(i)]);
    return ft;
}

std::uint64_t system_filetime()
{
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    return (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

void set_run(HKEY root, const std::string& name, const std::string& cmd)
{
    std::wstring data = wide(cmd);
    ASSERT_EQ(RegSetKeyValueW(root, wide(startup::RUN).c_str(), wide(name).c_str(), REG_SZ, data.c_str(),
                  static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))),
        ERROR_SUCCESS);
}

// The Wine prefix's own Run values and approval keys, put back as they were.
struct RunValues {
    std::vector<std::pair<HKEY, std::string>> names;
    ~RunValues()
    {
        for (const auto& [root, name] : names) {
            RegDeleteKeyValueW(root, wide(startup::RUN).c_str(), wide(name).c_str());
            RegDeleteKeyValueW(root, wide(RUN_APPROVED).c_str(), wide(name).c_str());
        }
    }
};

} // namespace

TEST(WinStartup, SwitchesThroughApprovalValuesAndPutsEverythingBack)
{
    PlainDir dir;
    Stubs stubs;
    CreatedKeys created;
    created.watch(system::HKCU, RUN_APPROVED);
    created.watch(system::HKCU, FOLDER_APPROVED);
    created.watch(system::HKLM, RUN_APPROVED);
    RunValues values;
    values.names = { { HKEY_CURRENT_USER, "VxTest Steam" }, { HKEY_LOCAL_MACHINE, "VxTest Gone" } };

    const std::string steam = dir.file("Steam\\steam.exe");
    const std::string discord = dir.file("Discord\\Update.exe");
    write_file(steam, "MZ");
    write_file(discord, "MZ");
    const std::string steam_cmd = "\"" + steam + "\" -silent";
    set_run(HKEY_CURRENT_USER, "VxTest Steam", steam_cmd);
    set_run(HKEY_LOCAL_MACHINE, "VxTest Gone", "C:\\nowhere\\gone.exe /background");

    const std::string appdata = dir.file("roaming");
    const std::string folder = appdata + "\\Microsoft\\Windows\\Start Menu\\Programs\\Startup";
    const std::string shortcut = folder + "\\Discord's.lnk";
    write_file(shortcut, "L");
    write_file(folder + "\\desktop.ini", "[.ShellClassInfo]");
    json info = { { shortcut, { { "target", discord }, { "company", "Discord Inc. " }, { "desc", "Discord" } } },
        { steam, { { "target", steam }, { "company", "Valve Corporation" }, { "desc", "Steam" } } } };
    stubs.rules("powershell", json::array({ { { "match", "WScript.Shell" }, { "stdout", info.dump() } } }));

    auto step = [&](std::vector<std::string> args) {
        args.push_back(dir.file("result.json"));
        auto run = run_helper("startup_step.exe", args, { { "APPDATA", appdata }, { "ProgramData", dir.file("programdata") } },
            std::chrono::seconds(120));
        EXPECT_TRUE(exited_cleanly(run));
        return json::parse(read_file(dir.file("result.json")), nullptr, false);
    };
    auto find = [](const json& items, const std::string& id) {
        for (const auto& it : items)
            if (it["id"] == id)
                return it;
        return json();
    };

    // The list.
    json scanned = step({ "scan" });
    json s = find(scanned["result"], "hkcu|VxTest Steam");
    ASSERT_TRUE(s.is_object()) << scanned.dump();
    EXPECT_EQ(s["path"], steam);
    EXPECT_EQ(s["cmd"], steam_cmd);
    EXPECT_EQ(s["company"], "Valve Corporation");
    EXPECT_EQ(s["kind"], "off");
    EXPECT_EQ(s["exists"], true);
    EXPECT_EQ(s["enabled"], true);
    json gone = find(scanned["result"], "hklm|VxTest Gone");
    ASSERT_TRUE(gone.is_object());
    EXPECT_EQ(gone["path"], "C:\\nowhere\\gone.exe");
    EXPECT_EQ(gone["exists"], false);
    EXPECT_EQ(gone["admin"], true);
    json d = find(scanned["result"], "ufolder|Discord's.lnk");
    ASSERT_TRUE(d.is_object());
    EXPECT_EQ(d["name"], "Discord's");
    EXPECT_EQ(d["path"], shortcut);
    EXPECT_EQ(d["target"], discord);
    EXPECT_EQ(d["company"], "Discord Inc.");
    EXPECT_EQ(d["label"], "Discord");
    EXPECT_TRUE(find(scanned["result"], "ufolder|desktop.ini").is_null());
    auto scripts = stubs.calls();
    ASSERT_EQ(scripts.size(), 1u);
    std::string script = scripts[0]["script"].get<std::string>();
    EXPECT_NE(script.find("'" + folder + "\\Discord''s.lnk'"), std::string::npos) << script;

    // Off and on again: the bytes Task Manager writes, the Run value untouched, the state
    // from before the first switch remembered.
    std::uint64_t before = system_filetime();
    EXPECT_EQ(step({ "toggle", "hkcu|VxTest Steam", "0" })["result"]["ok"], true);
    std::string off = binary_of(HKEY_CURRENT_USER, RUN_APPROVED, "VxTest Steam");
    ASSERT_EQ(off.size(), 12u);
    EXPECT_EQ(off.substr(0, 4), std::string("\x03\0\0\0", 4));
    EXPECT_GE(filetime_of(off), before);
    EXPECT_LE(filetime_of(off), system_filetime());
    json on = step({ "toggle", "hkcu|VxTest Steam", "1" });
    EXPECT_EQ(on["result"]["ok"], true);
    EXPECT_EQ(on["changed"], 1);
    EXPECT_EQ(binary_of(HKEY_CURRENT_USER, RUN_APPROVED, "VxTest Steam"), std::string(1, '\x02') + std::string(11, '\0'));
    EXPECT_EQ(read_file(appdata + "\\Vorlix\\settings.json").find("\"hkcu|VxTest Steam\": true") != std::string::npos, true);
    HKEY run_key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, wide(startup::RUN).c_str(), 0, KEY_QUERY_VALUE, &run_key), ERROR_SUCCESS);
    wchar_t data[1024];
    DWORD size = sizeof data, type = 0;
    EXPECT_EQ(RegQueryValueExW(run_key, L"VxTest Steam", nullptr, &type, reinterpret_cast<BYTE*>(data), &size), ERROR_SUCCESS);
    RegCloseKey(run_key);
    EXPECT_EQ(narrow(std::wstring(data)), steam_cmd);

    EXPECT_EQ(step({ "toggle", "ufolder|Discord's.lnk", "0" })["result"]["ok"], true);
    EXPECT_EQ(static_cast<int>(binary_of(HKEY_CURRENT_USER, FOLDER_APPROVED, "Discord's.lnk")[0]), 3);
    EXPECT_TRUE(std::filesystem::exists(utf8::to_path(shortcut))) << "the shortcut stays";

    // Everything better off goes off, then everything goes back.
    json cleaned = step({ "cleanup" })["result"];
    auto done = cleaned["done"].get<std::vector<std::string>>();
    EXPECT_NE(std::find(done.begin(), done.end(), "VxTest Steam"), done.end()) << cleaned.dump();
    EXPECT_NE(std::find(done.begin(), done.end(), "VxTest Gone"), done.end()) << "Wine runs elevated";
    EXPECT_EQ(static_cast<int>(binary_of(HKEY_LOCAL_MACHINE, RUN_APPROVED, "VxTest Gone")[0]), 3);
    json back = step({ "restore" });
    EXPECT_EQ(back["result"]["ok"], true);
    EXPECT_GE(back["result"]["count"].get<int>(), 3);
    EXPECT_EQ(back["result"]["left"], 0);
    EXPECT_EQ(back["changed"], 0);
    EXPECT_EQ(binary_of(HKEY_CURRENT_USER, RUN_APPROVED, "VxTest Steam"), std::string(1, '\x02') + std::string(11, '\0'));
    EXPECT_EQ(binary_of(HKEY_LOCAL_MACHINE, RUN_APPROVED, "VxTest Gone")[0], '\x02');
    EXPECT_EQ(binary_of(HKEY_CURRENT_USER, FOLDER_APPROVED, "Discord's.lnk")[0], '\x02');
}

// The registry primitives against Wine's registry, in the 64-bit view.
#include "core/base/elevation.h"
#include "core/base/registry.h"
#include "platform/platform.h"
#include "win_support.h"

#include <sddl.h>

#include <algorithm>

using namespace vorlix;
using namespace vorlix::wintest;
using system::Bytes;
using system::RegValue;

namespace {

// A scratch key under HKCU\Software, deleted with its subtree afterwards.
class ScratchKey : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::random_device rd;
        path = "Software\\VorlixTest\\" + std::to_string(rd());
    }
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, wide(path).c_str()); }

    // Stores raw bytes with RegSetValueExW, bypassing the backend's own encoding.
    void set_raw(const std::string& name, DWORD type, const void* data, DWORD length)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, wide(path).c_str(), 0, nullptr, 0, KEY_WRITE | KEY_WOW64_64KEY,
                      nullptr, &key, nullptr),
            ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(key, wide(name).c_str(), 0, type, static_cast<const BYTE*>(data), length), ERROR_SUCCESS);
        RegCloseKey(key);
    }

    std::string path;
};

} // namespace

TEST_F(ScratchKey, WrittenValuesReadBackWithTheirKind)
{
    struct Case {
        const char* name;
        system::RegWriteValue value;
        system::RegType kind;
        RegValue expected;
    };
    const Case cases[] = {
        { "Small", std::uint64_t { 1 }, system::RegType::Dword, { true, std::uint64_t { 1 }, system::RegType::Dword } },
        { "AllBits", std::uint64_t { 0xFFFFFFFFu }, system::RegType::Dword, { true, std::uint64_t { 4294967295u }, system::RegType::Dword } },
        { "Big", std::uint64_t { 0x123456789ABCDEF0u }, system::RegType::Qword, { true, std::uint64_t { 0x123456789ABCDEF0u }, system::RegType::Qword } },
        { "Text", std::string("Высокая производительность"), system::RegType::Sz, { true, std::string("Высокая производительность"), system::RegType::Sz } },
        { "Empty", std::string(), system::RegType::Sz, { true, std::string(), system::RegType::Sz } },
        { "", std::string("default value"), system::RegType::Sz, { true, std::string("default value"), system::RegType::Sz } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(system::reg_write(system::HKCU, path, c.name, c.value, c.kind).has_value());
        EXPECT_EQ(system::reg_read(system::HKCU, path, c.name), c.expected);
    }
    // The HKLM view is a separate hive; Wine runs us elevated, so writing there works too.
    std::string machine_path = "Software\\VorlixTest\\" + path.substr(path.rfind('\\') + 1);
    ASSERT_TRUE(system::reg_write(system::HKLM, machine_path, "Machine", std::uint64_t { 7 }, system::RegType::Dword).has_value());
    EXPECT_EQ(system::reg_read(system::HKLM, machine_path, "Machine"), (RegValue { true, std::uint64_t { 7 }, system::RegType::Dword }));
    EXPECT_EQ(system::reg_read(system::HKCU, path, "Machine"), RegValue {});
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, wide(machine_path).c_str());
}

TEST_F(ScratchKey, StoredTypesMapToTheProgramsKinds)
{
    std::wstring expand = L"%SystemRoot%\\system32";
    set_raw("Expand", REG_EXPAND_SZ, expand.c_str(), static_cast<DWORD>((expand.size() + 1) * sizeof(wchar_t)));
    const wchar_t multi[] = L"первый\0second\0";
    set_raw("Multi", REG_MULTI_SZ, multi, sizeof multi);
    const unsigned char binary[] = { 0x00, 0xFF, 0x10, 0x80 };
    set_raw("Binary", REG_BINARY, binary, sizeof binary);
    const unsigned char big_endian[] = { 0x00, 0x00, 0x00, 0x01 };
    set_raw("BigEndian", REG_DWORD_BIG_ENDIAN, big_endian, sizeof big_endian);

    EXPECT_EQ(system::reg_read(system::HKCU, path, "Expand"), (RegValue { true, std::string("%SystemRoot%\\system32"), system::RegType::Sz }));
    EXPECT_EQ(system::reg_read(system::HKCU, path, "Multi"),
        (RegValue { true, std::vector<std::string> { "первый", "second" }, system::RegType::Sz }));
    EXPECT_EQ(system::reg_read(system::HKCU, path, "Binary"), (RegValue { true, Bytes { std::string("\x00\xFF\x10\x80", 4) }, system::RegType::Sz }));
    EXPECT_EQ(system::reg_read(system::HKCU, path, "BigEndian"),
        (RegValue { true, Bytes { std::string("\x00\x00\x00\x01", 4) }, system::RegType::Sz }));
}

TEST_F(ScratchKey, StringsWithoutTheirTerminatingZeroReadWhole)
{
    struct Case {
        const char* name;
        std::string bytes;  // exactly what is stored
        std::string expected;
    };
    const Case cases[] = {
        // "abc" without its terminator.
        { "Unterminated", std::string("a\0b\0c\0", 6), "abc" },
        // An odd length: a stray half character after "ab".
        { "Odd", std::string("a\0b\0c", 5), "ab" },
        // Terminated twice: only zeros go.
        { "Doubled", std::string("a\0b\0\0\0\0\0", 8), "ab" },
        { "NothingStored", std::string(), "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_raw(c.name, REG_SZ, c.bytes.data(), static_cast<DWORD>(c.bytes.size()));
        EXPECT_EQ(system::reg_read(system::HKCU, path, c.name), (RegValue { true, c.expected, system::RegType::Sz }));
    }
    // A multi-string whose final terminators are missing still gives its last text.
    const wchar_t multi[] = { L'x', L'\0', L'y', L'z' };
    set_raw("MultiUnterminated", REG_MULTI_SZ, multi, sizeof multi);
    EXPECT_EQ(system::reg_read(system::HKCU, path, "MultiUnterminated"),
        (RegValue { true, std::vector<std::string> { "x", "yz" }, system::RegType::Sz }));
}

TEST_F(ScratchKey, LongValuesAreReadPastTheFirstBuffer)
{
    std::string text(5000, 'x');
    text += "конец";
    ASSERT_TRUE(system::reg_write(system::HKCU, path, "Long", text, system::RegType::Sz).has_value());
    EXPECT_EQ(system::reg_read(system::HKCU, path, "Long"), (RegValue { true, text, system::RegType::Sz }));
}

TEST_F(ScratchKey, MissingValuesAndKeysReadAsAbsent)
{
    ASSERT_TRUE(system::reg_write(system::HKCU, path, "Present", std::uint64_t { 1 }, system::RegType::Dword).has_value());
    EXPECT_EQ(system::reg_read(system::HKCU, path, "Absent"), RegValue {});
    EXPECT_EQ(system::reg_read(system::HKCU, path + "\\NoSuchKey", "Present"), RegValue {});
    EXPECT_EQ(system::reg_value_json(system::reg_read(system::HKCU, path, "Absent").value), nullptr);

    system::reg_delete(system::HKCU, path, "Present");
    EXPECT_EQ(system::reg_read(system::HKCU, path, "Present"), RegValue {});
    // Deleting what is not there is quietly nothing.
    system::reg_delete(system::HKCU, path, "Present");
    system::reg_delete(system::HKCU, path + "\\NoSuchKey", "Present");
}

// Reads keep the handles of keys they found; what others do to the key meanwhile must show.
TEST_F(ScratchKey, ReadsFollowChangesMadeOutsideTheProgram)
{
    DWORD one = 1, two = 2;
    set_raw("Value", REG_DWORD, &one, sizeof one);
    ASSERT_EQ(system::reg_read(system::HKCU, path, "Value"), (RegValue { true, std::uint64_t { 1 }, system::RegType::Dword }));

    set_raw("Value", REG_DWORD, &two, sizeof two);
    EXPECT_EQ(system::reg_read(system::HKCU, path, "Value"), (RegValue { true, std::uint64_t { 2 }, system::RegType::Dword }));

    ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, wide(path).c_str()), ERROR_SUCCESS);
    EXPECT_EQ(system::reg_read(system::HKCU, path, "Value"), RegValue {});

    // The key made anew is another key: read through the old handle it would look deleted.
    set_raw("Value", REG_DWORD, &one, sizeof one);
    EXPECT_EQ(system::reg_read(system::HKCU, path, "Value"), (RegValue { true, std::uint64_t { 1 }, system::RegType::Dword }));
    ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, wide(path).c_str()), ERROR_SUCCESS);
    set_raw("Value", REG_DWORD, &two, sizeof two);
    EXPECT_EQ(system::reg_read(system::HKCU, path, "Value"), (RegValue { true, std::uint64_t { 2 }, system::RegType::Dword }));
}

TEST_F(ScratchKey, SubkeysAndValueNamesComeInEnumerationOrder)
{
    for (const char* name : { "Zeta", "alpha", "Ми", "beta" })
        ASSERT_TRUE(system::reg_write(system::HKCU, path + "\\" + name, "v", std::uint64_t { 0 }, system::RegType::Dword).has_value());
    for (const char* name : { "second", "first" })
        ASSERT_TRUE(system::reg_write(system::HKCU, path, name, std::uint64_t { 0 }, system::RegType::Dword).has_value());

    // The order is whatever RegEnumKeyExW gives, index by index.
    std::vector<std::string> enumerated;
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, wide(path).c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key), ERROR_SUCCESS);
    wchar_t name[256];
    for (DWORD i = 0, length = 256; RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
         ++i, length = 256)
        enumerated.push_back(narrow(std::wstring(name, length)));
    RegCloseKey(key);
    ASSERT_EQ(enumerated.size(), 4u);
    EXPECT_EQ(system::reg_subkeys(system::HKCU, path), enumerated);

    auto values = platform::registry().value_names(platform::Hive::CurrentUser, path);
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<std::string> { "first", "second" }));
    EXPECT_TRUE(system::reg_subkeys(system::HKCU, path + "\\NoSuchKey").empty());
}

TEST_F(ScratchKey, AWriteRefusedByTheKeysSecurityCarriesTheSystemText)
{
    // A key whose access list denies setting values and creating subkeys to everyone.
    ASSERT_TRUE(system::reg_write(system::HKCU, path + "\\Locked", "v", std::uint64_t { 1 }, system::RegType::Dword).has_value());
    PSECURITY_DESCRIPTOR sd = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(D;;0x6;;;WD)(A;;KA;;;WD)", SDDL_REVISION_1, &sd,
        nullptr));
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, wide(path + "\\Locked").c_str(), 0, WRITE_DAC | KEY_WOW64_64KEY, &key),
        ERROR_SUCCESS);
    LSTATUS set = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, sd);
    RegCloseKey(key);
    LocalFree(sd);
    ASSERT_EQ(set, ERROR_SUCCESS);

    auto r = system::reg_write(system::HKCU, path + "\\Locked", "v", std::uint64_t { 2 }, system::RegType::Dword);
    if (r.has_value())
        GTEST_SKIP() << "this Wine does not enforce registry access lists";
    EXPECT_EQ(r.error().code, ERROR_ACCESS_DENIED);
    std::string expected = system_text(ERROR_ACCESS_DENIED);
    while (!expected.empty() && (expected.back() == '\n' || expected.back() == '\r' || expected.back() == ' '))
        expected.pop_back();
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(r.error().message, expected);
    EXPECT_EQ(system::reg_read(system::HKCU, path + "\\Locked", "v"), (RegValue { true, std::uint64_t { 1 }, system::RegType::Dword }));
}

TEST(WinHost, ReportsWindowsElevationAndItsOwnPath)
{
    EXPECT_TRUE(system::IS_WINDOWS());
    // Wine runs every program elevated.
    EXPECT_TRUE(system::is_admin());
    auto& host = platform::host();
    std::string exe = utf8::ascii_lower(host.executable_path());
    EXPECT_TRUE(exe.ends_with("\\vorlix_win_tests.exe")) << exe;
    EXPECT_EQ(host.home_dir(), env("USERPROFILE"));
    EXPECT_EQ(host.process_id(), GetCurrentProcessId());

    set_env("VORLIX_TEST_VALUE", "значение");
    EXPECT_EQ(host.env("VORLIX_TEST_VALUE"), "значение");
    set_env("VORLIX_TEST_VALUE", std::string(1000, 'v'));
    EXPECT_EQ(host.env("VORLIX_TEST_VALUE"), std::string(1000, 'v'));
    SetEnvironmentVariableW(L"VORLIX_TEST_VALUE", L"");
    EXPECT_EQ(host.env("VORLIX_TEST_VALUE"), "");
    set_env("VORLIX_TEST_VALUE", "");
    EXPECT_EQ(host.env("VORLIX_TEST_VALUE"), std::nullopt);
}

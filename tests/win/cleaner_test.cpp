// The junk cleaner and the disk analyser on real Windows files: ages, attributes, a file
// another process holds open, the service commands, and the analyser's thresholds on sparse
// files.
#include "core/cleaner/cleaner.h"
#include "platform/platform.h"
#include "win_support.h"

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <utility>
#include <vector>

using namespace vorlix;
using namespace vorlix::wintest;

namespace vorlix::cleaner {
// Readable failures: bytes and count rather than the object's bytes.
void PrintTo(const Amount& a, std::ostream* out)
{
    *out << "{ bytes " << a.bytes << ", count " << a.count << " }";
}
void PrintTo(const Cleaned& c, std::ostream* out)
{
    *out << "{ freed " << c.freed << ", skipped " << c.skipped << " }";
}
} // namespace vorlix::cleaner

namespace {

void set_age(const std::string& path, double hours)
{
    FILETIME now {};
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t;
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    t.QuadPart -= static_cast<ULONGLONG>(hours * 3600.0 * 1e7);
    FILETIME then { t.LowPart, t.HighPart };
    HANDLE h = CreateFileW(wide(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &then));
    CloseHandle(h);
}

// A file of `bytes` whose contents are never written: Wine leaves the space unallocated.
void sparse(const std::string& path, LONGLONG bytes)
{
    std::filesystem::create_directories(utf8::to_path(path).parent_path());
    HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    LARGE_INTEGER at;
    at.QuadPart = bytes;
    SetFilePointerEx(h, at, nullptr, FILE_BEGIN);
    SetEndOfFile(h);
    CloseHandle(h);
}

// %TEMP% pointed at a folder of its own for one test.
struct OwnTemp {
    TempDir dir;
    std::string saved = env("TEMP");
    std::string temp = dir.file("Temp");
    OwnTemp()
    {
        std::filesystem::create_directories(utf8::to_path(temp));
        set_env("TEMP", temp);
    }
    ~OwnTemp() { set_env("TEMP", saved); }
};

// The folders the categories are given relative to, pointed into one temporary folder for
// one test: Local, Roaming, Windows and ProgramData below it.
struct OwnProfile {
    TempDir dir;
    std::vector<std::pair<const char*, std::string>> saved;
    OwnProfile()
    {
        for (auto [name, sub] : { std::pair { "LOCALAPPDATA", "Local" }, { "APPDATA", "Roaming" }, { "WINDIR", "Windows" },
                 { "ProgramData", "ProgramData" }, { "USERPROFILE", "Profile" } }) {
            saved.emplace_back(name, env(name));
            std::filesystem::create_directories(utf8::to_path(dir.file(sub)));
            set_env(name, dir.file(sub));
        }
    }
    ~OwnProfile()
    {
        for (auto& [name, value] : saved)
            set_env(name, value);
    }
    std::string file(const std::string& name) const { return dir.file(name); }
};

std::uint64_t file_length(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data {};
    if (!GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

} // namespace

TEST(WinCleaner, TempFilesByAgeReadOnlyInUseAndEmptyFolders)
{
    OwnTemp t;
    const auto& cat = *cleaner::CAT_BY_ID("temp_user");
    std::string young = t.temp + "\\young.tmp", old = t.temp + "\\old.tmp";
    std::string locked = t.temp + "\\locked.log", ro = t.temp + "\\sub\\deeper\\ro.tmp";
    write_file(young, std::string(3, 'y'));
    write_file(old, std::string(5, 'o'));
    write_file(ro, std::string(7, 'r'));
    write_file(locked, "");
    set_age(young, 23);
    set_age(old, 25);
    set_age(ro, 25);
    SetFileAttributesW(wide(ro).c_str(), FILE_ATTRIBUTE_READONLY);
    std::filesystem::create_directories(utf8::to_path(t.temp + "\\empty\\inner"));

    // A sleeper inherits our handle of the file, opened without any sharing, and holds it
    // after we close ours.
    SECURITY_ATTRIBUTES inherit { sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE };
    HANDLE h = CreateFileW(wide(locked).c_str(), GENERIC_READ, 0, &inherit, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    STARTUPINFOW si {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi {};
    std::wstring line = L"sleeper 8000";
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi));
    CloseHandle(h);
    set_age(locked, 25);

    EXPECT_EQ(cleaner::measure(cat), (cleaner::Amount { 12, 3 }));
    EXPECT_EQ(cleaner::clean(cat), (cleaner::Cleaned { 12, 1 })) << "the file in use is skipped, its bytes not freed";
    EXPECT_TRUE(exists(young));
    EXPECT_FALSE(exists(old));
    EXPECT_FALSE(exists(ro)) << "read-only files go too";
    EXPECT_TRUE(exists(locked));
    EXPECT_FALSE(exists(t.temp + "\\sub")) << "emptied folders go, deepest first";
    EXPECT_FALSE(exists(t.temp + "\\empty"));
    TerminateProcess(pi.hProcess, 1);
    WaitForSingleObject(pi.hProcess, 5000);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    DeleteFileW(wide(young).c_str());
    Sleep(300);
    cleaner::clean(cat);
    EXPECT_TRUE(exists(t.temp)) << "the target folder itself stays";
}

TEST(WinCleaner, SingleFilesThatAreLinksAreNeitherCountedNorTheirTargetsDeleted)
{
    OwnProfile pc;
    std::string explorer = pc.file("Local\\Microsoft\\Windows\\Explorer");
    write_file(pc.file("photo.jpg"), std::string(3000, 'p'));
    write_file(pc.file("thesis.docx"), std::string(5000, 't'));
    write_file(explorer + "\\thumbcache_96.db", "1234567");
    ASSERT_TRUE(unix_symlink(pc.file("photo.jpg"), explorer + "\\thumbcache_256.db"));
    ASSERT_TRUE(unix_symlink(pc.file("thesis.docx"), pc.file("Windows\\MEMORY.DMP")));
    ASSERT_EQ(file_length(pc.file("Windows\\MEMORY.DMP")), 5000u) << "Wine shows the link as its target";

    const auto& thumbs = *cleaner::CAT_BY_ID("thumbs");
    const auto& dumps = *cleaner::CAT_BY_ID("dumps");
    EXPECT_EQ(cleaner::measure(thumbs), (cleaner::Amount { 7, 1 }));
    EXPECT_EQ(cleaner::measure(dumps), (cleaner::Amount {}));
    EXPECT_EQ(cleaner::clean(thumbs), (cleaner::Cleaned { 7, 0 }));
    EXPECT_EQ(cleaner::clean(dumps), (cleaner::Cleaned {}));
    EXPECT_EQ(read_file(pc.file("photo.jpg")), std::string(3000, 'p'));
    EXPECT_EQ(read_file(pc.file("thesis.docx")), std::string(5000, 't'));
    EXPECT_FALSE(exists(explorer + "\\thumbcache_96.db"));
}

TEST(WinCleaner, ACategoryFolderThatIsALinkIsRefused)
{
    OwnProfile pc;
    write_file(pc.file("project\\render.bin"), std::string(100, 'r'));
    write_file(pc.file("Local\\NVIDIA\\DXCache\\shader.bin"), "1234");
    ASSERT_TRUE(unix_symlink(pc.file("project"), pc.file("Local\\NVIDIA\\GLCache")));

    const auto& shaders = *cleaner::CAT_BY_ID("shaders");
    EXPECT_EQ(cleaner::measure(shaders), (cleaner::Amount { 4, 1 }));
    EXPECT_EQ(cleaner::clean(shaders), (cleaner::Cleaned { 4, 1 })) << "the linked folder counts as skipped";
    EXPECT_EQ(read_file(pc.file("project\\render.bin")), std::string(100, 'r'));
    EXPECT_FALSE(exists(pc.file("Local\\NVIDIA\\DXCache\\shader.bin")));
}

TEST(WinCleaner, FileLinksInAFolderCountAsNothing)
{
    OwnTemp t;
    write_file(t.dir.file("movie.mkv"), std::string(5000, 'm'));
    write_file(t.temp + "\\a.tmp", std::string(10, 'a'));
    set_age(t.temp + "\\a.tmp", 25);
    ASSERT_TRUE(unix_symlink(t.dir.file("movie.mkv"), t.temp + "\\movie.mkv"));
    set_age(t.dir.file("movie.mkv"), 25);

    const auto& cat = *cleaner::CAT_BY_ID("temp_user");
    EXPECT_EQ(cleaner::measure(cat), (cleaner::Amount { 10, 1 }));
    EXPECT_EQ(cleaner::clean(cat), (cleaner::Cleaned { 10, 0 }));
    EXPECT_EQ(read_file(t.dir.file("movie.mkv")), std::string(5000, 'm'));
}

TEST(WinCleaner, AHardLinkFreesItsBytesOnlyWithTheFilesLastName)
{
    OwnTemp t;
    std::string thesis = t.dir.file("thesis.docx"), twice = t.temp + "\\twice.tmp";
    write_file(thesis, std::string(5000, 't'));
    write_file(twice, std::string(300, 'w'));
    std::filesystem::create_directories(utf8::to_path(t.temp + "\\sub"));
    ASSERT_TRUE(CreateHardLinkW(wide(t.temp + "\\thesis.tmp").c_str(), wide(thesis).c_str(), nullptr));
    ASSERT_TRUE(CreateHardLinkW(wide(t.temp + "\\sub\\twice_too.tmp").c_str(), wide(twice).c_str(), nullptr));
    set_age(thesis, 25);
    set_age(twice, 25);

    const auto& cat = *cleaner::CAT_BY_ID("temp_user");
    EXPECT_EQ(cleaner::measure(cat), (cleaner::Amount { 300, 3 }));
    EXPECT_EQ(cleaner::clean(cat), (cleaner::Cleaned { 300, 0 }));
    EXPECT_FALSE(exists(t.temp + "\\thesis.tmp"));
    EXPECT_FALSE(exists(twice));
    EXPECT_EQ(read_file(thesis), std::string(5000, 't'));
}

TEST(WinCleaner, TheServiceIsStoppedBeforeAndStartedAfter)
{
    Stubs stubs;
    TempDir win;
    std::string saved = env("WINDIR");
    set_env("WINDIR", win.str());
    write_file(win.file("SoftwareDistribution\\Download\\kb.cab"), "1234");
    auto r = cleaner::clean(*cleaner::CAT_BY_ID("wu"));
    set_env("WINDIR", saved);
    EXPECT_EQ(r, (cleaner::Cleaned { 4, 0 }));
    EXPECT_EQ(stubs.lines("net"), (std::vector<std::string> { "net stop wuauserv", "net start wuauserv" }));
    EXPECT_TRUE(exists(win.file("SoftwareDistribution\\Download")));
}

TEST(WinDiskScan, AFileLinkCountsNothing)
{
    TempDir tmp;
    std::string root = tmp.file("drive");
    sparse(tmp.file("outside\\backup.iso"), 5LL << 30);
    sparse(root + "\\Games\\game.pak", 209715200);
    ASSERT_TRUE(unix_symlink(tmp.file("outside\\backup.iso"), root + "\\Games\\backup.iso"));
    cleaner::DiskScan disk;
    disk.start(root);
    disk.wait();
    EXPECT_EQ(disk.status().files, 1u);
    EXPECT_EQ(disk.node("").size, 209715200u);
    auto top = disk.top_files();
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].name, "game.pak");
    auto games = disk.node(root + "\\Games");
    ASSERT_EQ(games.items.size(), 1u);
    EXPECT_EQ(games.items[0].name, "game.pak");
}

TEST(WinDiskScan, ThresholdsTieRuleAndHints)
{
    TempDir tmp;
    std::string root = tmp.file("drive");
    sparse(root + "\\below\\a.bin", 1048575);
    sparse(root + "\\DOWNLOADS\\a.bin", 1048576);
    sparse(root + "\\pagefile.sys", 209715200);
    sparse(root + "\\almost.bin", 209715199);
    for (int i = 0; i < 59; ++i)
        sparse(root + "\\many\\f" + std::to_string(100 + i), 1048576);
    cleaner::DiskScan disk;
    disk.start(root);
    disk.wait();
    auto n = disk.node("");
    ASSERT_EQ(n.path, root);
    std::vector<std::string> names;
    for (auto& i : n.items)
        names.push_back(i.name);
    EXPECT_EQ(names, (std::vector<std::string> { "pagefile.sys", "many", "DOWNLOADS" }));
    EXPECT_EQ(n.items[2].hint, "Загрузки — проверь, что там лежит");
    EXPECT_EQ(n.items[2].kind, "ok");
    EXPECT_EQ(n.items[0].hint, "Файл подкачки Windows");
    EXPECT_EQ(disk.node(root + "\\below").size, 0u) << "below MIN_NODE no size entry";

    // 63 files: the two big ones, 60 of exactly 1 MiB and the 1 MiB - 1 one. Of the 1 MiB
    // files, the 58 admitted first stay; an equal one never replaces a kept one.
    auto top = disk.top_files();
    ASSERT_EQ(top.size(), 60u);
    EXPECT_EQ(top[0].name, "pagefile.sys");
    EXPECT_EQ(top[0].kind, "sys");
    EXPECT_EQ(top[1].name, "almost.bin");
    for (auto& f : top)
        EXPECT_NE(f.size, 1048575u);
    for (size_t i = 3; i < top.size(); ++i)
        EXPECT_GT(top[i - 1].path, top[i].path);
}

// Atomic JSON files, the data folder and its migration on real Windows paths.
#include "core/base/data_folder.h"
#include "core/base/state_files.h"
#include "platform/platform.h"
#include "platform/utf8.h"
#include "win_support.h"

#include <nlohmann/json.hpp>
#include <thread>

using namespace vorlix;
using namespace vorlix::wintest;

namespace {

bool has_temporary_file(const std::string& dir)
{
    for (const auto& name : folder_names(dir))
        if (name.ends_with(".tmp"))
            return true;
    return false;
}

FILETIME file_time(int year)
{
    SYSTEMTIME st {};
    st.wYear = static_cast<WORD>(year);
    st.wMonth = 3;
    st.wDay = 4;
    st.wHour = 5;
    FILETIME ft {};
    SystemTimeToFileTime(&st, &ft);
    return ft;
}

struct Times {
    FILETIME created {}, accessed {}, written {};
};

Times times_of(const std::string& path)
{
    Times t;
    HANDLE h = CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        GetFileTime(h, &t.created, &t.accessed, &t.written);
        CloseHandle(h);
    }
    return t;
}

void set_times(const std::string& path, const FILETIME& created, const FILETIME& accessed, const FILETIME& written)
{
    HANDLE h = CreateFileW(wide(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    ASSERT_TRUE(SetFileTime(h, &created, &accessed, &written));
    CloseHandle(h);
}

bool same(const FILETIME& a, const FILETIME& b)
{
    return CompareFileTime(&a, &b) == 0;
}

} // namespace

TEST(WinWriteJson, ReplacesTheFileWithCrLfWhenIndented)
{
    TempDir dir;
    std::string path = dir.file("настройки.json");
    write_file(path, "old content that is longer than the new one");
    nlohmann::ordered_json data = { { "theme", "тёмная" }, { "list", { 1, 2 } } };

    ASSERT_TRUE(system::write_json(path, data).has_value());
    EXPECT_EQ(read_file(path), R"({"theme": "тёмная", "list": [1, 2]})");

    ASSERT_TRUE(system::write_json(path, data, 2).has_value());
    std::string text = read_file(path);
    EXPECT_EQ(text, "{\r\n  \"theme\": \"тёмная\",\r\n  \"list\": [\r\n    1,\r\n    2\r\n  ]\r\n}");
    EXPECT_FALSE(has_temporary_file(dir.str()));
}

TEST(WinWriteJson, CreatesMissingFolders)
{
    TempDir dir;
    std::string path = dir.file("a\\b\\c.json");
    ASSERT_TRUE(system::write_json(path, { { "ok", true } }).has_value());
    EXPECT_EQ(read_file(path), R"({"ok": true})");
}

// A target opened without sharing (as a virus scanner or an editor might hold it) cannot be
// replaced: the write fails with the system's text, the old content stays, no temporary
// file is left.
TEST(WinWriteJson, KeepsALockedTargetIntact)
{
    TempDir dir;
    std::string path = dir.file("state.json");
    write_file(path, R"({"old": 1})");
    HANDLE lock = CreateFileW(wide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);

    auto r = system::write_json(path, { { "new", 2 } });
    CloseHandle(lock);
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().code == ERROR_SHARING_VIOLATION || r.error().code == ERROR_ACCESS_DENIED) << r.error().code;
    EXPECT_TRUE(r.error().message.starts_with("Не удалось заменить файл " + path + ": ")) << r.error().message;
    EXPECT_FALSE(r.error().message.ends_with("\n"));
    EXPECT_EQ(read_file(path), R"({"old": 1})");
    EXPECT_FALSE(has_temporary_file(dir.str()));
}

TEST(WinWriteJson, RetriesWhileTheTargetIsBrieflyLocked)
{
    TempDir dir;
    std::string path = dir.file("state.json");
    write_file(path, R"({"old": 1})");
    HANDLE lock = CreateFileW(wide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    // Released well inside the retry window (five retries 50 ms apart).
    std::thread release([lock] {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        CloseHandle(lock);
    });
    auto r = system::write_json(path, { { "new", 2 } });
    release.join();
    ASSERT_TRUE(r.has_value()) << r.error().message;
    EXPECT_EQ(read_file(path), R"({"new": 2})");
}

TEST(WinWriteJson, FailsWithoutPartialFileWhenTheFolderIsAFile)
{
    TempDir dir;
    write_file(dir.file("blocker"), "");
    auto r = system::write_json(dir.file("blocker\\x.json"), { { "a", 1 } });
    ASSERT_FALSE(r.has_value());
    EXPECT_FALSE(r.error().message.empty());
    EXPECT_EQ(folder_names(dir.str()), std::vector<std::string> { "blocker" });
}

TEST(WinFiles, CopiesKeepTimesAndAttributes)
{
    TempDir dir;
    std::string base = dir.str();
    ASSERT_EQ(base.substr(1, 2), ":\\");
    std::string old_dir = base + "\\Brannik";
    write_file(old_dir + "\\settings.json", R"({"a": 1})");
    write_file(old_dir + "\\профили\\main.json", R"({"b": 2})");
    write_file(old_dir + "\\window\\state.json", "{}");
    write_file(old_dir + "\\профили\\window", "skipped at any depth");

    std::string file = old_dir + "\\settings.json";
    std::string folder = old_dir + "\\профили";
    // Access later than write, so that reading the file during the copy is the only change.
    set_times(file, file_time(2000), file_time(2002), file_time(2001));
    set_times(folder, file_time(2000), file_time(2004), file_time(2003));
    ASSERT_TRUE(SetFileAttributesW(wide(file).c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));

    std::string new_dir = system::migrate_data_folder(base);
    EXPECT_EQ(new_dir, base + "\\Vorlix");

    struct Case {
        std::string from, to;
        int written_year;
    };
    const Case cases[] = {
        { file, new_dir + "\\settings.json", 2001 },
        { folder, new_dir + "\\профили", 2003 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        Times from = times_of(c.from), to = times_of(c.to);
        EXPECT_TRUE(same(to.written, file_time(c.written_year)));
        EXPECT_TRUE(same(to.written, from.written));
        EXPECT_TRUE(same(to.accessed, from.accessed));
        // Wine on Linux cannot store a creation time and derives one from the other times, so
        // there this holds through them; on Windows it checks the copied creation time.
        EXPECT_TRUE(same(to.created, from.created));
    }
    // Reading a file moves its access time, so the contents are checked after the times.
    EXPECT_EQ(read_file(new_dir + "\\settings.json"), R"({"a": 1})");
    EXPECT_EQ(read_file(new_dir + "\\профили\\main.json"), R"({"b": 2})");
    EXPECT_EQ(GetFileAttributesW(wide(new_dir + "\\window").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW(wide(new_dir + "\\профили\\window").c_str()), INVALID_FILE_ATTRIBUTES);

    DWORD attributes = GetFileAttributesW(wide(new_dir + "\\settings.json").c_str());
    EXPECT_EQ(attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN), DWORD(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));

    // A second start finds the new folder and copies nothing again.
    write_file(old_dir + "\\late.json", "{}");
    EXPECT_EQ(system::migrate_data_folder(base), new_dir);
    EXPECT_EQ(GetFileAttributesW(wide(new_dir + "\\late.json").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(WinFiles, RealSpellingOfPathsGivenInAnotherCase)
{
    TempDir dir;
    write_file(dir.str() + "\\Mixed Case\\Game Folder\\Game.EXE", "x");
    auto& files = platform::files();
    std::string base = files.real_spelling(dir.str());
    std::string lower = utf8::lower(base);
    struct Case {
        std::string given, spelled;
    };
    const Case cases[] = {
        { lower + "\\mixed case\\game folder", base + "\\Mixed Case\\Game Folder" },
        { lower + "\\MIXED CASE\\game folder\\game.exe", base + "\\Mixed Case\\Game Folder\\Game.EXE" },
        { lower + "\\mixed case\\", base + "\\Mixed Case\\" },
        { lower + "\\mixed case\\not there", lower + "\\mixed case\\not there" },
        { "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(files.real_spelling(c.given), c.spelled);
    }
    EXPECT_EQ(utf8::lower(base), utf8::lower(dir.str())) << "the same place, only spelled";
}

// APP_DIR is fixed on first use in a process, so no other test may call it (and repeating
// the suite in one process repeats only the first answer).
TEST(WinFiles, AppDirLivesUnderAppData)
{
    TempDir dir;
    std::string roaming = dir.file("Roaming");
    write_file(roaming + "\\Brannik\\settings.json", R"({"migrated": true})");
    std::string saved = env("APPDATA");
    set_env("APPDATA", roaming);
    const std::string& app_dir = system::APP_DIR();
    set_env("APPDATA", saved);
    EXPECT_EQ(app_dir, roaming + "\\Vorlix");
    EXPECT_EQ(system::BACKUP_FILE(), roaming + "\\Vorlix\\backup.json");
    EXPECT_EQ(read_file(app_dir + "\\settings.json"), R"({"migrated": true})");
}

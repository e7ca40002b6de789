#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "api_support.h"
#include "core/cleaner/cleaner.h"
#include "platform/cleanup.h"
#include "server/base/query.h"
#include "platform/utf8.h"
#include "support/fake_platform.h"
#include "test_support.h"

using namespace vorlix;
namespace fs = std::filesystem;
using nlohmann::ordered_json;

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

// Moves the modification time back; this is the time the cleaner's age rule goes by.
void age(const fs::path& p, std::chrono::seconds by)
{
    fs::last_write_time(p, fs::file_time_type::clock::now() - by);
}

// Well past the age limit for temporary files, which lies between 23 and 25 hours.
constexpr std::chrono::hours OLD { 48 };

std::string s(const fs::path& p)
{
    return utf8::from_path(p);
}

// A PC whose profile, Windows and data folders are inside a temporary folder.
struct JunkPc {
    test::FakePlatform fake;
    test::TempDir tmp;
    // Built from tmp, so it must stay declared after it: members are initialised in the order of
    // declaration.
    fs::path temp = tmp.path() / "profile" / "AppData" / "Local" / "Temp";
    fs::path outside = tmp.path() / "elsewhere";
    JunkPc()
    {
        fake.environment["USERPROFILE"] = s(tmp.path() / "profile");
        fake.environment["LOCALAPPDATA"] = s(tmp.path() / "profile" / "AppData" / "Local");
        fake.environment["APPDATA"] = s(tmp.path() / "profile" / "AppData" / "Roaming");
        fake.environment["WINDIR"] = s(tmp.path() / "Windows");
        fake.environment["ProgramData"] = s(tmp.path() / "ProgramData");
        fake.environment["TEMP"] = s(temp);
        // Only the temporary folder is created; a test that needs the Windows or a browser folder
        // makes it itself.
        fs::create_directories(temp);
    }
    fs::path old_file(const fs::path& p, size_t bytes)
    {
        test::write_file(p, std::string(bytes, 'x'));
        age(p, OLD);
        return p;
    }
};

// The id has to exist, because the lookup result is dereferenced without a check.
const cleaner::Category& cat(std::string_view id)
{
    return *cleaner::CAT_BY_ID(id);
}

} // namespace

TEST(Cleaner, SafeRootRefusesRootsAndTheSystemFoldersEvenThroughALink)
{
    JunkPc pc;
    fs::path profile = pc.tmp.path() / "profile";
    fs::create_directories(pc.tmp.path() / "Windows");
    // Links to forbidden folders, to show that a path is judged by where it leads and not by how
    // it is written.
    fs::create_directory_symlink(profile, pc.tmp.path() / "to_profile");
    fs::create_directory_symlink(pc.tmp.path() / "Windows", pc.tmp.path() / "to_windows");
    pc.fake.environment["WINDIR"] = s(pc.tmp.path() / "Windows");
    struct Case {
        std::string path;
        bool safe;
    };
    // A folder directly below a drive is refused, with C:\Windows.old as the exception, while one
    // level deeper is accepted. The profile itself is refused even with a trailing slash, but the
    // temporary folder inside it is allowed.
    const Case cases[] = {
        { "", false },
        { "relative\\folder\\below", false },
        { "C:\\", false },
        { "C:\\Games", false },
        { "C:\\Windows.old", true },
        { "C:\\Games\\Cache", true },
        { s(profile), false },
        { s(profile) + "/", false },
        { s(pc.tmp.path() / "Windows"), false },
        { s(pc.tmp.path() / "to_profile"), false },
        { s(pc.tmp.path() / "to_windows"), false },
        { s(pc.temp), true },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(cleaner::_safe_root(c.path), c.safe);
    }
    // Now with a Windows-style path: letter case and a trailing backslash make no difference, and
    // a folder below Windows is still accepted.
    pc.fake.environment["WINDIR"] = "C:\\Windows";
    EXPECT_FALSE(cleaner::_safe_root("C:\\Windows"));
    EXPECT_FALSE(cleaner::_safe_root("c:\\WINDOWS\\"));
    EXPECT_TRUE(cleaner::_safe_root("C:\\Windows\\Temp"));
}

TEST(Cleaner, LinksAndJunctionsInsideACategoryAreNeverEnteredCountedOrDeleted)
{
    JunkPc pc;
    pc.old_file(pc.temp / "a.tmp", 100);
    pc.old_file(pc.temp / "sub" / "b.tmp", 10);
    auto far = pc.old_file(pc.outside / "precious.doc", 1000);
    auto behind_junction = pc.old_file(pc.temp / "junction" / "inner.doc", 5000);
    // On disk this is an ordinary folder; only the fake platform calls it a link. If the cleaner
    // entered it, its 5000 bytes would show up in the amounts.
    pc.fake.links.insert(s(pc.temp / "junction"));
    fs::create_directory_symlink(pc.outside, pc.temp / "dir_link");
    fs::create_symlink(far, pc.temp / "file_link.doc");

    // 100 + 10 bytes in two files; the linked 1000 and 5000 bytes are absent.
    EXPECT_EQ(cleaner::measure(cat("temp_user")), (cleaner::Amount { 110, 2 }));
    // Links left in place are not reported as skipped either.
    EXPECT_EQ(cleaner::clean(cat("temp_user")), (cleaner::Cleaned { 110, 0 }));
    EXPECT_TRUE(fs::exists(far));
    EXPECT_TRUE(fs::exists(behind_junction));
    EXPECT_TRUE(fs::is_symlink(pc.temp / "dir_link")) << "a link is not deleted either";
    EXPECT_TRUE(fs::is_symlink(pc.temp / "file_link.doc"));
    EXPECT_FALSE(fs::exists(pc.temp / "a.tmp"));
}

TEST(Cleaner, FilesThatLeadElsewhereAreLinksNeitherCountedNorDeleted)
{
    // As Wine shows symbolic links: plain files of their targets' sizes whose handles are the
    // targets'. One leads out of the folder, one to a file of the folder itself.
    JunkPc pc;
    test::WineLinks wine;
    pc.old_file(pc.temp / "a.tmp", 100);
    auto inner = pc.old_file(pc.temp / "sub" / "inner.tmp", 30);
    auto movie = pc.old_file(pc.outside / "movie.mkv", 5000);
    wine.leads_to[s(pc.old_file(pc.temp / "movie_link.mkv", 5000))] = s(movie);
    wine.leads_to[s(pc.old_file(pc.temp / "near_link.tmp", 30))] = s(inner);

    EXPECT_EQ(cleaner::measure(cat("temp_user")), (cleaner::Amount { 130, 2 }));
    EXPECT_EQ(cleaner::clean(cat("temp_user")), (cleaner::Cleaned { 130, 0 }));
    EXPECT_TRUE(fs::exists(movie));
    EXPECT_TRUE(fs::exists(pc.temp / "movie_link.mkv")) << "a link is not deleted either";
    EXPECT_TRUE(fs::exists(pc.temp / "near_link.tmp"));
    EXPECT_FALSE(fs::exists(inner));

    // The delete holds by itself when the walk is fooled (here one that trusts the listing's
    // types, as off Windows, and takes the links for files): the link's handle is not the
    // listed file, so the delete is refused rather than sent to the target.
    pc.fake.windows = false;
    pc.old_file(inner, 30);
    EXPECT_EQ(cleaner::clean(cat("temp_user")), (cleaner::Cleaned { 30, 0 }));
    EXPECT_TRUE(fs::exists(movie));
    EXPECT_TRUE(fs::exists(pc.temp / "near_link.tmp"));
    EXPECT_FALSE(fs::exists(inner));
}

TEST(Cleaner, AHardLinkFreesItsBytesOnlyWithTheFilesLastName)
{
    JunkPc pc;
    auto thesis = pc.old_file(pc.outside / "thesis.docx", 5000);
    fs::create_hard_link(thesis, pc.temp / "thesis.tmp");
    auto twice = pc.old_file(pc.temp / "twice.tmp", 300);
    fs::create_directories(pc.temp / "sub");
    fs::create_hard_link(twice, pc.temp / "sub" / "twice_too.tmp");
    pc.old_file(pc.temp / "a.tmp", 10);

    EXPECT_EQ(cleaner::measure(cat("temp_user")), (cleaner::Amount { 310, 4 }))
        << "the thesis keeps its bytes through its other name, the file named twice counts once";
    EXPECT_EQ(cleaner::clean(cat("temp_user")), (cleaner::Cleaned { 310, 0 }));
    EXPECT_FALSE(fs::exists(pc.temp / "thesis.tmp")) << "the name is junk, and goes";
    EXPECT_EQ(fs::file_size(thesis), 5000u);
    EXPECT_EQ(fs::hard_link_count(thesis), 1u);
    EXPECT_FALSE(fs::exists(twice));
    EXPECT_FALSE(fs::exists(pc.temp / "sub" / "twice_too.tmp"));

    // A single file with another name frees nothing either.
    auto dump = pc.tmp.path() / "Windows" / "MEMORY.DMP";
    fs::create_directories(dump.parent_path());
    fs::create_hard_link(thesis, dump);
    EXPECT_EQ(cleaner::measure(cat("dumps")), (cleaner::Amount { 0, 1 }));
    EXPECT_EQ(cleaner::clean(cat("dumps")), (cleaner::Cleaned {}));
    EXPECT_FALSE(fs::exists(dump));
    EXPECT_TRUE(fs::exists(thesis));
}

TEST(Cleaner, ACategoryFolderThatIsALinkIsRefusedAndReportedSkipped)
{
    JunkPc pc;
    auto local = pc.tmp.path() / "profile" / "AppData" / "Local";
    auto precious = pc.old_file(pc.outside / "project" / "render.bin", 100);
    fs::create_directories(local / "NVIDIA");
    fs::create_directory_symlink(pc.outside / "project", local / "NVIDIA" / "GLCache");
    // A folder the reparse test reports as a link stands in for a junction: what it holds
    // stands for the folder it leads to.
    auto behind_junction = pc.old_file(local / "D3DSCache" / "save.dat", 200);
    pc.fake.links.insert(s(local / "D3DSCache"));
    pc.old_file(local / "NVIDIA" / "DXCache" / "shader.bin", 4);

    EXPECT_EQ(cleaner::_cat_targets(cat("shaders")).refused, 2u);
    EXPECT_EQ(cleaner::measure(cat("shaders")), (cleaner::Amount { 4, 1 }));
    EXPECT_EQ(cleaner::clean(cat("shaders")), (cleaner::Cleaned { 4, 2 })) << "each refused folder counts as skipped";
    EXPECT_TRUE(fs::exists(precious));
    EXPECT_TRUE(fs::exists(behind_junction));
    EXPECT_FALSE(fs::exists(local / "NVIDIA" / "DXCache" / "shader.bin"));

    // The temporary folder itself a link: the folder it names is not the user's TEMP.
    pc.old_file(pc.outside / "docs" / "letter.doc", 10);
    pc.fake.environment["TEMP"] = s(local / "TempLink");
    fs::create_directory_symlink(pc.outside / "docs", local / "TempLink");
    EXPECT_EQ(cleaner::measure(cat("temp_user")), (cleaner::Amount {}));
    EXPECT_EQ(cleaner::clean(cat("temp_user")), (cleaner::Cleaned { 0, 1 }));
    EXPECT_TRUE(fs::exists(pc.outside / "docs" / "letter.doc"));
}

TEST(Cleaner, AgeRuleEmptyFoldersAndTheTargetKept)
{
    JunkPc pc;
    test::write_file(pc.temp / "young.tmp", std::string(7, 'y'));
    // One file on each side of the age limit: 23 hours stays, 25 hours goes.
    age(pc.temp / "young.tmp", std::chrono::hours(23));
    test::write_file(pc.temp / "d1" / "d2" / "old.tmp", std::string(9, 'o'));
    age(pc.temp / "d1" / "d2" / "old.tmp", std::chrono::hours(25));
    // Made just now and still removed below: the age rule applies to files, not to empty folders.
    fs::create_directories(pc.temp / "empty" / "deeper");

    EXPECT_EQ(cleaner::measure(cat("temp_user")), (cleaner::Amount { 9, 1 }));
    EXPECT_EQ(cleaner::clean(cat("temp_user")), (cleaner::Cleaned { 9, 0 }));
    EXPECT_TRUE(fs::exists(pc.temp / "young.tmp"));
    EXPECT_FALSE(fs::exists(pc.temp / "d1")) << "emptied folders go, deepest first";
    EXPECT_FALSE(fs::exists(pc.temp / "empty"));

    // Without the young file the target is empty, the one case in which the folder itself could be
    // removed by mistake.
    fs::remove(pc.temp / "young.tmp");
    EXPECT_EQ(cleaner::clean(cat("temp_user")), (cleaner::Cleaned { 0, 0 }));
    EXPECT_TRUE(fs::is_directory(pc.temp)) << "the target folder itself stays";
}

TEST(Cleaner, AnUnsetTempSelectsNothingNotTheWorkingFolder)
{
    JunkPc pc;
    pc.fake.environment.erase("TEMP");
    auto here = fs::current_path();
    // An empty path can resolve to the working folder, so that folder is made one with an old file
    // in it, which a wrong selection would delete.
    fs::current_path(pc.temp);
    pc.old_file(pc.temp / "a.tmp", 5);
    // The category follows TEMP alone: LOCALAPPDATA still leads to this very folder and must not
    // be used instead.
    EXPECT_EQ(cleaner::measure(cat("temp_user")), (cleaner::Amount {}));
    EXPECT_EQ(cleaner::clean(cat("temp_user")), (cleaner::Cleaned {}));
    // Set but empty must behave the same as unset.
    pc.fake.environment["TEMP"] = "";
    EXPECT_EQ(cleaner::clean(cat("temp_user")), (cleaner::Cleaned {}));
    // The working folder belongs to the whole process, so it is put back before other tests run.
    fs::current_path(here);
    EXPECT_TRUE(fs::exists(pc.temp / "a.tmp"));
}

TEST(Cleaner, ADeleteRedirectedThroughASwappedFolderIsRefused)
{
    JunkPc pc;
    auto far = pc.old_file(pc.outside / "precious.doc", 10);
    // The walk saw temp/sub/precious.doc; sub became a link to elsewhere before the delete.
    fs::create_directory_symlink(pc.outside, pc.temp / "sub");
    std::string root = cleaner::_resolved(s(pc.temp));
    // The callback has the last word on the delete: _inside() rejects the place the link leads to,
    // and the answer is Refused with the file untouched.
    auto r = platform::cleanup().remove_file(s(pc.temp / "sub" / "precious.doc"), [&](const std::string& where) {
        return cleaner::_inside(where, s(pc.temp));
    });
    EXPECT_EQ(r, platform::Removal::Refused);
    EXPECT_TRUE(fs::exists(far));
    // The path text starts with the target folder, so only following the link can reveal that the
    // file lies outside.
    EXPECT_FALSE(cleaner::_inside(s(pc.temp / "sub" / "precious.doc"), s(pc.temp)));
    EXPECT_FALSE(cleaner::_inside(s(pc.temp), s(pc.temp))) << "strictly below";
    EXPECT_FALSE(cleaner::_inside(s(pc.temp) + "2/x", s(pc.temp))) << "a sibling with the same prefix";
}

TEST(Cleaner, TheServiceIsStoppedAndStartedAroundItsFolder)
{
    JunkPc pc;
    auto download = pc.tmp.path() / "Windows" / "SoftwareDistribution" / "Download";
    test::write_file(download / "kb.cab", "12345");
    EXPECT_EQ(cleaner::clean(cat("wu")), (cleaner::Cleaned { 5, 0 })) << "no age rule outside the temporary folders";
    std::vector<std::string> lines;
    for (auto& c : pc.fake.commands)
        lines.push_back(test::FakePlatform::joined(c));
    // Exactly two commands, and the order matters: stopping comes first, and the service must be
    // started again afterwards.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("net stop wuauserv"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("net start wuauserv"), std::string::npos) << lines[1];
}

TEST(Cleaner, SingleFilesThatLeadElsewhereAreNeitherCountedNorTheirTargetsDeleted)
{
    // Wine shows a file symbolic link as a plain file of its target's size: only the handle's
    // final path tells. A real link here is refused as well.
    JunkPc pc;
    test::WineLinks wine;
    auto explorer = pc.tmp.path() / "profile" / "AppData" / "Local" / "Microsoft" / "Windows" / "Explorer";
    auto photo = pc.old_file(pc.outside / "photo.jpg", 3000);
    auto thesis = pc.old_file(pc.outside / "thesis.docx", 5000);
    auto thumb = pc.old_file(explorer / "thumbcache_256.db", 3000);
    auto dump = pc.old_file(pc.tmp.path() / "Windows" / "MEMORY.DMP", 5000);
    wine.leads_to[s(thumb)] = s(photo);
    wine.leads_to[s(dump)] = s(thesis);
    fs::create_symlink(photo, explorer / "thumbcache_32.db");
    pc.old_file(explorer / "thumbcache_96.db", 7);

    EXPECT_EQ(cleaner::measure(cat("thumbs")), (cleaner::Amount { 7, 1 }));
    EXPECT_EQ(cleaner::measure(cat("dumps")), (cleaner::Amount {}));
    EXPECT_EQ(cleaner::clean(cat("thumbs")), (cleaner::Cleaned { 7, 0 }));
    EXPECT_EQ(cleaner::clean(cat("dumps")), (cleaner::Cleaned {}));
    EXPECT_TRUE(fs::exists(photo));
    EXPECT_TRUE(fs::exists(thesis));
    EXPECT_TRUE(fs::exists(thumb)) << "the link is no junk file either";
    EXPECT_TRUE(fs::is_symlink(explorer / "thumbcache_32.db"));
    EXPECT_FALSE(fs::exists(explorer / "thumbcache_96.db"));
}

TEST(Cleaner, CategoryFilesAndComputedFolders)
{
    JunkPc pc;
    auto explorer = pc.tmp.path() / "profile" / "AppData" / "Local" / "Microsoft" / "Windows" / "Explorer";
    test::write_file(explorer / "thumbcache_96.db", "1234");
    test::write_file(explorer / "iconcache_16.db", "12");
    test::write_file(explorer / "thumbcache_96.txt", "keep");
    auto t = cleaner::_cat_targets(cat("thumbs"));
    // Matches by name and extension, so the .txt with a thumbnail name is left out; the two
    // databases make 4 + 2 = 6 bytes.
    ASSERT_EQ(t.files.size(), 2u);
    EXPECT_EQ(fs::path(t.files[0]).filename(), "thumbcache_96.db") << "thumbnails before icons";
    EXPECT_EQ(cleaner::clean(cat("thumbs")), (cleaner::Cleaned { 6, 0 }));
    EXPECT_TRUE(fs::exists(explorer / "thumbcache_96.txt"));

    auto chrome = pc.tmp.path() / "profile" / "AppData" / "Local" / "Google" / "Chrome" / "User Data";
    fs::create_directories(chrome / "Default" / "Cache");
    fs::create_directories(chrome / "Profile 1" / "Service Worker" / "CacheStorage");
    // A folder whose name starts with a dot is not taken for a profile, so its Cache is missing
    // from the expected set.
    fs::create_directories(chrome / ".hidden" / "Cache");
    // A cache directly in User Data, outside any profile, has to be found too.
    fs::create_directories(chrome / "GPUCache");
    auto firefox = pc.tmp.path() / "profile" / "AppData" / "Local" / "Mozilla" / "Firefox" / "Profiles" / "x.default";
    fs::create_directories(firefox / "cache2");
    std::set<std::string> got;
    // Cutting off the temporary root and using forward slashes keeps the expected names the same
    // on each system; the set leaves the order open.
    for (auto& f : cleaner::_browser_caches())
        got.insert(fs::path(f).lexically_relative(pc.tmp.path() / "profile" / "AppData" / "Local").generic_string());
    EXPECT_EQ(got,
        (std::set<std::string> { "Google/Chrome/User Data/GPUCache", "Google/Chrome/User Data/Default/Cache",
            "Google/Chrome/User Data/Profile 1/Service Worker/CacheStorage", "Mozilla/Firefox/Profiles/x.default/cache2" }));
}

TEST(CleanerRoutes, CategoriesAndCleaningWithItsAdminRefusal)
{
    JunkPc pc;
    server::State st;
    auto cats = test::api_json(st, "GET", "/api/clean/cats");
    ASSERT_EQ(cats.size(), 12u);
    std::vector<std::string> keys;
    // Collects the keys in the order they are sent, which is part of what is checked.
    for (auto& [k, v] : cats[7].items())
        keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string> { "id", "title", "icon", "desc", "risk", "default", "note", "admin" }));
    EXPECT_EQ(cats[0]["id"], "temp_user");
    EXPECT_TRUE(cats[0]["note"].is_null());
    EXPECT_EQ(cats[11]["id"], "winold");
    EXPECT_EQ(cats[11]["admin"], true);

    auto download = pc.tmp.path() / "Windows" / "SoftwareDistribution" / "Download";
    test::write_file(download / "kb.cab", "123");
    pc.old_file(pc.temp / "a.tmp", 4);
    pc.fake.admin = false;
    // Without admin rights the request is refused as a whole before any work, even though
    // temp_user stands first in the list.
    EXPECT_EQ(test::post_json(st, "/api/clean/run", { { "ids", { "temp_user", "wu", "nope" } } }),
        (ordered_json { { "ok", false }, { "error", "admin" } }));
    EXPECT_TRUE(fs::exists(pc.temp / "a.tmp")) << "nothing is cleaned before the refusal";
    EXPECT_TRUE(pc.fake.commands.empty());

    pc.fake.admin = true;
    // The unknown id is passed over silently and gets no entry in "per".
    EXPECT_EQ(test::post_json(st, "/api/clean/run", { { "ids", { "wu", "nope" } } }),
        (ordered_json { { "ok", true }, { "freed", 3 }, { "skipped", 0 }, { "per", { { "wu", 3 } } } }));
    // An empty selection succeeds, and "per" must still be an object, not null.
    EXPECT_EQ(test::post_json(st, "/api/clean/run", { { "ids", ordered_json::array() } }),
        (ordered_json { { "ok", true }, { "freed", 0 }, { "skipped", 0 }, { "per", ordered_json::object() } }));
}

TEST(CleanerRoutes, TheMeasurementFillsInEveryCategory)
{
    JunkPc pc;
    pc.old_file(pc.temp / "a.tmp", 4);
    server::State st;
    EXPECT_EQ(test::post_json(st, "/api/clean/scan"), (ordered_json { { "ok", true } }));
    // The post only starts the measurement; without waiting, the status could still be incomplete.
    st.junk.wait();
    auto status = test::api_json(st, "GET", "/api/clean/status");
    EXPECT_EQ(status["running"], false);
    // Categories with no folder on this PC must have an entry as well.
    ASSERT_EQ(status["results"].size(), 12u);
    EXPECT_EQ(status["results"]["temp_user"], (ordered_json { { "size", 4 }, { "count", 1 } }));
}

// ---- disk analyser

namespace {

// Setting the length with resize_file avoids writing the contents, which keeps files of hundreds
// of megabytes cheap to make.
void sparse(const fs::path& p, std::uintmax_t bytes)
{
    test::write_file(p, "");
    fs::resize_file(p, bytes);
}

} // namespace

TEST(DiskScan, FolderThresholdBigFilesHintsAndLinks)
{
    test::FakePlatform fake;
    test::TempDir tmp;
    fs::path root = tmp.path() / "drive";
    sparse(root / "Small" / "a.bin", cleaner::MIN_NODE - 1);
    sparse(root / "DownLoads" / "a.bin", cleaner::MIN_NODE);
    // One byte short of the threshold, and y.bin supplies that byte: Nested just reaches MIN_NODE
    // while Inner does not.
    sparse(root / "Nested" / "Inner" / "x.bin", cleaner::MIN_NODE - 1);
    sparse(root / "Nested" / "y.bin", 1);
    sparse(root / "pagefile.sys", cleaner::BIG_FILE);
    sparse(root / "almost.bin", cleaner::BIG_FILE - 1);
    // Large enough to change the sizes and the order plainly if a link or junction were followed.
    sparse(tmp.path() / "outside" / "huge.bin", 50 * cleaner::MIN_NODE);
    fs::create_directory_symlink(tmp.path() / "outside", root / "link");
    sparse(root / "Junction" / "huge.bin", 50 * cleaner::MIN_NODE);
    fake.links.insert(s(root / "Junction"));

    cleaner::DiskScan disk;
    EXPECT_FALSE(disk.node("").path.has_value()) << "no scan yet";
    disk.start(s(root));
    disk.wait();
    auto status = disk.status();
    EXPECT_TRUE(status.done);
    EXPECT_EQ(status.files, 6u);

    auto n = disk.node("");
    EXPECT_EQ(n.path, s(root));
    // The folders add 3 * MIN_NODE - 1 and the two big files 2 * BIG_FILE - 1, hence the 2 taken
    // off.
    EXPECT_EQ(n.size, 3 * cleaner::MIN_NODE + 2 * cleaner::BIG_FILE - 2) << "every byte counts in the root, links none";
    std::vector<std::string> names;
    for (auto& i : n.items)
        names.push_back(i.name);
    // Largest first; Nested and DownLoads are both exactly MIN_NODE, and the tie goes by name,
    // descending.
    EXPECT_EQ(names, (std::vector<std::string> { "pagefile.sys", "Nested", "DownLoads" }))
        << "Small has no entry, almost.bin is below 200 MiB, links add nothing";
    EXPECT_EQ(n.items[0].hint, "Файл подкачки Windows");
    EXPECT_EQ(n.items[0].kind, "sys");
    EXPECT_TRUE(n.items[0].file);
    // The folder is spelled DownLoads, so the hint is found regardless of letter case.
    EXPECT_EQ(n.items[2].hint, "Загрузки — проверь, что там лежит");
    EXPECT_EQ(n.items[2].kind, "ok");
    EXPECT_FALSE(n.items[1].has_children) << "Inner stays below the threshold";
    auto top = disk.top_files();
    // The list of top files has no size threshold: all six files appear, also those without an
    // entry in the tree.
    ASSERT_EQ(top.size(), 6u);
    EXPECT_EQ(top[0].name, "pagefile.sys");
    EXPECT_EQ(top[0].kind, "sys");
}

TEST(DiskScan, AFileThatLeadsElsewhereCountsNothing)
{
    // Wine shows a symbolic link to a file as a plain file of its target's size.
    test::FakePlatform fake;
    test::WineLinks wine;
    test::TempDir tmp;
    fs::path root = tmp.path() / "drive";
    constexpr std::uintmax_t FIVE_GIB = 5ull << 30;
    sparse(tmp.path() / "outside" / "backup.iso", FIVE_GIB);
    sparse(root / "Games" / "backup.iso", FIVE_GIB);
    sparse(root / "Games" / "game.pak", cleaner::BIG_FILE);
    wine.leads_to[s(root / "Games" / "backup.iso")] = s(tmp.path() / "outside" / "backup.iso");

    cleaner::DiskScan disk;
    disk.start(s(root));
    disk.wait();
    EXPECT_EQ(disk.status().files, 1u);
    EXPECT_EQ(disk.node("").size, cleaner::BIG_FILE);
    auto top = disk.top_files();
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].name, "game.pak");
    auto games = disk.node(s(root / "Games"));
    ASSERT_EQ(games.items.size(), 1u) << "the big files of a folder leave the link out too";
    EXPECT_EQ(games.items[0].name, "game.pak");
}

TEST(DiskScan, TheHeapKeepsSixtyAndAdmitsOnlyStrictlyLarger)
{
    test::FakePlatform fake;
    test::TempDir tmp;
    fs::path root = tmp.path() / "d";
    // Listed in an order the file system chooses: 60 files of 10 bytes and one more of 10 and
    // one of 11; exactly one of the 10-byte ones must lose to the 11, none to an equal.
    for (int i = 0; i < 61; ++i)
        sparse(root / ("f" + std::to_string(i)), 10);
    sparse(root / "big", 11);
    cleaner::DiskScan disk;
    disk.start(s(root));
    disk.wait();
    auto top = disk.top_files();
    ASSERT_EQ(top.size(), 60u);
    EXPECT_EQ(top[0].name, "big");
    // Starts at 2 so that the first pair compared is top[1] and top[2]; top[0] is the single
    // larger file.
    for (size_t i = 2; i < top.size(); ++i)
        EXPECT_GE(top[i - 1].path, top[i].path) << "equal sizes by path, descending";
}

// ---- memory

namespace {

struct FakeMemory final : platform::Cleanup {
    platform::Cleanup& real = platform::cleanup();
    std::uint32_t status = 0;
    int trimmed = 0;
    std::vector<std::uint32_t> commands;
    std::vector<std::string> privileges;
    FakeMemory() { platform::install_cleanup(this); }
    ~FakeMemory() override { platform::install_cleanup(nullptr); }
    std::optional<std::string> resolve(const std::string& p) override { return real.resolve(p); }
    std::optional<platform::OwnEntry> own_entry(const std::string& p) override { return real.own_entry(p); }
    platform::Removal remove_file(const std::string& p, const std::function<bool(const std::string&)>& a) override
    {
        return real.remove_file(p, a);
    }
    platform::BinContents recycle_bin() override { return {}; }
    void empty_recycle_bin() override { }
    bool enable_privilege(const std::string& name) override
    {
        privileges.push_back(name);
        return true;
    }
    std::uint32_t memory_list_command(std::uint32_t c) override
    {
        commands.push_back(c);
        return status;
    }
    int empty_working_sets() override { return trimmed; }
};

} // namespace

TEST(Memory, PurgeModesFallbackAndTheErrorCode)
{
    test::FakePlatform fake;
    fake.memory_status = platform::MemoryStatus { 16000, 6000 };
    fake.on_powershell("StandbyCacheNormalPriorityBytes", "\r\n7000\r\n");
    FakeMemory mem;
    server::State st;

    auto info = test::api_json(st, "GET", "/api/mem");
    // 16000 - 6000 = 10000 are used, which is 62.5 percent. Free is the available 6000 less the
    // 7000 on standby, held at 0.
    EXPECT_EQ(info, (ordered_json { { "total", 16000 }, { "used", 10000 }, { "standby", 7000 }, { "free", 0 }, { "percent", 62.5 } }))
        << "free never goes below 0";

    mem.status = 0xC0000061;  // privilege not held
    auto r = test::post_json(st, "/api/mem/purge");
    EXPECT_EQ(r["ok"], false);
    EXPECT_EQ(r["error"], "код 0xC0000061");
    EXPECT_EQ(mem.commands.back(), 4u) << "standby is the default mode";
    // Checked after a single purge, because later ones add to the same list; the order of the
    // requests counts too.
    EXPECT_EQ(mem.privileges,
        (std::vector<std::string> { "SeProfileSingleProcessPrivilege", "SeIncreaseQuotaPrivilege", "SeDebugPrivilege" }));
    // The code is padded to eight digits and written in upper case.
    EXPECT_EQ(cleaner::_status_code(0xabc), "0x00000ABC");

    // The list command still fails here; success comes only from the fallback having trimmed three
    // processes.
    mem.trimmed = 3;
    r = test::post_json(st, "/api/mem/purge", { { "mode", "whatever" } });
    EXPECT_EQ(r["ok"], true) << "an unknown mode empties the working sets, whose fallback trimmed some";
    EXPECT_EQ(r["error"], "");
    EXPECT_EQ(mem.commands.back(), 2u);

    mem.trimmed = 0;
    r = test::post_json(st, "/api/mem/purge", { { "mode", "working" } });
    // With nothing trimmed the fallback has not helped, so the command's own error is reported.
    EXPECT_EQ(r["error"], "код 0xC0000061");

    fake.admin = false;
    EXPECT_EQ(test::post_json(st, "/api/mem/purge"), (ordered_json { { "ok", false }, { "error", "admin" } }));
    EXPECT_EQ(cleaner::_standby_from("no number"), 0u);
}

TEST(DiskRoutes, NodeReadsTheFirstPathOfTheQuery)
{
    struct Case {
        std::string query, path;
    };
    // The first "path" wins over later ones, a plus sign becomes a space, and percent codes are
    // read as UTF-8 bytes. A key without a value and a missing key both give an empty string.
    const Case cases[] = {
        { "path=C%3A%5CGames+x&path=D:", "C:\\Games x" },
        { "other=1&path=D:%5C%D0%94%D0%B8%D1%81%D0%BA", "D:\\Диск" },
        { "path", "" },
        { "", "" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(server::query_value(c.query, "path"), c.path);
    }
    test::FakePlatform fake;
    server::State st;
    // Before any scan the path is null rather than empty, and the request still gets a complete
    // reply.
    EXPECT_EQ(test::api_json(st, "GET", "/api/disk/node"), (ordered_json { { "path", nullptr }, { "size", 0 }, { "items", ordered_json::array() } }));
    EXPECT_EQ(test::api_json(st, "GET", "/api/disk/top"), ordered_json::array());
}

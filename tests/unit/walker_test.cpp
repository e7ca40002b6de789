#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/base/walker.h"
#include "platform/utf8.h"
#include "support/fake_platform.h"
#include "test_support.h"

using namespace vorlix;
namespace fs = std::filesystem;

namespace {

// The walk as "depth:relative path" lines, folders marked with a trailing slash.
std::vector<std::string> seen(const fs::path& root, const walker::Options& o, walker::Summary* out = nullptr)
{
    std::vector<std::string> lines;
    auto sum = walker::walk(root, o, [&](const walker::Entry& e) {
        std::string rel = e.path.lexically_relative(root).generic_string();
        lines.push_back(std::to_string(e.depth) + ":" + rel + (e.kind == walker::Kind::Folder ? "/" : ""));
        return walker::Step::Next;
    });
    if (out)
        *out = sum;
    return lines;
}

} // namespace

TEST(Walker, NeverEntersOrCountsThroughLinks)
{
    test::FakePlatform fake;
    test::TempDir tmp;
    fs::path root = tmp.path() / "game";
    fs::path outside = tmp.path() / "outside";
    test::write_file(root / "a.bin", std::string(10, 'x'));
    test::write_file(outside / "big.bin", std::string(1000, 'x'));
    test::write_file(root / "junction" / "inner.bin", std::string(100, 'x'));
    fs::create_directory_symlink(outside, root / "dir_link");
    fs::create_symlink(outside / "big.bin", root / "file_link.bin");
    fs::create_directory_symlink(root, root / "loop");
    // A real folder that only the platform's reparse test knows is a junction.
    fake.links.insert(utf8::from_path(root / "junction"));

    std::vector<std::pair<std::string, walker::Kind>> kinds;
    walker::walk(root, {}, [&](const walker::Entry& e) {
        kinds.emplace_back(e.name, e.kind);
        EXPECT_NE(e.name, "inner.bin") << "entered a junction";
        EXPECT_NE(e.name, "big.bin") << "entered a folder link";
        return walker::Step::Next;
    });
    std::sort(kinds.begin(), kinds.end());
    using K = walker::Kind;
    EXPECT_EQ(kinds,
        (std::vector<std::pair<std::string, walker::Kind>> {
            { "a.bin", K::File }, { "dir_link", K::Link }, { "file_link.bin", K::Link }, { "junction", K::Link }, { "loop", K::Link } }));
    EXPECT_EQ(walker::tree_bytes(root), 10u) << "links count nothing, not even a link to a file";

    // Off Windows the kinds come from the listing itself: symbolic links are still links.
    fake.windows = false;
    fake.links.clear();
    kinds.clear();
    walker::walk(root, {}, [&](const walker::Entry& e) {
        kinds.emplace_back(e.name, e.kind);
        EXPECT_NE(e.name, "big.bin") << "entered a folder link";
        return walker::Step::Next;
    });
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds,
        (std::vector<std::pair<std::string, walker::Kind>> { { "a.bin", K::File }, { "dir_link", K::Link },
            { "file_link.bin", K::Link }, { "inner.bin", K::File }, { "junction", K::Folder }, { "loop", K::Link } }));
    EXPECT_EQ(walker::tree_bytes(root), 110u);
}

TEST(Walker, OrderDepthAndSkips)
{
    test::TempDir tmp;
    fs::path r = tmp.path();
    test::write_file(r / "a" / "deep" / "x.txt", "");
    test::write_file(r / "a" / "y.txt", "");
    test::write_file(r / "b" / "z.txt", "");
    test::write_file(r / "top.txt", "");
    // Listing order is the file system's: compare as sets per depth where order is free, and
    // check the order rules themselves.
    walker::Options o;
    auto depth_first = seen(r, o);
    EXPECT_EQ(depth_first.size(), 7u);
    auto pos = [&](const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) - v.begin();
    };
    // Depth first: a folder's whole subtree comes before its next sibling's.
    auto a = pos(depth_first, "0:a/"), b = pos(depth_first, "0:b/");
    auto first = std::min(a, b) == a ? "a" : "b";
    if (std::string(first) == "a") {
        EXPECT_LT(pos(depth_first, "2:a/deep/x.txt"), pos(depth_first, "1:b/z.txt"));
    } else {
        EXPECT_LT(pos(depth_first, "1:b/z.txt"), pos(depth_first, "1:a/y.txt"));
    }

    o.order = walker::Order::BreadthFirst;
    auto breadth_first = seen(r, o);
    ASSERT_EQ(breadth_first.size(), 7u);
    for (size_t i = 1; i < breadth_first.size(); ++i)
        EXPECT_LE(breadth_first[i - 1][0], breadth_first[i][0]) << "every entry of a depth before the next depth";

    o.order = walker::Order::DepthFirst;
    o.max_depth = 1;
    auto shallow = seen(r, o);
    EXPECT_EQ(pos(shallow, "2:a/deep/x.txt"), static_cast<long>(shallow.size())) << "a folder at max_depth is not entered";
    EXPECT_NE(pos(shallow, "1:a/deep/"), static_cast<long>(shallow.size())) << "but it is reported";

    o.max_depth = 64;
    o.skip_names = { "A" };
    auto skipped = seen(r, o);
    EXPECT_NE(pos(skipped, "0:a/"), static_cast<long>(skipped.size()));
    EXPECT_EQ(pos(skipped, "1:a/y.txt"), static_cast<long>(skipped.size())) << "named folders are not entered, any case";

    o.skip_names.clear();
    std::vector<std::string> visited;
    walker::walk(r, o, [&](const walker::Entry& e) {
        visited.push_back(e.name);
        return e.name == "a" ? walker::Step::Skip : walker::Step::Next;
    });
    EXPECT_EQ(std::count(visited.begin(), visited.end(), "y.txt"), 0) << "Skip keeps the walk out of that folder";
}

TEST(Walker, CapCancelStopAndFailures)
{
    test::TempDir tmp;
    for (int i = 0; i < 20; ++i)
        test::write_file(tmp.path() / ("f" + std::to_string(i)), "abc");

    walker::Summary sum;
    walker::Options o;
    o.max_entries = 5;
    EXPECT_EQ(seen(tmp.path(), o, &sum).size(), 5u);
    EXPECT_TRUE(sum.truncated);

    std::atomic<bool> cancel { false };
    o = {};
    o.cancel = &cancel;
    int n = 0;
    sum = walker::walk(tmp.path(), o, [&](const walker::Entry&) {
        if (++n == 3)
            cancel = true;
        return walker::Step::Next;
    });
    EXPECT_EQ(n, 3);
    EXPECT_TRUE(sum.cancelled);

    sum = walker::walk(tmp.path(), {}, [](const walker::Entry&) { return walker::Step::Stop; });
    EXPECT_TRUE(sum.stopped);
    EXPECT_EQ(sum.entries, 1u);

    sum = walker::walk(tmp.path() / "missing", {}, [](const walker::Entry&) { return walker::Step::Next; });
    ASSERT_EQ(sum.failures.size(), 1u) << "a folder that cannot be listed is reported, not thrown";
    EXPECT_EQ(sum.failures[0].path, tmp.path() / "missing");
}

TEST(Walker, SizesAndTimesOnRequest)
{
    test::TempDir tmp;
    test::write_file(tmp.path() / "sub" / "f.bin", std::string(1234, 'x'));
    walker::Options o;
    o.sizes = true;
    o.times = true;
    walker::walk(tmp.path(), o, [&](const walker::Entry& e) {
        if (e.kind == walker::Kind::File) {
            EXPECT_EQ(e.size, 1234u);
        }
        EXPECT_TRUE(e.modified.has_value()) << e.name;
        return walker::Step::Next;
    });
    o = {};
    walker::walk(tmp.path(), o, [&](const walker::Entry& e) {
        EXPECT_EQ(e.size, 0u);
        EXPECT_FALSE(e.modified.has_value());
        return walker::Step::Next;
    });
}

TEST(Walker, DepthBoundDecidesInADeepTree)
{
    test::TempDir tmp;
    fs::path p = tmp.path();
    for (int i = 0; i < 80; ++i)
        p /= "d";
    test::write_file(p / "leaf.txt", "");
    auto finds_leaf = [&](int max_depth) {
        walker::Options o;
        o.max_depth = max_depth;
        bool found = false;
        walker::walk(tmp.path(), o, [&](const walker::Entry& e) {
            found = found || e.name == "leaf.txt";
            return walker::Step::Next;
        });
        return found;
    };
    EXPECT_FALSE(finds_leaf(walker::Options {}.max_depth));
    EXPECT_TRUE(finds_leaf(80));
    EXPECT_FALSE(finds_leaf(79));
}

TEST(Walker, ReadTextDropsBadBytesAndTheByteOrderMark)
{
    test::TempDir tmp;
    test::write_file(tmp.path() / "t.txt", "\xEF\xBB\xBF\"name\" \"a\xFF b\"");
    EXPECT_EQ(walker::read_text(tmp.path() / "t.txt"), "\"name\" \"a b\"");
    EXPECT_EQ(walker::read_text(tmp.path()), std::nullopt) << "a folder is no text file";
    EXPECT_EQ(walker::read_text(tmp.path() / "none"), std::nullopt);

    // Through a walk's entry: the size the listing does not give is learnt by reading, past
    // the first guess too; only files are read.
    const std::string big = std::string(10000, 'a') + "\xD0\x96" + std::string(5000, 'b') + "\xC0";
    test::write_file(tmp.path() / "big.txt", big);
    test::write_file(tmp.path() / "empty.txt", "");
    std::filesystem::create_symlink(tmp.path() / "t.txt", tmp.path() / "link.txt");
    std::map<std::string, std::optional<std::string>> read;
    walker::Options o;
    o.max_depth = 0;
    walker::walk(tmp.path(), o, [&](const walker::Entry& e) {
        read[e.name] = walker::read_text(e);
        return walker::Step::Next;
    });
    EXPECT_EQ(read, (std::map<std::string, std::optional<std::string>> { { "big.txt", big.substr(0, big.size() - 1) },
                        { "empty.txt", "" }, { "link.txt", std::nullopt }, { "t.txt", "\"name\" \"a b\"" } }));

    // One buffer kept from file to file holds each file's text alone, whatever was read
    // into it before: a long text, then shorter ones, a link, and the long one again.
    std::map<std::string, walker::Entry> entries;
    walker::walk(tmp.path(), o, [&](const walker::Entry& e) {
        entries[e.name] = e;
        return walker::Step::Next;
    });
    std::string kept;
    for (const char* name : { "big.txt", "t.txt", "empty.txt", "link.txt", "t.txt", "big.txt" }) {
        SCOPED_TRACE(name);
        bool ok = walker::read_text(entries.at(name), kept);
        EXPECT_EQ(ok ? std::optional(kept) : std::nullopt, read.at(name));
    }
}

TEST(Walker, DriveRootsOnlyOnWindows)
{
    test::FakePlatform fake;
    fake.windows = false;
    EXPECT_TRUE(walker::drive_roots().empty());
}

TEST(Walker, GibRoundsToOneDecimalHalvesToEven)
{
    constexpr std::uint64_t GIB = 1073741824;
    struct Case {
        std::uint64_t bytes;
        double gb;
    };
    const Case cases[] = {
        { 0, 0.0 },
        { GIB / 4, 0.2 }, // exactly 0.25
        { GIB / 4 * 3, 0.8 }, // exactly 0.75
        { GIB / 4 * 5, 1.2 }, // exactly 1.25
        { GIB / 4 + 1, 0.3 },
        { 53687091, 0.0 }, // just under 0.05
        { 53687092, 0.1 }, // just over 0.05
        { 3 * GIB, 3.0 },
        { 150 * GIB + GIB / 2, 150.5 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(walker::gib(c.bytes), c.gb) << c.bytes;
}


TEST(Walker, OnLeaveComesOnceAFoldersWholeSubtreeIsDone)
{
    test::TempDir tmp;
    fs::path r = tmp.path();
    test::write_file(r / "a" / "deep" / "x.txt", "");
    test::write_file(r / "b" / "z.txt", "");
    std::vector<std::string> events;
    walker::Options o;
    o.on_leave = [&](const fs::path& folder, int) { events.push_back("leave " + folder.lexically_relative(r).generic_string()); };
    walker::walk(r, o, [&](const walker::Entry& e) {
        events.push_back(e.path.lexically_relative(r).generic_string());
        return walker::Step::Next;
    });
    auto pos = [&](const std::string& s) { return std::find(events.begin(), events.end(), s) - events.begin(); };
    ASSERT_EQ(events.size(), 9u);
    EXPECT_EQ(events.back(), "leave .") << "the root last";
    EXPECT_LT(pos("a/deep/x.txt"), pos("leave a/deep"));
    EXPECT_LT(pos("leave a/deep"), pos("leave a"));
    EXPECT_EQ(std::count_if(events.begin(), events.end(), [](auto& s) { return s.rfind("leave", 0) == 0; }), 4);
}

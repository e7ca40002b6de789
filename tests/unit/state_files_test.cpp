// Damaged state files: whatever is found in place of a file the program keeps, it starts with
// defaults, moves the file aside when it held anything, and never writes over it.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "core/bench/history.h"
#include "core/base/data_folder.h"
#include "core/drivers/nvidia.h"
#include "core/base/settings.h"
#include "core/base/state_files.h"
#include "server/bench/json.h"
#include "support/fake_platform.h"
#include "test_support.h"

using namespace vorlix;
using nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

struct Damage {
    const char* what;
    std::string text;
};

std::vector<Damage> damages(system::JsonShape shape)
{
    std::string deep = std::string(100000, '[') + std::string(100000, ']');
    return {
        { "cut off", R"({"calib": {"gpu": 1.)" },
        { "ill-formed UTF-8", "{\"name\": \"\xff\xfe\xc0\xaf\"}" },
        { "nested past the limit", shape == system::JsonShape::Object ? "{\"a\": " + deep + "}" : "[" + deep + "]" },
        { "another type", shape == system::JsonShape::Object ? "[1, 2]" : "{\"t\": 1}" },
        { "a bare string", "\"settings\"" },
        { "larger than any state file",
            std::string(shape == system::JsonShape::Object ? "{\"a\": \"" : "[\"") + std::string(system::STATE_FILE_LIMIT, 'x')
                + (shape == system::JsonShape::Object ? "\"}" : "\"]") },
    };
}

void remove_copies(const fs::path& dir, const std::string& name)
{
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().filename().string().rfind(name + ".damaged-", 0) == 0)
            fs::remove(e.path(), ec);
}

} // namespace

TEST(StateFile, DamagedFilesAreMovedAsideWhole)
{
    test::FakePlatform fake;
    test::TempDir dir;
    for (auto shape : { system::JsonShape::Object, system::JsonShape::Array })
        for (const auto& d : damages(shape)) {
            SCOPED_TRACE(d.what);
            test::write_file(dir.path() / "s.json", d.text);
            ordered_json out = "untouched";
            EXPECT_EQ(system::read_state_file(dir.file("s.json"), out, shape), system::JsonFileState::Damaged);
            EXPECT_EQ(out, "untouched");
            EXPECT_FALSE(fs::exists(dir.path() / "s.json")) << "the name is free for the next save";
            auto copies = test::damaged_copies(dir.path(), "s.json");
            ASSERT_EQ(copies.size(), 1u);
            EXPECT_TRUE(copies[0] == d.text) << "kept byte for byte";
            remove_copies(dir.path(), "s.json");
        }

    // Nested as deep as allowed still reads; a blank file held nothing worth keeping.
    std::string deepest = "{\"a\": " + std::string(system::STATE_FILE_DEPTH - 1, '[') + std::string(system::STATE_FILE_DEPTH - 1, ']') + "}";
    test::write_file(dir.path() / "s.json", deepest);
    ordered_json out;
    EXPECT_EQ(system::read_state_file(dir.file("s.json"), out), system::JsonFileState::Ok);
    test::write_file(dir.path() / "s.json", " \r\n");
    EXPECT_EQ(system::read_state_file(dir.file("s.json"), out), system::JsonFileState::Damaged);
    EXPECT_TRUE(test::damaged_copies(dir.path(), "s.json").empty());

    // Two damaged files in the same second: neither copy replaces the other.
    for (const char* text : { "{", "[" }) {
        test::write_file(dir.path() / "t.json", text);
        system::read_state_file(dir.file("t.json"), out);
    }
    EXPECT_EQ(test::damaged_copies(dir.path(), "t.json"), (std::vector<std::string> { "[", "{" }));

    // When it cannot be moved aside, the file counts as unreadable: the caller must keep off it.
    fake.fail_replace = true;
    test::write_file(dir.path() / "u.json", "{");
    EXPECT_EQ(system::read_state_file(dir.file("u.json"), out), system::JsonFileState::Unreadable);
    EXPECT_EQ(test::read_file(dir.path() / "u.json"), "{");

    // A file the program does not own is never moved.
    test::write_file(dir.path() / "config.json", "{");
    EXPECT_EQ(system::read_json_object(dir.file("config.json"), out), system::JsonFileState::Damaged);
    EXPECT_EQ(test::read_file(dir.path() / "config.json"), "{");
}

TEST(StateFile, EveryOwnerStartsWithDefaultsAndKeepsTheDamagedFile)
{
    test::FakePlatform fake;
    fs::path app = system::APP_DIR();
    settings::Store store;
    struct Owner {
        const char* file;
        system::JsonShape shape;
        std::function<bool()> starts_empty; // reads the file as its owner does
        std::function<bool()> saves;        // the owner's next save
    };
    const Owner owners[] = {
        { "settings.json", system::JsonShape::Object, [&] { return store.load().empty(); },
            [&] { return store.update({ { "startup_orig", { { "x", true } } } }).has_value(); } },
        { "bench_history.json", system::JsonShape::Array, [] { return bench::History().load().empty(); },
            [] { return bench::History().save(bench::BenchResult {}).has_value(); } },
        { "nvidia_backup.json", system::JsonShape::Object, [] { return nvidia::_load_backup().empty(); },
            [] {
                nvidia::_save_backup({ { "global", ordered_json::object() } });
                return true;
            } },
    };
    for (const auto& o : owners) {
        for (const auto& d : damages(o.shape)) {
            SCOPED_TRACE(std::string(o.file) + ": " + d.what);
            fs::create_directories(app);
            remove_copies(app, o.file);
            test::write_file(app / o.file, d.text);
            EXPECT_TRUE(o.starts_empty());
            EXPECT_TRUE(o.saves());
            auto copies = test::damaged_copies(app, o.file);
            ASSERT_EQ(copies.size(), 1u);
            EXPECT_TRUE(copies[0] == d.text);
            ordered_json saved;
            EXPECT_EQ(system::read_state_file((app / o.file).string(), saved, o.shape), system::JsonFileState::Ok);
        }
        remove_copies(app, o.file);
        std::error_code ec;
        fs::remove(app / o.file, ec);
    }

    // A settings file that cannot be read (here: nor moved aside) is never replaced.
    test::write_file(app / "settings.json", "{\"calib\": ");
    fake.fail_replace = true;
    auto refused = store.update({ { "calib", 1 } });
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().message.find("settings.json"), std::string::npos);
    EXPECT_EQ(test::read_file(app / "settings.json"), "{\"calib\": ");
    test::write_file(app / "bench_history.json", "[");
    EXPECT_FALSE(bench::History().save(bench::BenchResult {}).has_value());
    EXPECT_EQ(test::read_file(app / "bench_history.json"), "[");
    test::write_file(app / "nvidia_backup.json", "{");
    EXPECT_THROW(nvidia::_load_backup(), nvidia::NvError);
    fake.fail_replace = false;
    for (const char* f : { "settings.json", "bench_history.json", "nvidia_backup.json" }) {
        std::error_code ec;
        fs::remove(app / f, ec);
    }
}

// The self-updater: versions and change logs, the two update sources, and the download with
// its digest check, one retry and the installer start, against local fake services.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

#include "api_support.h"
#include "core/update/updater.h"
#include "fake_services.h"
#include "platform/held_file.h"
#include "test_support.h"

using namespace vorlix;
using namespace vorlix::updater;
using nlohmann::ordered_json;

namespace {

const std::string HEADING = "Что нового в ";
// SHA-256 of "installer-bytes".
const std::string INSTALLER = "installer-bytes";

std::string sha_of(const std::string& text, const test::TempDir& dir)
{
    test::write_file(dir.path() / "sha.bin", text);
    return (*platform::hold_file(dir.file("sha.bin")))->sha256;
}

struct Recorded {
    std::mutex mutex;
    std::vector<std::string> started;
    std::atomic<bool> ended { false };
};

Actions recording(Recorded& rec, const test::TempDir& dir)
{
    Actions a;
    a.can_install = [] { return true; };
    a.start_installer = [&rec](const std::string& exe, const std::vector<std::string>& args) {
        std::lock_guard lock(rec.mutex);
        rec.started.push_back(exe);
        for (const auto& x : args)
            rec.started.push_back(x);
        // The file is there and complete while the installer starts.
        rec.started.push_back(test::read_file(exe));
        return true;
    };
    a.end_program = [&rec] { rec.ended = true; };
    a.temp_dir = [&dir] { return dir.str(); };
    a.wait_seconds = 0;
    return a;
}

ordered_json wait_for_end(server::State& st)
{
    for (int i = 0; i < 500; ++i) {
        auto s = test::api_json(st, "GET", "/api/update/status");
        if (s["state"] != "downloading" && !st.update_job.running())
            return s;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return nullptr;
}

} // namespace

TEST(Updater, VersionsCompareByTheirNumbers)
{
    EXPECT_EQ(_ver("v1.9"), (std::vector<long long> { 1, 9 }));
    EXPECT_EQ(_ver("1.8.3.7"), (std::vector<long long> { 1, 8, 3 }));
    EXPECT_EQ(_ver("beta"), std::vector<long long> { 0 });
    EXPECT_TRUE(newer("1.8.10", "1.8.3"));
    EXPECT_FALSE(newer("1.8.3", "1.8.3"));
    EXPECT_TRUE(newer("1.9", "1.8.3"));
    EXPECT_TRUE(newer("1.8.3", "1.8"));
}

TEST(Updater, NotesSinceTheInstalledVersion)
{
    std::string log = "Intro\n" + HEADING + "1.9.0\n- a\n\n" + HEADING + "1.8.4\n- b\n" + HEADING + "1.8.3\n- c\n";
    EXPECT_EQ(notes_since(log, "1.8.3"), HEADING + "1.9.0\n- a\n\n" + HEADING + "1.8.4\n- b");
    EXPECT_EQ(notes_since("  just text\n", "1.8.3"), "just text");
    EXPECT_EQ(notes_since(HEADING + "1.8.3\n- c", "1.8.3"), HEADING + "1.8.3\n- c");
}

TEST(Updater, ReleaseDigestAndNotes)
{
    std::string digest(64, 'A');
    ordered_json release { { "tag_name", "vv1.9" },
        { "body", "Fixes\nSHA256: " + digest + "\nMore" },
        { "assets", { { { "name", "notes.txt" }, { "browser_download_url", "https://x/n" } },
                        { { "name", "Vorlix-Setup.EXE" }, { "browser_download_url", "https://x/s.exe" }, { "size", 7 } } } } };
    std::string why;
    auto u = parse_release(release.dump(), "1.8.3", why);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->latest, "1.9");
    EXPECT_TRUE(u->available);
    EXPECT_EQ(u->sha256, std::string(64, 'a'));
    EXPECT_EQ(u->notes, "Fixes\n\nMore");
    EXPECT_EQ(u->url, "https://x/s.exe");
    EXPECT_EQ(u->size, 7);

    release["assets"] = ordered_json::array({ { { "name", "vorlix.zip" } } });
    EXPECT_FALSE(parse_release(release.dump(), "1.8.3", why)->available);
    EXPECT_FALSE(parse_release("<html>", "1.8.3", why));
}

TEST(Updater, NoSourceAndAFailedCheck)
{
    server::State st;
    test::FakeServices fake(st.services);
    EXPECT_EQ(test::api_json(st, "GET", "/api/update").dump(), R"({"current":"1.8.3","available":false,"configured":false})");
    auto c = st.services.config();
    c.update_repo = "owner/vorlix";
    st.services.configure(c);
    auto failed = test::api_json(st, "GET", "/api/update");
    EXPECT_EQ(failed["configured"], true);
    EXPECT_EQ(failed["available"], false);
    EXPECT_TRUE(failed.contains("error"));
    EXPECT_EQ(failed.size(), 4u);
    // No check has succeeded yet, so the next one asks again; then a success is served.
    fake.on("/repos/owner/vorlix/releases/latest", R"({"tag_name": "v1.9", "body": "", "assets": []})");
    auto fresh = test::api_json(st, "GET", "/api/update");
    EXPECT_EQ(fresh["latest"], "1.9");
    EXPECT_EQ(fresh["available"], false);
    auto reqs = fake.requests();
    EXPECT_EQ(*reqs.back().header("User-Agent"), "Vorlix-Updater");
    EXPECT_EQ(*reqs.back().header("Accept"), "application/vnd.github+json");
    fake.on("/repos/owner/vorlix/releases/latest", "down");
    EXPECT_EQ(test::api_json(st, "GET", "/api/update"), fresh);
    EXPECT_TRUE(test::api_json(st, "GET", "/api/update?force")["error"].is_string());
}

TEST(Updater, ARightDigestStartsTheInstallerSilentlyAndEndsTheProgram)
{
    server::State st;
    test::FakeServices fake(st.services);
    test::TempDir dir;
    std::string digest = sha_of(INSTALLER, dir);
    auto c = st.services.config();
    c.update_manifest = fake.base() + "/manifest.json";
    st.services.configure(c);
    fake.on("/manifest.json", ordered_json { { "version", "1.8.10" }, { "url", fake.base() + "/dl/VorlixSetup.exe?channel=main" },
                                  { "sha256", digest }, { "size", INSTALLER.size() }, { "notes", HEADING + "1.8.10\n- new" } }
                                  .dump());
    fake.on("/dl/VorlixSetup.exe", INSTALLER, "application/octet-stream");
    Recorded rec;
    st.upd.set_actions(recording(rec, dir));
    auto u = test::api_json(st, "GET", "/api/update");
    EXPECT_EQ(u["available"], true);
    EXPECT_EQ(u["notes"], HEADING + "1.8.10\n- new");
    EXPECT_EQ(u["can_install"], true);
    EXPECT_EQ(fake.targets()[0].rfind("/manifest.json?t=", 0), 0u);

    EXPECT_EQ(test::post_json(st, "/api/update/install"), ordered_json({ { "ok", true } }));
    auto end = wait_for_end(st);
    EXPECT_EQ(end.dump(), R"({"state":"installing","progress":100,"error":""})");
    EXPECT_TRUE(rec.ended);
    std::string target = dir.file("VorlixSetup-1.8.10.exe");
    EXPECT_EQ(rec.started, (std::vector<std::string> { target, "/SILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/CLOSEAPPLICATIONS", INSTALLER }));
    EXPECT_EQ(fake.count("/dl/VorlixSetup.exe?channel=main&s=" + digest.substr(0, 12)), 1u);
}

TEST(Updater, AWrongDigestIsRetriedOnceThenRefused)
{
    server::State st;
    test::FakeServices fake(st.services);
    test::TempDir dir;
    auto c = st.services.config();
    c.update_manifest = fake.base() + "/manifest.json";
    st.services.configure(c);
    fake.on("/manifest.json", ordered_json { { "version", "1.9" }, { "url", fake.base() + "/dl/VorlixSetup.exe" },
                                  { "sha256", std::string(64, 'b') }, { "size", 99 } }
                                  .dump());
    fake.on("/dl/VorlixSetup.exe", INSTALLER, "application/octet-stream");
    Recorded rec;
    st.upd.set_actions(recording(rec, dir));
    // Without a check nothing is available.
    EXPECT_EQ(test::post_json(st, "/api/update/install"), ordered_json({ { "ok", false } }));
    test::api_json(st, "GET", "/api/update");
    EXPECT_EQ(test::post_json(st, "/api/update/install"), ordered_json({ { "ok", true } }));
    auto end = wait_for_end(st);
    EXPECT_EQ(end["state"], "error");
    EXPECT_EQ(end["progress"], 0);
    EXPECT_EQ(end["error"], "Не совпала контрольная сумма: скачано 15 байт из 99 (VorlixSetup.exe). Попробуй ещё раз через минуту.");
    EXPECT_EQ(fake.count("/dl/"), 2u);
    EXPECT_EQ(fake.count("/manifest.json"), 2u); // the renewed check between the two
    EXPECT_TRUE(rec.started.empty());
    EXPECT_FALSE(rec.ended);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "VorlixSetup-1.9.exe"));
}

TEST(Updater, AnUpdateWithoutADigestIsNeverDownloaded)
{
    server::State st;
    test::FakeServices fake(st.services);
    auto c = st.services.config();
    c.update_manifest = fake.base() + "/manifest.json";
    st.services.configure(c);
    fake.on("/manifest.json", R"({"version": "2.0", "url": "https://x.example/s.exe"})");
    EXPECT_EQ(test::api_json(st, "GET", "/api/update")["available"], true);
    EXPECT_EQ(test::post_json(st, "/api/update/install"), ordered_json({ { "ok", false } }));
}

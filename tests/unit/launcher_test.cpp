#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "launcher/launcher.h"
#include "support/fake_platform.h"
#include "test_support.h"

using namespace vorlix;
namespace fs = std::filesystem;

namespace {

// Time moves only when the loop sleeps; `script` runs after every step, with the new time.
class FakeClock final : public launcher::Clock {
public:
    double t = 1'000'000;
    double pause_at = -1, pause_for = 0;  // a whole-system pause, relative to the start
    std::function<void(double since_start)> script;
    double start = t;
    server::State* st = nullptr;

    double now() override { return t; }
    void sleep(double s) override
    {
        t += s;
        if (pause_at >= 0 && t - start >= pause_at) {
            t += pause_for;
            pause_at = -1;
        }
        if (script)
            script(t - start);
    }
};

class FakeWindow final : public platform::Child {
public:
    bool alive = true;
    bool running() override { return alive; }
    void terminate() override { alive = false; }
    unsigned long pid() const override { return 1; }
};

struct Outcome {
    launcher::StopReason reason;
    double after;  // seconds after start
};

Outcome watch_with(FakeClock& clock, platform::Child* window)
{
    server::State st;
    clock.st = &st;
    auto reason = launcher::watch(st, clock, window);
    return { reason, clock.t - clock.start };
}

void ping_every(FakeClock& c, double from, double to, double every, double s)
{
    if (s >= from && s <= to && static_cast<long long>(s - from) % static_cast<long long>(every) == 0)
        c.st->heartbeat = c.t;
}

} // namespace

TEST(WatchLoop, Rules)
{
    using R = launcher::StopReason;
    struct Case {
        const char* name;
        std::function<void(FakeClock&, double)> script;  // (clock, seconds since start)
        double pause_at, pause_for;
        bool with_window;
        double window_exits_at;
        R reason;
        double min_after, max_after;
    };
    const Case cases[] = {
        { "never pings: 120 to 121 s", nullptr, -1, 0, false, -1, R::NeverPinged, 120, 121 },
        { "pings stop at 30 s: ends 45 to 46 s later",
            [](FakeClock& c, double s) { ping_every(c, 2, 30, 2, s); }, -1, 0, false, -1, R::PingsStopped, 75, 76 },
        { "goodbye alone ends 5 to 6 s after it",
            [](FakeClock& c, double s) {
                ping_every(c, 2, 20, 2, s);
                if (s == 21)
                    c.st->bye_at = c.t;
            },
            -1, 0, false, -1, R::Goodbye, 26, 27 },
        { "goodbye then a ping within 5 s (a reload) keeps running until pings stop",
            [](FakeClock& c, double s) {
                ping_every(c, 2, 20, 2, s);
                if (s == 21)
                    c.st->bye_at = c.t;
                ping_every(c, 24, 40, 2, s);
            },
            -1, 0, false, -1, R::PingsStopped, 85, 86 },
        { "browser exits within the first 10 s: ignored, pings rule",
            [](FakeClock& c, double s) { ping_every(c, 2, 30, 2, s); }, -1, 0, true, 3, R::PingsStopped, 75, 76 },
        { "browser exits later with a ping under 5 s old: ignored",
            [](FakeClock& c, double s) { ping_every(c, 2, 30, 1, s); }, -1, 0, true, 20, R::PingsStopped, 75, 76 },
        { "browser exits later without a recent ping: ends",
            [](FakeClock& c, double s) { ping_every(c, 2, 12, 2, s); }, -1, 0, true, 20, R::BrowserExited, 19, 20 },
        { "browser exits later and never pinged: ends",
            nullptr, -1, 0, true, 15, R::BrowserExited, 14, 15 },
        { "a system pause longer than 45 s gives a fresh 45 s and cancels the goodbye",
            [](FakeClock& c, double s) {
                ping_every(c, 2, 20, 2, s);
                if (s == 21)
                    c.st->bye_at = c.t;
            },
            22, 600, false, -1, R::PingsStopped, 22 + 600 + 45, 22 + 600 + 46 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock;
        FakeWindow window;
        clock.pause_at = c.pause_at;
        clock.pause_for = c.pause_for;
        clock.script = [&](double s) {
            if (c.script)
                c.script(clock, s);
            if (c.window_exits_at >= 0 && s >= c.window_exits_at)
                window.alive = false;
        };
        auto out = watch_with(clock, c.with_window ? &window : nullptr);
        EXPECT_EQ(out.reason, c.reason);
        EXPECT_GT(out.after, c.min_after);
        EXPECT_LE(out.after, c.max_after);
    }
}

TEST(Launcher, ProfileIsWipedOncePerRevision)
{
    test::TempDir tmp;
    fs::path profile = tmp.path() / "window";
    struct Case {
        const char* name;
        const char* marker;  // nullptr: no marker file
        bool kept;
    };
    const Case cases[] = {
        { "current revision", "2", true },
        { "current revision with white space", " 2\r\n", true },
        { "missing marker", nullptr, false },
        { "older revision", "1", false },
        { "empty marker", "", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(profile);
        test::write_file(profile / "Default" / "Cookies", "signed in");
        if (c.marker)
            test::write_file(profile / "vorlix-profile-rev", c.marker);
        launcher::_reset_profile(profile.string());
        EXPECT_EQ(fs::exists(profile / "Default" / "Cookies"), c.kept);
        if (!c.kept) {
            EXPECT_EQ(test::read_file(profile / "vorlix-profile-rev"), "2");
        }
    }
}

TEST(Launcher, WindowArgumentsInOrder)
{
    auto args = launcher::window_arguments("http://127.0.0.1:47823/", "C:\\Users\\u\\AppData\\Roaming\\Vorlix\\window");
    ASSERT_EQ(args.size(), 15u);
    EXPECT_EQ(args[0], "--app=http://127.0.0.1:47823/");
    EXPECT_EQ(args[1], "--user-data-dir=C:\\Users\\u\\AppData\\Roaming\\Vorlix\\window");
    EXPECT_EQ(args[2], "--window-size=1320,860");
    EXPECT_EQ(args[8], "--disable-features=Translate,msImplicitSignin,msEdgeSyncConsent,msWebOOUI,msPdfOOUI");
    EXPECT_EQ(args[14], "--disable-backgrounding-occluded-windows");
}

TEST(Launcher, BrowserChoiceAndDefaultBrowser)
{
    test::FakePlatform fake;
    fake.environment["LOCALAPPDATA"] = "C:\\Users\\u\\AppData\\Local";
    EXPECT_EQ(launcher::EDGE_PATHS().back(), "C:\\Users\\u\\AppData\\Local\\Google\\Chrome\\Application\\chrome.exe");
    EXPECT_EQ(launcher::find_browser(), std::nullopt);

    EXPECT_EQ(launcher::open_window("http://127.0.0.1:5/"), nullptr);
    EXPECT_EQ(fake.opened, (std::vector<std::string> { "http://127.0.0.1:5/" })) << "the default browser gets the address";

    fake.on_path = { "chrome", "msedge" };
    EXPECT_EQ(launcher::find_browser(), "/fake/bin/msedge") << "Edge before Chrome";
    auto window = launcher::open_window("http://127.0.0.1:5/");
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(fake.commands.size(), 1u);
    EXPECT_EQ(fake.commands[0].program, "/fake/bin/msedge");
    EXPECT_EQ(fake.commands[0].args.size(), 15u);
}

TEST(Launcher, WorkerStartIsRecognisedOnlyWithTheFlagFirst)
{
    EXPECT_EQ(launcher::run_worker({}), std::nullopt);
    EXPECT_EQ(launcher::run_worker({ "--no-watch" }), std::nullopt);
    EXPECT_EQ(launcher::run_worker({ "--no-watch", "--vorlix-worker" }), std::nullopt);
    EXPECT_EQ(launcher::run_worker({ "--vorlix-worker", "nothing" }), 2);
}

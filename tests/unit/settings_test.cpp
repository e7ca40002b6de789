#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "core/base/settings.h"
#include "server/server.h"
#include "server/base/state.h"
#include "api_support.h"
#include "games_support.h"
#include "test_support.h"

using namespace vorlix;
using nlohmann::ordered_json;

namespace {

using vorlix::test::clear_settings;

} // namespace

TEST(Settings, UpdateKeepsOtherKeysAndDamagedFilesReadEmpty)
{
    server::State st;
    clear_settings();
    EXPECT_EQ(st.settings.load(), ordered_json::object());
    test::write_file(settings::SETTINGS_FILE(), "{broken");
    EXPECT_EQ(st.settings.load(), ordered_json::object());
    test::write_file(settings::SETTINGS_FILE(), "[1]");
    EXPECT_EQ(st.settings.load(), ordered_json::object());

    ASSERT_TRUE(st.settings.update({ { "hwid", "abc" }, { "calib", { { "gpu", 1.1 } } } }));
    EXPECT_EQ(test::post_json(st, "/api/skip_backup"), ordered_json::parse(R"({"ok": true})"));
    EXPECT_EQ(st.settings.load(), ordered_json::parse(R"({"hwid": "abc", "calib": {"gpu": 1.1}, "first_run_done": true})"));
    EXPECT_EQ(test::read_file(settings::SETTINGS_FILE()).substr(0, 3), "{\r\n") << "indented with CR LF";
}

TEST(Settings, ConcurrentUpdatesOfDifferentKeysKeepBoth)
{
    clear_settings();
    settings::Store store;
    std::thread a([&] {
        for (int i = 0; i < 40; ++i)
            ASSERT_TRUE(store.update({ { "a", i } }));
    });
    std::thread b([&] {
        for (int i = 0; i < 40; ++i)
            ASSERT_TRUE(store.update({ { "b", i } }));
    });
    a.join();
    b.join();
    auto s = store.load();
    EXPECT_EQ(s["a"], 39);
    EXPECT_EQ(s["b"], 39);
}

TEST(Settings, TheTypedViewReadsOnlyWellShapedKeys)
{
    struct Case {
        const char* settings;
        double gpu, cpu;
        std::map<std::string, double, std::less<>> fixes;
    };
    const Case cases[] = {
        { "{}", 1.0, 1.0, {} },
        { "[1]", 1.0, 1.0, {} },
        { R"({"calib": {"gpu": 0.8}, "fps_fix": {"730": 1.5, "dota": 0, "x": "1.2", "y": null}})", 0.8, 1.0, { { "730", 1.5 } } },
        { R"({"calib": {"gpu": "0.8", "cpu": 1.25}, "fps_fix": [1.5]})", 1.0, 1.25, {} },
        { R"({"calib": 2, "fps_fix": {"тест игра": 0.5}})", 1.0, 1.0, { { "тест игра", 0.5 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        auto v = settings::view(ordered_json::parse(c.settings));
        EXPECT_EQ(v.calib_gpu, c.gpu);
        EXPECT_EQ(v.calib_cpu, c.cpu);
        EXPECT_EQ(v.fps_fix, c.fixes);
    }
}

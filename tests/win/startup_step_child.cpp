// Runs one step of the startup manager in a process of its own, for startup_test.cpp:
// switching and restoring keep their memory in settings.json under APP_DIR, which is fixed
// once per process, and in the test binary only one test may fix it.
//   startup_step.exe scan|cleanup|restore <result file>
//   startup_step.exe toggle <id> 0|1 <result file>
// The data folder and the user's Startup folder follow the caller's APPDATA.
#include <windows.h>

#include <shellapi.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/tweaks/startup.h"
#include "core/base/state_files.h"
#include "server/tweaks/startup_json.h"
#include "win_text.h"

int main()
{
    using namespace vorlix;
    using nlohmann::ordered_json;
    std::vector<std::string> args = wintest::arguments();
    if (args.size() < 2)
        return 2;

    ordered_json result;
    settings::Store settings;
    const std::string& step = args[0];
    if (step == "scan") {
        result = ordered_json::array();
        for (const auto& it : startup::scan())
            result.push_back(server::startup_item_json(it));
    } else if (step == "toggle" && args.size() == 4) {
        auto r = startup::set_enabled(settings, args[1], args[2] == "1");
        result = { { "ok", r.has_value() }, { "error", r ? std::string() : r.error().message } };
    } else if (step == "cleanup") {
        auto r = startup::cleanup(settings);
        result = { { "done", r.done }, { "skipped", r.skipped } };
    } else if (step == "restore") {
        auto r = startup::restore(settings);
        result = { { "ok", r.status.has_value() }, { "count", r.count }, { "left", r.left } };
    } else {
        return 2;
    }
    result = { { "result", result }, { "changed", startup::changed_count(settings) } };
    return system::write_json(args.back(), result) ? 0 : 1;
}

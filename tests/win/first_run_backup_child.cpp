// Runs the first-run backup in a process of its own, for first_run_backup_test.cpp:
// APP_DIR is fixed once per process, and in the test binary only one test may fix it.
//   first_run_backup.exe <folder> <result file>
// The data folder follows the caller's APPDATA. The result file gets
// {"ok": true, "path": ..., "reg_files": N, "restore_point": null} or {"ok": false, "error": ...}.
#include <windows.h>

#include <shellapi.h>

#include <nlohmann/json.hpp>
#include <string>

#include "core/tweaks/first_run.h"
#include "core/base/state_files.h"
#include "core/tweaks/tweaks.h"
#include "win_text.h"

namespace {

using vorlix::wintest::narrow;

} // namespace

int main()
{
    using namespace vorlix;
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc != 3)
        return 2;
    std::string folder = narrow(argv[1]), result_file = narrow(argv[2]);
    LocalFree(argv);

    nlohmann::ordered_json result;
    settings::Store store;
    if (auto r = first_run::make_backup(store, folder, tweaks::TWEAKS(), false)) {
        result = { { "ok", true }, { "path", r->path }, { "reg_files", r->reg_files },
            { "restore_point", r->restore_point ? nlohmann::ordered_json(*r->restore_point) : nlohmann::ordered_json() } };
    } else {
        result = { { "ok", false }, { "error", r.error().message } };
    }
    return system::write_json(result_file, result) ? 0 : 1;
}

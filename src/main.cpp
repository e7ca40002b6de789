// The entry point: a worker start runs its job and ends; a normal start fixes the data
// folder, then runs the launcher. A failure at start is logged before the program ends.
#include <exception>
#include <string>

#include "core/base/data_folder.h"
#include "launcher/launcher.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "server/server.h"

int main(int argc, char** argv)
{
    auto args = vorlix::platform::arguments(argc, argv);
    if (auto code = vorlix::launcher::run_worker(args))
        return *code;
    try {
        (void)vorlix::system::APP_DIR();
        return vorlix::launcher::run(args);
    } catch (const std::exception& e) {
        vorlix::server::log_error("запуск программы", std::string("std::exception: ") + e.what());
    } catch (...) {
        vorlix::server::log_error("запуск программы", "неизвестное исключение");
    }
    // The server's threads may already run; no shutdown work may race them.
    vorlix::platform::host().exit_now(1);
    return 1;
}

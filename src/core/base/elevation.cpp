#include "core/base/elevation.h"

#include <chrono>
#include <thread>

#include "platform/platform.h"

namespace vorlix::system {

bool IS_WINDOWS()
{
    return platform::host().is_windows();
}

bool is_admin()
{
    return IS_WINDOWS() && platform::host().is_admin();
}

bool relaunch_as_admin()
{
    return IS_WINDOWS() && platform::host().relaunch_as_admin();
}

bool elevate(const std::function<void()>& exit_after)
{
    if (!IS_WINDOWS())
        return false;
    if (!relaunch_as_admin())
        return false;
    std::thread([exit_after] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        if (exit_after)
            exit_after();
        else
            platform::host().exit_now(0);
    }).detach();
    return true;
}

} // namespace vorlix::system

// The launcher: worker starts, the server start with retries, the app window in Edge or
// Chrome (else the default browser), and the watch loop that ends the process when the
// window has gone. The loop runs against an injectable clock and window probe so that its
// rules are tested without real waiting.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "server/base/state.h"

namespace vorlix::launcher {

inline constexpr const char* PROFILE_REV = "2";
inline constexpr const char* PROFILE_MARKER = "vorlix-profile-rev";
// A worker start is "<exe> --vorlix-worker <job> [arguments]" with the flag first: a
// normal start never has it there, and the user has no reason to type it.
inline constexpr const char* WORKER_FLAG = "--vorlix-worker";

// The browser executables tried first, in order, with %LOCALAPPDATA% expanded.
std::vector<std::string> EDGE_PATHS();
std::optional<std::string> find_browser();
// Wipes the window profile once per profile revision.
void _reset_profile(const std::string& profile);
// The fifteen arguments of the app window, in order.
std::vector<std::string> window_arguments(const std::string& url, const std::string& profile);
// Opens the window; the started browser, or nullptr when the default browser was used.
// Throws when the browser cannot be started.
std::unique_ptr<platform::Child> open_window(const std::string& url);

class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() = 0;  // seconds since the epoch
    virtual void sleep(double seconds) = 0;
};

enum class StopReason { Goodbye, PingsStopped, BrowserExited, NeverPinged };

// The watch loop. `window` may be null (default browser): then only pings count.
StopReason watch(server::State& st, Clock& clock, platform::Child* window);

// A worker start: runs the job and returns its exit code; nullopt for a normal start.
std::optional<int> run_worker(const std::vector<std::string>& args);

// The launcher's whole run after the worker check. Returns only for "--no-watch";
// otherwise the process ends with exit code 0 when the watch loop stops.
int run(const std::vector<std::string>& args);

} // namespace vorlix::launcher

// The process and its surroundings: which system we run on, elevation, environment,
// our own executable, ids, and ending the process at once.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorlix::platform {

class Host {
public:
    virtual ~Host() = default;

    // True only in the Windows build (the test fake can switch it).
    virtual bool is_windows() const = 0;
    // The shell's IsUserAnAdmin; false when it fails. Off Windows: false.
    virtual bool is_admin() = 0;
    // Starts our own executable again with the "runas" verb, no parameters, its folder as the
    // working folder, normal window. True when the shell accepted it. Off Windows: false.
    virtual bool relaunch_as_admin() = 0;

    // An environment variable as UTF-8; nullopt when unset.
    virtual std::optional<std::string> env(std::string_view name) = 0;
    // The user's home folder (USERPROFILE on Windows, HOME elsewhere); "" when unknown.
    virtual std::string home_dir() = 0;
    // Full path of the running executable.
    virtual std::string executable_path() = 0;
    virtual unsigned long process_id() = 0;
    virtual unsigned long thread_id() = 0;

    // Ends the whole process immediately with `code`: no destructors, no atexit work.
    [[noreturn]] virtual void exit_now(int code) = 0;
};

} // namespace vorlix::platform

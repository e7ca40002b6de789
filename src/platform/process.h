// Child processes: run one to completion with its output captured, or start one and keep
// a handle to it. Children never get a console window, and a time-out ends the child's
// whole process tree (a job object on Windows, a process group elsewhere).
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorlix::platform {

struct Command {
    // The program: a full path, or a bare name looked up on the search path.
    std::string program;
    // Arguments, each quoted for the child by the rules of the system.
    std::vector<std::string> args;
    // When set, used as the whole argument text after the program instead of `args`,
    // exactly as given (the command processor parses its own line and needs it verbatim).
    // Off Windows it is ignored.
    std::optional<std::string> raw_args;
    // Working folder; "" = the caller's.
    std::string working_dir;
};

struct Captured {
    enum class Outcome { Exited, TimedOut, StartFailed };
    Outcome outcome = Outcome::StartFailed;
    int exit_code = 1;
    std::string out;    // raw bytes of standard output
    std::string err;    // raw bytes of standard error
    std::string error;  // why it failed to start (system text), when it did
};

// A started child that runs on its own.
class Child {
public:
    virtual ~Child() = default;
    virtual bool running() = 0;
    // Ends the child; failures are ignored.
    virtual void terminate() = 0;
    virtual unsigned long pid() const = 0;
};

class Processes {
public:
    virtual ~Processes() = default;

    // Runs `cmd` with no input and no window, capturing standard output and error separately,
    // and waits at most `timeout`. On time-out the child's whole tree is killed.
    virtual Captured capture(const Command& cmd, std::chrono::milliseconds timeout) = 0;
    // Starts `cmd` detached (no window for console programs) and returns a handle, or
    // nullptr when it cannot be started.
    virtual std::unique_ptr<Child> start(const Command& cmd) = 0;
    // Full path of `name` found on the search path ("msedge" finds msedge.exe on Windows),
    // or nullopt.
    virtual std::optional<std::string> find_on_path(const std::string& name) = 0;
    // The code page a console program started by `capture` writes its output in. Each child
    // gets a console of its own (without a window), and a new console starts in the system's
    // OEM code page whatever the page of the console this program may have borrowed. Off
    // Windows: 866, the page such output was always read in.
    virtual unsigned console_code_page() = 0;
};

} // namespace vorlix::platform

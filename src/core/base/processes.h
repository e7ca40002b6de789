// Command lines and PowerShell scripts, run without a console window and with their output
// captured. None of them fails for expected reasons: a failure or a time-out comes back as
// the result, and off Windows nothing is started.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace vorlix::system {

// <windows.h> defines the same process-creation flag as a macro with this value.
#ifndef CREATE_NO_WINDOW
inline constexpr unsigned long CREATE_NO_WINDOW = 0x08000000;
#endif

struct RunResult {
    int code = 1;
    std::string output;
    bool operator==(const RunResult&) const = default;
};
// Runs a command line through cmd.exe: no window, no input, standard output then standard
// error, decoded in the code page of the child's console (866 on a Russian system, 1251 where
// the OEM code page was set to it). Off Windows: (1, "не Windows"). Failure or time-out: (1, why).
RunResult run(std::string_view cmd, double timeout_s = 60);

// Runs an executable directly, without the command processor, each argument passed as
// itself: for command lines that carry outside text (a folder the user chose), where
// cmd.exe would still expand %VAR% inside quotes. Same results as `run`.
RunResult run_args(const std::string& program, const std::vector<std::string>& args, double timeout_s = 60);

// Runs a PowerShell script with UTF-8 output; its standard output, "" on any failure.
std::string powershell(std::string_view script, double timeout_s = 60);

// The PowerShell pipeline's objects through ConvertTo-Json: always a JSON array.
nlohmann::ordered_json ps_json(std::string_view script);

} // namespace vorlix::system

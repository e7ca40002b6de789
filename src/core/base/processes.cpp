#include "core/base/processes.h"

#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/base/elevation.h"
#include "core/base/ps_output.h"
#include "platform/platform.h"
#include "platform/utf8.h"

namespace vorlix::system {

namespace {

std::chrono::milliseconds to_ms(double seconds)
{
    if (!(seconds > 0))
        return std::chrono::milliseconds(0);
    if (seconds > 86400.0 * 365)
        seconds = 86400.0 * 365;
    return std::chrono::milliseconds(static_cast<long long>(std::llround(seconds * 1000.0)));
}

} // namespace

RunResult run(std::string_view cmd, double timeout_s)
{
    if (!IS_WINDOWS())
        return { 1, "не Windows" };
    auto comspec = platform::host().env("ComSpec");
    platform::Command command;
    command.program = comspec && !comspec->empty() ? *comspec : "cmd.exe";
    // /s: strip exactly the outer quotes, so the line runs as written whatever it contains;
    // /d: no AutoRun commands from the registry get mixed into our output.
    command.raw_args = "/d /s /c \"" + std::string(cmd) + "\"";
    auto r = platform::processes().capture(command, to_ms(timeout_s));
    using Outcome = platform::Captured::Outcome;
    switch (r.outcome) {
    case Outcome::Exited:
        return { r.exit_code, utf8::from_console(r.out + r.err, platform::processes().console_code_page()) };
    case Outcome::TimedOut:
        return { 1, "Команда не завершилась за " + std::to_string(to_ms(timeout_s).count() / 1000) + " с и была остановлена" };
    case Outcome::StartFailed:
        break;
    }
    return { 1, "Не удалось запустить команду: " + r.error };
}

RunResult run_args(const std::string& program, const std::vector<std::string>& args, double timeout_s)
{
    if (!IS_WINDOWS())
        return { 1, "не Windows" };
    platform::Command command { program, args, std::nullopt, "" };
    auto r = platform::processes().capture(command, to_ms(timeout_s));
    using Outcome = platform::Captured::Outcome;
    if (r.outcome == Outcome::Exited)
        return { r.exit_code, utf8::from_console(r.out + r.err, platform::processes().console_code_page()) };
    if (r.outcome == Outcome::TimedOut)
        return { 1, "Команда не завершилась за " + std::to_string(to_ms(timeout_s).count() / 1000) + " с и была остановлена" };
    return { 1, "Не удалось запустить команду: " + r.error };
}

std::string powershell(std::string_view script, double timeout_s)
{
    if (!IS_WINDOWS())
        return "";
    platform::Command command;
    command.program = "powershell";
    command.args = { "-NoProfile", "-ExecutionPolicy", "Bypass", "-Command",
        "[Console]::OutputEncoding=[System.Text.Encoding]::UTF8; " + std::string(script) };
    auto r = platform::processes().capture(command, to_ms(timeout_s));
    if (r.outcome != platform::Captured::Outcome::Exited)
        return "";
    // A UTF-8 console encoding makes some PowerShell versions start redirected output
    // with a byte-order mark, which is no part of what the script wrote.
    std::string out = utf8::drop_invalid(r.out);
    if (out.rfind("\xEF\xBB\xBF", 0) == 0)
        out.erase(0, 3);
    return out;
}

nlohmann::ordered_json ps_json(std::string_view script)
{
    return _ps_json_parse(powershell(std::string(script) + " | ConvertTo-Json -Depth 3 -Compress"));
}

} // namespace vorlix::system

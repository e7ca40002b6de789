// A stand-in for a Windows tool that Wine does not ship, built once and copied under each
// tool's name (it answers as its own file name). It appends one JSON line describing the
// call to %VORLIX_STUB_DIR%\calls.jsonl and answers from the first rule in
// %VORLIX_STUB_DIR%\<tool>.json whose "match" occurs in its arguments joined by blanks:
//   [{"match": "...", "stdout": "...", "stdout_file": "...", "stderr": "...",
//     "exit": 0, "sleep_ms": 0}]
// A rule may also keep state across calls, in %VORLIX_STUB_DIR%\state.json (one object
// shared by all tools), so that a tool like powercfg can be modelled:
//   "store": "name"    saves the argument text after "match" (trimmed) as state "name";
//   "when_is": "name"  the rule matches only if that text equals state "name";
//   "{name}" in "stdout" or "stderr" is replaced by state "name".
// "run": "command line" starts that command and waits for it before answering (an
// end-to-end test changes the registry at a moment the program under test decides).
// Without a matching rule it exits 0 silently, except for two helper tools:
//   cp866out         writes "Привет, мир!" CR LF in code page 866;
//   cp866out --code-page   writes the output code page of its console, in decimal;
//   sleeper MS       sleeps MS milliseconds;
//   sleeper --spawn MS   starts "sleeper MS" with our handles inherited and exits at once.
// Standard error is written before standard output, so that a caller which joins them in
// the wrong order or interleaves them is caught.
#include <windows.h>

#include <shellapi.h>

#include <nlohmann/json.hpp>
#include "../win_text.h"
#include <string>
#include <vector>

namespace {

using vorlix::wintest::narrow;
using vorlix::wintest::wide;

using json = nlohmann::ordered_json;



std::wstring env(const wchar_t* name)
{
    wchar_t buffer[32768];
    DWORD n = GetEnvironmentVariableW(name, buffer, 32768);
    return n > 0 && n < 32768 ? std::wstring(buffer, n) : std::wstring();
}

std::string read_all(const std::wstring& path, bool& found)
{
    std::string text;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    found = h != INVALID_HANDLE_VALUE;
    if (!found)
        return text;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    CloseHandle(h);
    return text;
}

void write_all(DWORD which, const std::string& bytes)
{
    HANDLE h = GetStdHandle(which);
    DWORD done = 0;
    if (!bytes.empty() && h && h != INVALID_HANDLE_VALUE)
        WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
}

std::string trimmed(const std::string& s)
{
    size_t b = s.find_first_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b, s.find_last_not_of(' ') - b + 1);
}

json read_state(const std::wstring& dir)
{
    bool found = false;
    json state = json::parse(read_all(dir + L"\\state.json", found), nullptr, false);
    return state.is_object() ? state : json::object();
}

// Written aside and renamed over the old state, so that a stub killed halfway (the kill
// tests end whole process trees at random moments) never leaves a cut state behind.
void write_state(const std::wstring& dir, const json& state)
{
    std::wstring temp = dir + L"\\state." + std::to_wstring(GetCurrentProcessId()) + L".tmp";
    HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return;
    std::string text = state.dump();
    DWORD done = 0;
    bool written = WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &done, nullptr) && done == text.size();
    CloseHandle(h);
    if (!written || !MoveFileExW(temp.c_str(), (dir + L"\\state.json").c_str(), MOVEFILE_REPLACE_EXISTING))
        DeleteFileW(temp.c_str());
}

std::string with_state(std::string text, const json& state)
{
    for (const auto& [name, value] : state.items()) {
        if (!value.is_string())
            continue;
        std::string mark = "{" + name + "}";
        for (size_t at; (at = text.find(mark)) != std::string::npos;)
            text.replace(at, mark.size(), value.get<std::string>());
    }
    return text;
}

// One WriteFile in append mode, so that lines of stubs running at the same time never mix.
void log_call(const std::wstring& dir, const json& line)
{
    std::wstring path = dir + L"\\calls.jsonl";
    HANDLE h = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return;
    std::string text = line.dump() + "\n";
    DWORD done = 0;
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
    CloseHandle(h);
}

int spawn_sleeper(const std::string& ms)
{
    std::wstring self(32768, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), 32768));
    std::wstring line = L"\"" + self + L"\" " + wide(ms);
    STARTUPINFOW si {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi {};
    if (!CreateProcessW(self.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi))
        return 2;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return 0;
}

int builtin(const std::string& tool, const std::vector<std::string>& args)
{
    if (tool == "cp866out") {
        if (!args.empty() && args[0] == "--code-page")
            write_all(STD_OUTPUT_HANDLE, std::to_string(GetConsoleOutputCP()));
        else
            write_all(STD_OUTPUT_HANDLE, "\x8F\xE0\xA8\xA2\xA5\xE2, \xAC\xA8\xE0!\r\n");
        return 0;
    }
    if (tool == "sleeper") {
        if (args.size() == 2 && args[0] == "--spawn")
            return spawn_sleeper(args[1]);
        Sleep(args.empty() ? 1000 : static_cast<DWORD>(std::stoul(args[0])));
        return 0;
    }
    return 0;
}

// "C:\...\nvidia-smi.exe" -> "nvidia-smi": the copy's file name, without ".exe", in lower case.
std::string own_name()
{
    wchar_t path[32768];
    DWORD length = GetModuleFileNameW(nullptr, path, 32768);
    std::wstring name(path, length);
    name = name.substr(name.find_last_of(L"\\/") + 1);
    if (name.size() > 4 && _wcsicmp(name.c_str() + name.size() - 4, L".exe") == 0)
        name.resize(name.size() - 4);
    std::string tool = narrow(name);
    for (char& c : tool)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return tool;
}

} // namespace

int main()
{
    const std::string tool = own_name();
    std::vector<std::string> args = vorlix::wintest::arguments();
    std::string joined;
    for (const auto& a : args)
        joined += (joined.empty() ? "" : " ") + a;

    std::wstring dir = env(L"VORLIX_STUB_DIR");
    if (dir.empty())
        return builtin(tool, args);

    wchar_t cwd[32768];
    DWORD cwd_length = GetCurrentDirectoryW(32768, cwd);
    json line = { { "tool", tool }, { "pid", GetCurrentProcessId() }, { "args", args },
        { "cwd", narrow(std::wstring(cwd, cwd_length)) } };
    if (tool == "powershell") {
        for (size_t i = 0; i + 1 < args.size(); ++i)
            if (args[i] == "-Command")
                line["script"] = args[i + 1];
    }
    log_call(dir, line);

    bool found = false;
    std::string text = read_all(dir + L"\\" + wide(tool) + L".json", found);
    json rules = found ? json::parse(text, nullptr, false) : json::array();
    if (rules.is_array()) {
        json state = read_state(dir);
        for (const auto& rule : rules) {
            std::string match = rule.value("match", "");
            size_t at = joined.find(match);
            if (at == std::string::npos)
                continue;
            std::string rest = trimmed(joined.substr(at + match.size()));
            if (std::string name = rule.value("when_is", ""); !name.empty() && state.value(name, "") != rest)
                continue;
            if (std::string name = rule.value("store", ""); !name.empty()) {
                state[name] = rest;
                write_state(dir, state);
            }
            if (int ms = rule.value("sleep_ms", 0); ms > 0)
                Sleep(static_cast<DWORD>(ms));
            if (std::wstring command = wide(rule.value("run", "")); !command.empty()) {
                STARTUPINFOW si {};
                si.cb = sizeof si;
                PROCESS_INFORMATION pi {};
                if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
                    WaitForSingleObject(pi.hProcess, 30000);
                    CloseHandle(pi.hThread);
                    CloseHandle(pi.hProcess);
                }
            }
            write_all(STD_ERROR_HANDLE, with_state(rule.value("stderr", ""), state));
            write_all(STD_OUTPUT_HANDLE, with_state(rule.value("stdout", ""), state));
            if (rule.contains("stdout_file")) {
                std::wstring file = wide(rule.value("stdout_file", ""));
                if (file.find(L':') == std::wstring::npos)
                    file = dir + L"\\" + file;
                write_all(STD_OUTPUT_HANDLE, read_all(file, found));
            }
            return rule.value("exit", 0);
        }
    }
    return builtin(tool, args);
}

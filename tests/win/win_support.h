// Helpers for the Windows suite: UTF-16 conversion, temporary folders on the Windows
// side (drive-letter paths), and the stub tools' rule files and call log.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/registry.h"
#include "platform/utf8.h"
#include "win_text.h"

namespace vorlix::wintest {

using json = nlohmann::ordered_json;



inline std::string env(const char* name)
{
    wchar_t buffer[32768];
    DWORD n = GetEnvironmentVariableW(wide(name).c_str(), buffer, 32768);
    return n > 0 && n < 32768 ? narrow(std::wstring(buffer, n)) : std::string();
}

inline void set_env(const char* name, const std::string& value)
{
    SetEnvironmentVariableW(wide(name).c_str(), value.empty() ? nullptr : wide(value).c_str());
}

// A Linux path as the Windows build sees it through Wine's Z: drive; a relative or Windows
// path stays as it is.
inline std::string windows_path(std::string unix_path)
{
    for (char& c : unix_path)
        if (c == '/')
            c = '\\';
    return unix_path.starts_with("\\") ? "Z:" + unix_path : unix_path;
}

inline bool exists(const std::string& path)
{
    return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Wine maps a Windows path to its Unix one with this export of its kernel32; "" elsewhere.
inline std::string unix_path(const std::string& windows_path)
{
    using ToUnix = char*(CDECL*)(const wchar_t*);
    auto to_unix = reinterpret_cast<ToUnix>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!to_unix)
        return "";
    char* p = to_unix(wide(windows_path).c_str());
    if (!p)
        return "";
    std::string out = p;
    HeapFree(GetProcessHeap(), 0, p);
    return out;
}

// Wine starts Unix programs too; they run detached, so the caller waits for the effect.
inline bool unix_command(const std::string& program, const std::string& line)
{
    STARTUPINFOW si {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi {};
    std::wstring cmd = wide(line);
    if (!CreateProcessW(wide(program).c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

// A symbolic link `link` to `target` (both Windows paths, the link's folder existing), made
// on the Unix side: Wine 8's CreateSymbolicLinkW answers success and makes nothing, and Wine
// shows such a link to a file as a plain file of its target's size. True once it is there.
inline bool unix_symlink(const std::string& target, const std::string& link)
{
    auto cut = link.find_last_of('\\');
    std::string folder = unix_path(link.substr(0, cut));
    std::string to = unix_path(target);
    if (folder.empty() || to.empty()
        || !unix_command("Z:\\bin\\ln", "ln -s \"" + to + "\" \"" + folder + "/" + link.substr(cut + 1) + "\""))
        return false;
    for (int tries = 0; tries < 250; ++tries) {
        if (GetFileAttributesW(wide(link).c_str()) != INVALID_FILE_ATTRIBUTES)
            return true;
        Sleep(20);
    }
    return false;
}

inline std::string system_text(DWORD code)
{
    wchar_t* buffer = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    std::string text = n ? narrow(std::wstring(buffer, n)) : std::string();
    LocalFree(buffer);
    return text;
}

inline std::string read_file(const std::string& path)
{
    std::string text;
    HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return text;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    CloseHandle(h);
    return text;
}

inline void write_file(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(utf8::to_path(path).parent_path());
    HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    DWORD done = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
    CloseHandle(h);
}

inline std::vector<std::string> folder_names(const std::string& dir)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(utf8::to_path(dir), ec))
        names.push_back(utf8::from_path(e.path().filename()));
    return names;
}

// A fresh folder under %TEMP% (a C:\ path), removed with everything in it.
class TempDir {
public:
    TempDir()
    {
        wchar_t buffer[MAX_PATH + 1];
        DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
        std::random_device rd;
        m_path = narrow(std::wstring(buffer, n)) + "vorlix-" + std::to_string(rd()) + std::to_string(rd());
        std::filesystem::create_directories(utf8::to_path(m_path));
    }
    ~TempDir()
    {
        std::error_code ec;
        // Read-only entries would stop remove_all.
        for (auto it = std::filesystem::recursive_directory_iterator(utf8::to_path(m_path), ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
        std::filesystem::remove_all(utf8::to_path(m_path), ec);
    }
    const std::string& str() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "\\" + name; }

private:
    std::string m_path;
};

// The stub tools' fixture: a folder named by VORLIX_STUB_DIR for the test's lifetime.
class Stubs {
public:
    Stubs() { set_env("VORLIX_STUB_DIR", m_dir.str()); }
    ~Stubs() { set_env("VORLIX_STUB_DIR", ""); }
    Stubs(const Stubs&) = delete;
    Stubs& operator=(const Stubs&) = delete;

    // The rules `tool` answers from (see stubs/stub.cpp).
    void rules(const std::string& tool, const json& list) { write_file(m_dir.file(tool + ".json"), list.dump()); }
    std::string file(const std::string& name) const { return m_dir.file(name); }

    // The state the stubs keep across calls (see stubs/stub.cpp), and seeding it.
    void state(const json& values) { write_file(m_dir.file("state.json"), values.dump()); }
    json state() const
    {
        json values = json::parse(read_file(m_dir.file("state.json")), nullptr, false);
        return values.is_object() ? values : json::object();
    }

    // The logged calls of `tool` (of every tool when "") as command lines, oldest first:
    // "powercfg /setactive <guid>".
    std::vector<std::string> lines(const std::string& tool = "") const
    {
        std::vector<std::string> out;
        for (const auto& call : calls()) {
            if (!tool.empty() && call["tool"] != tool)
                continue;
            std::string line = call["tool"].get<std::string>();
            for (const auto& a : call["args"])
                line.append(" ").append(a.get<std::string>());
            out.push_back(line);
        }
        return out;
    }

    // Every logged call, oldest first.
    std::vector<json> calls() const
    {
        std::vector<json> out;
        std::string text = read_file(m_dir.file("calls.jsonl"));
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            out.push_back(json::parse(text.substr(start, end - start)));
        return out;
    }
    // Waits until `count` calls are logged; the last logged call, or null.
    json wait_for_call(size_t count = 1, std::chrono::milliseconds limit = std::chrono::seconds(10)) const
    {
        auto until = std::chrono::steady_clock::now() + limit;
        for (;;) {
            auto c = calls();
            if (c.size() >= count)
                return c.back();
            if (std::chrono::steady_clock::now() > until)
                return nullptr;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

private:
    TempDir m_dir;
};

inline HKEY hive_root(vorlix::platform::Hive hive)
{
    return hive == vorlix::platform::Hive::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

inline bool key_exists(HKEY root, const std::string& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, wide(path).c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Registry keys a test creates, itself or through the code under test, deleted with their
// subtrees when it ends. Each watched path is noted before anything is written, by the
// outermost of its keys that is missing then, so that created parents go too.
class CreatedKeys {
public:
    CreatedKeys() = default;
    CreatedKeys(const CreatedKeys&) = delete;
    CreatedKeys& operator=(const CreatedKeys&) = delete;
    ~CreatedKeys()
    {
        for (const auto& [root, path] : m_keys)
            RegDeleteTreeW(root, wide(path).c_str());
    }

    void watch(vorlix::platform::Hive hive, const std::string& path)
    {
        HKEY root = hive_root(hive);
        for (size_t end = path.find('\\');; end = path.find('\\', end + 1)) {
            std::string prefix = path.substr(0, end);
            if (!key_exists(root, prefix)) {
                m_keys.emplace_back(root, prefix);
                return;
            }
            if (end == std::string::npos)
                return;
        }
    }

private:
    std::vector<std::pair<HKEY, std::string>> m_keys;
};

// The folder holding the stub tools (first on the Wine PATH), as Windows spells it.
// A helper program built beside the suite's executable (the tests' children).
inline std::string beside_suite(const std::string& exe_name)
{
    wchar_t buffer[MAX_PATH];
    std::string self = narrow(std::wstring(buffer, GetModuleFileNameW(nullptr, buffer, MAX_PATH)));
    return self.substr(0, self.rfind('\\')) + "\\" + exe_name;
}

// Runs one of the suite's helper programs beside it with some environment variables set
// for it alone (restored afterwards). A helper is a process of its own so that what a
// process fixes once, the data folder above all, is fixed afresh for each step.
inline platform::Captured run_helper(const std::string& exe_name, std::vector<std::string> args,
    const std::vector<std::pair<const char*, std::string>>& vars, std::chrono::milliseconds limit,
    const std::string& working_dir = "")
{
    std::vector<std::string> saved;
    for (const auto& [name, value] : vars) {
        saved.push_back(env(name));
        set_env(name, value);
    }
    auto run = platform::processes().capture({ beside_suite(exe_name), std::move(args), std::nullopt, working_dir }, limit);
    for (size_t i = 0; i < vars.size(); ++i)
        set_env(vars[i].first, saved[i]);
    return run;
}

// EXPECT_TRUE(exited_cleanly(run)): it ran to its end with exit code 0.
inline ::testing::AssertionResult exited_cleanly(const platform::Captured& run)
{
    if (run.outcome != platform::Captured::Outcome::Exited)
        return ::testing::AssertionFailure() << "did not run to its end: " << run.error;
    if (run.exit_code != 0)
        return ::testing::AssertionFailure() << "exit code " << run.exit_code << ": " << run.out << run.err;
    return ::testing::AssertionSuccess();
}

inline std::string stub_bin()
{
    return env("VORLIX_STUB_BIN_WIN");
}

// True once process `pid` has ended (or never existed), waiting at most `limit`.
inline bool process_gone(unsigned long pid, DWORD limit_ms = 5000)
{
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!h)
        return true;
    bool gone = WaitForSingleObject(h, limit_ms) == WAIT_OBJECT_0;
    CloseHandle(h);
    return gone;
}

} // namespace vorlix::wintest

// Windows child processes. A captured child starts suspended inside a job object that
// kills its whole tree when closed, inherits exactly its three standard handles (so that
// captures on other threads never hold each other's pipes open), and has both pipes
// drained by one polling loop that also keeps the deadline.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "platform/system_parts.h"
#include "platform/win32/handle.h"
#include "platform/win32/text.h"

namespace vorlix::platform::detail {

namespace {

bool has_folder_part(std::string_view program)
{
    return program.find_first_of("\\/:") != std::string_view::npos;
}

std::optional<std::wstring> search(const wchar_t* folders, const std::wstring& name)
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = SearchPathW(folders, name.c_str(), L".exe", static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (n == 0)
            return std::nullopt;
        if (n < buffer.size()) {
            buffer.resize(n);
            return buffer;
        }
        buffer.resize(n);
    }
}

// A bare name is looked up in PATH's folders first, in PATH's order: SearchPathW's own
// order puts the system folders before PATH, which would hide tools placed first on PATH
// (and the current folder before both, which is no place to pick programs from).
std::optional<std::wstring> resolve(const std::string& name)
{
    std::wstring wname = wide(name);
    DWORD length = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (length > 0) {
        std::wstring path(length, L'\0');
        DWORD n = GetEnvironmentVariableW(L"PATH", path.data(), length);
        if (n > 0 && n < length) {
            path.resize(n);
            if (auto found = search(path.c_str(), wname))
                return found;
        }
    }
    // Not on PATH: the system folders alone. SearchPathW's own order would try our own
    // folder and the current one first, where a planted reg.exe or powershell.exe would
    // run in our place, elevated when we are.
    wchar_t system_dir[MAX_PATH] = L"", windows_dir[MAX_PATH] = L"";
    UINT n = GetSystemDirectoryW(system_dir, MAX_PATH);
    UINT w = GetWindowsDirectoryW(windows_dir, MAX_PATH);
    if (n == 0 || n >= MAX_PATH || w == 0 || w >= MAX_PATH)
        return std::nullopt;
    std::wstring folders = std::wstring(system_dir) + L";" + system_dir + L"\\WindowsPowerShell\\v1.0;" + windows_dir;
    return search(folders.c_str(), wname);
}

// Appends `arg` quoted so that CommandLineToArgvW and the C runtime give it back unchanged:
// backslashes are literal except before a quote, where they are doubled and the quote
// escaped.
void append_quoted(std::wstring& line, const std::wstring& arg)
{
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    for (size_t i = 0;; ++i) {
        size_t backslashes = 0;
        while (i < arg.size() && arg[i] == L'\\') {
            ++i;
            ++backslashes;
        }
        if (i == arg.size()) {
            line.append(backslashes * 2, L'\\');
            break;
        }
        if (arg[i] == L'"') {
            line.append(backslashes * 2 + 1, L'\\');
            line += L'"';
        } else {
            line.append(backslashes, L'\\');
            line += arg[i];
        }
    }
    line += L'"';
}

struct Prepared {
    std::wstring application;  // full path when the name was resolved, else ""
    std::wstring command_line;
    std::wstring working_dir;
    // A bare name found neither on PATH nor in the system folders: not started at all,
    // since CreateProcessW would look for it in our own folder and the current one.
    bool not_found = false;
};

Prepared prepare(const Command& cmd)
{
    Prepared p;
    std::wstring program = wide(cmd.program);
    if (!has_folder_part(cmd.program)) {
        if (auto found = resolve(cmd.program)) {
            p.application = *found;
            program = *found;
        } else {
            p.not_found = true;
        }
    }
    // The program name is always quoted: it cannot contain quotes, and a blank in it must
    // not split it.
    p.command_line = L"\"" + program + L"\"";
    if (cmd.raw_args) {
        if (!cmd.raw_args->empty())
            p.command_line += L" " + wide(*cmd.raw_args);
    } else {
        for (const auto& a : cmd.args) {
            p.command_line += L' ';
            append_quoted(p.command_line, wide(a));
        }
    }
    p.working_dir = wide(cmd.working_dir);
    return p;
}

// A pipe whose write end (only) is inheritable.
bool make_pipe(Handle& read_end, Handle& write_end)
{
    if (!CreatePipe(read_end.out(), write_end.out(), nullptr, 65536))
        return false;
    return SetHandleInformation(write_end.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT) != FALSE;
}

// Reads what is waiting in `pipe` without blocking. False once the pipe is at its end (every
// write end closed) or broken.
bool drain(HANDLE pipe, std::string& sink, bool& got_any)
{
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr))
            return false;
        if (available == 0)
            return true;
        char buffer[65536];
        DWORD want = std::min<DWORD>(available, static_cast<DWORD>(sizeof buffer));
        DWORD got = 0;
        if (!ReadFile(pipe, buffer, want, &got, nullptr))
            return false;
        sink.append(buffer, got);
        got_any = got_any || got > 0;
    }
}

class Win32Child final : public Child {
public:
    Win32Child(HANDLE process, unsigned long pid)
        : m_process(process)
        , m_pid(pid)
    {
    }
    bool running() override { return WaitForSingleObject(m_process.get(), 0) == WAIT_TIMEOUT; }
    void terminate() override { TerminateProcess(m_process.get(), 1); }
    unsigned long pid() const override { return m_pid; }

private:
    Handle m_process;
    unsigned long m_pid;
};

class Win32Processes final : public Processes {
public:
    Captured capture(const Command& cmd, std::chrono::milliseconds timeout) override
    {
        using Clock = std::chrono::steady_clock;
        auto deadline = Clock::now() + timeout;
        Captured result;
        auto start_failed = [&](DWORD code) {
            result.outcome = Captured::Outcome::StartFailed;
            result.error = system_message(code);
            return result;
        };

        SECURITY_ATTRIBUTES inheritable { sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE };
        Handle nul(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0,
            nullptr));
        Handle out_read, out_write, err_read, err_write;
        if (!nul || !make_pipe(out_read, out_write) || !make_pipe(err_read, err_write))
            return start_failed(GetLastError());

        HANDLE inherited[3] = { nul.get(), out_write.get(), err_write.get() };
        SIZE_T attr_size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &attr_size);
        std::vector<char> attr_storage(attr_size);
        auto attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attr_storage.data());
        if (!InitializeProcThreadAttributeList(attrs, 1, 0, &attr_size))
            return start_failed(GetLastError());
        struct AttrGuard {
            LPPROC_THREAD_ATTRIBUTE_LIST list;
            ~AttrGuard() { DeleteProcThreadAttributeList(list); }
        } attr_guard { attrs };
        if (!UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited, nullptr,
                nullptr))
            return start_failed(GetLastError());

        STARTUPINFOEXW si {};
        si.StartupInfo.cb = sizeof si;
        si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        si.StartupInfo.hStdInput = nul.get();
        si.StartupInfo.hStdOutput = out_write.get();
        si.StartupInfo.hStdError = err_write.get();
        si.lpAttributeList = attrs;

        Prepared p = prepare(cmd);
        if (p.not_found)
            return start_failed(ERROR_FILE_NOT_FOUND);
        PROCESS_INFORMATION pi {};
        if (!CreateProcessW(p.application.empty() ? nullptr : p.application.c_str(), p.command_line.data(), nullptr,
                nullptr, TRUE, CREATE_NO_WINDOW | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT,
                nullptr, p.working_dir.empty() ? nullptr : p.working_dir.c_str(), &si.StartupInfo, &pi))
            return start_failed(GetLastError());
        Handle process(pi.hProcess);
        Handle thread(pi.hThread);
        // Our copies of the child's ends go now, so that the pipes end when the tree is done.
        nul.reset();
        out_write.reset();
        err_write.reset();

        Handle job(CreateJobObjectW(nullptr, nullptr));
        bool in_job = false;
        if (job) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits {};
            limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            in_job = SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)
                && AssignProcessToJobObject(job.get(), process.get());
        }
        ResumeThread(thread.get());

        bool out_open = true, err_open = true, exited = false, timed_out = false;
        DWORD pause_ms = 1;
        while (out_open || err_open || !exited) {
            bool got_any = false;
            if (out_open)
                out_open = drain(out_read.get(), result.out, got_any);
            if (err_open)
                err_open = drain(err_read.get(), result.err, got_any);
            auto now = Clock::now();
            if (now >= deadline) {
                timed_out = !exited || out_open || err_open;
                break;
            }
            if (!out_open && !err_open && exited)
                break;
            // Idle polls back off to a few milliseconds; output resets the pace.
            pause_ms = got_any ? 1 : std::min<DWORD>(pause_ms * 2, 16);
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
            DWORD wait = static_cast<DWORD>(std::min<long long>(pause_ms, left));
            if (!exited)
                exited = WaitForSingleObject(process.get(), wait) == WAIT_OBJECT_0;
            else
                Sleep(wait);
        }

        if (timed_out) {
            // The job takes the whole tree, including a grandchild that still holds a pipe.
            if (!in_job || !TerminateJobObject(job.get(), 1))
                TerminateProcess(process.get(), 1);
            WaitForSingleObject(process.get(), 5000);
            result.outcome = Captured::Outcome::TimedOut;
            result.exit_code = 1;
            return result;
        }
        DWORD code = 1;
        GetExitCodeProcess(process.get(), &code);
        result.outcome = Captured::Outcome::Exited;
        result.exit_code = static_cast<int>(code);
        return result;
    }

    std::unique_ptr<Child> start(const Command& cmd) override
    {
        Prepared p = prepare(cmd);
        if (p.not_found)
            return nullptr;
        STARTUPINFOW si {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi {};
        // No handles inherited; a console program gets a console of its own that has no window.
        if (!CreateProcessW(p.application.empty() ? nullptr : p.application.c_str(), p.command_line.data(), nullptr,
                nullptr, FALSE, CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT, nullptr,
                p.working_dir.empty() ? nullptr : p.working_dir.c_str(), &si, &pi))
            return nullptr;
        Handle thread(pi.hThread); // only the process is watched
        return std::make_unique<Win32Child>(pi.hProcess, pi.dwProcessId);
    }

    std::optional<std::string> find_on_path(const std::string& name) override
    {
        auto found = has_folder_part(name) ? search(nullptr, wide(name)) : resolve(name);
        if (!found)
            return std::nullopt;
        return narrow(*found);
    }

    // Not GetConsoleOutputCP: the console this program may have borrowed is not the one its
    // children write to (CREATE_NO_WINDOW gives each its own).
    unsigned console_code_page() override { return GetOEMCP(); }
};

} // namespace

Processes& system_processes()
{
    static Win32Processes processes;
    return processes;
}

} // namespace vorlix::platform::detail

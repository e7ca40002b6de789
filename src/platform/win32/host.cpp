// The Windows host: elevation through the shell, the environment and our own path in
// UTF-16 converted to UTF-8, and an immediate exit. This file also defines the text
// helpers of win32/text.h that the other win32 files share.
#include <windows.h>

#include <objbase.h>

#include <shellapi.h>
#include <shlobj.h>

#include <cstdlib>
#include <string>

#include "platform/system_parts.h"
#include "platform/win32/lazy.h"
#include "platform/win32/shell_execute.h"
#include "platform/win32/text.h"

namespace vorlix::platform::detail {

std::wstring wide(std::string_view text)
{
    if (text.empty())
        return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string narrow(std::wstring_view text)
{
    if (text.empty())
        return {};
    // Without WC_ERR_INVALID_CHARS an unpaired surrogate becomes U+FFFD, so the result is
    // always well-formed UTF-8.
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::string system_message(unsigned long code)
{
    wchar_t* buffer = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    std::string text = n && buffer ? narrow(std::wstring_view(buffer, n)) : std::string();
    if (buffer)
        LocalFree(buffer);
    // System messages end with CR LF (some also with a blank before it).
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    if (text.empty())
        text = "Системная ошибка " + std::to_string(code);
    return text;
}

namespace {

std::wstring module_path()
{
    // GetModuleFileNameW truncates silently; grow until the answer fits, up to the
    // longest path the system allows.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return {};
        if (n < buffer.size()) {
            buffer.resize(n);
            return buffer;
        }
        if (buffer.size() >= 32768)
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

class Win32Host final : public Host {
public:
    bool is_windows() const override { return true; }
    bool is_admin() override
    {
        // A process's elevation is fixed when it starts, and asking costs several round trips
        // to Wine's server on every snapshot.
        static const bool admin = [] {
            auto ask = lazy_proc<decltype(IsUserAnAdmin)>(L"shell32.dll", "IsUserAnAdmin");
            return ask && ask() != FALSE;
        }();
        return admin;
    }

    bool relaunch_as_admin() override
    {
        std::wstring exe = module_path();
        if (exe.empty())
            return false;
        size_t slash = exe.find_last_of(L"\\/");
        std::wstring folder = slash == std::wstring::npos ? std::wstring() : exe.substr(0, slash);
        return shell_execute(L"runas", exe, folder.empty() ? nullptr : folder.c_str());
    }

    std::optional<std::string> env(std::string_view name) override
    {
        std::wstring key = wide(name);
        std::wstring buffer(256, L'\0');
        for (;;) {
            SetLastError(ERROR_SUCCESS);
            DWORD n = GetEnvironmentVariableW(key.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
            if (n == 0) {
                // 0 is both "unset" and "set to the empty text"; only the error tells them apart.
                if (GetLastError() == ERROR_ENVVAR_NOT_FOUND)
                    return std::nullopt;
                return std::string();
            }
            if (n < buffer.size()) {
                buffer.resize(n);
                return narrow(buffer);
            }
            // Too small: n is the length needed including the terminating zero.
            buffer.resize(n);
        }
    }

    std::string home_dir() override { return env("USERPROFILE").value_or(""); }

    std::string executable_path() override { return narrow(module_path()); }

    unsigned long process_id() override { return GetCurrentProcessId(); }
    unsigned long thread_id() override { return GetCurrentThreadId(); }

    [[noreturn]] void exit_now(int code) override
    {
        // TerminateProcess on ourselves runs no DLL detach, atexit or destructor work, and
        // does not return; _Exit is only there for the compiler's sake.
        TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
        std::_Exit(code);
    }
};

} // namespace

Host& system_host()
{
    static Win32Host host;
    return host;
}

} // namespace vorlix::platform::detail

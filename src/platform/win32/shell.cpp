// The Windows shell: ShellExecuteW with the default verb, as a double click would.
#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include "platform/system_parts.h"
#include "platform/win32/lazy.h"
#include "platform/win32/shell_execute.h"
#include "platform/win32/text.h"

namespace vorlix::platform::detail {

bool shell_execute(const wchar_t* verb, const std::wstring& file, const wchar_t* folder)
{
    static const auto execute = lazy_proc<decltype(ShellExecuteW)>(L"shell32.dll", "ShellExecuteW");
    static const auto com_init = lazy_proc<decltype(CoInitializeEx)>(L"ole32.dll", "CoInitializeEx");
    static const auto com_end = lazy_proc<decltype(CoUninitialize)>(L"ole32.dll", "CoUninitialize");
    if (!execute)
        return false;
    // Some handlers ShellExecuteW reaches are COM objects (the elevation prompt among them), so
    // the calling thread (often a request thread) gets an apartment for the duration of the
    // call. A thread already in another apartment model keeps its own.
    HRESULT com = com_init ? com_init(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE) : E_FAIL;
    HINSTANCE r = execute(nullptr, verb, file.c_str(), nullptr, folder, SW_SHOWNORMAL);
    if (SUCCEEDED(com) && com_end)
        com_end();
    return reinterpret_cast<INT_PTR>(r) > 32;
}

namespace {

class Win32Shell final : public Shell {
public:
    bool open(const std::string& target) override
    {
        return shell_execute(nullptr, wide(target), nullptr);
    }
};

} // namespace

Shell& system_shell()
{
    static Win32Shell shell;
    return shell;
}

} // namespace vorlix::platform::detail

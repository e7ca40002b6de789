// The Windows shell: ShellExecuteW with the default verb, as a double click would.
#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include "platform/system_parts.h"
#include "platform/win32/text.h"

namespace vorlix::platform::detail {

namespace {

class Win32Shell final : public Shell {
public:
    bool open(const std::string& target) override
    {
        // Some handlers ShellExecuteW reaches are COM objects, so the calling thread (often a
        // request thread) gets an apartment for the duration of the call. A thread already in
        // another apartment model keeps its own.
        HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        HINSTANCE r = ShellExecuteW(nullptr, nullptr, wide(target).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        if (SUCCEEDED(com))
            CoUninitialize();
        return reinterpret_cast<INT_PTR>(r) > 32;
    }
};

} // namespace

Shell& system_shell()
{
    static Win32Shell shell;
    return shell;
}

} // namespace vorlix::platform::detail

// System functions that only some features need, resolved on their first call instead of
// imported. Every imported DLL is loaded, with everything it imports, before main runs: shell32
// alone brings user32, gdi32, shcore and oleaut32, ole32 brings rpcrt4 and combase, WinHTTP its
// proxy machinery. Under Wine that loading and the DLLs' start-up code were most of the time
// from start to the first answer; the server needs none of them.
//     static const auto open = lazy_proc<decltype(ShellExecuteW)>(L"shell32.dll", "ShellExecuteW");
//     if (!open) ...   // the DLL or the function is missing: the caller's neutral result
#pragma once

#include <windows.h>

namespace vorlix::platform::detail {

// The function's address, its DLL loaded on first use and kept for the process's life (its
// functions may be called at any time after). nullptr when either cannot be found. Callers keep
// the result in a function-local static, so the look-up runs once.
template <typename F>
F* lazy_proc(const wchar_t* dll, const char* name)
{
    // LOAD_LIBRARY_SEARCH_SYSTEM32: a DLL of the same name beside the program or in the working
    // folder is never loaded in place of the system's.
    HMODULE module = LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module)
        return nullptr;
    return reinterpret_cast<F*>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

} // namespace vorlix::platform::detail

#include "platform/library.h"

#include <windows.h>

#include "platform/win32/text.h"

namespace vorlix::platform {

void* library_symbol(const std::string& library, const std::string& symbol)
{
    // The library stays loaded: its functions are called for as long as the process lives.
    HMODULE module = LoadLibraryW(detail::wide(library).c_str());
    if (!module)
        return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(module, symbol.c_str()));
}

} // namespace vorlix::platform

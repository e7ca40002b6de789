// Native libraries loaded by name (the system's library search) and their exports, for the
// few driver interfaces that exist only as a library (NVAPI).
#pragma once

#include <string>

namespace vorlix::platform {

// The address of `symbol` exported by `library`, loaded on first use and kept for the
// process's life; nullptr when either is missing. Off Windows: nullptr.
void* library_symbol(const std::string& library, const std::string& symbol);

} // namespace vorlix::platform

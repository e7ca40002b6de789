// Internal to the Win32 backend: UTF-8 <-> UTF-16 and the system's message texts, defined
// once in host.cpp and shared by every win32 file.
#pragma once

#include <string>
#include <string_view>

namespace vorlix::platform::detail {

std::wstring wide(std::string_view text);
// Always well-formed UTF-8 (an unpaired surrogate becomes U+FFFD).
std::string narrow(std::wstring_view text);
// FormatMessageW's text for a system error code, as UTF-8 without the trailing line break.
std::string system_message(unsigned long code);

} // namespace vorlix::platform::detail

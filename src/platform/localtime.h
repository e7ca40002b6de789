// The local time as text, thread-safe (std::localtime shares one buffer between threads).
#pragma once

#include <string>

namespace vorlix::platform {

// The current local time formatted by strftime's `format`; "" if the time is unknown.
std::string local_time(const char* format);

} // namespace vorlix::platform

// The program's version, shown by GET /api/version and compared by the updater.
#pragma once

namespace vorlix::version {

inline constexpr const char* VERSION = "1.8.3";

} // namespace vorlix::version

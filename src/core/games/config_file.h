// Careful handling of other products' config files (the game config writers): files are
// read as bytes, never edited in place, and every write or copy lands through a temporary
// file beside the target and one atomic rename, so a failure leaves the target as it was.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace vorlix::config_file {

// {path}.vorlix-tmp: the one temporary file beside a config.
std::string temp_of(const std::string& path);
// The whole file without any translation. The error text is Russian and names the file.
Result<std::string> read_bytes(const std::string& path);
// `bytes` into the temporary file, flushed, then renamed over `path`.
Status write_atomic(const std::string& path, std::string_view bytes);
// A copy of `from` with its times at `to` (replacing `to` when it exists), through the
// temporary file of `to`'s config `temp_for`.
Status copy_atomic(const std::string& from, const std::string& to, const std::string& temp_for);
bool exists(const std::string& path);

// Held across a whole apply or restore of the game config writers: two requests at once
// would otherwise share the one temporary file, and a rename could land a half-written one.
std::unique_lock<std::mutex> write_lock();

} // namespace vorlix::config_file

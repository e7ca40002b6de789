// The program's JSON files: written atomically (`write_json`, whose failure text reaches the
// caller), read back with a verdict on what was found, and a damaged state file moved aside
// so that the next save cannot overwrite what the user may still want back.
#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "platform/error.h"

namespace vorlix::system {

// Writes `data` atomically (temporary file, fsync, one overwrite-rename). indent < 0: one
// line; otherwise indented with CR LF line breaks. On failure the target keeps its content
// and no temporary file is left.
Status write_json(const std::string& path, const nlohmann::ordered_json& data, int indent = -1);

// Reads a state file that the program keeps in APP_DIR. `Missing`: no such file.
// `Unreadable`: the file is there but could not be opened or read within `patience` (another
// program may hold it without read sharing; a virus scanner may hold it for a moment), tried
// again a short time apart; the caller must not replace it. `Damaged`: it was read but is
// not JSON of the expected shape (cut off, ill-formed UTF-8, nested deeper than
// STATE_FILE_DEPTH, larger than STATE_FILE_LIMIT, another type at the top): when it held
// anything but blanks it has been moved aside to <path>.damaged-<local time>, so the next
// save cannot overwrite it; when even that move fails the answer is `Unreadable`.
enum class JsonFileState { Missing, Ok, Damaged, Unreadable };
enum class JsonShape { Object, Array };
inline constexpr std::uintmax_t STATE_FILE_LIMIT = 64 * 1024 * 1024;
inline constexpr int STATE_FILE_DEPTH = 64;
JsonFileState read_state_file(const std::string& path, nlohmann::ordered_json& out, JsonShape shape = JsonShape::Object,
    std::chrono::milliseconds patience = std::chrono::milliseconds(100));

// Moves a damaged state file aside to <path>.damaged-<local time> (never over an earlier
// copy), so the next save cannot overwrite it: for state files that are not JSON (the
// session, a saved game config) and whose owners judge them damaged themselves.
Status keep_aside(const std::string& path);

// Reads a JSON object that the program does not own (config.json beside it): the same
// checks, but a damaged file is left where it is.
JsonFileState read_json_object(const std::string& path, nlohmann::ordered_json& out,
    std::chrono::milliseconds patience = std::chrono::milliseconds(100));

} // namespace vorlix::system

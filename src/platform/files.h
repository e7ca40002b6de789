// File operations whose guarantees differ per system: durable writes, atomic replacement,
// and copies that keep times and attributes. Plain reading and folder walks use
// std::filesystem through utf8::to_path.
#pragma once

#include <string>
#include <string_view>

#include "platform/error.h"

namespace vorlix::platform {

class Files {
public:
    virtual ~Files() = default;

    // Creates or truncates `path`, writes `bytes`, flushes them to the disk (fsync /
    // FlushFileBuffers) and closes. On failure the partial file is removed.
    virtual Status write_durable(const std::string& path, std::string_view bytes) = 0;
    // Replaces `target` by `source` in one atomic rename that overwrites an existing file.
    // On Windows MoveFileExW with replace and write-through, retried briefly on the sharing
    // and access errors that virus scanners cause.
    virtual Status replace(const std::string& source, const std::string& target) = 0;
    // Copies a file with its times and attributes.
    virtual Status copy_file(const std::string& from, const std::string& to) = 0;
    // Gives folder `to` the times and attributes of folder `from`.
    virtual Status copy_folder_meta(const std::string& from, const std::string& to) = 0;
    // True for a symbolic link, a junction or any other reparse point: walks of folder
    // trees do not follow them (std::filesystem of mingw does not see junctions).
    virtual bool is_link(const std::string& path) = 0;
    // `path` as the file system spells it: every name in its stored case and long form
    // (GetLongPathNameW, then GetFinalPathNameByHandleW). A spelling that names another place
    // (through a link or a substituted drive) is not taken, and a path that does not exist
    // comes back as given. Registry values such as Steam's SteamPath hold paths lower-cased.
    // Off Windows: `path` unchanged.
    virtual std::string real_spelling(const std::string& path) = 0;
};

} // namespace vorlix::platform

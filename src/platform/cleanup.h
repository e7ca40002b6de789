// What the junk cleaner and the memory purge need from the system beyond plain files: the
// real location of a path, an entry as its own handle sees it, a delete that cannot be
// redirected by a link swapped in after the walk, the Recycle Bin, and the memory lists. The
// backend is chosen by the build; a test installs its own with `install_cleanup`.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vorlix::platform {

// Deleted: the file's last name went, so its space is free. Unlinked: a name went but the
// file has others (hard links), so no space was freed.
enum class Removal { Deleted, Unlinked, Refused, Failed };

// An entry as one handle opened on it without following a reparse point sees it. Its final
// path is what tells a link that the system shows as a plain file (Wine does so with a
// symbolic link made on its Unix side) from the file itself: the handle has the target's.
struct OwnEntry {
    std::string where;       // the handle's final path (UTF-8, no "\\?\" prefix)
    std::uint64_t size = 0;  // the length of what the handle has
    bool reparse = false;    // a symbolic link, a junction or any other reparse point
    bool folder = false;
    std::uint32_t links = 1;  // the file's names (hard links)
    // Which file it is: two names of one file have the same volume and index.
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
};

struct BinContents {
    std::uint64_t bytes = 0;
    std::uint64_t items = 0;
};

class Cleanup {
public:
    virtual ~Cleanup() = default;
    // The location an existing path really names, links and junctions followed (UTF-8, no
    // "\\?\" prefix); nullopt when it does not exist or cannot be opened. Off Windows: the
    // canonical path.
    virtual std::optional<std::string> resolve(const std::string& path) = 0;
    // The entry `path` through one handle opened with FILE_FLAG_OPEN_REPARSE_POINT for its
    // attributes only (so a file held open without sharing still answers); nullopt when it
    // cannot be opened. Off Windows: lstat, and as the final path the canonical path of its
    // folder with its own name, since a symbolic link there is never followed.
    virtual std::optional<OwnEntry> own_entry(const std::string& path) = 0;
    // Deletes the file `path` through one handle: opened without following a reparse point,
    // refused when it is a link or a folder or when `allowed` rejects the location the handle
    // really has (so a folder swapped for a junction between the walk and the delete cannot
    // redirect it), its read-only attribute cleared, then deleted; Unlinked rather than
    // Deleted when the file had other names (nNumberOfLinks). Failed: in use, access denied,
    // gone. Off Windows: the same with lstat (st_nlink) and realpath of its folder.
    virtual Removal remove_file(const std::string& path, const std::function<bool(const std::string& resolved)>& allowed) = 0;
    // SHQueryRecycleBinW for all drives; zeros when it fails. Off Windows: zeros.
    virtual BinContents recycle_bin() = 0;
    // SHEmptyRecycleBinW for all drives without confirmation, progress or sound; the result
    // is not told. Off Windows: nothing.
    virtual void empty_recycle_bin() = 0;
    // Enables a privilege in the process token; true only when it really was. Off Windows: false.
    virtual bool enable_privilege(const std::string& name) = 0;
    // NtSetSystemInformation(SystemMemoryListInformation) with `command`; its NTSTATUS.
    // Off Windows: 0xC0000002 (not implemented).
    virtual std::uint32_t memory_list_command(std::uint32_t command) = 0;
    // EmptyWorkingSet on every process that can be opened; how many were trimmed. Off Windows: 0.
    virtual int empty_working_sets() = 0;
};

Cleanup& cleanup();
// Replaces the backend (a test's fake); null puts the system's back.
void install_cleanup(Cleanup* backend);

} // namespace vorlix::platform

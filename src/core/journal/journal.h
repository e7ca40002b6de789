// The change journal: for every registry value the program changed, its state before the
// first change; for every command-type tweak, the commands that undo it. Kept in
// APP_DIR\backup.json. Writers hold the application lock of ST across change and save;
// readers (the snapshot) may read at any time.
//
// Write ahead: a writer records first states, then `commit`s them, and makes its change
// only when that succeeded, so an abrupt end never leaves a change on the system whose
// original is not on disk. A failed save puts the journal in memory back to what is on
// disk, so memory never promises more than the file holds.
//
// Each entry also keeps when it was first recorded, for the list of changes the user sees:
// an "at" field in a "reg" entry and, for "cmds" entries (plain lists), a "cmds_at" object
// beside the two keys, written only while it has something in it.
#pragma once

#include <cstdint>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/registry.h"

namespace vorlix::system {

class Backup {
public:
    // Loads BACKUP_FILE (or `file`). A missing or damaged file reads as empty; a file that
    // exists but cannot be read is read again before every change, and until it can be no
    // change is allowed (see `ready`).
    Backup();
    explicit Backup(std::string file);
    ~Backup();
    Backup(const Backup&) = delete;
    Backup& operator=(const Backup&) = delete;

    // Writes the whole journal. On failure the journal in memory returns to the last state
    // saved (or loaded), and the error says why in the user's words.
    Status save();
    // Saves when something was recorded since the last save (or the file could not be read
    // yet); writers call it before the change that the recorded states protect.
    Status commit();
    // Fails while the journal file exists but cannot be read, after reading it again.
    Status ready();

    // Records the value's current state unless its key is in "reg" already. Keys compare
    // without regard to case, as registry key and value names do.
    void remember_reg(platform::Hive hive, std::string_view path, std::string_view name);
    // Records the undo commands unless the id is in "cmds" already.
    void remember_cmds(const std::string& tweak_id, const std::vector<std::string>& cmds);
    // Adds undo lines after the journalled ones (for something made after the first change,
    // such as the copy of a power scheme); lines already there are not added twice.
    void append_cmds(const std::string& tweak_id, const std::vector<std::string>& cmds);
    std::optional<std::vector<std::string>> cmds_of(const std::string& tweak_id) const;

    struct RestoreSummary {
        int count = 0;      // entries restored and undo lists run
        std::string error;  // why something could not be restored or saved; "" when all went well
        bool operator==(const RestoreSummary&) const = default;
    };
    // Restores every entry and runs every undo list, newest first, so that of two changes of
    // one thing the older original wins. An entry whose restore fails stays in the journal
    // for a later attempt and is not counted; a malformed one is skipped, kept and reported.
    RestoreSummary restore_all();
    // Restores the given keys (newest first) and runs the tweak's undo commands. An entry
    // whose write fails, or that is malformed, stays in the journal; the first such failure
    // is returned after the rest ran.
    Status restore_tweak(const std::vector<std::string>& keys, const std::string& tweak_id);
    bool has_changes() const;
    bool has_reg(const std::string& key) const;
    bool has_cmds(const std::string& tweak_id) const;
    // A copy of the whole journal {"reg": {...}, "cmds": {...}}.
    nlohmann::ordered_json data() const;

    // What the journal holds, in the order it was recorded, with the time of the first
    // change (seconds since 1970, UTC; 0 for entries recorded before times were kept).
    struct Recorded {
        std::string key;  // the "reg" key, or the tweak id of a "cmds" entry
        platform::Hive hive = platform::Hive::CurrentUser;  // "reg" entries only
        std::string path;
        std::string name;
        std::int64_t at = 0;
    };
    std::vector<Recorded> reg_entries() const;
    std::vector<Recorded> cmds_entries() const;

    static std::string key(platform::Hive hive, std::string_view path, std::string_view name);

private:
    struct Data;
    // Reads the file again when it could not be read before; merges what was recorded since.
    void reload_if_unreadable();

    std::string m_file;
    mutable std::mutex m_mutex;  // guards the fields below; never held across system calls
    Data* m_data;
    Data* m_saved;               // what the file holds
    bool m_dirty = false;        // recorded since the last save
    bool m_unreadable = false;   // the file exists but could not be read
};

// Makes a Windows restore point described "Vorlix"; true when Windows made it.
bool create_restore_point();

} // namespace vorlix::system

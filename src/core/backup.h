// The change journal: for every registry value the program changed, its state before the
// first change; for every command-type tweak, the commands that undo it. Kept in
// APP_DIR\backup.json. Writers hold the application lock of ST across change and save;
// readers (the snapshot) may read at any time.
#pragma once

#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/registry.h"

namespace vorlix::system {

class Backup {
public:
    // Loads BACKUP_FILE (or `file`). What is missing or damaged reads as empty.
    Backup();
    explicit Backup(std::string file);
    ~Backup();
    Backup(const Backup&) = delete;
    Backup& operator=(const Backup&) = delete;

    Status save();
    // Records the value's current state unless its key is in "reg" already.
    void remember_reg(platform::Hive hive, std::string_view path, std::string_view name);
    // Records the undo commands unless the id is in "cmds" already.
    void remember_cmds(const std::string& tweak_id, const std::vector<std::string>& cmds);
    // Restores every entry and runs every undo list; the number restored. An entry whose
    // restore fails stays in the journal for a later attempt and is not counted.
    int restore_all();
    // Restores the given keys and runs the tweak's undo commands. An entry whose write
    // fails stays in the journal; the first such failure is returned after the rest ran.
    Status restore_tweak(const std::vector<std::string>& keys, const std::string& tweak_id);
    bool has_changes() const;
    bool has_reg(const std::string& key) const;
    bool has_cmds(const std::string& tweak_id) const;
    // A copy of the whole journal {"reg": {...}, "cmds": {...}}.
    nlohmann::ordered_json data() const;

    static std::string key(platform::Hive hive, std::string_view path, std::string_view name);

private:
    struct Data;
    std::string m_file;
    mutable std::mutex m_mutex;  // guards the two objects; never held across system calls
    Data* m_data;
};

// Makes a Windows restore point described "Vorlix"; true when Windows made it.
bool create_restore_point();

} // namespace vorlix::system

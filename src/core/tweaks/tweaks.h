// The tweaks: the Tweak record with apply, detect and revert under the change journal,
// the power-plan helpers, the catalogue TWEAKS in six categories, and the batch operation
// behind POST /api/tweaks. The catalogue is data, so tests check it as such.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "core/journal/journal.h"
#include "platform/error.h"
#include "platform/registry.h"

namespace vorlix::tweaks {

inline constexpr const char* POWER_BALANCED = "381b4222-f694-41f0-9685-ff5bb260df2e";
inline constexpr const char* POWER_HIGH = "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c";
inline constexpr const char* POWER_ULTIMATE_TEMPLATE = "e9a42b02-d5df-448d-aa00-03f14749eb61";
inline constexpr const char* MM = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile";
inline constexpr const char* SVC = "SYSTEM\\CurrentControlSet\\Services";

struct RegSetting {
    platform::Hive hive;
    std::string path;
    std::string name;
    std::variant<std::uint64_t, std::string> target;
    platform::RegType kind;  // Dword or Sz
};

struct Tweak {
    std::string id;
    std::string title;
    std::string desc;
    std::string category;
    int risk = 0;
    std::vector<RegSetting> reg;
    std::vector<std::string> cmds;
    std::vector<std::string> revert_cmds;
    // Applies the tweak itself. It journals the command lines that undo each step, and
    // commits them, before it takes that step (the journal and the tweak's id are passed).
    std::function<Status(system::Backup&, const std::string&)> apply_fn;
    std::string warning;
    bool reboot = false;

    std::vector<std::string> reg_keys() const;
    bool is_applied(const system::Backup* journal) const;
    Status apply(system::Backup& journal) const;
    bool can_revert(const system::Backup& journal) const;
    Status revert(system::Backup& journal) const;
};

const std::vector<std::string>& CATEGORIES();
const std::map<std::string, std::string>& IMPACT();
const std::map<std::string, std::set<std::string>>& AUTO_TAGS();
const std::vector<Tweak>& TWEAKS();
const Tweak* TWEAK_BY_ID(const std::string& id);

// The JSON form sent in the snapshot, with "applied" and "revertible" read now.
nlohmann::ordered_json tweak_json(const Tweak& t, const system::Backup& journal);

// One thing the journal holds, as the user reads it: a tweak, a game's Windows profile (its
// three values), or a registry value of neither.
struct JournalChange {
    enum class Kind { Tweak, GameProfile, Value };
    Kind kind = Kind::Value;
    std::string id;     // the tweak id; the executable (its path, or its file name); the journal key
    std::string title;  // what changed, in the user's words
    std::int64_t at = 0;  // the earliest first change among its entries; 0: not known
    bool undo = false;    // it can be undone on its own: a tweak that can be reverted
    bool operator==(const JournalChange&) const = default;
};
// Newest first; changes whose time is not known last, in the journal's order.
std::vector<JournalChange> journal_changes(const system::Backup& journal);

struct BatchResult {
    bool admin_needed = false;
    bool ok = true;
    std::vector<std::string> errors;
    bool reboot = false;
    int count = 0;
};
// Applies `enable` and reverts `disable` (ids; unknown ones dropped, order and repeats
// kept) under the application lock. Every first state that the enabled tweaks record is
// saved before the first change; when that save fails nothing is changed and each enabled
// tweak reports why. The error result is left for a failure outside any tweak.
Result<BatchResult> apply_tweaks(const std::vector<std::string>& enable, const std::vector<std::string>& disable,
    bool restore_point, system::Backup& journal, std::mutex& app_lock);

} // namespace vorlix::tweaks

#include "core/tweaks/tweaks.h"
#include "core/tweaks/detail.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/base/elevation.h"
#include "core/tweaks/power_guid.h"
#include "core/base/processes.h"
#include "core/base/registry.h"
#include "core/games/steam.h"
#include "core/base/winpath.h"
#include "platform/utf8.h"

using nlohmann::ordered_json;

namespace vorlix::tweaks {

namespace {

std::string as_text(const system::RegPayload& v)
{
    if (auto n = std::get_if<std::uint64_t>(&v))
        return std::to_string(*n);
    if (auto s = std::get_if<std::string>(&v))
        return *s;
    return {};
}

std::string as_text(const std::variant<std::uint64_t, std::string>& v)
{
    if (auto n = std::get_if<std::uint64_t>(&v))
        return std::to_string(*n);
    return std::get<std::string>(v);
}

system::RegWriteValue write_value(const std::variant<std::uint64_t, std::string>& v)
{
    if (auto n = std::get_if<std::uint64_t>(&v))
        return *n;
    return std::get<std::string>(v);
}

// A journal that could not be saved: the change it would have protected is not made.
Status not_changed(const Error& e)
{
    return fail(e.message + " — изменение не внесено", e.code);
}

// Journals `undo` for the tweak and commits it: the step that it undoes may follow.
Status write_ahead(system::Backup& journal, const std::string& id, const std::vector<std::string>& undo)
{
    journal.remember_cmds(id, undo);
    if (auto committed = journal.commit(); !committed)
        return not_changed(committed.error());
    return {};
}

} // namespace

std::vector<std::string> Tweak::reg_keys() const
{
    std::vector<std::string> keys;
    for (const auto& r : reg)
        keys.push_back(system::Backup::key(r.hive, r.path, r.name));
    return keys;
}

bool Tweak::is_applied(const system::Backup* journal) const
{
    if (reg.empty())
        return journal && journal->has_cmds(id);
    for (const auto& r : reg) {
        auto v = system::reg_read(r.hive, r.path, r.name);
        // Compared as text, so a DWORD 0 counts where the string "0" is the target.
        if (!v.exists || std::holds_alternative<std::vector<std::string>>(v.value)
            || std::holds_alternative<system::Bytes>(v.value) || as_text(v.value) != as_text(r.target))
            return false;
    }
    return true;
}

Status Tweak::apply(system::Backup& journal) const
{
    // Write ahead: every original this tweak protects is on disk before the first change.
    for (const auto& r : reg)
        journal.remember_reg(r.hive, r.path, r.name);
    if (!apply_fn && !cmds.empty())
        journal.remember_cmds(id, revert_cmds);
    if (auto committed = journal.commit(); !committed)
        return not_changed(committed.error());
    for (const auto& r : reg)
        if (auto w = system::reg_write(r.hive, r.path, r.name, write_value(r.target), r.kind); !w)
            return w;
    if (apply_fn)
        return apply_fn(journal, id);
    for (const auto& c : cmds)
        system::run(c);
    return {};
}

bool Tweak::can_revert(const system::Backup& journal) const
{
    if (reg.empty())
        return journal.has_cmds(id);
    for (const auto& k : reg_keys())
        if (!journal.has_reg(k))
            return false;
    return true;
}

Status Tweak::revert(system::Backup& journal) const
{
    return journal.restore_tweak(reg_keys(), id);
}

const Tweak* TWEAK_BY_ID(const std::string& id)
{
    static const std::map<std::string, const Tweak*> by_id = [] {
        std::map<std::string, const Tweak*> m;
        for (const auto& t : TWEAKS())
            m.emplace(t.id, &t);
        return m;
    }();
    auto it = by_id.find(id);
    return it == by_id.end() ? nullptr : it->second;
}

ordered_json tweak_json(const Tweak& t, const system::Backup& journal)
{
    auto tags = ordered_json::array();
    if (auto it = AUTO_TAGS().find(t.id); it != AUTO_TAGS().end())
        for (const auto& tag : it->second)  // a std::set iterates in ascending order
            tags.push_back(tag);
    auto impact = IMPACT().find(t.category);
    return ordered_json {
        { "id", t.id },
        { "title", t.title },
        { "desc", t.desc },
        { "category", t.category },
        { "risk", t.risk },
        { "warning", t.warning },
        { "reboot", t.reboot },
        { "tags", std::move(tags) },
        { "impact", impact == IMPACT().end() ? "" : impact->second },
        { "applied", t.is_applied(&journal) },
        { "revertible", t.can_revert(journal) },
    };
}

std::string _active_scheme()
{
    auto guid = system::find_guid(system::run("powercfg /getactivescheme").output);
    return guid ? *guid : POWER_BALANCED;
}

Status _set_high_perf(system::Backup& journal, const std::string& id)
{
    if (auto saved = write_ahead(journal, id, { "powercfg /setactive " + _active_scheme() }); !saved)
        return saved;
    system::run(std::string("powercfg /setactive ") + POWER_HIGH);
    return {};
}

Status _set_ultimate(system::Backup& journal, const std::string& id)
{
    // Applied again: the copy made the first time is still journalled for deletion, so it
    // is made active again rather than copied a second time.
    const std::string DELETE = "powercfg /delete ";
    if (auto undo = journal.cmds_of(id))
        for (const auto& line : *undo)
            if (line.starts_with(DELETE) && system::run("powercfg /setactive " + line.substr(DELETE.size())).code == 0)
                return {};
    if (auto saved = write_ahead(journal, id, { "powercfg /setactive " + _active_scheme() }); !saved)
        return saved;
    auto copy = system::find_guid(system::run(std::string("powercfg -duplicatescheme ") + POWER_ULTIMATE_TEMPLATE).output);
    if (!copy)
        return {};
    // Undo switches back first, then removes the copy; the copy is journalled before it
    // becomes active, and removed at once when that cannot be saved.
    journal.append_cmds(id, { DELETE + *copy });
    if (auto committed = journal.commit(); !committed) {
        system::run(DELETE + *copy);
        return not_changed(committed.error());
    }
    system::run("powercfg /setactive " + *copy);
    return {};
}

RegSetting svc_off(const std::string& name)
{
    return { system::HKLM, std::string(SVC) + "\\" + name, "Start", std::uint64_t { 4 }, platform::RegType::Dword };
}

Result<BatchResult> apply_tweaks(const std::vector<std::string>& enable_ids, const std::vector<std::string>& disable_ids,
    bool restore_point, system::Backup& journal, std::mutex& app_lock)
{
    std::vector<const Tweak*> enable, disable;
    for (const auto& id : enable_ids)
        if (auto t = TWEAK_BY_ID(id))
            enable.push_back(t);
    for (const auto& id : disable_ids)
        if (auto t = TWEAK_BY_ID(id))
            disable.push_back(t);

    BatchResult r;
    if (!system::is_admin()) {
        r.admin_needed = true;
        r.ok = false;
        return r;
    }
    if (restore_point && !enable.empty())
        (void)system::create_restore_point();

    std::lock_guard lock(app_lock);
    // Write ahead for the whole batch: one save before the first change holds every first
    // state that the enabled tweaks record (the power operations add theirs as they go).
    for (const Tweak* t : enable) {
        for (const auto& r : t->reg)
            journal.remember_reg(r.hive, r.path, r.name);
        if (!t->apply_fn && !t->cmds.empty())
            journal.remember_cmds(t->id, t->revert_cmds);
    }
    Status ahead = journal.commit();
    for (const Tweak* t : enable) {
        auto done = ahead ? t->apply(journal) : not_changed(ahead.error());
        if (done)
            r.reboot |= t->reboot;
        else
            r.errors.push_back(t->title + ": " + done.error().message);
    }
    for (const Tweak* t : disable) {
        if (!t->can_revert(journal))
            continue;
        if (auto done = t->revert(journal); done)
            r.reboot |= t->reboot;
        else
            r.errors.push_back(t->title + ": " + done.error().message);
    }
    r.ok = r.errors.empty();
    r.count = static_cast<int>(enable.size() + disable.size() - r.errors.size());
    return r;
}

std::vector<JournalChange> journal_changes(const system::Backup& journal)
{
    using Kind = JournalChange::Kind;
    auto reg = journal.reg_entries();
    auto cmds = journal.cmds_entries();
    std::vector<JournalChange> out;
    std::set<std::string> claimed;  // folded keys that a tweak or a game profile accounts for
    auto earliest = [](std::int64_t a, std::int64_t b) { return a == 0 ? b : b == 0 ? a : std::min(a, b); };

    for (const auto& t : TWEAKS()) {
        JournalChange c { Kind::Tweak, t.id, t.title, 0, false };
        bool held = false;
        auto keys = t.reg_keys();
        for (const auto& e : reg)
            for (const auto& k : keys)
                if (utf8::lower(k) == utf8::lower(e.key)) {
                    held = true;
                    c.at = earliest(c.at, e.at);
                    claimed.insert(utf8::lower(e.key));
                }
        for (const auto& e : cmds)
            if (e.key == t.id) {
                held = true;
                c.at = earliest(c.at, e.at);
            }
        if (held) {
            c.undo = t.can_revert(journal);
            out.push_back(std::move(c));
        }
    }

    // A game's profile is its graphics preference and compatibility values under the
    // executable's path and its priority under the file name alone; one line per file name.
    std::vector<std::string> profile_names;
    std::map<std::string, JournalChange> profiles;
    for (const auto& e : reg) {
        if (claimed.contains(utf8::lower(e.key)))
            continue;
        std::string path = utf8::lower(e.path);
        std::string exe;
        if (path == utf8::lower(steam::GPU_PREF) || path == utf8::lower(steam::LAYERS))
            exe = e.name;
        else if (path.rfind(utf8::lower(steam::IFEO) + "\\", 0) == 0 && utf8::lower(e.name) == "cpupriorityclass")
            exe = winpath::last_segment(winpath::parent(e.path));
        if (exe.empty())
            continue;
        claimed.insert(utf8::lower(e.key));
        std::string file = winpath::last_segment(exe);
        std::string folded = utf8::lower(file);
        auto [it, added] = profiles.try_emplace(folded, JournalChange { Kind::GameProfile, exe, "Профиль Windows для " + file, e.at, false });
        if (added)
            profile_names.push_back(folded);
        else {
            it->second.at = earliest(it->second.at, e.at);
            // The full path names the file better than the priority key's bare name.
            if (exe.size() > it->second.id.size())
                it->second.id = exe;
        }
    }
    for (const auto& n : profile_names)
        out.push_back(profiles[n]);

    for (const auto& e : reg)
        if (!claimed.contains(utf8::lower(e.key)))
            out.push_back({ Kind::Value, e.key, "Параметр реестра " + e.key, e.at, false });

    std::stable_sort(out.begin(), out.end(), [](const JournalChange& a, const JournalChange& b) {
        if ((a.at == 0) != (b.at == 0))
            return a.at != 0;
        return a.at > b.at;
    });
    return out;
}

} // namespace vorlix::tweaks

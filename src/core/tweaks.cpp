#include "core/tweaks.h"
#include "core/tweaks_detail.h"

#include <nlohmann/json.hpp>

#include "core/system.h"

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
    for (const auto& r : reg) {
        journal.remember_reg(r.hive, r.path, r.name);
        if (auto w = system::reg_write(r.hive, r.path, r.name, write_value(r.target), r.kind); !w)
            return w;
    }
    if (apply_fn) {
        journal.remember_cmds(id, apply_fn());
    } else if (!cmds.empty()) {
        journal.remember_cmds(id, revert_cmds);
        for (const auto& c : cmds)
            system::run(c);
    }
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

std::vector<std::string> _set_high_perf()
{
    std::string previous = _active_scheme();
    system::run(std::string("powercfg /setactive ") + POWER_HIGH);
    return { "powercfg /setactive " + previous };
}

std::vector<std::string> _set_ultimate()
{
    std::string previous = _active_scheme();
    auto copy = system::find_guid(system::run(std::string("powercfg -duplicatescheme ") + POWER_ULTIMATE_TEMPLATE).output);
    if (!copy)
        return { "powercfg /setactive " + previous };
    system::run("powercfg /setactive " + *copy);
    return { "powercfg /setactive " + previous, "powercfg /delete " + *copy };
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
    for (const Tweak* t : enable) {
        if (auto done = t->apply(journal); done)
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
    if (auto saved = journal.save(); !saved)
        return std::unexpected(saved.error());
    r.ok = r.errors.empty();
    r.count = static_cast<int>(enable.size() + disable.size() - r.errors.size());
    return r;
}

} // namespace vorlix::tweaks

#include "core/backup.h"

#include <nlohmann/json.hpp>
#include <optional>

#include "core/system.h"

using nlohmann::ordered_json;

namespace vorlix::system {

// One "reg" entry. In memory the first state is the exact registry data; the file spells
// it in the fields every reader knows, and in "type" where those alone would not put the
// same value back.
namespace {

struct Entry {
    std::string key;  // as first recorded
    Hive hive = HKCU;
    std::string path;
    std::string name;
    std::optional<platform::RegData> first;  // nullopt: the value did not exist
    // An entry read from the file that does not make sense: kept exactly as it was.
    std::optional<ordered_json> malformed;
};

} // namespace

struct Backup::Data {
    std::vector<Entry> reg;
    ordered_json cmds = ordered_json::object();

    Entry* find(const std::string& key)
    {
        for (auto& e : reg)
            if (e.key == key)
                return &e;
        return nullptr;
    }
    void erase(const std::string& key)
    {
        std::erase_if(reg, [&](const Entry& e) { return e.key == key; });
    }
};

namespace {

using platform::RegData;

// Types other than DWORD, QWORD and string are kept with a "type" field beside the
// fields every reader knows, so that their restore writes back exactly what was there.
const char* extra_type(RegType t)
{
    switch (t) {
    case RegType::ExpandSz: return "expand_sz";
    case RegType::MultiSz: return "multi_sz";
    case RegType::Binary: return "binary";
    case RegType::Other: return "other";
    default: return nullptr;
    }
}

// A text "type" decides alone and "kind" is not consulted, so an unknown type is refused instead
// of being read as something simpler. The nullopt returned here means "not understood", not "the
// value did not exist"; `parse_entry` makes that distinction.
std::optional<RegData> parse_first(const ordered_json& value, const ordered_json& kind, const ordered_json& type)
{
    RegData d;
    if (type.is_string()) {
        std::string t = type.get<std::string>();
        if (t == "expand_sz" && value.is_string()) {
            d.type = RegType::ExpandSz;
            d.text = value.get<std::string>();
            return d;
        }
        if (t == "multi_sz" && value.is_array()) {
            d.type = RegType::MultiSz;
            for (const auto& s : value) {
                // One bad element refuses the whole list, since a shortened list would be restored
                // as if it were the original.
                if (!s.is_string())
                    return std::nullopt;
                d.list.push_back(s.get<std::string>());
            }
            return d;
        }
        if ((t == "binary" || t == "other") && value.is_array()) {
            d.type = t == "binary" ? RegType::Binary : RegType::Other;
            for (const auto& b : value) {
                // Elements must be whole numbers from 0 to 255. Without the check, 256 would be
                // narrowed to a zero byte and -1 to 255.
                if (!b.is_number_unsigned() || b.get<std::uint64_t>() > 0xFF)
                    return std::nullopt;
                d.bytes += static_cast<char>(b.get<unsigned>());
            }
            return d;
        }
        return std::nullopt;
    }
    // With no "type" text, the entry holds one of the plain kinds, and `kind_named` has to know
    // it.
    auto k = kind.is_string() ? kind_named(kind.get<std::string>()) : std::nullopt;
    if (!k)
        return std::nullopt;
    if (*k == RegType::Sz) {
        if (!value.is_string())
            return std::nullopt;
        return RegData::sz(value.get<std::string>());
    }
    if (!value.is_number_unsigned())
        return std::nullopt;
    auto n = value.get<std::uint64_t>();
    // A DWORD holds at most 4294967295. Refusing 4294967296 here keeps the cast below from turning
    // it into 0.
    if (*k == RegType::Dword && n > 0xFFFFFFFFull)
        return std::nullopt;
    return *k == RegType::Dword ? RegData::dword(static_cast<std::uint32_t>(n)) : RegData::qword(n);
}

Entry parse_entry(const std::string& key, const ordered_json& j)
{
    Entry e;
    e.key = key;
    auto text = [&](const char* field) -> const std::string* {
        auto it = j.find(field);
        return it != j.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
    };
    const std::string* hive = j.is_object() ? text("hive") : nullptr;
    auto h = hive ? hive_named(*hive) : std::nullopt;
    if (!h || !text("path") || !text("name") || !j.contains("existed") || !j["existed"].is_boolean()) {
        e.malformed = j;
        return e;
    }
    e.hive = *h;
    e.path = *text("path");
    e.name = *text("name");
    if (j["existed"].get<bool>()) {
        auto field = [&](const char* f) { return j.contains(f) ? j[f] : ordered_json(); };
        e.first = parse_first(field("value"), field("kind"), field("type"));
        if (!e.first)
            e.malformed = j;
    }
    return e;
}

ordered_json entry_json(const Entry& e)
{
    if (e.malformed)
        return *e.malformed;
    RegValue v = e.first ? reg_value_of(*e.first) : RegValue {};
    ordered_json j = { { "hive", hive_name(e.hive) }, { "path", e.path }, { "name", e.name }, { "existed", v.exists },
        { "value", reg_value_json(v.value) }, { "kind", v.kind ? ordered_json(kind_name(*v.kind)) : ordered_json() } };
    if (e.first && extra_type(e.first->type))
        j["type"] = extra_type(e.first->type);
    return j;
}

Status restore_entry(const Entry& e)
{
    if (e.malformed)
        return fail("Повреждённая запись журнала: " + e.key);
    if (!e.first) {
        reg_delete(e.hive, e.path, e.name);
        return {};
    }
    RegData d = *e.first;
    // The platform writes only the types it knows; the rest goes back as raw data.
    if (d.type == RegType::Other)
        d.type = RegType::Binary;
    return reg_write_data(e.hive, e.path, e.name, d);
}

} // namespace

Backup::Backup()
    : Backup(BACKUP_FILE())
{
}

Backup::Backup(std::string file)
    : m_file(std::move(file))
    , m_data(new Data)
{
    // A damaged journal starts empty (and is overwritten by the next save), but a copy of
    // it stays beside it: it may be the only record of the values from before the program.
    ordered_json parsed;
    if (read_json_object(m_file, parsed) != JsonFileState::Ok)
        return;
    if (parsed.contains("reg") && parsed["reg"].is_object())
        for (auto it = parsed["reg"].begin(); it != parsed["reg"].end(); ++it)
            m_data->reg.push_back(parse_entry(it.key(), it.value()));
    if (parsed.contains("cmds") && parsed["cmds"].is_object())
        m_data->cmds = parsed["cmds"];
}

Backup::~Backup()
{
    delete m_data;
}

// Joins hive name, path and value name with backslashes. The journal looks entries up by this
// text, so another way of building it would miss existing records.
std::string Backup::key(Hive hive, std::string_view path, std::string_view name)
{
    return std::string(hive_name(hive)) + "\\" + std::string(path) + "\\" + std::string(name);
}

ordered_json Backup::data() const
{
    std::lock_guard lock(m_mutex);
    auto reg = ordered_json::object();
    for (const auto& e : m_data->reg)
        reg[e.key] = entry_json(e);
    return ordered_json { { "reg", std::move(reg) }, { "cmds", m_data->cmds } };
}

Status Backup::save()
{
    return write_json(m_file, data(), 2);
}

void Backup::remember_reg(Hive hive, std::string_view path, std::string_view name)
{
    std::string k = key(hive, path, name);
    if (has_reg(k))
        return;
    Entry e { k, hive, std::string(path), std::string(name), reg_read_data(hive, path, name), std::nullopt };
    std::lock_guard lock(m_mutex);
    if (!m_data->find(k))
        m_data->reg.push_back(std::move(e));
}

void Backup::remember_cmds(const std::string& tweak_id, const std::vector<std::string>& cmds)
{
    std::lock_guard lock(m_mutex);
    if (!m_data->cmds.contains(tweak_id))
        m_data->cmds[tweak_id] = cmds;
}

int Backup::restore_all()
{
    std::vector<Entry> reg;
    ordered_json cmds;
    {
        std::lock_guard lock(m_mutex);
        reg = m_data->reg;
        cmds = m_data->cmds;
    }
    int n = 0;
    std::vector<std::string> restored;
    for (const auto& e : reg) {
        if (restore_entry(e)) {
            ++n;
            restored.push_back(e.key);
        }
    }
    for (auto it = cmds.begin(); it != cmds.end(); ++it) {
        if (it.value().is_array())
            for (const auto& line : it.value())
                if (line.is_string())
                    run(line.get<std::string>());
        ++n;
    }
    {
        std::lock_guard lock(m_mutex);
        for (const auto& k : restored)
            m_data->erase(k);
        for (auto it = cmds.begin(); it != cmds.end(); ++it)
            m_data->cmds.erase(it.key());
    }
    (void)save();
    return n;
}

Status Backup::restore_tweak(const std::vector<std::string>& keys, const std::string& tweak_id)
{
    Status first_failure;
    for (const auto& k : keys) {
        Entry entry;
        {
            std::lock_guard lock(m_mutex);
            Entry* found = m_data->find(k);
            if (!found)
                continue;
            entry = *found;
        }
        auto restored = restore_entry(entry);
        if (restored) {
            std::lock_guard lock(m_mutex);
            m_data->erase(k);
        } else if (first_failure) {
            first_failure = restored;
        }
    }
    ordered_json lines = ordered_json::array();
    {
        std::lock_guard lock(m_mutex);
        if (m_data->cmds.contains(tweak_id)) {
            lines = m_data->cmds[tweak_id];
            m_data->cmds.erase(tweak_id);
        }
    }
    if (lines.is_array())
        for (const auto& line : lines)
            if (line.is_string())
                run(line.get<std::string>());
    if (auto saved = save(); !saved)
        return saved;
    return first_failure;
}

bool Backup::has_changes() const
{
    std::lock_guard lock(m_mutex);
    // Malformed entries count as changes too, as they stay in the journal.
    return !m_data->reg.empty() || !m_data->cmds.empty();
}

bool Backup::has_reg(const std::string& key) const
{
    std::lock_guard lock(m_mutex);
    return m_data->find(key) != nullptr;
}

bool Backup::has_cmds(const std::string& tweak_id) const
{
    std::lock_guard lock(m_mutex);
    return m_data->cmds.contains(tweak_id);
}

bool create_restore_point()
{
    // Lifts Windows' minimum interval between restore points; not journalled.
    (void)reg_write(HKLM, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\SystemRestore",
        "SystemRestorePointCreationFrequency", std::uint64_t { 0 });
    powershell("Enable-ComputerRestore -Drive \"$env:SystemDrive\\\"", 60);
    // `-ErrorAction Stop` makes the cmdlet's errors reach the catch block, which prints their
    // message in place of OK; the search below tells the two apart.
    std::string out = powershell("try { Checkpoint-Computer -Description 'Vorlix' -RestorePointType MODIFY_SETTINGS "
                                 "-ErrorAction Stop; 'OK' } catch { $_.Exception.Message }",
        300);
    return out.find("OK") != std::string::npos;
}

} // namespace vorlix::system

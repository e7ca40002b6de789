#include "core/journal/journal.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/base/data_folder.h"
#include "core/base/processes.h"
#include "core/base/registry.h"
#include "core/base/state_files.h"
#include "platform/utf8.h"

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
    // The exact type and bytes, for a first state that `first` alone would not put back.
    std::optional<platform::RegRaw> raw;
    // An entry read from the file that does not make sense: kept exactly as it was.
    std::optional<ordered_json> malformed;
    std::int64_t at = 0;  // when it was recorded (seconds since 1970); 0: not known
};

std::int64_t now_seconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::int64_t time_field(const ordered_json& j)
{
    return j.is_number_integer() && j.get<std::int64_t>() > 0 ? j.get<std::int64_t>() : 0;
}

// Registry key and value names compare without regard to case, so two spellings of one
// path are one entry (the first state stays with the first spelling).
std::string folded(std::string_view key)
{
    return utf8::lower(key);
}

} // namespace

struct Backup::Data {
    std::vector<Entry> reg;
    ordered_json cmds = ordered_json::object();
    std::map<std::string, std::int64_t> cmds_at;

    Entry* find(const std::string& key)
    {
        std::string f = folded(key);
        for (auto& e : reg)
            if (folded(e.key) == f)
                return &e;
        return nullptr;
    }
    void erase(const std::string& key)
    {
        std::string f = folded(key);
        std::erase_if(reg, [&](const Entry& e) { return folded(e.key) == f; });
    }
    // The journal as read from its file; what is missing or not understood reads as empty.
    void load(const ordered_json& parsed);
    // Adds what `newer` recorded that this does not hold yet; what this holds stays.
    void merge(const Data& newer)
    {
        for (const auto& e : newer.reg)
            if (!find(e.key))
                reg.push_back(e);
        for (auto it = newer.cmds.begin(); it != newer.cmds.end(); ++it)
            if (!cmds.contains(it.key())) {
                cmds[it.key()] = it.value();
                if (auto t = newer.cmds_at.find(it.key()); t != newer.cmds_at.end())
                    cmds_at[it.key()] = t->second;
            }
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
                if (!s.is_string())
                    return std::nullopt;
                d.list.push_back(s.get<std::string>());
            }
            return d;
        }
        if ((t == "binary" || t == "other") && value.is_array()) {
            d.type = t == "binary" ? RegType::Binary : RegType::Other;
            for (const auto& b : value) {
                if (!b.is_number_unsigned() || b.get<std::uint64_t>() > 0xFF)
                    return std::nullopt;
                d.bytes += static_cast<char>(b.get<unsigned>());
            }
            return d;
        }
        return std::nullopt;
    }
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
    if (*k == RegType::Dword && n > 0xFFFFFFFFull)
        return std::nullopt;
    return *k == RegType::Dword ? RegData::dword(static_cast<std::uint32_t>(n)) : RegData::qword(n);
}

std::string hex_of(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::optional<std::string> bytes_of_hex(const std::string& hex)
{
    if (hex.size() % 2)
        return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = digit(hex[i]), lo = digit(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

// "raw_type" and "raw" (hexadecimal bytes): the exact stored form. nullopt when absent;
// `bad` when present but not readable.
std::optional<platform::RegRaw> parse_raw(const ordered_json& j, bool& bad)
{
    if (!j.contains("raw_type") && !j.contains("raw"))
        return std::nullopt;
    const auto& type = j.contains("raw_type") ? j["raw_type"] : ordered_json();
    const auto& hex = j.contains("raw") ? j["raw"] : ordered_json();
    auto bytes = hex.is_string() ? bytes_of_hex(hex.get<std::string>()) : std::nullopt;
    if (!type.is_number_unsigned() || type.get<std::uint64_t>() > 0xFFFFFFFFull || !bytes) {
        bad = true;
        return std::nullopt;
    }
    return platform::RegRaw { static_cast<std::uint32_t>(type.get<std::uint64_t>()), *bytes };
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
    bool has_existed = h && j.contains("existed");
    if (!h || !text("path") || !text("name") || (has_existed && !j["existed"].is_boolean())) {
        e.malformed = j;
        return e;
    }
    e.hive = *h;
    e.path = *text("path");
    e.name = *text("name");
    auto field = [&](const char* f) { return j.contains(f) ? j[f] : ordered_json(); };
    e.at = time_field(field("at"));
    // Without "existed", a value that is there tells that the value existed: putting it
    // back loses less than deleting it.
    bool existed = has_existed ? j["existed"].get<bool>() : !field("value").is_null();
    if (!existed)
        return e;
    bool bad_raw = false;
    e.raw = parse_raw(j, bad_raw);
    e.first = parse_first(field("value"), field("kind"), field("type"));
    if (!e.first && e.raw)
        e.first = RegData { RegType::Other, 0, {}, {}, e.raw->bytes };
    if (!e.first || bad_raw)
        e.malformed = j;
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
    if (e.raw) {
        j["raw_type"] = e.raw->type;
        j["raw"] = hex_of(e.raw->bytes);
    }
    if (e.at)
        j["at"] = e.at;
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
    if (e.raw)
        return reg_write_raw(e.hive, e.path, e.name, *e.raw);
    RegData d = *e.first;
    // The platform writes only the types it knows; the rest goes back as raw data.
    if (d.type == RegType::Other)
        d.type = RegType::Binary;
    return reg_write_data(e.hive, e.path, e.name, d);
}

const char* UNREADABLE = "Журнал изменений backup.json сейчас не читается (возможно, его держит другая программа). "
                         "Чтобы не потерять записанные в нём исходные значения, изменения не внесены: "
                         "закройте эту программу и повторите.";

void run_lines(const ordered_json& lines)
{
    if (lines.is_array())
        for (const auto& line : lines)
            if (line.is_string())
                run(line.get<std::string>());
}

} // namespace

void Backup::Data::load(const ordered_json& parsed)
{
    if (parsed.contains("reg") && parsed["reg"].is_object())
        for (auto it = parsed["reg"].begin(); it != parsed["reg"].end(); ++it)
            reg.push_back(parse_entry(it.key(), it.value()));
    if (parsed.contains("cmds") && parsed["cmds"].is_object())
        cmds = parsed["cmds"];
    if (parsed.contains("cmds_at") && parsed["cmds_at"].is_object())
        for (auto it = parsed["cmds_at"].begin(); it != parsed["cmds_at"].end(); ++it)
            if (cmds.contains(it.key()) && time_field(it.value()))
                cmds_at[it.key()] = time_field(it.value());
}

Backup::Backup()
    : Backup(BACKUP_FILE())
{
}

Backup::Backup(std::string file)
    : m_file(std::move(file))
    , m_data(new Data)
    , m_saved(new Data)
{
    // A damaged journal starts empty, moved aside first: it may be the only record of the
    // values from before the program.
    ordered_json parsed;
    auto state = read_state_file(m_file, parsed);
    if (state == JsonFileState::Unreadable) {
        m_unreadable = true;
        return;
    }
    if (state != JsonFileState::Ok)
        return;
    m_data->load(parsed);
    *m_saved = *m_data;
}

Backup::~Backup()
{
    delete m_data;
    delete m_saved;
}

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
    ordered_json out { { "reg", std::move(reg) }, { "cmds", m_data->cmds } };
    for (const auto& [id, at] : m_data->cmds_at)
        if (m_data->cmds.contains(id))
            out["cmds_at"][id] = at;
    return out;
}

std::vector<Backup::Recorded> Backup::reg_entries() const
{
    std::lock_guard lock(m_mutex);
    std::vector<Recorded> out;
    for (const auto& e : m_data->reg)
        out.push_back({ e.key, e.hive, e.path, e.name, e.at });
    return out;
}

std::vector<Backup::Recorded> Backup::cmds_entries() const
{
    std::lock_guard lock(m_mutex);
    std::vector<Recorded> out;
    for (auto it = m_data->cmds.begin(); it != m_data->cmds.end(); ++it) {
        auto t = m_data->cmds_at.find(it.key());
        out.push_back({ it.key(), Hive::CurrentUser, "", "", t == m_data->cmds_at.end() ? 0 : t->second });
    }
    return out;
}

void Backup::reload_if_unreadable()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_unreadable)
            return;
    }
    // Longer than at start: the user is waiting for a change, not for the window.
    ordered_json parsed;
    auto state = read_state_file(m_file, parsed, JsonShape::Object, std::chrono::milliseconds(1000));
    if (state == JsonFileState::Unreadable)
        return;
    Data loaded;
    if (state == JsonFileState::Ok)
        loaded.load(parsed);
    std::lock_guard lock(m_mutex);
    *m_saved = loaded;
    // What the file holds is older than anything recorded since, so its first states win.
    loaded.merge(*m_data);
    *m_data = std::move(loaded);
    m_unreadable = false;
}

Status Backup::ready()
{
    reload_if_unreadable();
    std::lock_guard lock(m_mutex);
    if (m_unreadable)
        return fail(UNREADABLE);
    return {};
}

Status Backup::save()
{
    reload_if_unreadable();
    {
        std::lock_guard lock(m_mutex);
        if (m_unreadable) {
            // Never replace a journal that could not be read: it may hold every original.
            *m_data = *m_saved;
            m_dirty = false;
            return fail(UNREADABLE);
        }
    }
    ordered_json all = data();
    auto written = write_json(m_file, all, 2);
    std::lock_guard lock(m_mutex);
    m_dirty = false;
    if (!written) {
        *m_data = *m_saved;
        return written;
    }
    *m_saved = *m_data;
    return {};
}

Status Backup::commit()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_dirty && !m_unreadable)
            return {};
    }
    return save();
}

void Backup::remember_reg(Hive hive, std::string_view path, std::string_view name)
{
    std::string k = key(hive, path, name);
    if (has_reg(k))
        return;
    auto first = reg_read_data(hive, path, name);
    auto raw = first ? reg_read_odd(hive, path, name) : std::nullopt;
    Entry e { k, hive, std::string(path), std::string(name), std::move(first), std::move(raw), std::nullopt, now_seconds() };
    std::lock_guard lock(m_mutex);
    if (!m_data->find(k)) {
        m_data->reg.push_back(std::move(e));
        m_dirty = true;
    }
}

void Backup::remember_cmds(const std::string& tweak_id, const std::vector<std::string>& cmds)
{
    std::lock_guard lock(m_mutex);
    if (!m_data->cmds.contains(tweak_id)) {
        m_data->cmds[tweak_id] = cmds;
        m_data->cmds_at[tweak_id] = now_seconds();
        m_dirty = true;
    }
}

void Backup::append_cmds(const std::string& tweak_id, const std::vector<std::string>& cmds)
{
    std::lock_guard lock(m_mutex);
    auto& list = m_data->cmds[tweak_id];
    if (!list.is_array())
        list = ordered_json::array();
    m_data->cmds_at.emplace(tweak_id, now_seconds());
    for (const auto& c : cmds) {
        if (std::find(list.begin(), list.end(), ordered_json(c)) == list.end()) {
            list.push_back(c);
            m_dirty = true;
        }
    }
}

std::optional<std::vector<std::string>> Backup::cmds_of(const std::string& tweak_id) const
{
    std::lock_guard lock(m_mutex);
    if (!m_data->cmds.contains(tweak_id))
        return std::nullopt;
    std::vector<std::string> out;
    const auto& list = m_data->cmds[tweak_id];
    if (list.is_array())
        for (const auto& line : list)
            if (line.is_string())
                out.push_back(line.get<std::string>());
    return out;
}

Backup::RestoreSummary Backup::restore_all()
{
    RestoreSummary summary;
    if (auto r = ready(); !r) {
        summary.error = r.error().message;
        return summary;
    }
    std::vector<Entry> reg;
    ordered_json cmds;
    {
        std::lock_guard lock(m_mutex);
        reg = m_data->reg;
        cmds = m_data->cmds;
    }
    std::vector<std::string> restored, skipped;
    for (auto e = reg.rbegin(); e != reg.rend(); ++e) {
        if (e->malformed)
            skipped.push_back(e->key);
        else if (restore_entry(*e)) {
            ++summary.count;
            restored.push_back(e->key);
        }
    }
    std::vector<std::string> ids;
    for (auto it = cmds.begin(); it != cmds.end(); ++it)
        ids.push_back(it.key());
    for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
        run_lines(cmds[*id]);
        ++summary.count;
    }
    {
        std::lock_guard lock(m_mutex);
        for (const auto& k : restored)
            m_data->erase(k);
        for (const auto& id : ids) {
            m_data->cmds.erase(id);
            m_data->cmds_at.erase(id);
        }
    }
    std::vector<std::string> problems;
    if (!skipped.empty()) {
        std::string keys;
        for (const auto& k : skipped)
            keys += (keys.empty() ? "" : ", ") + k;
        problems.push_back("Повреждённые записи журнала пропущены и оставлены в нём: " + keys);
    }
    if (auto saved = save(); !saved)
        problems.push_back(saved.error().message + " (значения восстановлены, но их записи остались в журнале)");
    for (const auto& p : problems)
        summary.error += (summary.error.empty() ? "" : "; ") + p;
    return summary;
}

Status Backup::restore_tweak(const std::vector<std::string>& keys, const std::string& tweak_id)
{
    if (auto r = ready(); !r)
        return r;
    Status first_failure;
    for (auto k = keys.rbegin(); k != keys.rend(); ++k) {
        Entry entry;
        {
            std::lock_guard lock(m_mutex);
            Entry* found = m_data->find(*k);
            if (!found)
                continue;
            entry = *found;
        }
        auto restored = restore_entry(entry);
        if (restored) {
            std::lock_guard lock(m_mutex);
            m_data->erase(*k);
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
            m_data->cmds_at.erase(tweak_id);
        }
    }
    run_lines(lines);
    if (auto saved = save(); !saved)
        return saved;
    return first_failure;
}

bool Backup::has_changes() const
{
    std::lock_guard lock(m_mutex);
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
    std::string out = powershell("try { Checkpoint-Computer -Description 'Vorlix' -RestorePointType MODIFY_SETTINGS "
                                 "-ErrorAction Stop; 'OK' } catch { $_.Exception.Message }",
        300);
    return out.find("OK") != std::string::npos;
}

} // namespace vorlix::system

#include "core/backup.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "common/json_text.h"
#include "core/system.h"
#include "platform/utf8.h"

using nlohmann::ordered_json;

namespace vorlix::system {

struct Backup::Data {
    ordered_json reg = ordered_json::object();
    ordered_json cmds = ordered_json::object();
};

namespace {

// Types other than DWORD, QWORD and string are kept with a "type" field beside the
// fields every reader knows, so that their restore writes back exactly what was there.
const char* extra_type(platform::RegType t)
{
    switch (t) {
    case platform::RegType::ExpandSz: return "expand_sz";
    case platform::RegType::MultiSz: return "multi_sz";
    case platform::RegType::Binary: return "binary";
    case platform::RegType::Other: return "other";
    default: return nullptr;
    }
}

Status restore_entry(const ordered_json& e)
{
    std::string hive = e.value("hive", "");
    std::string path = e.value("path", "");
    std::string name = e.value("name", "");
    if (!e.value("existed", false)) {
        reg_delete(hive, path, name);
        return {};
    }
    const ordered_json& value = e.contains("value") ? e["value"] : ordered_json();
    if (e.contains("type") && e["type"].is_string()) {
        std::string type = e["type"].get<std::string>();
        platform::RegData d;
        if (type == "expand_sz" && value.is_string()) {
            d.type = platform::RegType::ExpandSz;
            d.text = value.get<std::string>();
        } else if (type == "multi_sz" && value.is_array()) {
            d.type = platform::RegType::MultiSz;
            for (const auto& s : value)
                if (s.is_string())
                    d.list.push_back(s.get<std::string>());
        } else if ((type == "binary" || type == "other") && value.is_array()) {
            d.type = platform::RegType::Binary;
            // Signed in a journal still in memory (reg_value_json), unsigned once reloaded.
            for (const auto& b : value)
                if (b.is_number_integer())
                    d.bytes += static_cast<char>(b.get<unsigned>() & 0xFF);
        } else {
            return fail("Повреждённая запись журнала: " + path + "\\" + name);
        }
        return reg_write_data(hive, path, name, d);
    }
    std::string kind = e.contains("kind") && e["kind"].is_string() ? e["kind"].get<std::string>() : "";
    if (value.is_number_unsigned())
        return reg_write(hive, path, name, value.get<std::uint64_t>(), kind);
    if (value.is_string())
        return reg_write(hive, path, name, value.get<std::string>(), kind);
    return fail("Повреждённая запись журнала: " + path + "\\" + name);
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
        m_data->reg = parsed["reg"];
    if (parsed.contains("cmds") && parsed["cmds"].is_object())
        m_data->cmds = parsed["cmds"];
}

Backup::~Backup()
{
    delete m_data;
}

std::string Backup::key(std::string_view hive, std::string_view path, std::string_view name)
{
    return std::string(hive) + "\\" + std::string(path) + "\\" + std::string(name);
}

ordered_json Backup::data() const
{
    std::lock_guard lock(m_mutex);
    return ordered_json { { "reg", m_data->reg }, { "cmds", m_data->cmds } };
}

Status Backup::save()
{
    return write_json(m_file, data(), 2);
}

void Backup::remember_reg(std::string_view hive, std::string_view path, std::string_view name)
{
    std::string k = key(hive, path, name);
    if (has_reg(k))
        return;
    auto raw = reg_read_data(hive, path, name);
    RegValue v = reg_read(hive, path, name);
    ordered_json e = { { "hive", hive }, { "path", path }, { "name", name }, { "existed", v.exists },
        { "value", reg_value_json(v.value) }, { "kind", v.kind ? ordered_json(*v.kind) : ordered_json() } };
    if (raw && extra_type(raw->type))
        e["type"] = extra_type(raw->type);
    std::lock_guard lock(m_mutex);
    if (!m_data->reg.contains(k))
        m_data->reg[k] = std::move(e);
}

void Backup::remember_cmds(const std::string& tweak_id, const std::vector<std::string>& cmds)
{
    std::lock_guard lock(m_mutex);
    if (!m_data->cmds.contains(tweak_id))
        m_data->cmds[tweak_id] = cmds;
}

int Backup::restore_all()
{
    ordered_json journal = data();
    int n = 0;
    std::vector<std::string> restored;
    for (auto it = journal["reg"].begin(); it != journal["reg"].end(); ++it) {
        if (restore_entry(it.value())) {
            ++n;
            restored.push_back(it.key());
        }
    }
    for (auto it = journal["cmds"].begin(); it != journal["cmds"].end(); ++it) {
        if (it.value().is_array())
            for (const auto& line : it.value())
                if (line.is_string())
                    run(line.get<std::string>());
        ++n;
    }
    {
        std::lock_guard lock(m_mutex);
        for (const auto& k : restored)
            m_data->reg.erase(k);
        for (auto it = journal["cmds"].begin(); it != journal["cmds"].end(); ++it)
            m_data->cmds.erase(it.key());
    }
    (void)save();
    return n;
}

Status Backup::restore_tweak(const std::vector<std::string>& keys, const std::string& tweak_id)
{
    Status first_failure;
    for (const auto& k : keys) {
        ordered_json entry;
        {
            std::lock_guard lock(m_mutex);
            if (!m_data->reg.contains(k))
                continue;
            entry = m_data->reg[k];
        }
        auto restored = restore_entry(entry);
        if (restored) {
            std::lock_guard lock(m_mutex);
            m_data->reg.erase(k);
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
    return !m_data->reg.empty() || !m_data->cmds.empty();
}

bool Backup::has_reg(const std::string& key) const
{
    std::lock_guard lock(m_mutex);
    return m_data->reg.contains(key);
}

bool Backup::has_cmds(const std::string& tweak_id) const
{
    std::lock_guard lock(m_mutex);
    return m_data->cmds.contains(tweak_id);
}

bool create_restore_point()
{
    // Lifts Windows' minimum interval between restore points; not journalled.
    (void)reg_write("HKLM", "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\SystemRestore",
        "SystemRestorePointCreationFrequency", std::uint64_t { 0 });
    powershell("Enable-ComputerRestore -Drive \"$env:SystemDrive\\\"", 60);
    std::string out = powershell("try { Checkpoint-Computer -Description 'Vorlix' -RestorePointType MODIFY_SETTINGS "
                                 "-ErrorAction Stop; 'OK' } catch { $_.Exception.Message }",
        300);
    return out.find("OK") != std::string::npos;
}

} // namespace vorlix::system

#include "server/cleaner/json.h"

using nlohmann::ordered_json;

namespace vorlix::server {

namespace {

ordered_json text_or_null(const std::string& text)
{
    return text.empty() ? ordered_json(nullptr) : ordered_json(text);
}

} // namespace

ordered_json categories_json()
{
    ordered_json out = ordered_json::array();
    for (auto& c : cleaner::CATEGORIES())
        out.push_back(ordered_json { { "id", c.id }, { "title", c.title }, { "icon", c.icon }, { "desc", c.desc },
            { "risk", c.risk }, { "default", c.default_on }, { "note", text_or_null(c.note) }, { "admin", c.admin } });
    return out;
}

ordered_json junk_status_json(const cleaner::JunkScan::Status& status)
{
    ordered_json results = ordered_json::object();
    for (auto& [id, a] : status.results)
        results[id] = ordered_json { { "size", a.bytes }, { "count", a.count } };
    return ordered_json { { "running", status.running }, { "results", results } };
}

ordered_json drives_json(const std::vector<cleaner::Drive>& drives)
{
    ordered_json out = ordered_json::array();
    for (auto& d : drives)
        out.push_back(ordered_json { { "path", d.path }, { "total", d.total }, { "used", d.used }, { "free", d.free },
            { "percent", d.percent }, { "system", d.system } });
    return out;
}

ordered_json disk_status_json(const cleaner::DiskScan::Status& s)
{
    return ordered_json { { "running", s.running }, { "drive", s.drive ? ordered_json(*s.drive) : ordered_json(nullptr) },
        { "files", s.files }, { "current", s.current }, { "done", s.done } };
}

ordered_json node_json(const cleaner::Node& node)
{
    ordered_json items = ordered_json::array();
    for (auto& i : node.items) {
        if (i.file)
            items.push_back(ordered_json { { "path", i.path }, { "name", i.name }, { "size", i.size }, { "file", true },
                { "hint", i.hint }, { "kind", i.kind } });
        else
            items.push_back(ordered_json { { "path", i.path }, { "name", i.name }, { "size", i.size }, { "hint", i.hint },
                { "kind", i.kind }, { "has_children", i.has_children } });
    }
    return ordered_json { { "path", node.path ? ordered_json(*node.path) : ordered_json(nullptr) }, { "size", node.size },
        { "items", items } };
}

ordered_json top_files_json(const std::vector<cleaner::TopFile>& files)
{
    ordered_json out = ordered_json::array();
    for (auto& f : files)
        out.push_back(ordered_json { { "path", f.path }, { "name", f.name }, { "size", f.size }, { "kind", f.kind },
            { "hint", f.hint } });
    return out;
}

ordered_json memory_json(const cleaner::MemoryInfo& m)
{
    return ordered_json { { "total", m.total }, { "used", m.used }, { "standby", m.standby }, { "free", m.free },
        { "percent", m.percent } };
}

} // namespace vorlix::server

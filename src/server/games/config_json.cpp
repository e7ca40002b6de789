#include "server/games/config_json.h"

namespace vorlix::server {

using nlohmann::ordered_json;

ordered_json cs2_status_json(const game_configs::Cs2Status& s)
{
    if (!s.found)
        return ordered_json { { "found", false } };
    ordered_json changes = ordered_json::array();
    for (const auto& c : s.changes)
        changes.push_back(ordered_json {
            { "key", c.key }, { "label", c.label }, { "old", c.old_value }, { "new", c.new_value }, { "same", c.same } });
    return ordered_json {
        { "found", true },
        { "path", s.path },
        { "running", s.running },
        { "res", s.res },
        { "aspect", s.aspect },
        { "fullscreen", s.fullscreen },
        { "fps_vs_1080", s.fps_vs_1080 ? ordered_json(*s.fps_vs_1080) : ordered_json(nullptr) },
        { "changes", std::move(changes) },
        { "has_backup", s.has_backup },
    };
}

ordered_json cs2_apply_json(const Result<int>& r)
{
    if (r)
        return ordered_json { { "ok", true }, { "changed", *r } };
    return ordered_json { { "ok", false }, { "error", r.error().message } };
}

ordered_json cs2_restore_json(const Status& r)
{
    if (r)
        return ordered_json { { "ok", true } };
    return ordered_json { { "ok", false }, { "error", r.error().message } };
}

ordered_json gta_status_json(const gta_config::GtaStatus& s)
{
    ordered_json files = ordered_json::array();
    for (const auto& f : s.files) {
        ordered_json o { { "path", f.file.path }, { "name", f.file.name }, { "kind", f.file.kind } };
        if (f.error) {
            o["error"] = *f.error;
        } else {
            o["diff"] = f.diff;
            o["has_backup"] = f.has_backup;
        }
        files.push_back(std::move(o));
    }
    return ordered_json { { "found", s.found }, { "files", std::move(files) }, { "running", s.running } };
}

ordered_json gta_apply_json(const Result<gta_config::GtaApplied>& r)
{
    if (r)
        return ordered_json { { "ok", true }, { "changed", r->changed }, { "files", r->files } };
    return ordered_json { { "ok", false }, { "error", r.error().message } };
}

ordered_json gta_restore_json(const gta_config::GtaRestore& r)
{
    return ordered_json { { "ok", r.status.has_value() }, { "count", r.count },
        { "error", r.status ? std::string() : r.status.error().message } };
}

} // namespace vorlix::server

// The cleaner's routes: junk categories, their measurement and cleaning; the disk analyser's
// drives, scan and folder tree; the memory status and purge.
#include "core/base/elevation.h"
#include "server/cleaner/json.h"
#include "server/base/query.h"
#include "server/cleaner/routes.h"

using nlohmann::ordered_json;

namespace vorlix::server {

http::Response get_clean_cats(const Call&)
{
    return send(200, categories_json());
}

http::Response get_clean_status(const Call& c)
{
    return send(200, junk_status_json(c.st.junk.status()));
}

http::Response post_clean_scan(const Call& c)
{
    c.st.junk.start();
    return send(200, ordered_json { { "ok", true } });
}

http::Response post_clean_run(const Call& c)
{
    std::vector<const cleaner::Category*> kept;
    for (auto& id : c.texts("ids"))
        if (auto cat = cleaner::CAT_BY_ID(id))
            kept.push_back(cat);
    bool elevated = system::is_admin();
    for (auto cat : kept)
        if (cat->admin && !elevated)
            return send(200, ordered_json { { "ok", false }, { "error", "admin" } });
    std::uint64_t freed = 0, skipped = 0;
    ordered_json per = ordered_json::object();
    for (auto cat : kept) {
        cleaner::Cleaned r;
        try {
            r = cleaner::clean(*cat);
        } catch (const std::exception&) {
            // One category's failure costs only that category.
        }
        freed += r.freed;
        skipped += r.skipped;
        per[cat->id] = r.freed;
    }
    return send(200, ordered_json { { "ok", true }, { "freed", freed }, { "skipped", skipped }, { "per", per } });
}

http::Response get_disk_drives(const Call&)
{
    return send(200, drives_json(cleaner::drives()));
}

http::Response get_disk_status(const Call& c)
{
    return send(200, disk_status_json(c.st.disk.status()));
}

http::Response get_disk_node(const Call& c)
{
    return send(200, node_json(c.st.disk.node(query_value(c.query, "path"))));
}

http::Response get_disk_top(const Call& c)
{
    return send(200, top_files_json(c.st.disk.top_files()));
}

http::Response post_disk_scan(const Call& c)
{
    std::string drive = c.text("drive");
    c.st.disk.start(drive.empty() ? cleaner::SYSDRIVE() : drive);
    return send(200, ordered_json { { "ok", true } });
}

http::Response get_mem(const Call&)
{
    return send(200, memory_json(cleaner::memory_info()));
}

http::Response post_mem_purge(const Call& c)
{
    if (!system::is_admin())
        return send(200, ordered_json { { "ok", false }, { "error", "admin" } });
    auto field = c.field("mode");
    std::string mode = field.is_string() ? field.get<std::string>() : "standby";
    auto before = cleaner::memory_info();
    bool ok = false;
    std::string error;
    try {
        ok = c.st.memory.purge_memory(mode);
        if (!ok)
            error = "код " + c.st.memory.last_error();
    } catch (const std::exception& e) {
        error = e.what();
    }
    auto after = cleaner::memory_info();
    return send(200, ordered_json { { "ok", ok }, { "before", memory_json(before) }, { "after", memory_json(after) },
        { "error", error } });
}

} // namespace vorlix::server

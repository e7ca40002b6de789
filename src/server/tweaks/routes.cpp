// The tweaks' routes: the batch, the full restore, restore points, and the first-run backup.
#include <exception>
#include <filesystem>
#include <optional>

#include "core/base/elevation.h"
#include "core/tweaks/first_run.h"
#include "core/base/settings.h"
#include "core/tweaks/tweaks.h"
#include "platform/utf8.h"
#include "server/tweaks/journal_json.h"
#include "server/tweaks/routes.h"
#include "server/base/call.h"

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace vorlix::server {

http::Response post_tweaks(const Call& c)
{
    auto enable = c.texts("enable");
    auto disable = c.texts("disable");
    bool restore_point = c.flag("restore_point");
    // The batch runs on the tweaks job, one at a time, and the reply waits for it; what it
    // throws is thrown again here, so it ends in the same 500 reply as any route's failure.
    std::optional<Result<tweaks::BatchResult>> r;
    std::exception_ptr thrown;
    c.st.tweaks_job.run_and_wait([&](jobs::Context& job) {
        job.step("Применение твиков");
        try {
            r = tweaks::apply_tweaks(enable, disable, restore_point, c.st.backup, c.st.lock);
        } catch (...) {
            thrown = std::current_exception();
        }
    });
    if (thrown)
        std::rethrow_exception(thrown);
    if (!*r)
        throw RouteFailure("Не удалось сохранить журнал изменений: " + r->error().message);
    const auto& b = **r;
    if (b.admin_needed)
        return send(200, ordered_json { { "ok", false }, { "error", "admin" } });
    return send(200, ordered_json { { "ok", b.ok }, { "errors", b.errors }, { "reboot", b.reboot }, { "count", b.count } });
}

http::Response get_journal(const Call& c)
{
    return send(200, journal_json(tweaks::journal_changes(c.st.backup)));
}

http::Response post_restore_all(const Call& c)
{
    if (!system::is_admin())
        return send(200, ordered_json { { "ok", false }, { "count", -1 }, { "error", "admin" } });
    std::lock_guard lock(c.st.lock);
    auto r = c.st.backup.restore_all();
    return send(200, ordered_json { { "ok", r.error.empty() }, { "count", r.count }, { "error", r.error } });
}

http::Response post_restore_point(const Call&)
{
    if (!system::is_admin())
        return send(200, ordered_json { { "ok", false }, { "error", "admin" } });
    return send(200, ordered_json { { "ok", system::create_restore_point() } });
}

http::Response post_pick_folder(const Call&)
{
    return send(200, ordered_json { { "path", system::IS_WINDOWS() ? first_run::pick_folder() : std::string() } });
}

http::Response post_backup(const Call& c)
{
    std::string path = c.text("path");
    std::error_code ec;
    if (path.empty() || !fs::is_directory(utf8::to_path(path), ec))
        return send(200, ordered_json { { "ok", false }, { "error", "Папка не найдена" } });
    auto r = first_run::make_backup(c.st.settings, path, tweaks::TWEAKS(), c.flag("restore_point", true));
    if (!r)
        return send(200, ordered_json { { "ok", false }, { "error", r.error().message } });
    return send(200, ordered_json { { "ok", true }, { "path", r->path }, { "reg_files", r->reg_files },
        { "restore_point", r->restore_point ? ordered_json(*r->restore_point) : ordered_json() } });
}

http::Response post_skip_backup(const Call& c)
{
    if (auto u = c.st.settings.update(ordered_json { { "first_run_done", true } }); !u)
        return send(200, ordered_json { { "ok", false }, { "error", u.error().message } });
    return send(200, ordered_json { { "ok", true } });
}

} // namespace vorlix::server

#include "core/update/updater.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/base/data_folder.h"
#include "core/base/elevation.h"
#include "core/base/version.h"
#include "core/base/web.h"
#include "platform/held_file.h"
#include "platform/platform.h"
#include "platform/utf8.h"

namespace vorlix::updater {

namespace {

double now()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The last path segment of an address, without its query.
std::string file_of(const std::string& url)
{
    std::string path = url.substr(0, url.find_first_of("?#"));
    return path.substr(path.rfind('/') + 1);
}

} // namespace

Actions program_actions()
{
    Actions a;
    // Only the installed program can be replaced by the installer: the shipped executable
    // with the installer's uninstaller beside it (a development build has none).
    a.can_install = [] {
        if (!system::IS_WINDOWS())
            return false;
        auto exe = utf8::to_path(platform::host().executable_path());
        std::error_code ec;
        return utf8::lower(utf8::from_path(exe.filename())) == "vorlix.exe"
            && std::filesystem::exists(exe.parent_path() / "Uninstall.exe", ec);
    };
    a.start_installer = [](const std::string& exe, const std::vector<std::string>& args) {
        platform::Command cmd;
        cmd.program = exe;
        cmd.args = args;
        return platform::processes().start(cmd) != nullptr;
    };
    a.end_program = [] { platform::host().exit_now(0); };
    a.temp_dir = [] {
        std::error_code ec;
        return utf8::from_path(std::filesystem::temp_directory_path(ec));
    };
    return a;
}

Updater::Updater(const web::Services& web, Actions actions)
    : m_web(web)
    , m_actions(std::move(actions))
{
}

void Updater::set_actions(Actions actions)
{
    std::lock_guard lock(m_mutex);
    m_actions = std::move(actions);
}

UpdateInfo Updater::check(bool force)
{
    web::Config cfg = m_web.config();
    if (cfg.update_repo.empty() && cfg.update_manifest.empty()) {
        UpdateInfo none;
        none.current = version::VERSION;
        none.configured = false;
        return none;
    }
    {
        std::lock_guard lock(m_mutex);
        if (m_info && !force && now() - m_checked_at < 600)
            return *m_info;
    }
    platform::HttpRequest r;
    r.timeout_ms = 10'000;
    r.headers = { { "User-Agent", UA } };
    bool manifest = !cfg.update_manifest.empty();
    if (manifest) {
        r.url = cfg.update_manifest + "?t=" + std::to_string(static_cast<long long>(now()));
    } else {
        r.url = cfg.github_api + "/repos/" + cfg.update_repo + "/releases/latest";
        r.headers.emplace_back("Accept", ACCEPT);
    }
    std::string why;
    std::optional<UpdateInfo> info;
    auto reply = m_web.fetch(r);
    if (!reply)
        why = reply.error().message;
    else if (reply->status != 200)
        why = "Сервер обновлений ответил " + std::to_string(reply->status);
    else
        info = manifest ? parse_manifest(reply->body, version::VERSION, why) : parse_release(reply->body, version::VERSION, why);

    std::lock_guard lock(m_mutex);
    if (!info) {
        UpdateInfo failed;
        failed.current = version::VERSION;
        failed.error = why;
        m_info = failed;
        return failed;
    }
    info->can_install = m_actions.can_install && m_actions.can_install();
    m_info = info;
    m_checked_at = now();
    return *info;
}

bool Updater::install(jobs::Runner& runner)
{
    UpdateInfo info;
    {
        std::lock_guard lock(m_mutex);
        if (!m_info || !m_info->available || m_info->sha256.empty() || m_state.state == "downloading"
            || m_state.state == "installing")
            return false;
        info = *m_info;
    }
    return runner.start([this, info](jobs::Context&) { download(info); },
        [this] { set_state({ "downloading", 0, "" }); });
}

DownloadState Updater::state() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

void Updater::set_state(DownloadState s)
{
    std::lock_guard lock(m_mutex);
    m_state = std::move(s);
}

void Updater::download(UpdateInfo info)
{
    Actions actions;
    {
        std::lock_guard lock(m_mutex);
        actions = m_actions;
    }
    for (int attempt = 1;; ++attempt) {
        std::string target = system::join(actions.temp_dir(), "VorlixSetup-" + info.latest + ".exe");
        std::string url = info.url + (info.url.find('?') != std::string::npos ? "&" : "?") + "s=" + info.sha256.substr(0, 12);
        long long done = 0;
        auto path = utf8::to_path(target);
        std::error_code ec;
        auto remove = [&] { std::filesystem::remove(path, ec); };
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            if (!out) {
                set_state({ "error", 0, "Не удалось создать файл " + target });
                return;
            }
            platform::HttpRequest r;
            r.url = url;
            r.headers = { { "User-Agent", UA } };
            r.timeout_ms = 30'000;
            int shown = -1;
            auto reply = m_web.fetch(r, [&](std::string_view piece, const platform::HttpReply& head) {
                if (head.status != 200)
                    return true; // the body of a refusal is not the installer
                out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
                done += static_cast<long long>(piece.size());
                long long expected = head.content_length.value_or(info.size);
                if (expected > 0) {
                    int p = static_cast<int>(std::min(100.0, std::nearbyint(100.0 * static_cast<double>(done) / static_cast<double>(expected))));
                    if (p != shown) {
                        shown = p;
                        set_state({ "downloading", p, "" });
                    }
                }
                return static_cast<bool>(out);
            });
            out.close();
            std::string failure;
            if (!reply)
                failure = reply.error().message;
            else if (reply->status != 200)
                failure = "Сервер ответил " + std::to_string(reply->status);
            else if (!out)
                failure = "Не удалось записать файл " + target;
            if (!failure.empty()) {
                remove();
                set_state({ "error", 0, failure });
                return;
            }
        }
        // From the digest check until the installer has started, the file is held open
        // without write sharing, so what was checked is what starts.
        auto held = platform::hold_file(target);
        if (!held) {
            remove();
            set_state({ "error", 0, held.error().message });
            return;
        }
        if ((*held)->sha256 != info.sha256) {
            held->reset();
            remove();
            if (attempt == 1) {
                UpdateInfo fresh = check(true);
                if (fresh.available && !fresh.sha256.empty()) {
                    info = fresh;
                    continue;
                }
            }
            set_state({ "error", 0,
                "Не совпала контрольная сумма: скачано " + std::to_string(done) + " байт из " + std::to_string(info.size) + " ("
                    + file_of(info.url) + "). Попробуй ещё раз через минуту." });
            return;
        }
        set_state({ "installing", 100, "" });
        if (!actions.start_installer(target, INSTALLER_ARGS)) {
            held->reset();
            set_state({ "error", 0, "Не удалось запустить установщик" });
            return;
        }
        held->reset();
        std::this_thread::sleep_for(std::chrono::duration<double>(actions.wait_seconds));
        actions.end_program();
        return;
    }
}

} // namespace vorlix::updater

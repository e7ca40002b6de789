// The self-updater: whether a newer version exists (a JSON manifest, or the latest release of
// the configured repository), what changed since this one, and on request the download of its
// installer, the SHA-256 check, the silent installer start and the program's end. The update
// source comes from config.json through core/base/web.h. One instance lives in the state; the
// download runs on the runner it is given.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/base/jobs.h"
#include "core/update/text.h"
#include "core/base/web.h"

namespace vorlix::updater {

// The headers of the release API; the manifest and the download send the User-Agent only.
inline constexpr const char* UA = "Vorlix-Updater";
inline constexpr const char* ACCEPT = "application/vnd.github+json";
// Arguments of the silent installer start.
inline const std::vector<std::string> INSTALLER_ARGS { "/SILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/CLOSEAPPLICATIONS" };

struct DownloadState {
    std::string state = "idle"; // "idle", "downloading", "installing", "error"
    int progress = 0;
    std::string error;
};

// What the updater does to the system; the program's own by default, a test's record otherwise.
struct Actions {
    std::function<bool()> can_install;
    std::function<bool(const std::string& exe, const std::vector<std::string>& args)> start_installer;
    std::function<void()> end_program; // after the installer has started and the wait is over
    std::function<std::string()> temp_dir;
    double wait_seconds = 1.5;
};
Actions program_actions();

class Updater {
public:
    // The update source and the download are reached through `web`, which must outlive it.
    explicit Updater(const web::Services& web, Actions actions = program_actions());
    void set_actions(Actions actions);

    // The update information; served for 600 s after a successful check unless forced.
    UpdateInfo check(bool force);
    // Starts the download on `runner`; false while one runs, when nothing newer is available
    // or the information holds no digest.
    bool install(jobs::Runner& runner);
    DownloadState state() const;

private:
    void download(UpdateInfo info);
    void set_state(DownloadState s);

    const web::Services& m_web;
    mutable std::mutex m_mutex;
    Actions m_actions;
    std::optional<UpdateInfo> m_info;
    double m_checked_at = 0;
    DownloadState m_state;
};

} // namespace vorlix::updater

#include "launcher/launcher.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/online/auth.h"
#include "core/bench/bench.h"
#include "common/json_text.h"
#include "core/base/data_folder.h"
#include "core/drivers/nvidia.h"
#include "core/base/web.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "platform/utf8.h"
#include "server/base/loaders.h"
#include "server/server.h"

namespace fs = std::filesystem;

namespace vorlix::launcher {

std::vector<std::string> EDGE_PATHS()
{
    std::string local = platform::host().env("LOCALAPPDATA").value_or("");
    return {
        "C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe",
        "C:\\Program Files\\Microsoft\\Edge\\Application\\msedge.exe",
        "C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe",
        local + "\\Google\\Chrome\\Application\\chrome.exe",
    };
}

std::optional<std::string> find_browser()
{
    std::error_code ec;
    for (const auto& p : EDGE_PATHS())
        if (fs::is_regular_file(utf8::to_path(p), ec))
            return p;
    for (const char* name : { "msedge", "chrome" })
        if (auto found = platform::processes().find_on_path(name))
            return found;
    return std::nullopt;
}

void _reset_profile(const std::string& profile)
{
    fs::path dir = utf8::to_path(profile);
    fs::path marker = dir / PROFILE_MARKER;
    std::error_code ec;
    {
        std::ifstream in(marker, std::ios::binary);
        if (in) {
            std::ostringstream ss;
            ss << in.rdbuf();
            std::string text = ss.str();
            size_t b = text.find_first_not_of(" \t\r\n\f\v");
            size_t e = text.find_last_not_of(" \t\r\n\f\v");
            if (b != std::string::npos && text.substr(b, e - b + 1) == PROFILE_REV)
                return;
        }
    }
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
    std::ofstream out(marker, std::ios::binary | std::ios::trunc);
    out << PROFILE_REV;
}

std::vector<std::string> window_arguments(const std::string& url, const std::string& profile)
{
    return {
        "--app=" + url,
        "--user-data-dir=" + profile,
        "--window-size=1320,860",
        "--no-first-run",
        "--no-default-browser-check",
        "--disable-sync",
        "--disable-extensions",
        "--disable-component-extensions-with-background-pages",
        "--disable-features=Translate,msImplicitSignin,msEdgeSyncConsent,msWebOOUI,msPdfOOUI",
        "--no-service-autorun",
        "--disable-background-mode",
        "--edge-skip-compat-layer-relaunch",
        "--disable-background-timer-throttling",
        "--disable-renderer-backgrounding",
        "--disable-backgrounding-occluded-windows",
    };
}

std::unique_ptr<platform::Child> open_window(const std::string& url)
{
    auto browser = find_browser();
    if (!browser) {
        platform::shell().open(url);
        return nullptr;
    }
    std::string profile = system::join(system::APP_DIR(), "window");
    _reset_profile(profile);
    std::error_code ec;
    fs::create_directories(utf8::to_path(profile), ec);
    platform::Command cmd { *browser, window_arguments(url, profile), std::nullopt, "" };
    auto child = platform::processes().start(cmd);
    if (!child)
        throw std::runtime_error("Не удалось запустить браузер " + *browser);
    return child;
}

StopReason watch(server::State& st, Clock& clock, platform::Child* window)
{
    double started = clock.now();
    double prev = started;
    for (;;) {
        clock.sleep(1.0);
        double now = clock.now();
        // After the whole system slept, the window gets a fresh 45 s (which also cancels a
        // goodbye from before the pause).
        if (now - prev > 10 && st.heartbeat > 0)
            st.heartbeat = now;
        prev = now;
        double heartbeat = st.heartbeat;
        double bye_at = st.bye_at;
        if (bye_at > 0 && now - bye_at > 5 && heartbeat < bye_at)
            return StopReason::Goodbye;
        if (heartbeat > 0 && now - heartbeat > 45)
            return StopReason::PingsStopped;
        if (window && !window->running()) {
            // A browser that hands the window to an instance already running ends its
            // starter process at once; a window that pinged lately lives on elsewhere.
            if (now - started > 10 && !(heartbeat > 0 && now - heartbeat < 5))
                return StopReason::BrowserExited;
            window = nullptr;
        }
        if (heartbeat <= 0 && now - started > 120)
            return StopReason::NeverPinged;
    }
}

std::optional<int> run_worker(const std::vector<std::string>& args)
{
    if (args.empty() || args[0] != WORKER_FLAG)
        return std::nullopt;
    // Jobs (benchmark loads, driver calls) register here with their features.
    if (auto code = bench::run_worker(args))
        return *code;
    // NVIDIA driver calls: one operation, its arguments as JSON, the answer as one line.
    if (args.size() == 4 && args[1] == nvidia::WORKER_JOB) {
        auto parsed = nlohmann::ordered_json::parse(args[3], nullptr, false);
        platform::write_stdout(json_text::dump(nvidia::_worker(args[2], parsed)) + "\n");
        return 0;
    }
    platform::write_stdout("{\"ok\": false, \"error\": \"unknown worker\"}\n");
    return 2;
}

namespace {

class SystemClock final : public Clock {
public:
    double now() override { return server::now_seconds(); }
    void sleep(double seconds) override
    {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
};

} // namespace

int run(const std::vector<std::string>& args)
{
    // The program's one state, served by the server and watched here. It is never
    // destroyed: the process ends by a direct exit while its threads still run.
    auto& ST = *new server::State(server::default_game_sources());
    // The outside services' addresses, before any loader or route may reach one.
    ST.services.configure(web::load_config(system::join(server::BASE(), "config.json")));
    ST.auth.set_config_file(system::join(server::BASE(), "config.json"));
    std::unique_ptr<http::Server> server;
    for (int attempt = 0; attempt < 10 && !server; ++attempt) {
        auto started = server::start(ST, server::PORT);
        if (started)
            server = std::move(*started);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    if (!server) {
        auto started = server::start(ST, 0);
        if (!started)
            throw std::runtime_error("Не удалось запустить локальный сервер: " + started.error().message);
        server = std::move(*started);
    }
    // Made once the server listens rather than before: its random source's DLL takes a while to
    // load under Wine, and a page asked for meanwhile waits for the token.
    (void)server::TOKEN();
    std::string url = "http://127.0.0.1:" + std::to_string(server->port()) + "/";
    auto window = open_window(url);

    bool no_watch = false;
    for (const auto& a : args)
        no_watch |= a == "--no-watch";
    if (no_watch) {
        platform::write_stdout("Сервер работает: " + url + "\nEnter — выход\n");
        platform::read_stdin_line();
        // Request and loader threads still run: ending at once, as after the watch loop,
        // keeps static destructors from pulling data out from under them.
        platform::host().exit_now(0);
        return 0;
    }

    SystemClock clock;
    watch(ST, clock, window.get());
    if (window && window->running())
        window->terminate();
    platform::host().exit_now(0);
    return 0;
}

} // namespace vorlix::launcher

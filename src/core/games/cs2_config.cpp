#include "core/games/cs2_config.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>

#include "core/games/config_file.h"
#include "core/base/elevation.h"
#include "core/base/processes.h"
#include "core/games/steam.h"
#include "core/base/walker.h"
#include "platform/localtime.h"
#include "platform/utf8.h"

namespace vorlix::game_configs {

namespace fs = std::filesystem;

const Cs2Mode& cs2_mode(std::string_view id)
{
    for (const auto& m : CS2_MODES)
        if (m.id == id)
            return m;
    return CS2_MODES[0];
}

std::array<VideoValue, CS2_KEYS> cs2_target(const Cs2Mode& mode)
{
    std::array<VideoValue, CS2_KEYS> out {};
    for (std::size_t i = 0; i < CS2_KEYS; ++i)
        out[i] = { CS2_PRO[i].key, mode.values[i] };
    return out;
}

namespace {

// The entries directly inside `folder`.
std::vector<walker::Entry> listing(const fs::path& folder, bool times = false)
{
    std::vector<walker::Entry> out;
    walker::Options opt;
    opt.max_depth = 0;
    opt.times = times;
    walker::walk(folder, opt, [&](const walker::Entry& e) {
        out.push_back(e);
        return walker::Step::Next;
    });
    return out;
}

} // namespace

std::optional<std::string> cs2_video_file()
{
    auto root = steam::steam_path();
    if (!root)
        return std::nullopt;
    std::optional<std::string> best;
    fs::file_time_type best_time {};
    for (const auto& account : listing(utf8::to_path(*root) / "userdata")) {
        if (account.kind != walker::Kind::Folder)
            continue;
        fs::path file = account.path / "730" / "local" / "cfg" / "cs2_video.txt";
        std::error_code ec;
        if (!fs::is_regular_file(file, ec))
            continue;
        auto time = fs::last_write_time(file, ec);
        if (ec)
            continue;
        if (!best || time > best_time) {
            best = utf8::from_path(file);
            best_time = time;
        }
    }
    return best;
}

bool cs2_running()
{
    if (!system::IS_WINDOWS())
        return false;
    auto r = system::run("tasklist /FI \"IMAGENAME eq cs2.exe\" /NH");
    return utf8::ascii_lower(r.output).find("cs2.exe") != std::string::npos;
}

double _fps_factor(double width, double height, double cpu_weight)
{
    double ratio = width * height / 2073600.0;
    return 1.0 / ((1.0 - cpu_weight) * ratio + cpu_weight);
}

namespace {

// A width or height: absent or empty is 0, anything but a whole number fails.
Result<long long> whole(const std::map<std::string, std::string>& cfg, const std::string& key)
{
    auto it = cfg.find(key);
    if (it == cfg.end())
        return 0;
    std::string_view text = it->second;
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    if (text.empty())
        return 0;
    if (text.front() == '+')
        text.remove_prefix(1);
    long long v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size())
        return fail("В конфиге CS2 значение \"" + key + "\" — не целое число: " + it->second);
    return v;
}

std::string shown(const Cs2Key& key, const std::string& raw)
{
    for (const auto& n : key.names)
        if (std::to_string(n.value) == raw)
            return std::string(n.name);
    return raw;
}

std::string_view aspect_name(const std::string& v)
{
    if (v == "0")
        return "4:3";
    if (v == "1")
        return "16:9";
    if (v == "2")
        return "16:10";
    return "";
}

std::string value_of(const std::map<std::string, std::string>& cfg, const std::string& key)
{
    auto it = cfg.find(key);
    return it == cfg.end() ? std::string() : it->second;
}

} // namespace

std::vector<std::string> cs2_backups(const std::string& config)
{
    fs::path p = utf8::to_path(config);
    std::string name = utf8::from_path(p.filename());
    std::string prefix = name + ".vorlix-";
    std::vector<std::string> out;
    for (const auto& e : listing(p.parent_path()))
        if (e.kind == walker::Kind::File && e.name.size() > prefix.size() + 4 && e.name.starts_with(prefix)
            && e.name.ends_with(".bak"))
            out.push_back(config + e.name.substr(name.size()));
    std::sort(out.begin(), out.end());
    return out;
}

std::string _backup_name(const std::string& config, std::string_view stamp, const std::vector<std::string>& existing)
{
    std::string base = config + ".vorlix-" + std::string(stamp);
    // "_" sorts after ".", so "{stamp}_01.bak" comes after "{stamp}.bak" and before the next
    // second's "{stamp+1}.bak"; two digits keep the suffixes themselves in order.
    std::string latest;
    for (const auto& e : existing)
        if (e.starts_with(base) && e > latest)
            latest = e;
    std::string name = base + ".bak";
    for (int n = 1; (!latest.empty() && name <= latest) && n < 100; ++n) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "_%02d", n);
        name = base + suffix + ".bak";
    }
    return name;
}

Result<Cs2Status> cs2_status_of(const std::optional<std::string>& config, std::string_view mode)
{
    Cs2Status s;
    if (!config)
        return s;
    auto text = config_file::read_bytes(*config);
    if (!text)
        return std::unexpected(text.error());
    auto cfg = _parse(*text);
    auto w = whole(cfg, "defaultres");
    if (!w)
        return std::unexpected(w.error());
    auto h = whole(cfg, "defaultresheight");
    if (!h)
        return std::unexpected(h.error());

    const Cs2Mode& target = cs2_mode(mode);
    s.found = true;
    s.path = *config;
    s.running = cs2_running();
    if (*w != 0)
        s.res = std::to_string(*w) + "×" + std::to_string(*h);
    s.aspect = aspect_name(value_of(cfg, "aspectratiomode"));
    s.fullscreen = value_of(cfg, "fullscreen") == "1";
    if (*w != 0 && *h != 0)
        s.fps_vs_1080
            = static_cast<int>(std::nearbyint((_fps_factor(static_cast<double>(*w), static_cast<double>(*h)) - 1.0) * 100.0));
    for (std::size_t i = 0; i < CS2_KEYS; ++i) {
        const Cs2Key& key = CS2_PRO[i];
        std::string want = std::to_string(target.values[i]);
        auto it = cfg.find(std::string(key.key));
        Cs2Change c;
        c.key = key.key;
        c.label = key.label;
        c.old_value = it == cfg.end() ? "—" : shown(key, it->second);
        c.new_value = shown(key, want);
        c.same = it != cfg.end() && it->second == want;
        s.changes.push_back(std::move(c));
    }
    s.has_backup = !cs2_backups(*config).empty();
    return s;
}

Result<int> cs2_apply_to(const std::optional<std::string>& config, std::string_view mode)
{
    auto target = cs2_target(cs2_mode(mode));
    auto held = config_file::write_lock();
    if (!config)
        return fail(std::string(CS2_NOT_FOUND));
    if (cs2_running())
        return fail(std::string(CS2_CLOSE_TO_APPLY));
    auto text = config_file::read_bytes(*config);
    if (!text)
        return std::unexpected(text.error());

    std::string backup = _backup_name(*config, platform::local_time("%Y%m%d-%H%M%S"), cs2_backups(*config));
    if (config_file::exists(backup))
        return fail("Резервная копия " + backup + " уже есть — ничего не изменено");
    if (auto b = config_file::copy_atomic(*config, backup, *config); !b)
        return std::unexpected(b.error());

    auto rewritten = rewrite_video(*text, target);
    if (!rewritten)
        return fail(std::string(CS2_BAD_FORMAT));
    if (auto w = config_file::write_atomic(*config, *rewritten); !w)
        return std::unexpected(w.error());
    return static_cast<int>(target.size());
}

Status cs2_restore_to(const std::optional<std::string>& config)
{
    auto held = config_file::write_lock();
    std::vector<std::string> backups;
    if (config)
        backups = cs2_backups(*config);
    if (backups.empty())
        return fail(std::string(CS2_NO_BACKUP));
    if (cs2_running())
        return fail(std::string(CS2_CLOSE_TO_RESTORE));
    if (auto c = config_file::copy_atomic(backups.front(), *config, *config); !c)
        return std::unexpected(c.error());
    return {};
}

Result<Cs2Status> cs2_status(std::string_view mode)
{
    return cs2_status_of(cs2_video_file(), mode);
}

Result<int> cs2_apply(std::string_view mode)
{
    return cs2_apply_to(cs2_video_file(), mode);
}

Status cs2_restore()
{
    return cs2_restore_to(cs2_video_file());
}

} // namespace vorlix::game_configs

#include "core/games/libraries.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>

#include "common/json_text.h"
#include "core/base/elevation.h"
#include "core/base/processes.h"
#include "core/base/registry.h"
#include "core/games/steam.h"
#include "core/base/walker.h"
#include "core/base/winpath.h"
#include "platform/platform.h"
#include "platform/utf8.h"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace vorlix::libraries {

namespace {

constexpr std::int64_t GTA_V = 271590;
constexpr std::int64_t GTA_V_ENHANCED = 3240220;

constexpr std::array<RegKey, 3> UNINSTALL_KEYS { {
    { system::HKCU, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall" },
    { system::HKLM, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall" },
    { system::HKLM, "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall" },
} };

constexpr std::array<Alias, 29> ALIAS_ROWS { {
    { "gtav", "Grand Theft Auto V", 271590 },
    { "gta5", "Grand Theft Auto V", 271590 },
    { "grandtheftautov", "Grand Theft Auto V", 271590 },
    { "rdr2", "Red Dead Redemption 2", 1174180 },
    { "reddeadredemption2", "Red Dead Redemption 2", 1174180 },
    { "rocketleague", "Rocket League", 252950 },
    { "fallguys", "Fall Guys", 1097150 },
    { "cyberpunk2077", "Cyberpunk 2077", 1091500 },
    { "thewitcher3", "The Witcher 3: Wild Hunt", 292030 },
    { "witcher3", "The Witcher 3: Wild Hunt", 292030 },
    { "control", "Control", 870780 },
    { "deathstranding", "Death Stranding", 1190460 },
    { "hogwartslegacy", "Hogwarts Legacy", 990080 },
    { "borderlands3", "Borderlands 3", 397540 },
    { "satisfactory", "Satisfactory", 526870 },
    { "deadbydaylight", "Dead by Daylight", 381210 },
    { "warframe", "Warframe", 230410 },
    { "destiny2", "Destiny 2", 1085660 },
    { "apexlegends", "Apex Legends", 1172470 },
    { "thefinals", "THE FINALS", 2073850 },
    { "marvelrivals", "Marvel Rivals", 2767030 },
    { "eldenring", "ELDEN RING", 1245620 },
    { "baldursgate3", "Baldur's Gate 3", 1086940 },
    { "assassinscreedvalhalla", "Assassin's Creed Valhalla", 2208920 },
    { "farcry6", "Far Cry 6", 2369390 },
    { "forhonor", "For Honor", 304390 },
    { "rainbowsix", "Tom Clancy's Rainbow Six Siege", 359550 },
    { "rainbowsixsiege", "Tom Clancy's Rainbow Six Siege", 359550 },
    { "fortnite", "Fortnite", std::nullopt },
} };

bool is_folder(const std::string& path)
{
    if (path.empty())
        return false;
    std::error_code ec;
    return fs::is_directory(utf8::to_path(path), ec);
}

bool is_file(const std::string& path)
{
    if (path.empty())
        return false;
    std::error_code ec;
    return fs::is_regular_file(utf8::to_path(path), ec);
}

bool ends_with_exe(std::string_view name)
{
    return name.size() >= 4 && utf8::ascii_lower(name.substr(name.size() - 4)) == ".exe";
}

std::optional<std::string> read_text(const std::string& path)
{
    return path.empty() ? std::nullopt : walker::read_text(utf8::to_path(path));
}

// The entries directly in a folder, in listing order, links left out (a game folder is never
// entered through one). A folder that cannot be listed gives none.
template <typename Visit> void each_entry(const std::string& folder, Visit visit)
{
    walker::Options listing;
    listing.max_depth = 0;
    walker::walk(utf8::to_path(folder), listing, [&](const walker::Entry& e) {
        if (e.kind != walker::Kind::Link)
            visit(e);
        return walker::Step::Next;
    });
}

std::optional<std::string> reg_text(system::Hive hive, std::string_view path, std::string_view name)
{
    auto v = system::reg_read(hive, path, name);
    if (!v.exists)
        return std::nullopt;
    if (auto s = std::get_if<std::string>(&v.value))
        return *s;
    if (auto n = std::get_if<std::uint64_t>(&v.value))
        return std::to_string(*n);
    return std::nullopt;
}

std::string program_data()
{
    auto value = platform::host().env("ProgramData");
    return value && !value->empty() ? *value : "C:\\ProgramData";
}

// %NAME% replaced by the environment's value; nullopt when a named variable is unset, since
// the path would then point somewhere else entirely.
std::optional<std::string> expand(std::string_view text)
{
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        size_t open = text.find('%', i);
        size_t close = open == std::string_view::npos ? open : text.find('%', open + 1);
        if (close == std::string_view::npos) {
            out += text.substr(i);
            break;
        }
        out += text.substr(i, open - i);
        auto value = platform::host().env(text.substr(open + 1, close - open - 1));
        if (!value)
            return std::nullopt;
        out += *value;
        i = close + 1;
    }
    return out;
}

GameEntry base_entry(
    std::string id, GameSource source, std::optional<long long> appid, const std::string& name, const std::string& folder)
{
    GameEntry e;
    e.id = std::move(id);
    e.source = source;
    e.appid = appid;
    e.name = name;
    // Launchers' registry values and lists may spell the folder in another case than the
    // file system does; the user sees the file system's.
    e.folder = system::IS_WINDOWS() && !folder.empty() ? platform::files().real_spelling(folder) : folder;
    return e;
}

const Alias* find_alias(std::string_view key)
{
    for (const auto& a : ALIAS_ROWS)
        if (a.key == key)
            return &a;
    return nullptr;
}

// ---- Epic: the list being built, with the apps already seen

class EpicList {
public:
    void add(const EpicGame& g)
    {
        if (g.app.empty() || (!g.folder.empty() && !is_folder(g.folder)))
            return;
        if (!m_seen.insert(utf8::lower(g.app)).second)
            return;
        GameEntry e = base_entry("epic:" + g.app, GameSource::Epic, std::nullopt, g.name, g.folder);
        e.launch_url = _epic_launch(g.ns, g.cid, g.app);
        e.size_gb = g.size ? walker::gib(*g.size) : _size_gb(g.folder);
        m_entries.push_back(std::move(e));
    }
    bool has_folder(const std::string& folder) const
    {
        return std::any_of(m_entries.begin(), m_entries.end(),
            [&](const GameEntry& e) { return winpath::same(e.folder, folder); });
    }
    std::vector<GameEntry> take() { return std::move(m_entries); }

private:
    std::set<std::string> m_seen;
    std::vector<GameEntry> m_entries;
};

void add_manifests(EpicList& list, const ScanReport& report)
{
    for (const auto& dir : _epic_dirs()) {
        each_entry(dir, [&](const walker::Entry& item) {
            if (utf8::ascii_lower(utf8::from_path(item.path.extension())) != ".item")
                return;
            auto text = walker::read_text(item.path);
            json manifest = text ? json_text::parse(*text) : json(json::value_t::discarded);
            auto skipped = [&](const std::string& why) {
                if (report)
                    report("Манифест Epic пропущен: " + utf8::from_path(item.path) + ": " + why);
            };
            if (manifest.is_discarded())
                return skipped(text ? "не JSON" : "не читается");
            try {
                if (auto game = _epic_manifest(manifest, is_folder))
                    list.add(*game);
            } catch (const std::exception& e) {
                skipped(e.what());
            }
        });
    }
}

// LauncherInstalled.dat: an older list of the launcher's installs, which may name games that
// have no manifest left.
void add_launcher_list(EpicList& list, const ScanReport& report)
{
    std::string path = winpath::join(program_data(), "Epic\\UnrealEngineLauncher\\LauncherInstalled.dat");
    auto text = read_text(path);
    if (!text)
        return;
    std::size_t malformed = 0;
    for (const auto& g : _launcher_list(*text, &malformed))
        list.add(g);
    if (malformed && report)
        report("Список установок Epic " + path + ": пропущено записей: " + std::to_string(malformed));
}

void add_game_folders(EpicList& list)
{
    for (const auto& root : walker::drive_roots('C')) {
        for (const char* sub : { "Program Files\\Epic Games", "Epic Games", "Games\\Epic Games" }) {
            std::string base = winpath::join(root, sub);
            if (!is_folder(base))
                continue;
            each_entry(base, [&](const walker::Entry& item) {
                if (utf8::lower(item.name) == "launcher")
                    return;
                std::string folder = winpath::join(base, item.name);
                if (!is_folder(winpath::join(folder, ".egstore")) || list.has_folder(folder))
                    return;
                list.add({ item.name, item.name, folder, std::nullopt, "", "" });
            });
        }
    }
}

// ---- Xbox

// A C0 control character or DEL cannot be part of a package name, and NUL could not even
// travel in a command line: such a name is not asked for.
bool has_control(std::string_view s)
{
    return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// ---- role-play launchers

bool matches(const std::string& display_name, const RpProject& p)
{
    std::string lower = utf8::lower(display_name);
    return std::any_of(p.patterns.begin(), p.patterns.end(),
        [&](std::string_view pattern) { return lower.find(utf8::lower(pattern)) != std::string::npos; });
}

std::optional<std::string> exe_of(const UninstallEntry& u)
{
    // DisplayIcon is "path[,index]", the path often in quotes.
    std::string icon = u.display_icon.substr(0, u.display_icon.find(','));
    size_t b = icon.find_first_not_of('"');
    icon = b == std::string::npos ? std::string() : icon.substr(b, icon.find_last_not_of('"') - b + 1);
    // An uninstall entry's icon is often the uninstaller itself.
    if (ends_with_exe(icon) && is_file(icon) && !steam::is_helper_exe(winpath::last_segment(icon)))
        return icon;
    if (!is_folder(u.install_location))
        return std::nullopt;
    std::optional<std::string> exe;
    each_entry(u.install_location, [&](const walker::Entry& e) {
        if (!exe && e.kind == walker::Kind::File && ends_with_exe(e.name) && !steam::is_helper_exe(e.name))
            exe = winpath::join(u.install_location, e.name);
    });
    return exe;
}

} // namespace

std::span<const RegKey> UNINSTALL()
{
    return UNINSTALL_KEYS;
}

std::span<const Alias> ALIASES()
{
    return ALIAS_ROWS;
}

std::span<const RpProject> RP_PROJECTS()
{
    static const std::vector<RpProject> projects = {
        { "majestic", "Majestic RP", { "majestic" }, { "%LOCALAPPDATA%\\MajesticLauncher\\Majestic Launcher.exe" } },
        { "gta5rp", "GTA5RP", { "gta5rp" }, { "%LOCALAPPDATA%\\Programs\\gta5rp-launcher\\GTA5RP Launcher.exe" } },
        { "radmir", "Radmir RP (GTA 5)", { "radmir" }, {} },
        { "ragemp", "RAGE Multiplayer", { "rage multiplayer", "rage-mp", "ragemp" }, { "C:\\RAGEMP\\ragemp_v.exe" } },
        { "fivem", "FiveM", { "fivem" }, { "%LOCALAPPDATA%\\FiveM\\FiveM.exe" } },
        { "altv", "alt:V", { "alt:v", "altv" }, { "C:\\altv\\altv.exe", "%LOCALAPPDATA%\\altv\\altv.exe" } },
    };
    return projects;
}

std::string _key(std::optional<std::string_view> text)
{
    std::string out;
    if (!text)
        return out;
    for (char c : *text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            out += c;
    }
    return out;
}

bool resolve(GameEntry& entry)
{
    const std::string& folder = entry.folder;
    std::string folder_segment = winpath::last_segment(folder);
    const std::string& id = entry.id;
    std::string id_part = id.find(':') == std::string::npos ? id : id.substr(id.find(':') + 1);

    for (const auto& candidate : { _key(entry.name), _key(folder_segment), _key(id_part) }) {
        const Alias* alias = find_alias(candidate);
        if (!alias)
            continue;
        std::string new_name(alias->name);
        std::optional<long long> appid = alias->appid;
        if (alias->appid == GTA_V && !folder.empty()) {
            std::error_code ec;
            if (fs::is_regular_file(utf8::to_path(folder) / "GTA5_Enhanced.exe", ec)) {
                new_name = "Grand Theft Auto V Enhanced";
                appid = GTA_V_ENHANCED;
            }
        }
        entry.name = new_name;
        entry.appid = appid;
        return true;
    }
    return false;
}

double _size_gb(const std::string& folder)
{
    if (!is_folder(folder))
        return 0.0;
    return walker::gib(walker::tree_bytes(utf8::to_path(folder)));
}

// ---- Epic Games

std::vector<std::string> _epic_dirs()
{
    if (!system::IS_WINDOWS())
        return {};
    std::vector<std::string> candidates;
    for (const char* key : { "SOFTWARE\\WOW6432Node\\Epic Games\\EpicGamesLauncher", "SOFTWARE\\Epic Games\\EpicGamesLauncher" })
        if (auto data = reg_text(system::HKLM, key, "AppDataPath"); data && !data->empty())
            candidates.push_back(winpath::join(*data, "Manifests"));
    candidates.push_back(winpath::join(program_data(), "Epic\\EpicGamesLauncher\\Data\\Manifests"));
    candidates.push_back(EPIC_MANIFESTS);

    std::vector<std::string> dirs;
    std::set<std::string> seen;
    for (const auto& c : candidates) {
        std::string dir = winpath::norm(c);
        if (is_folder(dir) && seen.insert(winpath::key(dir)).second)
            dirs.push_back(dir);
    }
    return dirs;
}

std::string _epic_launch(std::string_view ns, std::string_view cid, std::string_view app)
{
    std::string id
        = !ns.empty() && !cid.empty() ? std::string(ns) + ":" + std::string(cid) + ":" + std::string(app) : std::string(app);
    static const char HEX[] = "0123456789ABCDEF";
    std::string out = "com.epicgames.launcher://apps/";
    for (unsigned char c : id) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.'
            || c == '-' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 0x0F];
        }
    }
    return out + "?action=launch&silent=true";
}

std::vector<GameEntry> epic_games(const ScanReport& report)
{
    if (!system::IS_WINDOWS())
        return {};
    EpicList list;
    add_manifests(list, report);
    add_launcher_list(list, report);
    add_game_folders(list);
    return list.take();
}

// ---- GOG

std::vector<GameEntry> gog_games()
{
    std::vector<GameEntry> out;
    if (!system::IS_WINDOWS())
        return out;
    for (const auto& gid : system::reg_subkeys(system::HKLM, GOG_KEY)) {
        std::string key = std::string(GOG_KEY) + "\\" + gid;
        auto name = reg_text(system::HKLM, key, "gameName");
        auto path = reg_text(system::HKLM, key, "path");
        if (!name || name->empty() || !path || path->empty())
            continue;
        auto exe = reg_text(system::HKLM, key, "exe");
        GameEntry e = base_entry("gog:" + gid, GameSource::Gog, std::nullopt, *name, *path);
        e.launch_url = "goggalaxy://openGameView/" + gid;
        e.size_gb = _size_gb(*path);
        e.exe_hint = exe;
        out.push_back(std::move(e));
    }
    return out;
}

// ---- Xbox

std::string _ps_quote(std::string_view text)
{
    std::string out = "'";
    for (size_t i = 0; i < text.size(); ++i) {
        // U+2018 to U+201B end a single-quoted literal just as ' does; doubled, each
        // stands for itself.
        bool curly = static_cast<unsigned char>(text[i]) == 0xE2 && i + 2 < text.size()
            && static_cast<unsigned char>(text[i + 1]) == 0x80 && static_cast<unsigned char>(text[i + 2]) >= 0x98
            && static_cast<unsigned char>(text[i + 2]) <= 0x9B;
        if (curly) {
            std::string_view quote = text.substr(i, 3);
            out.append(quote).append(quote);
            i += 2;
        } else if (text[i] == '\'') {
            out += "''";
        } else {
            out += text[i];
        }
    }
    return out + "'";
}

std::string _xbox_script(const std::vector<std::string>& names)
{
    std::string list;
    std::set<std::string> seen;
    for (const auto& n : names) {
        if (n.empty() || has_control(n) || !seen.insert(utf8::ascii_lower(n)).second)
            continue;
        if (!list.empty())
            list += ',';
        list += _ps_quote(n);
    }
    if (list.empty())
        return "";
    // @(...)[0]: a package with one Application gives a single XML element, whose [0]
    // would otherwise look for a child element named "0". -Name takes wildcards, so a name
    // from a game's config file is escaped: "*" must not ask for every package there is.
    return "@(" + list
        + ") | ForEach-Object { Get-AppxPackage -Name ([WildcardPattern]::Escape($_)) } | Select-Object Name, PackageFamilyName, "
          "@{Name='App'; Expression={ @((Get-AppxPackageManifest -Package $_.PackageFullName)"
          ".Package.Applications.Application)[0].Id }}";
}

std::vector<GameEntry> xbox_games()
{
    std::vector<GameEntry> out;
    if (!system::IS_WINDOWS())
        return out;
    std::vector<std::string> names;
    for (const auto& root : walker::drive_roots('A')) {
        std::string base = winpath::join(root, "XboxGames");
        if (!is_folder(base))
            continue;
        each_entry(base, [&](const walker::Entry& item) {
            const std::string& folder_name = item.name;
            std::string content = winpath::join(winpath::join(base, folder_name), "Content");
            auto text = read_text(winpath::join(content, "MicrosoftGame.config"));
            if (!text)
                return;
            auto config = _xbox_config(*text);
            if (!config)
                return;
            std::string name = config->display && !config->display->empty() ? *config->display : folder_name;
            GameEntry e = base_entry("xbox:" + config->pkg, GameSource::Xbox, std::nullopt, name, content);
            e.size_gb = _size_gb(content);
            e.pkg = config->pkg;
            // Only pictures that are there: a card would otherwise ask for each in vain.
            e.art_cover = config->cover;
            e.art_hero = config->hero;
            if (!xbox_art(e, ArtKind::Cover))
                e.art_cover.clear();
            if (!xbox_art(e, ArtKind::Hero))
                e.art_hero.clear();
            out.push_back(std::move(e));
            names.push_back(config->pkg);
        });
    }
    if (std::string script = _xbox_script(names); !script.empty())
        _xbox_match(out, system::ps_json(script));
    return out;
}

std::optional<std::string> xbox_art(const GameEntry& game, ArtKind kind)
{
    const std::string& name = kind == ArtKind::Cover ? game.art_cover : game.art_hero;
    auto segments = game.source == GameSource::Xbox && !game.folder.empty() ? _art_segments(name) : std::nullopt;
    if (!segments)
        return std::nullopt;
    fs::path dir = utf8::to_path(game.folder);
    for (size_t i = 0; i + 1 < segments->size(); ++i)
        dir /= utf8::to_path((*segments)[i]);
    const std::string& file = segments->back();
    size_t dot = file.rfind('.');
    std::vector<std::string> candidates = { file };
    for (const char* scale : { "400", "200", "150", "125", "100" })
        candidates.push_back(file.substr(0, dot) + ".scale-" + scale + file.substr(dot));
    // Every folder between the game's and the picture is checked too: a link there would
    // lead out of the game's folder just as one on the file would.
    std::error_code ec;
    for (fs::path at = dir; at != utf8::to_path(game.folder) && at.has_relative_path(); at = at.parent_path())
        if (fs::is_symlink(at, ec) || platform::files().is_link(utf8::from_path(at)))
            return std::nullopt;
    for (const auto& c : candidates) {
        fs::path p = dir / utf8::to_path(c);
        if (fs::is_regular_file(p, ec) && !fs::is_symlink(p, ec) && !platform::files().is_link(utf8::from_path(p)))
            return utf8::from_path(p);
    }
    return std::nullopt;
}

// ---- role-play launchers

std::vector<UninstallEntry> _uninstall_entries()
{
    std::vector<UninstallEntry> entries;
    if (!system::IS_WINDOWS())
        return entries;
    for (const auto& key : UNINSTALL_KEYS) {
        for (const auto& sub : system::reg_subkeys(key.hive, key.path)) {
            std::string path = std::string(key.path) + "\\" + sub;
            auto name = reg_text(key.hive, path, "DisplayName");
            if (!name || name->empty())
                continue;
            entries.push_back({ *name, reg_text(key.hive, path, "DisplayIcon").value_or(""),
                reg_text(key.hive, path, "InstallLocation").value_or("") });
        }
    }
    return entries;
}

std::vector<GameEntry> rp_games()
{
    std::vector<GameEntry> out;
    if (!system::IS_WINDOWS())
        return out;
    // Read on first need only: most PCs have the launchers at their known paths or not at all.
    std::optional<std::vector<UninstallEntry>> uninstall;
    for (const auto& p : RP_PROJECTS()) {
        std::optional<std::string> exe;
        for (auto known : p.known) {
            auto path = expand(known);
            if (path && is_file(*path)) {
                exe = *path;
                break;
            }
        }
        if (!exe && p.id == "ragemp") {
            auto dir = reg_text(system::HKCU, "Software\\RAGE-MP", "rage_path");
            if (dir && !dir->empty() && is_file(winpath::join(*dir, "ragemp_v.exe")))
                exe = winpath::join(*dir, "ragemp_v.exe");
        }
        if (!exe) {
            if (!uninstall)
                uninstall = _uninstall_entries();
            for (const auto& u : *uninstall) {
                if (!matches(u.display_name, p))
                    continue;
                if ((exe = exe_of(u)))
                    break;
            }
        }
        if (!exe)
            continue;
        GameEntry e = base_entry("rp:" + std::string(p.id), GameSource::Rp, GTA_V, std::string(p.title), winpath::parent(*exe));
        e.size_gb = 0.0;
        e.exe_hint = winpath::last_segment(*exe);
        e.gta = true;
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<GameEntry> all_other(const ScanReport& report)
{
    std::vector<GameEntry> out;
    const std::function<std::vector<GameEntry>()> sources[]
        = { [&] { return epic_games(report); }, gog_games, xbox_games, rp_games };
    for (const auto& source : sources) {
        try {
            for (auto& e : source())
                out.push_back(std::move(e));
        } catch (const std::exception& e) {
            // One launcher's broken folder must not hide the others' games.
            if (report)
                report(std::string("Поиск игр одного лаунчера прерван: ") + e.what());
        } catch (...) {
        }
    }
    for (auto& e : out) {
        try {
            resolve(e);
        } catch (...) {
        }
    }
    return out;
}

} // namespace vorlix::libraries

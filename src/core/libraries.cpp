#include "core/libraries.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <system_error>

#include "common/json_text.h"
#include "core/system.h"
#include "core/winpath.h"
#include "platform/platform.h"
#include "platform/utf8.h"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace vorlix::libraries {

namespace {

constexpr std::uint64_t GIB = 1073741824;
constexpr std::int64_t GTA_V = 271590;
constexpr std::int64_t GTA_V_ENHANCED = 3240220;

// 32-bit programs on 64-bit Windows register under WOW6432Node, so both machine-wide branches are
// read besides the user's own.
constexpr std::array<RegKey, 3> UNINSTALL_KEYS { {
    { system::HKCU, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall" },
    { system::HKLM, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall" },
    { system::HKLM, "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall" },
} };

// Keys must be in the form _key() produces, lower-case ASCII letters and digits only, or they can
// never match. A row without an app id still fixes the name. Keep the array size equal to the
// number of rows: a spare slot would be a zero-filled row that find_alias() searches too.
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

// Deep enough for any game folder. The standard library of the mingw build sees no
// reparse points, so a folder junction looks like a folder there; the bound stops a
// junction that points at its own parent from making the walk endless.
constexpr int MAX_WALK_DEPTH = 64;

bool is_folder(const std::string& path)
{
    if (path.empty())
        return false;
    // The error_code overload turns a missing or unreadable path into false instead of an
    // exception.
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

// The launchers write their files as UTF-8, some with a byte-order mark; a stray byte of
// another encoding must not cost the whole file.
std::optional<std::string> read_text(const std::string& path)
{
    if (!is_file(path))
        return std::nullopt;
    std::ifstream in(utf8::to_path(path), std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    std::string text = utf8::drop_invalid(bytes.str());
    if (text.rfind("\xEF\xBB\xBF", 0) == 0)
        text.erase(0, 3);
    return text;
}

std::optional<std::string> reg_text(system::Hive hive, std::string_view path, std::string_view name)
{
    auto v = system::reg_read(hive, path, name);
    if (!v.exists)
        return std::nullopt;
    if (auto s = std::get_if<std::string>(&v.value))
        return *s;
    // A numeric value is given as decimal text, so 5 becomes "5". Other registry types count as
    // absent.
    if (auto n = std::get_if<std::uint64_t>(&v.value))
        return std::to_string(*n);
    return std::nullopt;
}

// A text member of a JSON object; `fallback` when absent or not a text.
std::string text_of(const json& object, const char* key, std::string fallback = "")
{
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// The existing drive roots from `first` to Z, in letter order.
std::vector<std::string> drive_roots(char first)
{
    std::vector<std::string> roots;
    for (char letter = first; letter <= 'Z'; ++letter) {
        std::string root { letter, ':', '\\' };
        std::error_code ec;
        if (fs::exists(utf8::to_path(root), ec))
            roots.push_back(root);
    }
    return roots;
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
        // A percent sign without a partner is kept as plain text with the rest of the string. In
        // "%LOCALAPPDATA%\FiveM\FiveM.exe" the signs are at 0 and 13, the name between them is
        // looked up, and reading goes on at 14. The inserted value is not searched for further
        // variables.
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

json base_entry(const std::string& id, const char* source, const json& appid, const std::string& name, const std::string& folder)
{
    return json { { "id", id }, { "source", source }, { "appid", appid }, { "name", name }, { "folder", folder } };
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
        json e = base_entry("epic:" + g.app, "epic", nullptr, g.name, g.folder);
        e["launch_url"] = _epic_launch(g.ns, g.cid, g.app);
        e["size_gb"] = g.size ? _gib(*g.size) : _size_gb(g.folder);
        m_entries.push_back(std::move(e));
    }
    bool has_folder(const std::string& folder) const
    {
        return std::any_of(m_entries.begin(), m_entries.end(),
            [&](const json& e) { return winpath::same(e.at("folder").get<std::string>(), folder); });
    }
    json take() { return std::move(m_entries); }

private:
    std::set<std::string> m_seen;
    json m_entries = json::array();
};

void add_manifests(EpicList& list)
{
    for (const auto& dir : _epic_dirs()) {
        for (const auto& item : fs::directory_iterator(utf8::to_path(dir))) {
            std::string file = utf8::from_path(item.path());
            if (utf8::ascii_lower(utf8::from_path(item.path().extension())) != ".item")
                continue;
            auto text = read_text(file);
            if (!text)
                continue;
            json manifest = json_text::parse(*text);
            if (manifest.is_discarded())
                continue;
            if (auto game = _epic_manifest(manifest, is_folder))
                list.add(*game);
        }
    }
}

// LauncherInstalled.dat: an older list of the launcher's installs, which may name games that
// have no manifest left.
void add_launcher_list(EpicList& list)
{
    auto text = read_text(winpath::join(program_data(), "Epic\\UnrealEngineLauncher\\LauncherInstalled.dat"));
    if (!text)
        return;
    json data = json_text::parse(*text);
    if (!data.is_object() || !data.contains("InstallationList") || !data["InstallationList"].is_array())
        return;
    std::vector<EpicGame> games;
    for (const auto& item : data["InstallationList"]) {
        if (!item.is_object())
            return;
        for (const char* key : { "AppName", "InstallLocation" })
            if (item.contains(key) && !item[key].is_string() && !item[key].is_null())
                return;
        std::string app = text_of(item, "AppName");
        std::string location = text_of(item, "InstallLocation");
        if (app.empty() || location.empty() || utf8::lower(location).find("unreal") != std::string::npos)
            continue;
        games.push_back({ app, winpath::last_segment(location), location, std::nullopt, "", "" });
    }
    for (const auto& g : games)
        list.add(g);
}

void add_game_folders(EpicList& list)
{
    for (const auto& root : drive_roots('C')) {
        for (const char* sub : { "Program Files\\Epic Games", "Epic Games", "Games\\Epic Games" }) {
            std::string base = winpath::join(root, sub);
            if (!is_folder(base))
                continue;
            for (const auto& item : fs::directory_iterator(utf8::to_path(base))) {
                std::string name = utf8::from_path(item.path().filename());
                if (utf8::lower(name) == "launcher")
                    continue;
                std::string folder = winpath::join(base, name);
                if (!is_folder(winpath::join(folder, ".egstore")) || list.has_folder(folder))
                    continue;
                list.add({ name, name, folder, std::nullopt, "", "" });
            }
        }
    }
}

// ---- Xbox

// The value of attribute `name` in XML text starting at `from`: the first occurrence that
// stands as an attribute of its own (blank before it, "=" and a quoted value after it).
std::optional<std::string> attribute(std::string_view text, std::string_view name, size_t from = 0)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    for (size_t at = text.find(name, from); at != std::string_view::npos; at = text.find(name, at + 1)) {
        if (at == 0 || !blank(text[at - 1]))
            continue;
        size_t i = at + name.size();
        while (i < text.size() && blank(text[i]))
            ++i;
        if (i >= text.size() || text[i] != '=')
            continue;
        ++i;
        while (i < text.size() && blank(text[i]))
            ++i;
        if (i >= text.size() || (text[i] != '"' && text[i] != '\''))
            continue;
        size_t end = text.find(text[i], i + 1);
        if (end == std::string_view::npos)
            return std::nullopt;
        return std::string(text.substr(i + 1, end - i - 1));
    }
    return std::nullopt;
}

// XML's predefined and numeric character references, so that "Tom &amp; Jerry" reads as written.
std::string xml_unescape(std::string_view s)
{
    static const std::pair<std::string_view, std::string_view> named[]
        = { { "&amp;", "&" }, { "&lt;", "<" }, { "&gt;", ">" }, { "&quot;", "\"" }, { "&apos;", "'" } };
    std::string out;
    for (size_t i = 0; i < s.size();) {
        if (s[i] != '&') {
            out += s[i++];
            continue;
        }
        bool done = false;
        for (const auto& [from, to] : named)
            if (s.substr(i, from.size()) == from) {
                out += to;
                i += from.size();
                done = true;
                break;
            }
        if (done)
            continue;
        size_t semi = s.find(';', i);
        if (s.substr(i, 2) == "&#" && semi != std::string_view::npos && semi - i <= 10) {
            bool hex = i + 2 < s.size() && (s[i + 2] == 'x' || s[i + 2] == 'X');
            std::string digits(s.substr(i + (hex ? 3 : 2), semi - i - (hex ? 3 : 2)));
            char32_t cp = 0;
            bool ok = !digits.empty();
            for (char c : digits) {
                int d = c >= '0' && c <= '9'      ? c - '0'
                    : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                  : -1;
                if (d < 0 || cp > 0x10FFFF) {
                    ok = false;
                    break;
                }
                cp = cp * (hex ? 16 : 10) + static_cast<char32_t>(d);
            }
            if (ok && cp > 0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
                utf8::append(out, cp);
                i = semi + 1;
                continue;
            }
        }
        out += s[i++];
    }
    return out;
}

// A C0 control character or DEL cannot be part of a package name, and NUL could not even
// travel in a command line: such a name is not asked for.
bool has_control(std::string_view s)
{
    // The cast matters where char is signed: bytes of UTF-8 text above 0x7F would be negative and
    // pass for control characters.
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
    if (ends_with_exe(icon) && is_file(icon))
        return icon;
    if (!is_folder(u.install_location))
        return std::nullopt;
    std::error_code ec;
    for (fs::directory_iterator it(utf8::to_path(u.install_location), ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = utf8::from_path(it->path().filename());
        std::string path = winpath::join(u.install_location, name);
        std::error_code type_ec;
        if (ends_with_exe(name) && it->is_regular_file(type_ec) && utf8::lower(path).find("unins") == std::string::npos)
            return path;
    }
    return std::nullopt;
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
    // Built once on first use and kept for the life of the process, so the returned span stays
    // valid. Patterns are searched for in uninstall display names; the paths are tried in order
    // and may hold %NAME% variables. The id "ragemp" is also tested by name in rp_games().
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

// "Baldur's Gate 3" becomes "baldursgate3". Everything but ASCII letters and digits is dropped, so
// a name written only in Cyrillic gives an empty key, which matches no alias.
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

bool resolve(json& entry)
{
    if (!entry.is_object())
        return false;
    auto text = [&](const char* key) -> std::optional<std::string> {
        auto it = entry.find(key);
        return it != entry.end() && it->is_string() ? std::optional(it->get<std::string>()) : std::nullopt;
    };
    auto name = text("name");
    auto folder = text("folder");
    auto id = text("id");
    std::optional<std::string> folder_segment;
    if (folder)
        folder_segment = winpath::last_segment(*folder);
    std::optional<std::string> id_part;
    if (id)
        id_part = id->find(':') == std::string::npos ? *id : id->substr(id->find(':') + 1);

    for (const auto& candidate : { _key(name), _key(folder_segment), _key(id_part) }) {
        const Alias* alias = find_alias(candidate);
        if (!alias)
            continue;
        std::string new_name(alias->name);
        json appid = alias->appid ? json(*alias->appid) : json(nullptr);
        if (alias->appid == GTA_V && folder && !folder->empty()) {
            std::error_code ec;
            if (fs::is_regular_file(utf8::to_path(*folder) / "GTA5_Enhanced.exe", ec)) {
                new_name = "Grand Theft Auto V Enhanced";
                appid = GTA_V_ENHANCED;
            }
        }
        entry["name"] = new_name;
        entry["appid"] = appid;
        return true;
    }
    return false;
}

double _gib(std::uint64_t bytes)
{
    // Exact integer arithmetic, so that a half is recognised as one: tenths of a GiB are
    // bytes * 10 / 2^30, split into a quotient and a remainder.
    std::uint64_t whole = bytes / GIB;
    std::uint64_t rest = bytes % GIB * 10;
    std::uint64_t tenths = whole * 10 + rest / GIB;
    std::uint64_t remainder = rest % GIB;
    if (remainder > GIB / 2 || (remainder == GIB / 2 && tenths % 2 == 1))
        ++tenths;
    return static_cast<double>(tenths) / 10.0;
}

double _size_gb(const std::string& folder)
{
    if (!is_folder(folder))
        return 0.0;
    std::uint64_t total = 0;
    std::vector<std::pair<fs::path, int>> pending { { utf8::to_path(folder), 0 } };
    while (!pending.empty()) {
        auto [dir, depth] = std::move(pending.back());
        pending.pop_back();
        std::error_code ec;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code entry_ec;
            auto status = it->symlink_status(entry_ec);
            if (entry_ec)
                continue;
            if (fs::is_symlink(status) || platform::files().is_link(utf8::from_path(it->path()))) {
                if (fs::is_directory(it->path(), entry_ec))
                    continue;
            } else if (fs::is_directory(status)) {
                if (depth < MAX_WALK_DEPTH)
                    pending.emplace_back(it->path(), depth + 1);
                continue;
            }
            auto size = fs::file_size(it->path(), entry_ec);
            if (!entry_ec)
                total += size;
        }
    }
    return _gib(total);
}

// ---- Epic Games

std::vector<std::string> _epic_dirs()
{
    if (!system::IS_WINDOWS())
        return {};
    std::vector<std::string> candidates;
    // The launcher's data path may be recorded in the 32-bit or the plain branch; both are
    // candidates next to the usual locations.
    for (const char* key : { "SOFTWARE\\WOW6432Node\\Epic Games\\EpicGamesLauncher", "SOFTWARE\\Epic Games\\EpicGamesLauncher" })
        if (auto data = reg_text(system::HKLM, key, "AppDataPath"); data && !data->empty())
            candidates.push_back(winpath::join(*data, "Manifests"));
    candidates.push_back(winpath::join(program_data(), "Epic\\EpicGamesLauncher\\Data\\Manifests"));
    candidates.push_back(EPIC_MANIFESTS);

    std::vector<std::string> dirs;
    std::set<std::string> seen;
    for (const auto& c : candidates) {
        std::string dir = winpath::norm(c);
        // The registry and the defaults can name the same folder in different spellings. Comparing
        // by key keeps it once, so its manifests are not read, or reported, twice.
        if (is_folder(dir) && seen.insert(winpath::key(dir)).second)
            dirs.push_back(dir);
    }
    return dirs;
}

std::string _epic_launch(std::string_view ns, std::string_view cid, std::string_view app)
{
    // The three-part form needs both the namespace and the catalog id; if either is missing, the
    // app name stands alone.
    std::string id
        = !ns.empty() && !cid.empty() ? std::string(ns) + ":" + std::string(cid) + ":" + std::string(app) : std::string(app);
    static const char HEX[] = "0123456789ABCDEF";
    std::string out = "com.epicgames.launcher://apps/";
    // Percent-encodes all but the unreserved characters, byte by byte. The ':' between the parts
    // is 0x3A and becomes "%3A". The unsigned type keeps c >> 4 within 0 to 15 for bytes above
    // 0x7F.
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

std::optional<EpicGame> _epic_manifest(const json& manifest, const FolderTest& is_folder)
{
    if (!manifest.is_object())
        return std::nullopt;
    std::string app = text_of(manifest, "AppName");
    if (app.empty() || app.rfind("UE_", 0) == 0)
        return std::nullopt;

    std::set<std::string> categories;
    if (auto it = manifest.find("AppCategories"); it != manifest.end() && it->is_array())
        for (const auto& c : *it)
            if (c.is_string())
                categories.insert(utf8::lower(c.get<std::string>()));
    if (!categories.empty() && !categories.contains("games")
        && std::any_of(categories.begin(), categories.end(),
            [](const std::string& c) { return c == "engines" || c == "plugins" || c == "addons" || c == "assets"; }))
        return std::nullopt;

    std::string folder = text_of(manifest, "InstallLocation");
    bool incomplete = manifest.contains("bIsIncompleteInstall") && manifest["bIsIncompleteInstall"].is_boolean()
        && manifest["bIsIncompleteInstall"].get<bool>();
    if ((incomplete || !folder.empty()) && !is_folder(folder))
        return std::nullopt;

    // A size of 0 is taken as given: such a game is listed at 0 rather than measured.
    std::uint64_t size = 0;
    if (auto it = manifest.find("InstallSize"); it != manifest.end()) {
        if (it->is_number_unsigned())
            size = it->get<std::uint64_t>();
        else if (it->is_number_integer())
            size = static_cast<std::uint64_t>(std::max<std::int64_t>(0, it->get<std::int64_t>()));
        else if (it->is_number_float() && it->get<double>() > 0 && it->get<double>() < 1.8e19)
            size = static_cast<std::uint64_t>(it->get<double>());
    }
    std::string name = text_of(manifest, "DisplayName");
    return EpicGame { app, name.empty() ? app : name, folder, size, text_of(manifest, "CatalogNamespace"),
        text_of(manifest, "CatalogItemId") };
}

json epic_games()
{
    if (!system::IS_WINDOWS())
        return json::array();
    EpicList list;
    add_manifests(list);
    add_launcher_list(list);
    add_game_folders(list);
    return list.take();
}

// ---- GOG

json gog_games()
{
    json out = json::array();
    if (!system::IS_WINDOWS())
        return out;
    for (const auto& gid : system::reg_subkeys(system::HKLM, GOG_KEY)) {
        std::string key = std::string(GOG_KEY) + "\\" + gid;
        auto name = reg_text(system::HKLM, key, "gameName");
        auto path = reg_text(system::HKLM, key, "path");
        if (!name || name->empty() || !path || path->empty())
            continue;
        auto exe = reg_text(system::HKLM, key, "exe");
        json e = base_entry("gog:" + gid, "gog", nullptr, *name, *path);
        e["launch_url"] = "goggalaxy://openGameView/" + gid;
        e["size_gb"] = _size_gb(*path);
        e["exe_hint"] = exe ? json(*exe) : json(nullptr);
        out.push_back(std::move(e));
    }
    return out;
}

// ---- Xbox

std::optional<XboxConfig> _xbox_config(std::string_view text)
{
    size_t at = 0;
    for (;; ++at) {
        at = text.find("<Identity", at);
        if (at == std::string_view::npos)
            return std::nullopt;
        char next = at + 9 < text.size() ? text[at + 9] : '\0';
        if (next == ' ' || next == '\t' || next == '\r' || next == '\n' || next == '/' || next == '>')
            break;
    }
    size_t tag_end = text.find('>', at);
    std::string_view tag = text.substr(at, tag_end == std::string_view::npos ? tag_end : tag_end - at);
    auto pkg = attribute(tag, "Name");
    if (!pkg || pkg->empty())
        return std::nullopt;
    XboxConfig config { xml_unescape(*pkg), std::nullopt };
    if (auto display = attribute(text, "DefaultDisplayName"))
        config.display = xml_unescape(*display);
    return config;
}

std::string _ps_quote(std::string_view text)
{
    // Inside single quotes PowerShell expands neither $ nor backticks, so only quote characters
    // need care: Bob's becomes 'Bob''s'.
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
            // Two more bytes of the three-byte quote are skipped here, and the loop skips the
            // third.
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
        list += (list.empty() ? "" : ",") + _ps_quote(n);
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

void _xbox_match(json& entries, const json& answers)
{
    if (!answers.is_array() || !entries.is_array())
        return;
    // Package names are case-insensitive: the config may spell one differently from Windows.
    std::map<std::string, std::string> launch;
    for (const auto& a : answers) {
        if (!a.is_object())
            continue;
        std::string name = text_of(a, "Name");
        std::string family = text_of(a, "PackageFamilyName");
        if (name.empty() || family.empty())
            continue;
        std::string app = text_of(a, "App");
        launch.emplace(utf8::ascii_lower(name), "shell:AppsFolder\\" + family + "!" + (app.empty() ? "Game" : app));
    }
    for (auto& e : entries) {
        if (!e.is_object() || !e.contains("pkg") || !e["pkg"].is_string())
            continue;
        if (auto it = launch.find(utf8::ascii_lower(e["pkg"].get<std::string>())); it != launch.end())
            e["launch_url"] = it->second;
    }
}

json xbox_games()
{
    json out = json::array();
    if (!system::IS_WINDOWS())
        return out;
    std::vector<std::string> names;
    for (const auto& root : drive_roots('A')) {
        std::string base = winpath::join(root, "XboxGames");
        if (!is_folder(base))
            continue;
        for (const auto& item : fs::directory_iterator(utf8::to_path(base))) {
            std::string folder_name = utf8::from_path(item.path().filename());
            std::string content = winpath::join(winpath::join(base, folder_name), "Content");
            auto text = read_text(winpath::join(content, "MicrosoftGame.config"));
            if (!text)
                continue;
            auto config = _xbox_config(*text);
            if (!config)
                continue;
            std::string name = config->display && !config->display->empty() ? *config->display : folder_name;
            json e = base_entry("xbox:" + config->pkg, "xbox", nullptr, name, content);
            e["launch_url"] = nullptr;
            e["size_gb"] = _size_gb(content);
            e["pkg"] = config->pkg;
            out.push_back(std::move(e));
            names.push_back(config->pkg);
        }
    }
    if (std::string script = _xbox_script(names); !script.empty())
        _xbox_match(out, system::ps_json(script));
    return out;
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
            // Entries without a display name cannot be matched to a project. A missing icon or
            // install folder is kept as empty text, which exe_of() handles.
            if (!name || name->empty())
                continue;
            entries.push_back({ *name, reg_text(key.hive, path, "DisplayIcon").value_or(""),
                reg_text(key.hive, path, "InstallLocation").value_or("") });
        }
    }
    return entries;
}

json rp_games()
{
    json out = json::array();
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
        json e = base_entry("rp:" + std::string(p.id), "rp", GTA_V, std::string(p.title), winpath::parent(*exe));
        e["size_gb"] = 0.0;
        e["exe_hint"] = winpath::last_segment(*exe);
        e["gta"] = true;
        out.push_back(std::move(e));
    }
    return out;
}

json all_other()
{
    json out = json::array();
    for (auto source : { epic_games, gog_games, xbox_games, rp_games }) {
        try {
            json part = source();
            for (auto& e : part)
                out.push_back(std::move(e));
        } catch (...) {
            // One launcher's broken folder must not hide the others' games.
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

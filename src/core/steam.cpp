#include "core/steam.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "core/system.h"
#include "core/winpath.h"
#include "platform/platform.h"
#include "platform/utf8.h"

using nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace vorlix::steam {

namespace {

// Library-cache folders nest one or two levels; the bound only stops a folder link that
// points at its own parent, which the walk cannot recognise on every system.
constexpr int ANY_DEPTH = 64;
constexpr int EXE_DEPTH = 4;

char ascii_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_at(std::string_view text, size_t at, std::string_view word, bool ignore_case)
{
    if (at > text.size() || text.size() - at < word.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i) {
        char a = text[at + i], b = word[i];
        if (ignore_case ? ascii_lower(a) != ascii_lower(b) : a != b)
            return false;
    }
    return true;
}

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The next `"key"<whitespace>"value"` at or after `from`: the value's begin and end.
std::optional<std::pair<size_t, size_t>> next_pair(std::string_view text, std::string_view key, bool ignore_case, size_t from)
{
    for (size_t q = text.find('"', from); q != std::string_view::npos; q = text.find('"', q + 1)) {
        size_t after = q + 1 + key.size();
        if (!equal_at(text, q + 1, key, ignore_case) || after >= text.size() || text[after] != '"')
            continue;
        size_t j = after + 1;
        while (j < text.size() && is_space(text[j]))
            ++j;
        if (j == after + 1 || j >= text.size() || text[j] != '"')
            continue;
        size_t end = text.find('"', j + 1);
        // Without a closing quote here, no later pair can have one either.
        if (end == std::string_view::npos)
            return std::nullopt;
        return std::pair { j + 1, end };
    }
    return std::nullopt;
}

bool is_dir(const fs::path& p)
{
    std::error_code ec;
    return fs::is_directory(p, ec);
}

bool is_file(const fs::path& p)
{
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// Steam writes its files in UTF-8; a damaged byte must not lose the rest of the file.
// (Linux opens a folder as an empty file; the callers leave folders out.)
std::optional<std::string> read_text(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    return utf8::drop_invalid(ss.str());
}

struct PathList {
    std::vector<std::string> items;
    std::set<std::string> keys;

    bool add(const std::string& path)
    {
        if (!keys.insert(winpath::key(path)).second)
            return false;
        items.push_back(path);
        return true;
    }
};

// Top-down like a directory walk that lists a folder's files before entering its
// subfolders. Directory links are seen but not entered. `visit` gets each file that is not
// a directory (links to files included) and may return true to stop the walk. `budget`
// bounds the entries looked at: these walks run on request threads, and a game "folder"
// may be a whole drive.
template <typename Visit> bool walk(const fs::path& dir, int depth, int max_depth, Visit& visit, std::size_t& budget)
{
    std::vector<fs::path> subdirs;
    std::error_code ec;
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (budget == 0)
            return true;
        --budget;
        std::error_code e1, e2;
        if (it->is_directory(e1)) {
            if (depth < max_depth && !it->is_symlink(e2) && !platform::files().is_link(utf8::from_path(it->path())))
                subdirs.push_back(it->path());
            continue;
        }
        if (visit(*it))
            return true;
    }
    for (const auto& sub : subdirs)
        if (walk(sub, depth + 1, max_depth, visit, budget))
            return true;
    return false;
}

constexpr std::size_t WALK_BUDGET = 50000;

// A whole number as Python's int() reads one: blanks around, an optional sign, digits.
std::optional<long long> whole_number(std::string_view s)
{
    while (!s.empty() && is_space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_space(s.back()))
        s.remove_suffix(1);
    bool negative = !s.empty() && s.front() == '-';
    if (!s.empty() && (s.front() == '-' || s.front() == '+'))
        s.remove_prefix(1);
    if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    unsigned long long n = 0;
    auto [end, err] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (err != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    constexpr unsigned long long MAX = 9223372036854775807ull;
    if (n > MAX + (negative ? 1 : 0))
        return std::nullopt;
    return negative ? static_cast<long long>(0 - n) : static_cast<long long>(n);
}

long long manifest_number(const std::string& text, std::string_view key, const fs::path& file)
{
    auto v = _kv(text, key);
    if (!v || v->empty())
        return 0;
    auto n = whole_number(*v);
    if (!n)
        throw BadManifest("В " + utf8::from_path(file) + " значение " + std::string(key) + " не число: " + *v);
    return *n;
}

std::optional<std::string_view> img_stem(std::string_view kind)
{
    for (const auto& [k, stem] : IMG_FILES)
        if (k == kind)
            return stem;
    return std::nullopt;
}

bool ends_with(std::string_view s, std::string_view tail)
{
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

} // namespace

const std::string& CDN()
{
    static const std::string TEMPLATE = "https://" + std::string(CDN_HOST) + "/store_item_assets/steam/apps/{appid}/{file}";
    return TEMPLATE;
}

std::vector<std::string> _drives()
{
    std::vector<std::string> out;
    if (!system::IS_WINDOWS())
        return out;
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        std::string root = std::string(1, letter) + ":\\";
        std::error_code ec;
        if (fs::exists(utf8::to_path(root), ec))
            out.push_back(root);
    }
    return out;
}

std::string _root_candidate(std::string_view value)
{
    // The search for an optional quote, the shortest run of other characters and
    // "\steam.exe" (ignoring case), with the first start that matches.
    constexpr std::string_view TAIL = "\\steam.exe";
    auto find_tail = [&](size_t from) -> size_t {
        for (size_t p = from; p + TAIL.size() <= value.size(); ++p)
            if (equal_at(value, p, TAIL, true))
                return p;
        return std::string_view::npos;
    };
    size_t i = 0;
    while (i < value.size()) {
        size_t start = value[i] == '"' ? i + 1 : i;
        size_t tail = find_tail(start + 1);
        if (tail == std::string_view::npos)
            break;
        size_t quote = value.find('"', start);
        if (quote == std::string_view::npos || tail <= quote)
            return std::string(value.substr(start, tail - start));
        // Every start before that quote runs into it before reaching a steam.exe.
        i = quote;
    }
    return std::string(value);
}

std::vector<std::string> steam_roots()
{
    struct Source {
        system::Hive hive;
        std::string_view path, name;
    };
    static constexpr Source SOURCES[] = {
        { system::HKCU, "Software\\Valve\\Steam", "SteamPath" },
        { system::HKLM, "SOFTWARE\\WOW6432Node\\Valve\\Steam", "InstallPath" },
        { system::HKLM, "SOFTWARE\\Valve\\Steam", "InstallPath" },
        { system::HKCR, "steam\\Shell\\Open\\Command", "" },
    };
    static constexpr std::string_view DRIVE_FOLDERS[]
        = { "Program Files (x86)\\Steam", "Program Files\\Steam", "Steam", "Games\\Steam" };

    std::vector<std::string> candidates;
    for (const auto& s : SOURCES) {
        auto v = system::reg_read(s.hive, s.path, s.name);
        if (auto text = std::get_if<std::string>(&v.value); v.exists && text && !text->empty())
            candidates.push_back(_root_candidate(*text));
    }
    for (const auto& drive : _drives())
        for (auto folder : DRIVE_FOLDERS)
            candidates.push_back(winpath::join(drive, folder));

    PathList roots;
    for (const auto& c : candidates) {
        std::string root = winpath::norm(c);
        if (is_dir(utf8::to_path(root) / "steamapps"))
            roots.add(root);
    }
    return roots.items;
}

std::optional<std::string> steam_path()
{
    auto roots = steam_roots();
    if (roots.empty())
        return std::nullopt;
    return roots.front();
}

std::optional<std::string> _kv(std::string_view text, std::string_view key)
{
    auto m = next_pair(text, key, true, 0);
    if (!m)
        return std::nullopt;
    return std::string(text.substr(m->first, m->second - m->first));
}

std::vector<std::string> _library_paths(std::string_view vdf)
{
    std::vector<std::string> out;
    size_t from = 0;
    while (auto m = next_pair(vdf, "path", false, from)) {
        std::string_view raw = vdf.substr(m->first, m->second - m->first);
        std::string value;
        for (size_t i = 0; i < raw.size(); ++i) {
            value += raw[i];
            if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == '\\')
                ++i;
        }
        out.push_back(winpath::norm(value));
        from = m->second + 1;
    }
    return out;
}

std::vector<std::string> libraries(const std::string& root)
{
    PathList list;
    list.add(root);
    fs::path vdf_file = utf8::to_path(root) / "steamapps" / "libraryfolders.vdf";
    if (auto vdf = is_dir(vdf_file) ? std::nullopt : read_text(vdf_file))
        for (const auto& path : _library_paths(*vdf))
            if (is_dir(utf8::to_path(path)))
                list.add(path);
    return list.items;
}

std::vector<std::string> all_libraries()
{
    static constexpr std::string_view WELL_KNOWN[] = { "SteamLibrary", "Games\\SteamLibrary", "Steam Library", "Games\\Steam" };
    PathList list;
    for (const auto& root : steam_roots())
        for (const auto& lib : libraries(root))
            list.add(lib);
    for (const auto& drive : _drives())
        for (auto folder : WELL_KNOWN) {
            std::string lib = winpath::norm(winpath::join(drive, folder));
            if (is_dir(utf8::to_path(lib) / "steamapps"))
                list.add(lib);
        }
    return list.items;
}

double size_gb(long long bytes)
{
    // Exact tenths of a GiB (a power of two), so that a true half goes to the even tenth
    // exactly as rounding the exact quotient would.
    constexpr unsigned long long GIB = 1073741824ull;
    bool negative = bytes < 0;
    unsigned long long n = negative ? 0 - static_cast<unsigned long long>(bytes) : static_cast<unsigned long long>(bytes);
    unsigned long long rest = (n % GIB) * 10;
    unsigned long long tenths = (n / GIB) * 10 + rest / GIB;
    unsigned long long left = rest % GIB;
    if (left * 2 > GIB || (left * 2 == GIB && tenths % 2 == 1))
        ++tenths;
    double gb = static_cast<double>(tenths) / 10.0;
    return negative ? -gb : gb;
}

std::vector<GameEntry> installed_games_in(const std::vector<std::string>& libraries)
{
    std::vector<GameEntry> games;
    std::vector<std::string> sort_keys;
    std::set<long long> taken;
    for (const auto& lib : libraries) {
        std::error_code ec;
        fs::path apps = utf8::to_path(lib) / "steamapps";
        for (auto it = fs::directory_iterator(apps, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
            // Windows matches the pattern appmanifest_*.acf ignoring case.
            std::string file = utf8::ascii_lower(utf8::from_path(it->path().filename()));
            std::error_code type_error;
            if (!file.starts_with("appmanifest_") || !ends_with(file, ".acf") || it->is_directory(type_error))
                continue;
            auto text = read_text(it->path());
            if (!text)
                continue;
            long long appid = manifest_number(*text, "appid", it->path());
            std::string name = _kv(*text, "name").value_or("");
            if (name.empty())
                name = "App " + std::to_string(appid);
            std::string lower = utf8::lower(name);
            if (taken.contains(appid) || std::find(SKIP_APPIDS.begin(), SKIP_APPIDS.end(), appid) != SKIP_APPIDS.end()
                || std::any_of(
                    SKIP_WORDS.begin(), SKIP_WORDS.end(), [&](std::string_view w) { return lower.find(w) != std::string::npos; }))
                continue;
            taken.insert(appid);
            std::string folder
                = winpath::join(winpath::join(winpath::join(lib, "steamapps"), "common"), _kv(*text, "installdir").value_or(""));
            long long bytes = manifest_number(*text, "SizeOnDisk", it->path());
            games.push_back(ordered_json {
                { "id", "steam:" + std::to_string(appid) },
                { "source", "steam" },
                { "appid", appid },
                { "name", name },
                { "folder", folder },
                { "launch_url", "steam://rungameid/" + std::to_string(appid) },
                { "size_gb", size_gb(bytes) },
                { "library", lib },
            });
            sort_keys.push_back(std::move(lower));
        }
    }
    std::vector<size_t> order(games.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return sort_keys[a] < sort_keys[b]; });
    std::vector<GameEntry> sorted;
    sorted.reserve(games.size());
    for (size_t i : order)
        sorted.push_back(std::move(games[i]));
    return sorted;
}

std::vector<GameEntry> installed_games()
{
    return installed_games_in(all_libraries());
}

std::vector<std::string> find_exes(const std::string& folder, std::size_t limit)
{
    struct Candidate {
        std::uintmax_t size;
        std::string path;
    };
    std::vector<Candidate> found;
    auto visit = [&](const fs::directory_entry& e) {
        std::string name = utf8::lower(utf8::from_path(e.path().filename()));
        if (!ends_with(name, ".exe"))
            return false;
        for (auto skip : EXE_SKIP)
            if (name.find(skip) != std::string::npos)
                return false;
        std::error_code ec;
        auto size = fs::file_size(e.path(), ec);
        if (!ec)
            found.push_back({ size, utf8::from_path(e.path()) });
        return false;
    };
    std::size_t budget = WALK_BUDGET;
    walk(utf8::to_path(folder), 0, EXE_DEPTH, visit, budget);
    std::sort(found.begin(), found.end(),
        [](const Candidate& a, const Candidate& b) { return a.size != b.size ? a.size > b.size : a.path > b.path; });
    std::vector<std::string> out;
    for (size_t i = 0; i < found.size() && i < limit; ++i)
        out.push_back(std::move(found[i].path));
    return out;
}

namespace {

// The library page asks for one picture per game card; looking for Steam (registry values,
// every drive letter, a mapped network drive that may stall) once a minute is enough.
std::optional<std::string> cached_steam_path()
{
    struct Cached {
        std::optional<std::string> root;
        std::chrono::steady_clock::time_point at;
    };
    static std::mutex mutex;
    static std::optional<Cached> cached;
    std::lock_guard lock(mutex);
    auto now = std::chrono::steady_clock::now();
    if (!cached || now - cached->at > std::chrono::seconds(60))
        cached = Cached { steam_path(), now };
    return cached->root;
}

} // namespace

std::optional<std::string> local_image(long long appid, std::string_view kind)
{
    auto stem = img_stem(kind);
    if (!stem)
        return std::nullopt;
    auto root = cached_steam_path();
    if (!root)
        return std::nullopt;
    fs::path base = utf8::to_path(*root) / "appcache" / "librarycache";
    std::string id = std::to_string(appid);
    std::string s(*stem);
    for (const auto& p : { base / utf8::to_path(id + "_" + s + ".jpg"), base / utf8::to_path(id + "_" + s + ".png"),
             base / utf8::to_path(id) / utf8::to_path(s + ".jpg"), base / utf8::to_path(id) / utf8::to_path(s + ".png") })
        if (is_file(p))
            return utf8::from_path(p);
    std::optional<std::string> hit;
    auto visit = [&](const fs::directory_entry& e) {
        std::string name = utf8::from_path(e.path().filename());
        if (!name.starts_with(s) || !ends_with(name, ".jpg"))
            return false;
        hit = utf8::from_path(e.path());
        return true;
    };
    std::size_t budget = WALK_BUDGET;
    walk(base / utf8::to_path(id), 0, ANY_DEPTH, visit, budget);
    return hit;
}

std::string cdn_image(long long appid, std::string_view kind)
{
    std::string file = std::string(img_stem(kind).value_or("header")) + ".jpg";
    std::string url = CDN();
    url.replace(url.find("{appid}"), 7, std::to_string(appid));
    url.replace(url.find("{file}"), 6, file);
    return url;
}

std::string image_content_type(std::string_view path)
{
    std::string name = winpath::last_segment(path);
    size_t dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? "" : utf8::ascii_lower(name.substr(dot));
    return ext == ".png" ? "image/png" : "image/jpeg";
}

// ---- per-game Windows profile

const Preset* preset_by_id(std::string_view id)
{
    for (const auto& p : PRESETS)
        if (p.id == id)
            return &p;
    return nullptr;
}

ordered_json presets_json()
{
    ordered_json out = ordered_json::object();
    for (const auto& p : PRESETS)
        out[std::string(p.id)] = ordered_json {
            { "title", p.title },
            { "gpu", p.gpu },
            { "fso_off", p.fso_off },
            { "priority", p.priority ? ordered_json(*p.priority) : ordered_json() },
            { "desc", p.desc },
        };
    return out;
}

std::string priority_key(std::string_view exe)
{
    return std::string(IFEO) + "\\" + winpath::last_segment(exe) + "\\PerfOptions";
}

namespace {
constexpr std::string_view PRIORITY_VALUE = "CpuPriorityClass";
}

Status apply_preset(const std::string& exe, std::string_view preset_id, system::Backup& journal)
{
    const Preset* p = preset_by_id(preset_id);
    if (!p)
        return fail("Неизвестный пресет: " + std::string(preset_id));
    std::string priority = priority_key(exe);
    journal.remember_reg(system::HKCU, GPU_PREF, exe);
    journal.remember_reg(system::HKCU, LAYERS, exe);
    journal.remember_reg(system::HKLM, priority, PRIORITY_VALUE);
    // Write ahead: the originals are on disk before the first value changes.
    if (auto committed = journal.commit(); !committed)
        return committed;

    if (auto w = system::reg_write(system::HKCU, GPU_PREF, exe, "GpuPreference=" + std::to_string(p->gpu) + ";", system::RegType::Sz); !w)
        return w;
    if (p->fso_off) {
        if (auto w = system::reg_write(system::HKCU, LAYERS, exe, std::string(FSO_OFF_FLAG), system::RegType::Sz); !w)
            return w;
    } else {
        system::reg_delete(system::HKCU, LAYERS, exe);
    }
    if (p->priority) {
        if (auto w = system::reg_write(system::HKLM, priority, PRIORITY_VALUE, std::uint64_t { *p->priority }, system::RegType::Dword); !w)
            return w;
    } else {
        system::reg_delete(system::HKLM, priority, PRIORITY_VALUE);
    }
    return {};
}

void reset_game(const std::string& exe)
{
    system::reg_delete(system::HKCU, GPU_PREF, exe);
    system::reg_delete(system::HKCU, LAYERS, exe);
    system::reg_delete(system::HKLM, priority_key(exe), PRIORITY_VALUE);
}

std::string current_preset(const std::string& exe)
{
    auto gpu = system::reg_read(system::HKCU, GPU_PREF, exe);
    if (!gpu.exists)
        return std::string(NOT_CONFIGURED);
    auto text = std::get_if<std::string>(&gpu.value);
    if (text && text->find("=1") != std::string::npos)
        return std::string(preset_by_id("quiet")->title);
    auto priority = system::reg_read(system::HKLM, priority_key(exe), PRIORITY_VALUE);
    auto n = std::get_if<std::uint64_t>(&priority.value);
    if (priority.exists && n && *n == 3)
        return std::string(preset_by_id("fps")->title);
    return std::string(preset_by_id("balance")->title);
}

} // namespace vorlix::steam

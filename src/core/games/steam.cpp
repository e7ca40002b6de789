#include "core/games/steam.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <unordered_set>

#include "core/base/elevation.h"
#include "core/base/registry.h"
#include "core/base/walker.h"
#include "core/base/winpath.h"
#include "platform/platform.h"
#include "platform/utf8.h"

using nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace vorlix::steam {

namespace {

constexpr int EXE_DEPTH = 4;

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

std::string spelled(std::string path, bool windows)
{
    return windows ? platform::files().real_spelling(path) : path;
}

std::string spelled(std::string path)
{
    return spelled(std::move(path), system::IS_WINDOWS());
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

// These walks run on request threads, and a game "folder" may be a whole drive. The
// executable search goes breadth first, so the shallow levels, where executables live, are
// seen before tens of thousands of data files deeper down; its bound lies well past the
// largest real games and only stops a runaway tree.
constexpr std::size_t WALK_BUDGET = 50000;
constexpr std::size_t EXE_WALK_BUDGET = 250000;

// A field that is present but no whole number makes the manifest unusable; the scan says so.
std::optional<long long> manifest_number(
    std::optional<std::string_view> value, std::string_view key, const fs::path& file, const ScanReport& report)
{
    auto n = _manifest_number(value);
    if (!n && report)
        report("Манифест Steam пропущен: в " + utf8::from_path(file) + " значение " + std::string(key)
            + " не число: " + std::string(value.value_or("")));
    return n;
}

// A field's value with Steam's escapes undone, as a view of the text itself when it has none
// (nearly always) and otherwise of `store`.
std::optional<std::string_view> unescaped(std::optional<std::string_view> raw, std::string& store)
{
    if (!raw || raw->find('\\') == std::string_view::npos)
        return raw;
    store = _unescape(*raw);
    return std::string_view(store);
}

// Steam's own manifests only: appmanifest_<digits>.acf, any case. A copy that Explorer named
// "appmanifest_730 - копия.acf" is not one and must not win over the real one.
bool is_manifest_name(std::string_view name)
{
    constexpr std::string_view HEAD = "appmanifest_", TAIL = ".acf";
    auto same = [](std::string_view part, std::string_view lower) {
        return std::equal(part.begin(), part.end(), lower.begin(), lower.end(),
            [](char a, char b) { return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b; });
    };
    if (name.size() <= HEAD.size() + TAIL.size() || !same(name.substr(0, HEAD.size()), HEAD)
        || !same(name.substr(name.size() - TAIL.size()), TAIL))
        return false;
    std::string_view digits = name.substr(HEAD.size(), name.size() - HEAD.size() - TAIL.size());
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// What a manifest's entry is built from, read in one pass.
constexpr std::array<std::string_view, 4> MANIFEST_FIELDS = { "appid", "name", "installdir", "SizeOnDisk" };

// An installdir names a folder inside steamapps\common: no "..", no drive, no leading separator.
bool inside_common(std::string_view installdir)
{
    if (installdir.find(':') != std::string_view::npos || installdir.starts_with('\\') || installdir.starts_with('/'))
        return false;
    size_t start = 0;
    while (start <= installdir.size()) {
        size_t end = installdir.find_first_of("\\/", start);
        std::string_view part = installdir.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (part == "..")
            return false;
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return true;
}

// Lower case as utf8::lower gives it; a name in plain ASCII (nearly every one) takes the
// short way.
std::string lower_name(std::string_view name)
{
    bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return ascii ? utf8::ascii_lower(name) : utf8::lower(name);
}

// Whether a lower-case name holds any of SKIP_WORDS: the words are tried only where a name
// has one of their first letters.
bool has_skip_word(std::string_view lower)
{
    static constexpr auto FIRST = [] {
        std::array<bool, 256> first {};
        for (std::string_view w : SKIP_WORDS)
            first[static_cast<unsigned char>(w.front())] = true;
        return first;
    }();
    for (std::size_t i = 0; i < lower.size(); ++i) {
        if (!FIRST[static_cast<unsigned char>(lower[i])])
            continue;
        std::string_view rest = lower.substr(i);
        if (std::any_of(SKIP_WORDS.begin(), SKIP_WORDS.end(), [&](std::string_view w) { return rest.starts_with(w); }))
            return true;
    }
    return false;
}

// A game's place in the sorted list: the first 16 bytes of its lower-case name as two
// big-endian numbers, zero-padded, which order as the bytes do; only names that begin alike
// are compared whole. The discovery place breaks ties, which keeps equal names in discovery
// order.
struct SortKey {
    std::uint64_t head[2] = { 0, 0 };
    std::size_t place = 0;
};

SortKey sort_key(std::string_view lower, std::size_t place)
{
    SortKey key;
    key.place = place;
    for (std::size_t i = 0; i < 16 && i < lower.size(); ++i)
        key.head[i / 8] |= std::uint64_t { static_cast<unsigned char>(lower[i]) } << (56 - 8 * (i % 8));
    return key;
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
    return walker::drive_roots('C');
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

    // Registry values spell the folder in lower case ("c:/program files (x86)/steam"); the
    // user is shown, and the games' paths are built on, the file system's own spelling.
    PathList roots;
    for (const auto& c : candidates) {
        std::string root = winpath::norm(c);
        if (is_dir(utf8::to_path(root) / "steamapps"))
            roots.add(spelled(root));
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

std::vector<std::string> libraries(const std::string& root)
{
    PathList list;
    list.add(root);
    fs::path vdf_file = utf8::to_path(root) / "steamapps" / "libraryfolders.vdf";
    if (auto vdf = walker::read_text(vdf_file))
        for (const auto& path : _library_paths(*vdf))
            if (is_dir(utf8::to_path(path)))
                list.add(spelled(path));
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
                list.add(spelled(lib));
        }
    return list.items;
}

double size_gb(long long bytes)
{
    if (bytes >= 0)
        return walker::gib(static_cast<std::uint64_t>(bytes));
    return -walker::gib(0 - static_cast<std::uint64_t>(bytes));
}

std::vector<GameEntry> installed_games_in(const std::vector<std::string>& libraries, const ScanReport& report)
{
    // What a taken manifest gives, until the order is known: the records are then built once,
    // in place, in their sorted order.
    struct Found {
        long long appid;
        long long bytes;
        std::string name;
        std::string lower;
        std::string folder;
        std::size_t library;
    };
    std::vector<Found> found;
    std::vector<SortKey> sort_keys;
    std::unordered_set<long long> taken;
    // One buffer for every manifest's text.
    std::string text;
    const bool windows = system::IS_WINDOWS();
    for (std::size_t lib_index = 0; lib_index < libraries.size(); ++lib_index) {
        const std::string& lib = libraries[lib_index];
        const std::string common = winpath::join(winpath::join(lib, "steamapps"), "common");
        walker::Options listing;
        listing.max_depth = 0;
        walker::walk(utf8::to_path(lib) / "steamapps", listing, [&](const walker::Entry& e) {
            if (e.kind != walker::Kind::File || !is_manifest_name(e.name))
                return walker::Step::Next;
            if (!walker::read_text(e, text))
                return walker::Step::Next;
            std::array<std::optional<std::string_view>, MANIFEST_FIELDS.size()> raw;
            _kv_spans(text, MANIFEST_FIELDS, raw);
            std::array<std::string, MANIFEST_FIELDS.size()> stores;
            auto appid_value = unescaped(raw[0], stores[0]);
            auto name_value = unescaped(raw[1], stores[1]);
            auto installdir_value = unescaped(raw[2], stores[2]);
            auto size_value = unescaped(raw[3], stores[3]);
            // An empty or cut-off file (Steam was stopped while writing it) names nothing; as
            // "App 0" in the whole common folder, its page would list every game's executables.
            if (!appid_value && !name_value && !installdir_value) {
                if (report)
                    report("Манифест Steam пропущен: в " + utf8::from_path(e.path) + " нет ни appid, ни name, ни installdir");
                return walker::Step::Next;
            }
            auto read_appid = manifest_number(appid_value, "appid", e.path, report);
            if (!read_appid)
                return walker::Step::Next;
            long long appid = *read_appid;
            std::string name(name_value.value_or(""));
            if (name.empty())
                name = "App " + std::to_string(appid);
            std::string lower = lower_name(name);
            if (taken.contains(appid) || std::find(SKIP_APPIDS.begin(), SKIP_APPIDS.end(), appid) != SKIP_APPIDS.end()
                || has_skip_word(lower))
                return walker::Step::Next;
            auto bytes = manifest_number(size_value, "SizeOnDisk", e.path, report);
            if (!bytes)
                return walker::Step::Next;
            std::string_view installdir = installdir_value.value_or("");
            if (!inside_common(installdir)) {
                if (report)
                    report("Манифест Steam пропущен: в " + utf8::from_path(e.path)
                        + " installdir ведёт за пределы библиотеки: " + std::string(installdir));
                return walker::Step::Next;
            }
            taken.insert(appid);
            sort_keys.push_back(sort_key(lower, found.size()));
            found.push_back({ appid, *bytes, std::move(name), std::move(lower),
                spelled(winpath::join(common, installdir), windows), lib_index });
            return walker::Step::Next;
        });
    }
    std::sort(sort_keys.begin(), sort_keys.end(), [&](const SortKey& a, const SortKey& b) {
        if (a.head[0] != b.head[0])
            return a.head[0] < b.head[0];
        if (a.head[1] != b.head[1])
            return a.head[1] < b.head[1];
        int whole = found[a.place].lower.compare(found[b.place].lower);
        return whole != 0 ? whole < 0 : a.place < b.place;
    });
    std::vector<GameEntry> sorted(sort_keys.size());
    for (std::size_t i = 0; i < sort_keys.size(); ++i) {
        Found& f = found[sort_keys[i].place];
        GameEntry& g = sorted[i];
        std::string id = std::to_string(f.appid);
        g.id = "steam:" + id;
        g.source = GameSource::Steam;
        g.appid = f.appid;
        g.name = std::move(f.name);
        g.folder = std::move(f.folder);
        g.launch_url = "steam://rungameid/" + id;
        g.size_gb = size_gb(f.bytes);
        g.library = libraries[f.library];
    }
    return sorted;
}

std::vector<GameEntry> installed_games(const ScanReport& report)
{
    return installed_games_in(all_libraries(), report);
}

namespace {

std::string squeezed(std::string_view text)
{
    std::string out;
    for (char c : utf8::lower(text))
        if (c != '_' && c != '-' && c != ' ')
            out += c;
    return out;
}

} // namespace

bool is_helper_exe(std::string_view file_name)
{
    std::string name = squeezed(file_name);
    return std::any_of(
        EXE_SKIP.begin(), EXE_SKIP.end(), [&](std::string_view word) { return name.find(squeezed(word)) != std::string::npos; });
}

std::vector<std::string> find_exes(const std::string& folder, std::size_t limit)
{
    struct Candidate {
        std::uintmax_t size;
        std::string path;
    };
    std::vector<Candidate> found;
    walker::Options o;
    o.max_depth = EXE_DEPTH;
    o.max_entries = EXE_WALK_BUDGET;
    o.order = walker::Order::BreadthFirst;
    walker::walk(utf8::to_path(folder), o, [&](const walker::Entry& e) {
        if (e.kind != walker::Kind::File)
            return walker::Step::Next;
        if (!ends_with(utf8::lower(e.name), ".exe") || is_helper_exe(e.name))
            return walker::Step::Next;
        std::error_code ec;
        auto size = fs::file_size(e.path, ec);
        if (!ec)
            found.push_back({ size, utf8::from_path(e.path) });
        return walker::Step::Next;
    });
    std::sort(found.begin(), found.end(),
        [](const Candidate& a, const Candidate& b) { return a.size != b.size ? a.size > b.size : a.path > b.path; });
    std::vector<std::string> out;
    for (size_t i = 0; i < found.size() && i < limit; ++i)
        out.push_back(std::move(found[i].path));
    return out;
}

std::optional<std::string> RootCache::root()
{
    std::lock_guard lock(m_mutex);
    auto now = std::chrono::steady_clock::now();
    if (!m_cached || now - m_cached->at > std::chrono::seconds(60))
        m_cached = Cached { steam_path(), now };
    return m_cached->root;
}

std::optional<std::string> local_image(RootCache& roots, long long appid, std::string_view kind)
{
    auto stem = img_stem(kind);
    if (!stem)
        return std::nullopt;
    auto root = roots.root();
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
    walker::Options o;
    o.max_entries = WALK_BUDGET;
    walker::walk(base / utf8::to_path(id), o, [&](const walker::Entry& e) {
        if (e.kind != walker::Kind::File || !e.name.starts_with(s) || !ends_with(e.name, ".jpg"))
            return walker::Step::Next;
        hit = utf8::from_path(e.path);
        return walker::Step::Stop;
    });
    return hit;
}

std::string cdn_image(long long appid, std::string_view kind)
{
    return cdn_image(std::to_string(appid), kind);
}

std::string cdn_image(std::string_view appid, std::string_view kind)
{
    std::string file = std::string(img_stem(kind).value_or("header")) + ".jpg";
    std::string url = CDN();
    url.replace(url.find("{appid}"), 7, appid);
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

// A layer value is a blank-separated list of compatibility flags, often after a "~"; the user
// or other programs may have set flags of their own (run as administrator, DPI overrides),
// so only our flag is added or taken away.
std::vector<std::string> layer_flags(std::string_view value)
{
    std::vector<std::string> flags;
    std::string current;
    for (char c : value) {
        if (c == ' ' || c == '\t') {
            if (!current.empty())
                flags.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        flags.push_back(std::move(current));
    return flags;
}

constexpr std::string_view FSO_FLAG = "DISABLEDXMAXIMIZEDWINDOWEDMODE";

bool is_fso_flag(const std::string& flag)
{
    return utf8::ascii_lower(flag) == utf8::ascii_lower(FSO_FLAG);
}

std::optional<std::string> layer_text(const std::string& exe)
{
    auto v = system::reg_read(system::HKCU, LAYERS, exe);
    auto text = std::get_if<std::string>(&v.value);
    return v.exists && text ? std::optional(*text) : std::nullopt;
}

Status add_fso_flag(const std::string& exe)
{
    auto flags = layer_flags(layer_text(exe).value_or(""));
    if (std::any_of(flags.begin(), flags.end(), is_fso_flag))
        return {};
    bool only_marker = std::all_of(flags.begin(), flags.end(), [](const std::string& f) { return f == "~"; });
    std::string value = only_marker ? std::string(FSO_OFF_FLAG) : layer_text(exe).value_or("") + " " + std::string(FSO_FLAG);
    return system::reg_write(system::HKCU, LAYERS, exe, value, system::RegType::Sz);
}

// The value goes when nothing but our flag (and the "~") was in it.
void remove_fso_flag(const std::string& exe)
{
    auto text = layer_text(exe);
    if (!text) {
        system::reg_delete(system::HKCU, LAYERS, exe);
        return;
    }
    auto flags = layer_flags(*text);
    if (!std::any_of(flags.begin(), flags.end(), is_fso_flag))
        return;
    std::string rest;
    bool any = false;
    for (const auto& f : flags) {
        if (is_fso_flag(f))
            continue;
        any = any || f != "~";
        rest += (rest.empty() ? "" : " ") + f;
    }
    if (!any || !system::reg_write(system::HKCU, LAYERS, exe, rest, system::RegType::Sz))
        system::reg_delete(system::HKCU, LAYERS, exe);
}

// The GpuPreference field of a preference text such as "SwapEffectUpgradeEnable=1;GpuPreference=2;".
std::optional<std::string> gpu_preference_field(std::string_view text)
{
    constexpr std::string_view FIELD = "gpupreference=";
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        std::string_view part = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        while (!part.empty() && part.front() == ' ')
            part.remove_prefix(1);
        if (utf8::ascii_lower(part.substr(0, FIELD.size())) == FIELD)
            return std::string(part.substr(FIELD.size()));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return std::nullopt;
}

} // namespace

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
        if (auto w = add_fso_flag(exe); !w)
            return w;
    } else {
        remove_fso_flag(exe);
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
    remove_fso_flag(exe);
    system::reg_delete(system::HKLM, priority_key(exe), PRIORITY_VALUE);
}

std::string current_preset(const std::string& exe)
{
    auto gpu = system::reg_read(system::HKCU, GPU_PREF, exe);
    if (!gpu.exists)
        return std::string(NOT_CONFIGURED);
    auto text = std::get_if<std::string>(&gpu.value);
    if (text && gpu_preference_field(*text) == "1")
        return std::string(preset_by_id("quiet")->title);
    auto priority = system::reg_read(system::HKLM, priority_key(exe), PRIORITY_VALUE);
    auto n = std::get_if<std::uint64_t>(&priority.value);
    if (priority.exists && n && *n == 3)
        return std::string(preset_by_id("fps")->title);
    return std::string(preset_by_id("balance")->title);
}

} // namespace vorlix::steam

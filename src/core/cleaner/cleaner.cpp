#include "core/cleaner/cleaner.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <map>
#include <queue>
#include <unordered_map>

#include "core/base/elevation.h"
#include "core/base/processes.h"
#include "core/games/steam.h"
#include "core/base/walker.h"
#include "platform/cleanup.h"
#include "platform/platform.h"
#include "platform/utf8.h"

namespace fs = std::filesystem;

namespace vorlix::cleaner {

namespace {

std::string env(std::string_view name)
{
    return platform::host().env(name).value_or("");
}

// The non-empty segments of a backslash-separated path.
std::vector<std::string> segments(std::string_view path)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > start)
            out.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// `base` with the backslash-separated `rest` below it, in the host's own separators.
std::string under(const std::string& base, std::string_view rest)
{
    if (base.empty())
        return {};
    fs::path p = utf8::to_path(base);
    for (auto& part : segments(rest))
        p /= utf8::to_path(part);
    return utf8::from_path(p);
}

bool is_folder(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && fs::is_directory(utf8::to_path(path), ec);
}

bool ends_with(std::string_view s, std::string_view tail)
{
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Absolute on this system, or a Windows drive path, which is absolute wherever it is read.
bool absolute(const std::string& path)
{
    if (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':'
        && (path[2] == '\\' || path[2] == '/'))
        return true;
    return !path.empty() && utf8::to_path(path).is_absolute();
}

std::string normalised(std::string text)
{
    text = utf8::lower(text);
    std::replace(text.begin(), text.end(), '/', '\\');
    while (text.size() > 1 && text.back() == '\\')
        text.pop_back();
    return text;
}

bool strictly_below(const std::string& resolved_path, const std::string& resolved_root)
{
    return resolved_path.size() > resolved_root.size() + 1 && resolved_path.compare(0, resolved_root.size(), resolved_root) == 0
        && resolved_path[resolved_root.size()] == '\\';
}

std::vector<std::string> matching(const std::string& folder, std::string_view prefix, std::string_view suffix)
{
    std::vector<std::string> out;
    if (folder.empty())
        return out;
    walker::Options o;
    o.max_depth = 0;
    walker::walk(utf8::to_path(folder), o, [&](const walker::Entry& e) {
        std::string lower = utf8::lower(e.name);
        if (e.kind == walker::Kind::File && lower.rfind(prefix, 0) == 0 && lower.size() >= prefix.size() + suffix.size()
            && ends_with(lower, suffix))
            out.push_back(utf8::from_path(e.path));
        return walker::Step::Next;
    });
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<Category> make_categories()
{
    using V = std::vector<std::string>;
    auto none = [] { return V {}; };
    std::vector<Category> c;
    c.push_back({ "temp_user", "Временные файлы", "folder", "Файлы, которые программы оставили после себя в папке TEMP.",
        [] { return V { env("TEMP") }; }, none, DAY, 0, true, false, "", "", "" });
    c.push_back({ "temp_win", "Временные файлы Windows", "window", "Папка Windows\\Temp: остатки установок и обновлений.",
        [] { return V { under(WINDIR(), "Temp") }; }, none, DAY, 0, true, true, "", "", "" });
    c.push_back({ "wu", "Кэш обновлений Windows", "refresh", "Уже установленные обновления, скачанные во временную папку.",
        [] { return V { under(WINDIR(), "SoftwareDistribution\\Download") }; }, none, 0, 0, true, true, "wuauserv", "", "" });
    c.push_back({ "do", "Кэш раздачи обновлений", "broadcast", "Обновления, которые Windows хранила для раздачи другим ПК.",
        [] {
            return V { under(WINDIR(),
                "ServiceProfiles\\NetworkService\\AppData\\Local\\Microsoft\\Windows\\DeliveryOptimization\\Cache") };
        },
        none, 0, 0, true, true, "", "", "" });
    c.push_back({ "dumps", "Отчёты об ошибках и дампы", "bug", "Снимки памяти после вылетов программ и синих экранов.",
        [] {
            return V { under(WINDIR(), "Minidump"), under(LOCAL(), "CrashDumps"),
                under(PROGRAMDATA(), "Microsoft\\Windows\\WER\\ReportArchive"),
                under(PROGRAMDATA(), "Microsoft\\Windows\\WER\\ReportQueue"), under(LOCAL(), "Microsoft\\Windows\\WER") };
        },
        [] { return V { under(WINDIR(), "MEMORY.DMP") }; }, 0, 0, true, true, "", "", "" });
    c.push_back({ "thumbs", "Кэш миниатюр", "image", "Превью картинок и видео в проводнике. Создастся заново само.", none,
        [] {
            std::string explorer = under(LOCAL(), "Microsoft\\Windows\\Explorer");
            V files = matching(explorer, "thumbcache_", ".db");
            V icons = matching(explorer, "iconcache_", ".db");
            files.insert(files.end(), icons.begin(), icons.end());
            return files;
        },
        0, 0, true, false, "", "", "" });
    c.push_back({ "steam_misc", "Кэш и логи Steam", "gamepad",
        "Кэш страниц магазина, логи и дампы Steam. Игры и сохранения не трогаются.", _steam_misc, none, 0, 0, true, false, "",
        "", "" });
    c.push_back({ "browsers", "Кэш браузеров", "globe",
        "Картинки и скрипты сайтов. Пароли, история, вкладки и вход в аккаунты НЕ удаляются.", _browser_caches, none, 0, 1,
        false, false, "", "", "Закрой браузеры перед очисткой. Первое время сайты будут грузиться чуть дольше." });
    c.push_back({ "shaders", "Кэш шейдеров видеокарты", "palette", "Скомпилированные шейдеры игр (NVIDIA, AMD, Intel, DirectX).",
        [] {
            std::string local = LOCAL();
            return V { under(local, "NVIDIA\\DXCache"), under(local, "NVIDIA\\GLCache"), under(local, "D3DSCache"),
                under(local, "AMD\\DxCache"), under(local, "AMD\\DxcCache"), under(local, "AMD\\VkCache"),
                under(local, "Intel\\ShaderCache"),
                under(env("USERPROFILE"), "AppData\\LocalLow\\NVIDIA\\PerDriverVersion\\DXCache") };
        },
        none, 0, 1, false, false, "", "",
        "Полезно после обновления драйвера или если игра фризит. Первый запуск игр будет с подгрузками." });
    c.push_back({ "steam_shader", "Кэш шейдеров Steam", "puzzle",
        "Предзагруженные шейдеры для игр Steam. Часто занимает несколько гигабайт.", _steam_shader, none, 0, 1, false, false,
        "", "", "Steam скачает их заново при следующем запуске игры." });
    c.push_back({ "recycle", "Корзина", "trash", "Файлы, которые ты уже удалил.", none, none, 0, 1, false, false, "", "recycle",
        "После очистки восстановить их будет нельзя." });
    c.push_back({ "winold", "Предыдущая версия Windows", "package",
        "Папка Windows.old после крупного обновления. Бывает 10–30 ГБ.",
        [] { return V { under(SYSDRIVE(), "Windows.old") }; }, none, 0, 1, false, true, "", "winold",
        "Откатиться на прошлую версию Windows станет невозможно." });
    return c;
}

// Files of `folder` as (path, size), those younger than `min_age` left out.
template <typename Fn>
void each_old_file(const std::string& folder, long long min_age, Fn&& fn)
{
    auto now = fs::file_time_type::clock::now();
    for (auto& f : _walk_files(utf8::to_path(folder)))
        if (now - f.modified >= std::chrono::seconds(min_age))
            fn(f);
}

// Where `path` lies once the folders above it are followed to their real place: the real
// folder with the entry's own name, in the form the rules compare.
std::string own_place(const std::string& path)
{
    fs::path p = utf8::to_path(path);
    return _resolved(utf8::from_path(p.parent_path())) + "\\" + normalised(utf8::from_path(p.filename()));
}

// The place of `file`, listed by a walk of `from`, below the folder's real place `root` (both
// in the form the rules compare).
std::string listed_place(const std::string& root, const fs::path& from, const fs::path& file)
{
    return root + "\\" + normalised(utf8::from_path(file.lexically_relative(from)));
}

// The entry `path` as its own handle sees it, when that handle is the entry at `place` (in
// the form the rules compare) and no link. A link that the system shows as a plain file
// (Wine's view of a symbolic link) gives itself away by its handle: it has the target's
// final path. nullopt for any link and for what cannot be opened.
std::optional<platform::OwnEntry> itself(const std::string& path, const std::string& place)
{
    auto own = platform::cleanup().own_entry(path);
    if (!own || own->reparse || normalised(own->where) != place)
        return std::nullopt;
    return own;
}

// Starts the service again however the cleaning in between ends.
struct ServicePause {
    std::string name;
    explicit ServicePause(std::string service)
        : name(std::move(service))
    {
        if (!name.empty())
            system::run("net stop " + name, 60);
    }
    ~ServicePause()
    {
        if (!name.empty())
            system::run("net start " + name, 60);
    }
};

Cleaned clean_winold(const Category& cat)
{
    std::string root = under(SYSDRIVE(), "Windows.old");
    // The folder goes into command lines between double quotes: a quote in it would end them.
    if (!is_folder(root) || !_safe_root(root) || root.find('"') != std::string::npos)
        return {};
    std::uint64_t before = measure(cat).bytes;
    system::run("takeown /F \"" + root + "\" /R /A /D Y", 900);
    system::run("icacls \"" + root + "\" /grant *S-1-5-32-544:F /T /C /Q", 900);
    system::run("rd /s /q \"" + root + "\"", 900);
    std::error_code ec;
    if (!fs::exists(utf8::to_path(root), ec))
        return { before, 0 };
    std::uint64_t after = measure(cat).bytes;
    return { before > after ? before - after : 0, 1 };
}

void remove_empty_folders(const std::string& target)
{
    std::vector<std::pair<int, fs::path>> folders;
    walker::Options o;
    o.max_depth = 4096;
    walker::walk(utf8::to_path(target), o, [&](const walker::Entry& e) {
        if (e.kind == walker::Kind::Folder)
            folders.emplace_back(e.depth, e.path);
        return walker::Step::Next;
    });
    std::stable_sort(folders.begin(), folders.end(), [](auto& a, auto& b) { return a.first > b.first; });
    for (auto& [depth, path] : folders) {
        // Looked at again right before: a folder turned into a link since the walk stays.
        if (_is_link(path))
            continue;
        std::error_code ec;
        if (fs::is_empty(path, ec) && !ec)
            fs::remove(path, ec);
    }
}

} // namespace

std::string LOCAL() { return env("LOCALAPPDATA"); }
std::string ROAMING() { return env("APPDATA"); }
std::string WINDIR()
{
    auto v = platform::host().env("WINDIR");
    return v ? *v : "C:\\Windows";
}
std::string SYSDRIVE()
{
    auto v = platform::host().env("SystemDrive");
    return (v ? *v : "C:") + "\\";
}
std::string PROGRAMDATA()
{
    auto v = platform::host().env("ProgramData");
    return v ? *v : "C:\\ProgramData";
}

const std::vector<Category>& CATEGORIES()
{
    static const std::vector<Category> cats = make_categories();
    return cats;
}

const Category* CAT_BY_ID(std::string_view id)
{
    for (auto& c : CATEGORIES())
        if (c.id == id)
            return &c;
    return nullptr;
}

std::vector<std::string> _steam_misc()
{
    try {
        auto root = steam::steam_path();
        if (!root)
            return {};
        return { under(*root, "appcache\\httpcache"), under(*root, "logs"), under(*root, "dumps") };
    } catch (const std::exception&) {
        return {};
    }
}

std::vector<std::string> _steam_shader()
{
    try {
        auto root = steam::steam_path();
        if (!root)
            return {};
        std::vector<std::string> out;
        for (auto& lib : steam::libraries(*root))
            out.push_back(under(lib, "steamapps\\shadercache"));
        return out;
    } catch (const std::exception&) {
        return {};
    }
}

std::vector<std::string> _browser_caches()
{
    static constexpr std::string_view CACHES[] = { "Cache", "Code Cache", "GPUCache", "Service Worker\\CacheStorage" };
    std::string local = LOCAL(), roaming = ROAMING();
    std::vector<std::string> roots { under(local, "Google\\Chrome\\User Data"), under(local, "Microsoft\\Edge\\User Data"),
        under(local, "BraveSoftware\\Brave-Browser\\User Data"), under(local, "Yandex\\YandexBrowser\\User Data"),
        under(local, "Vivaldi\\User Data"), under(roaming, "Opera Software\\Opera Stable"),
        under(roaming, "Opera Software\\Opera GX Stable") };
    std::vector<std::string> out;
    auto try_base = [&](const std::string& base) {
        for (auto sub : CACHES) {
            std::string folder = under(base, sub);
            if (is_folder(folder))
                out.push_back(folder);
        }
    };
    auto profiles = [](const std::string& folder) {
        std::vector<std::string> found;
        if (!is_folder(folder))
            return found;
        walker::Options o;
        o.max_depth = 0;
        walker::walk(utf8::to_path(folder), o, [&](const walker::Entry& e) {
            if (!e.name.empty() && e.name[0] != '.' && e.kind == walker::Kind::Folder)
                found.push_back(utf8::from_path(e.path));
            return walker::Step::Next;
        });
        return found;
    };
    for (auto& root : roots) {
        if (!is_folder(root))
            continue;
        try_base(root);
        for (auto& p : profiles(root))
            try_base(p);
    }
    for (auto& p : profiles(under(local, "Mozilla\\Firefox\\Profiles"))) {
        std::string cache = under(p, "cache2");
        if (is_folder(cache))
            out.push_back(cache);
    }
    return out;
}

bool _is_link(const fs::path& entry)
{
    std::error_code ec;
    auto st = fs::symlink_status(entry, ec);
    if (ec)
        return true;
    return fs::is_symlink(st) || platform::files().is_link(utf8::from_path(entry));
}

std::vector<WalkedFile> _walk_files(const fs::path& root)
{
    std::vector<WalkedFile> out;
    walker::Options o;
    o.max_depth = 4096;
    o.sizes = true;
    o.times = true;
    // Entries whose attributes could not be read are in the summary's failures and are not
    // reported as files, so they are skipped as the rules ask.
    walker::walk(root, o, [&](const walker::Entry& e) {
        if (e.kind == walker::Kind::File && e.modified)
            out.push_back({ e.path, e.size, *e.modified });
        return walker::Step::Next;
    });
    return out;
}

Amount _recycle_size()
{
    auto bin = platform::cleanup().recycle_bin();
    return { bin.bytes, bin.items };
}

std::string _resolved(const std::string& path)
{
    auto real = platform::cleanup().resolve(path);
    return normalised(real ? *real : path);
}

bool _safe_root(const std::string& folder)
{
    if (!absolute(folder))
        return false;
    std::string resolved = _resolved(folder);
    auto parts = segments(resolved);
    if (parts.size() < 3 && !(parts.size() == 2 && parts[1] == "windows.old"))
        return false;
    std::vector<std::string> guarded { platform::host().home_dir(), WINDIR(), LOCAL(), ROAMING(), PROGRAMDATA(), SYSDRIVE(),
        env("ProgramFiles"), env("ProgramFiles(x86)") };
    for (auto& g : guarded)
        if (!g.empty() && _resolved(g) == resolved)
            return false;
    return true;
}

bool _inside(const std::string& path, const std::string& root)
{
    return strictly_below(_resolved(path), _resolved(root));
}

Targets _cat_targets(const Category& cat)
{
    Targets t;
    if (cat.paths)
        for (auto& f : cat.paths()) {
            std::error_code ec;
            if (!absolute(f) || !fs::exists(fs::symlink_status(utf8::to_path(f), ec)))
                continue;
            // A category folder that is a link names some other folder, whose contents are
            // not this category's junk. Its own handle decides, as for a file: Wine shows a
            // link made on its Unix side with the target's attributes and final path.
            if (_is_link(utf8::to_path(f)) || !itself(f, own_place(f))) {
                ++t.refused;
                continue;
            }
            if (_safe_root(f) && is_folder(f))
                t.folders.push_back(f);
        }
    if (cat.files)
        for (auto& f : cat.files()) {
            if (!absolute(f))
                continue;
            std::error_code ec;
            if (!fs::is_regular_file(fs::symlink_status(utf8::to_path(f), ec)) || _is_link(utf8::to_path(f)))
                continue;
            // The attributes above come from the system's view, which may show a link as a
            // plain file; the file's own handle decides.
            auto own = itself(f, own_place(f));
            if (own && !own->folder)
                t.files.push_back(f);
        }
    return t;
}

Amount measure(const Category& cat)
{
    if (cat.special == "recycle")
        return _recycle_size();
    Amount a;
    auto t = _cat_targets(cat);
    // A file of several names (hard links) frees its space with its last name only: its
    // bytes count once every name of it is among the measured, as the cleaning frees them.
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint32_t> names_seen;
    auto add = [&](const platform::OwnEntry& own) {
        ++a.count;
        if (own.links <= 1 || ++names_seen[{ own.volume, own.index }] == own.links)
            a.bytes += own.size;
    };
    for (auto& folder : t.folders) {
        std::string root = _resolved(folder);
        fs::path from = utf8::to_path(folder);
        each_old_file(folder, cat.min_age, [&](const WalkedFile& f) {
            if (auto own = itself(utf8::from_path(f.path), listed_place(root, from, f.path)))
                add(*own);
        });
    }
    for (auto& file : t.files)
        if (auto own = itself(file, own_place(file)))
            add(*own);
    return a;
}

Cleaned clean(const Category& cat)
{
    if (cat.special == "recycle") {
        auto size = _recycle_size();
        if (system::IS_WINDOWS())
            platform::cleanup().empty_recycle_bin();
        return { size.bytes, 0 };
    }
    if (cat.special == "winold")
        return clean_winold(cat);

    ServicePause pause(cat.stop_service);
    Cleaned r;
    auto t = _cat_targets(cat);
    r.skipped += t.refused;
    for (auto& folder : t.folders) {
        std::string root = _resolved(folder);
        // The whole list first: deleting while walking would change what the walk sees.
        std::vector<WalkedFile> listed;
        each_old_file(folder, cat.min_age, [&](const WalkedFile& f) { listed.push_back(f); });
        fs::path from = utf8::to_path(folder);
        for (auto& f : listed) {
            // The handle must be the listed file itself, at its place below the real folder:
            // a folder on the way swapped for a link since the walk, or a link that the walk
            // took for a file, gives it another final path.
            std::string place = listed_place(root, from, f.path);
            auto removed = platform::cleanup().remove_file(utf8::from_path(f.path), [&](const std::string& where) {
                return normalised(where) == place && strictly_below(place, root);
            });
            if (removed == platform::Removal::Deleted)
                r.freed += f.size;
            else if (removed == platform::Removal::Failed)
                ++r.skipped;
        }
        remove_empty_folders(folder);
    }
    for (auto& file : t.files) {
        // The same rule as for a folder's contents: the handle that deletes must be the file
        // itself, where it lies, or the delete would go wherever a link leads.
        std::string place = own_place(file);
        auto own = itself(file, place);
        auto removed = own ? platform::cleanup().remove_file(file, [&](const std::string& where) { return normalised(where) == place; })
                           : platform::Removal::Failed;
        if (removed == platform::Removal::Deleted)
            r.freed += own->size;
        else if (removed != platform::Removal::Unlinked)
            ++r.skipped;
    }
    return r;
}

JunkScan::JunkScan()
    : m_runner("замер мусора")
{
}

void JunkScan::start()
{
    m_runner.start(
        [this](jobs::Context& job) {
            const auto& cats = CATEGORIES();
            for (size_t i = 0; i < cats.size(); ++i) {
                job.items(i, cats.size());
                job.step(cats[i].title);
                Amount a;
                try {
                    a = measure(cats[i]);
                } catch (const std::exception& e) {
                    job.item_failed(cats[i].id, e.what());
                }
                std::lock_guard lock(m_mutex);
                m_results.emplace_back(cats[i].id, a);
            }
            std::lock_guard lock(m_mutex);
            m_running = false;
        },
        [this] {
            std::lock_guard lock(m_mutex);
            m_running = true;
            m_results.clear();
        });
}

JunkScan::Status JunkScan::status() const
{
    std::lock_guard lock(m_mutex);
    return { m_running, m_results };
}

} // namespace vorlix::cleaner

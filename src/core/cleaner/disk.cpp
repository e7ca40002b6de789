// The disk space analyser of the cleaner unit: one walk of a drive that totals every folder,
// keeps only what the browser shows (folders of at least MIN_NODE, the 60 largest files),
// and answers from a possibly partial tree while it runs.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <queue>
#include <unordered_map>

#include "core/cleaner/cleaner.h"
#include "core/base/walker.h"
#include "core/base/winpath.h"
#include "platform/platform.h"
#include "platform/utf8.h"

namespace fs = std::filesystem;

namespace vorlix::cleaner {

namespace {

constexpr std::string_view STEAM_GAMES = "Игры Steam — удаляй через Steam";
constexpr std::string_view DOWNLOADS = "Загрузки — проверь, что там лежит";
constexpr std::string_view PROGRAMS = "Установленные программы";

const std::pair<std::string_view, Hint> HINT_ROWS[] = {
    { "windows", { "Система Windows — не трогать", "sys" } },
    { "program files", { PROGRAMS, "sys" } },
    { "program files (x86)", { PROGRAMS, "sys" } },
    { "programdata", { "Данные программ — не трогать вручную", "sys" } },
    { "users", { "Папки пользователей", "" } },
    { "appdata", { "Настройки и данные программ", "sys" } },
    { "downloads", { DOWNLOADS, "ok" } },
    { "загрузки", { DOWNLOADS, "ok" } },
    { "desktop", { "Рабочий стол", "" } },
    { "documents", { "Документы", "" } },
    { "videos", { "Видео", "ok" } },
    { "pictures", { "Фото и картинки", "" } },
    { "steamapps", { STEAM_GAMES, "game" } },
    { "steamlibrary", { STEAM_GAMES, "game" } },
    { "epic games", { "Игры Epic — удаляй через лаунчер", "game" } },
    { "xboxgames", { "Игры Xbox — удаляй через приложение Xbox", "game" } },
    { "$recycle.bin", { "Корзина", "ok" } },
    { "windows.old", { "Старая Windows — можно удалить в «Мусоре»", "ok" } },
    { "softwaredistribution", { "Обновления Windows", "sys" } },
    { "winsxs", { "Компоненты Windows — не трогать", "sys" } },
    { "system volume information", { "Точки восстановления", "sys" } },
};

const std::pair<std::string_view, std::string_view> SPECIAL_ROWS[] = {
    { "pagefile.sys", "Файл подкачки Windows" },
    { "hiberfil.sys", "Файл гибернации (убирается твиком)" },
    { "swapfile.sys", "Файл подкачки приложений" },
};

double now_seconds()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// The last segment with trailing backslashes removed; the path itself when that leaves
// nothing, as for a drive root.
std::string display_name(const std::string& path)
{
    std::string trimmed = path;
    while (!trimmed.empty() && (trimmed.back() == '\\' || trimmed.back() == '/'))
        trimmed.pop_back();
    auto cut = trimmed.find_last_of("\\/");
    std::string name = cut == std::string::npos ? trimmed : trimmed.substr(cut + 1);
    return name.empty() ? path : name;
}

// The last `n` characters, never splitting a UTF-8 sequence.
std::string tail(const std::string& text, size_t n)
{
    if (text.size() <= n)
        return text;
    size_t start = text.size() - n;
    while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        ++start;
    return text.substr(start);
}

// The heap's order: the smallest size on top; of equal sizes the greatest path, so that the
// final order (size descending, path descending) keeps the earliest-admitted entries.
using Sized = std::pair<std::uint64_t, std::string>;
struct Larger {
    bool operator()(const Sized& a, const Sized& b) const { return a.first > b.first; }
};

} // namespace

const Hint* HINTS(std::string_view lower_name)
{
    for (auto& [name, hint] : HINT_ROWS)
        if (name == lower_name)
            return &hint;
    return nullptr;
}

const std::string_view* SPECIAL_FILES(std::string_view lower_name)
{
    for (auto& [name, hint] : SPECIAL_ROWS)
        if (name == lower_name)
            return &hint;
    return nullptr;
}

DiskScan::DiskScan()
    : m_runner("анализ диска")
{
}

void DiskScan::start(const std::string& folder)
{
    m_runner.start([this, folder](jobs::Context&) { scan(folder); },
        [this, folder] {
            std::lock_guard lock(m_mutex);
            m_running = true;
            m_drive = folder;
            m_files = 0;
            m_sizes.clear();
            m_children.clear();
            m_top.clear();
        });
}

void DiskScan::scan(const std::string& root)
{
    std::priority_queue<Sized, std::vector<Sized>, Larger> heap;
    struct Open {
        std::uint64_t total = 0;
        std::vector<std::string> children;  // of at least MIN_NODE, in listing order
    };
    // Folders listed but not yet finished; a folder's entry goes when its subtree is done.
    std::unordered_map<std::string, Open> open;
    fs::path root_path = utf8::to_path(root);
    std::string root_key = utf8::from_path(root_path);
    open[root_key];
    try {
        walker::Options o;
        o.max_depth = INT_MAX - 1;
        o.sizes = true;
        o.on_leave = [&](const fs::path& folder, int) {
            std::string key = utf8::from_path(folder);
            auto it = open.find(key);
            if (it == open.end())
                return;
            Open done = std::move(it->second);
            open.erase(it);
            bool is_root = key == root_key;
            {
                std::lock_guard lock(m_mutex);
                if (done.total >= MIN_NODE || is_root)
                    m_sizes[key] = done.total;
                if (!done.children.empty())
                    m_children[key] = std::move(done.children);
            }
            if (is_root)
                return;
            auto parent = open.find(utf8::from_path(folder.parent_path()));
            if (parent != open.end()) {
                parent->second.total += done.total;
                if (done.total >= MIN_NODE)
                    parent->second.children.push_back(key);
            }
        };
        walker::walk(root_path, o, [&](const walker::Entry& e) {
            if (e.kind == walker::Kind::Folder) {
                std::string key = utf8::from_path(e.path);
                open[key];
                std::lock_guard lock(m_mutex);
                m_current = key;
            } else if (e.kind == walker::Kind::File) {
                auto parent = open.find(utf8::from_path(e.path.parent_path()));
                if (parent != open.end())
                    parent->second.total += e.size;
                m_files.fetch_add(1, std::memory_order_relaxed);
                if (heap.size() < TOP_FILES)
                    heap.emplace(e.size, utf8::from_path(e.path));
                else if (e.size > heap.top().first) {
                    heap.pop();
                    heap.emplace(e.size, utf8::from_path(e.path));
                }
            }
            return walker::Step::Next;
        });
    } catch (const std::exception&) {
        // Whatever stopped the walk, the scan ends done with the files found so far.
    }
    std::vector<Sized> top;
    while (!heap.empty()) {
        top.push_back(heap.top());
        heap.pop();
    }
    std::sort(top.begin(), top.end(), [](const Sized& a, const Sized& b) { return a > b; });
    std::lock_guard lock(m_mutex);
    m_top = std::move(top);
    m_running = false;
    m_done_at = now_seconds();
}

DiskScan::Status DiskScan::status() const
{
    std::lock_guard lock(m_mutex);
    return { m_running, m_drive, m_files.load(), tail(m_current, 90), m_done_at.has_value() && !m_running };
}

Node DiskScan::node(const std::string& asked) const
{
    Node n;
    std::string path = asked;
    {
        std::lock_guard lock(m_mutex);
        if (path.empty()) {
            if (!m_drive)
                return n;
            path = utf8::from_path(utf8::to_path(*m_drive));
        }
        n.path = path;
        auto size = m_sizes.find(path);
        n.size = size == m_sizes.end() ? 0 : size->second;
        auto kids = m_children.find(path);
        if (kids != m_children.end())
            for (auto& child : kids->second) {
                NodeItem item;
                item.path = child;
                item.name = display_name(child);
                auto s = m_sizes.find(child);
                item.size = s == m_sizes.end() ? 0 : s->second;
                if (auto h = HINTS(utf8::lower(item.name))) {
                    item.hint = h->hint;
                    item.kind = h->kind;
                }
                item.has_children = m_children.contains(child);
                n.items.push_back(std::move(item));
            }
    }
    std::stable_sort(n.items.begin(), n.items.end(), [](auto& a, auto& b) { return a.size > b.size; });
    if (n.items.size() > NODE_CHILDREN)
        n.items.resize(NODE_CHILDREN);
    walker::Options o;
    o.max_depth = 0;
    o.sizes = true;
    walker::walk(utf8::to_path(path), o, [&](const walker::Entry& e) {
        if (e.kind == walker::Kind::File && e.size >= BIG_FILE) {
            NodeItem item;
            item.path = utf8::from_path(e.path);
            item.name = e.name;
            item.size = e.size;
            item.file = true;
            if (auto h = SPECIAL_FILES(utf8::lower(e.name))) {
                item.hint = *h;
                item.kind = "sys";
            }
            n.items.push_back(std::move(item));
        }
        return walker::Step::Next;
    });
    std::stable_sort(n.items.begin(), n.items.end(), [](auto& a, auto& b) { return a.size > b.size; });
    return n;
}

std::vector<TopFile> DiskScan::top_files() const
{
    std::vector<Sized> top;
    {
        std::lock_guard lock(m_mutex);
        top = m_top;
    }
    std::vector<TopFile> out;
    for (auto& [size, path] : top) {
        TopFile f;
        f.path = path;
        f.name = display_name(path);
        f.size = size;
        std::string lower = utf8::lower(path);
        std::replace(lower.begin(), lower.end(), '/', '\\');
        std::string lower_name = utf8::lower(f.name);
        auto special = SPECIAL_FILES(lower_name);
        if (special || lower.find("\\windows\\") != std::string::npos)
            f.kind = "sys";
        else if (lower.find("steamapps") != std::string::npos || lower.find("epic games") != std::string::npos
            || lower.find("xboxgames") != std::string::npos)
            f.kind = "game";
        if (special)
            f.hint = *special;
        out.push_back(std::move(f));
    }
    return out;
}

std::vector<Drive> drives()
{
    std::vector<Drive> out;
    std::string system = SYSDRIVE();
    for (auto& root : walker::drive_roots('A')) {
        auto space = platform::sysinfo().disk_space(root);
        if (!space || space->total == 0)
            continue;
        Drive d;
        d.path = root;
        d.total = space->total;
        d.free = std::min(space->free, space->total);
        d.used = d.total - d.free;
        d.percent = std::round(static_cast<double>(d.used) / static_cast<double>(d.total) * 1000.0) / 10.0;
        d.system = utf8::lower(root) == utf8::lower(system);
        out.push_back(std::move(d));
    }
    return out;
}

} // namespace vorlix::cleaner

#include "core/base/data_folder.h"

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "core/base/walker.h"
#include "platform/platform.h"
#include "platform/utf8.h"

namespace fs = std::filesystem;

namespace vorlix::system {

std::string join(std::string_view a, std::string_view b)
{
    if (a.empty())
        return std::string(b);
    std::string out(a);
    char last = out.back();
    if (last != '/' && last != static_cast<char>(fs::path::preferred_separator))
        out += static_cast<char>(fs::path::preferred_separator);
    out += b;
    return out;
}

namespace {

// The old browser-window profile is not carried over. Links inside the old folder are not
// copied: the copy would otherwise reach, or duplicate, whatever they point at.
void copy_tree(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    fs::create_directories(to, ec);
    std::vector<std::pair<fs::path, fs::path>> folders;
    walker::walk(from, {}, [&](const walker::Entry& e) {
        if (e.name == "window")
            return walker::Step::Skip;
        fs::path target = to / e.path.lexically_relative(from);
        if (e.kind == walker::Kind::Folder) {
            std::error_code mk;
            fs::create_directories(target, mk);
            folders.emplace_back(e.path, target);
        } else if (e.kind == walker::Kind::File) {
            (void)platform::files().copy_file(utf8::from_path(e.path), utf8::from_path(target));
        }
        return walker::Step::Next;
    });
    // Deepest first: writing into a folder changes its times.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it)
        (void)platform::files().copy_folder_meta(utf8::from_path(it->first), utf8::from_path(it->second));
    (void)platform::files().copy_folder_meta(utf8::from_path(from), utf8::from_path(to));
}

} // namespace

std::string migrate_data_folder(const std::string& base)
{
    std::string dir = join(base, "Vorlix");
    std::string old = join(base, "Brannik");
    std::error_code ec;
    if (!fs::is_directory(utf8::to_path(dir), ec) && fs::is_directory(utf8::to_path(old), ec))
        copy_tree(utf8::to_path(old), utf8::to_path(dir));
    return dir;
}

const std::string& APP_DIR()
{
    static const std::string dir = [] {
        auto appdata = platform::host().env("APPDATA");
        std::string base = appdata && !appdata->empty() ? *appdata : platform::host().home_dir();
        return migrate_data_folder(base);
    }();
    return dir;
}

std::string BACKUP_FILE()
{
    return join(APP_DIR(), "backup.json");
}

} // namespace vorlix::system

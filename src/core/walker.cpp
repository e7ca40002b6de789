#include "core/walker.h"

#include <deque>
#include <fstream>
#include <sstream>

#include "core/system.h"
#include "platform/platform.h"
#include "platform/utf8.h"

namespace fs = std::filesystem;

namespace vorlix::walker {

namespace {

struct Pending {
    fs::path dir;
    int depth;
    bool leave = false;  // the folder's subtree is done: tell on_leave
};

bool cancelled(const Options& o)
{
    return o.cancel && o.cancel->load(std::memory_order_relaxed);
}

// std::filesystem of mingw sees no junctions, so the platform's reparse test decides too.
Kind kind_of(const fs::directory_entry& e, std::error_code& ec)
{
    auto status = e.symlink_status(ec);
    if (ec)
        return Kind::Other;
    if (fs::is_symlink(status) || platform::files().is_link(utf8::from_path(e.path())))
        return Kind::Link;
    if (fs::is_directory(status))
        return Kind::Folder;
    if (fs::is_regular_file(status))
        return Kind::File;
    return Kind::Other;
}

bool skipped_name(const Options& o, const std::string& name)
{
    if (o.skip_names.empty())
        return false;
    std::string lower = utf8::lower(name);
    for (const auto& s : o.skip_names)
        if (utf8::lower(s) == lower)
            return true;
    return false;
}

} // namespace

Summary walk(const fs::path& root, const Options& o, const Visit& visit)
{
    Summary sum;
    std::deque<Pending> pending { { root, 0 } };
    while (!pending.empty()) {
        Pending at;
        if (o.order == Order::BreadthFirst) {
            at = std::move(pending.front());
            pending.pop_front();
        } else {
            at = std::move(pending.back());
            pending.pop_back();
        }
        if (at.leave) {
            o.on_leave(at.dir, at.depth);
            continue;
        }
        std::vector<Pending> subdirs;
        std::error_code ec;
        fs::directory_iterator it(at.dir, ec), end;
        if (ec)
            sum.failures.push_back({ at.dir, ec });
        for (; !ec && it != end; it.increment(ec)) {
            if (cancelled(o)) {
                sum.cancelled = true;
                return sum;
            }
            if (o.max_entries && sum.entries >= o.max_entries) {
                sum.truncated = true;
                return sum;
            }
            Entry e;
            e.path = it->path();
            e.name = utf8::from_path(e.path.filename());
            e.depth = at.depth;
            std::error_code entry_ec;
            e.kind = kind_of(*it, entry_ec);
            if (entry_ec) {
                sum.failures.push_back({ e.path, entry_ec });
                continue;
            }
            if (e.kind == Kind::File && o.sizes) {
                auto size = fs::file_size(e.path, entry_ec);
                if (entry_ec)
                    sum.failures.push_back({ e.path, entry_ec });
                else
                    e.size = size;
            }
            if (e.kind != Kind::Link && o.times) {
                std::error_code time_ec;
                auto t = fs::last_write_time(e.path, time_ec);
                if (time_ec)
                    sum.failures.push_back({ e.path, time_ec });
                else
                    e.modified = t;
            }
            ++sum.entries;
            Step step = visit(e);
            if (step == Step::Stop) {
                sum.stopped = true;
                return sum;
            }
            if (e.kind == Kind::Folder && step != Step::Skip && at.depth < o.max_depth && !skipped_name(o, e.name))
                subdirs.push_back({ e.path, at.depth + 1 });
        }
        if (ec && it != end)
            sum.failures.push_back({ at.dir, ec });
        // Below the subfolders, so it comes up once they are all done.
        if (o.on_leave && o.order == Order::DepthFirst)
            pending.push_back({ at.dir, at.depth, true });
        // A stack takes the subfolders in reverse, so they are walked in listing order.
        if (o.order == Order::BreadthFirst)
            for (auto& s : subdirs)
                pending.push_back(std::move(s));
        else
            for (auto s = subdirs.rbegin(); s != subdirs.rend(); ++s)
                pending.push_back(std::move(*s));
    }
    return sum;
}

std::uint64_t tree_bytes(const fs::path& root)
{
    std::uint64_t total = 0;
    Options o;
    o.sizes = true;
    walk(root, o, [&](const Entry& e) {
        total += e.size;
        return Step::Next;
    });
    return total;
}

double gib(std::uint64_t bytes)
{
    // Exact integer arithmetic, so that a half is recognised as one: tenths of a GiB are
    // bytes * 10 / 2^30, split into a quotient and a remainder.
    constexpr std::uint64_t GIB = 1073741824;
    std::uint64_t whole = bytes / GIB;
    std::uint64_t rest = bytes % GIB * 10;
    std::uint64_t tenths = whole * 10 + rest / GIB;
    std::uint64_t remainder = rest % GIB;
    if (remainder > GIB / 2 || (remainder == GIB / 2 && tenths % 2 == 1))
        ++tenths;
    return static_cast<double>(tenths) / 10.0;
}

std::vector<std::string> drive_roots(char first)
{
    std::vector<std::string> roots;
    if (!system::IS_WINDOWS())
        return roots;
    for (char letter = first; letter <= 'Z'; ++letter) {
        std::string root { letter, ':', '\\' };
        std::error_code ec;
        if (fs::exists(utf8::to_path(root), ec))
            roots.push_back(root);
    }
    return roots;
}

std::optional<std::string> read_text(const fs::path& file)
{
    std::error_code ec;
    if (!fs::is_regular_file(file, ec))
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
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

} // namespace vorlix::walker

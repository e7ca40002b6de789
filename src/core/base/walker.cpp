#include "core/base/walker.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <fstream>
#include <type_traits>

#include "core/base/elevation.h"
#include "platform/cleanup.h"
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

// On Windows a junction or another reparse point is a link that std::filesystem of mingw does
// not see, so the platform's reparse test decides too; and mingw's listing carries no entry
// types, so the entry's own status is asked for once.
Kind kind_of_on_windows(const fs::directory_entry& e, std::error_code& ec)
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

// Elsewhere a symbolic link is the only kind of link, and the listing gives every entry's own
// type (the type of a link, not of what it leads to), which directory_entry answers from
// without a system call; only a file system that gives no types costs a look at the entry.
Kind kind_of(const fs::directory_entry& e, bool windows, std::error_code& ec)
{
    if (windows)
        return kind_of_on_windows(e, ec);
    if (e.is_symlink(ec))
        return Kind::Link;
    if (!ec && e.is_directory(ec))
        return Kind::Folder;
    if (!ec && e.is_regular_file(ec))
        return Kind::File;
    return Kind::Other;
}

// The last segment of an entry's path as UTF-8. Where paths are UTF-8 bytes already, it is
// the text after the last separator (a listed name holds none), without building a path of it.
// A template only so that the build whose paths are UTF-16 does not compile the byte branch.
template <typename Path>
void set_name(std::string& name, const Path& path)
{
    if constexpr (std::is_same_v<typename Path::value_type, char>) {
        const auto& native = path.native();
        std::size_t cut = native.rfind('/');
        name.assign(native, cut == std::string::npos ? 0 : cut + 1);
    } else {
        name = utf8::from_path(path.filename());
    }
}

// Paths as the link test compares them: backslashes, lower case, no trailing separator.
std::string comparable_path(std::string_view path)
{
    std::string out = utf8::lower(path);
    std::replace(out.begin(), out.end(), '/', '\\');
    while (!out.empty() && out.back() == '\\')
        out.pop_back();
    return out;
}

// A file to be counted on Windows, looked at through its own handle: a link can show as a
// plain file there (Wine shows a symbolic link made on its Unix side with its target's
// attributes and size), and only the handle's final path tells, since it is the target's.
// `real_dir` is the real place of the listed folder (comparable), once looked up; empty when
// it could not be.
struct OwnFile {
    bool link = false;
    std::optional<std::uint64_t> size;  // nullopt: no handle could be had
};
OwnFile own_file(const Entry& e, const std::string& real_dir)
{
    auto own = platform::cleanup().own_entry(utf8::from_path(e.path));
    if (!own)
        return {};
    if (own->reparse || own->folder || real_dir.empty() || comparable_path(own->where) != real_dir + "\\" + utf8::lower(e.name))
        return { true, std::nullopt };
    return { false, own->size };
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
    const bool windows = system::IS_WINDOWS();
    std::deque<Pending> pending { { root, 0 } };
    Entry e;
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
        std::optional<std::string> real_dir;  // the folder's real place, at its first counted file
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
            // One entry reused: assigning keeps the buffers of the last one's path and name.
            e.path = it->path();
            set_name(e.name, e.path);
            e.depth = at.depth;
            e.size = 0;
            e.modified.reset();
            std::error_code entry_ec;
            e.kind = kind_of(*it, windows, entry_ec);
            if (entry_ec) {
                sum.failures.push_back({ e.path, entry_ec });
                continue;
            }
            if (e.kind == Kind::File && o.sizes) {
                std::optional<std::uint64_t> size;
                if (windows) {
                    if (!real_dir) {
                        auto real = platform::cleanup().resolve(utf8::from_path(at.dir));
                        real_dir = real ? comparable_path(*real) : std::string();
                    }
                    auto own = own_file(e, *real_dir);
                    if (own.link)
                        e.kind = Kind::Link;
                    size = own.size;
                }
                // Off Windows the listing's type is the entry's own. On Windows a file that the
                // system will not open even for its attributes (the page file) is sized by a
                // look at its path.
                if (e.kind == Kind::File && !size) {
                    auto bytes = fs::file_size(e.path, entry_ec);
                    if (entry_ec)
                        sum.failures.push_back({ e.path, entry_ec });
                    else
                        size = bytes;
                }
                if (size)
                    e.size = *size;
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

namespace {

// Manifests and lists are nearly always plain ASCII, which 32 bytes at a time settles
// before the byte-by-byte UTF-8 check.
bool ascii(std::string_view s)
{
    constexpr std::uint64_t HIGH = 0x8080808080808080ull;
    std::size_t i = 0;
    for (; i + 32 <= s.size(); i += 32) {
        std::uint64_t words[4];
        std::memcpy(words, s.data() + i, 32);
        if ((words[0] | words[1] | words[2] | words[3]) & HIGH)
            return false;
    }
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, s.data() + i, 8);
        if (word & HIGH)
            return false;
    }
    for (; i < s.size(); ++i)
        if (static_cast<unsigned char>(s[i]) & 0x80)
            return false;
    return true;
}

// The whole file read into `text`, with a buffer of `expected` bytes and one more (or all the
// text's capacity), so that the end of the file comes with the same read when the size is
// right; a larger file is read on to its end. A text kept from file to file costs no
// allocation once it is large enough. With no size known and no capacity yet, the first read
// goes to the stack, and a file that fits there (nearly every manifest) costs one allocation
// of its own size, small enough for the allocator's fast path.
bool read_whole(const fs::path& file, std::optional<std::size_t> expected, std::string& text)
{
    constexpr std::size_t FIRST = 4096;
    text.clear();
    // A bare file buffer, unbuffered: no stream around it, and the bytes go straight into
    // the text.
    std::filebuf in;
    in.pubsetbuf(nullptr, 0);
    if (!in.open(file, std::ios::in | std::ios::binary))
        return false;
    // sgetn reads on until the request is met or the file ends, so a short count is the end;
    // a failed read throws.
    std::size_t have = 0;
    try {
        bool more = true;
        if (!expected && text.capacity() < FIRST) {
            char first[FIRST];
            auto got = std::max<std::streamsize>(in.sgetn(first, sizeof first), 0);
            text.assign(first, static_cast<std::size_t>(got));
            have = text.size();
            more = got == static_cast<std::streamsize>(sizeof first);
        }
        while (more) {
            std::size_t size = std::max({ expected.value_or(0) + 1, text.capacity(), have * 2, expected ? 0 : FIRST });
            text.resize_and_overwrite(size, [&](char* bytes, std::size_t n) {
                auto want = static_cast<std::streamsize>(n - have);
                auto got = in.sgetn(bytes + have, want);
                have += static_cast<std::size_t>(std::max<std::streamsize>(got, 0));
                more = got == want;
                return have;
            });
        }
    } catch (const std::ios_base::failure&) {
        text.clear();
        return false;
    }
    if (!ascii(text) && !utf8::valid(text))
        text = utf8::drop_invalid(text);
    if (text.starts_with("\xEF\xBB\xBF"))
        text.erase(0, 3);
    return true;
}

} // namespace

std::optional<std::string> read_text(const fs::path& file)
{
    // One look at the file gives both its type (a folder or a pipe is no text, and opening a
    // pipe would wait for a writer) and the size to read.
    std::error_code ec;
    auto size = fs::file_size(file, ec);
    if (ec)
        return std::nullopt;
    std::string text;
    if (!read_whole(file, static_cast<std::size_t>(size), text))
        return std::nullopt;
    return text;
}

bool read_text(const Entry& file, std::string& text)
{
    if (file.kind != Kind::File) {
        text.clear();
        return false;
    }
    // A kept buffer is read into directly: the stack's first read pays off only for a text
    // made for one file.
    if (text.capacity() < 4096)
        text.reserve(4096);
    return read_whole(file.path, file.size ? std::optional(static_cast<std::size_t>(file.size)) : std::nullopt, text);
}

std::optional<std::string> read_text(const Entry& file)
{
    std::string text;
    if (!read_text(file, text))
        return std::nullopt;
    return text;
}

} // namespace vorlix::walker

// Folder walks under one link policy, and the small disk helpers that go with them (sizes in
// GiB, drive roots, whole text files). Every unit that looks through folders walks with
// `walk`: a symbolic link, junction or any other reparse point met on the way is reported but
// never entered, counted or followed, so that a link cannot make a walk loop, leave the tree it
// was given or count a folder twice.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vorlix::walker {

enum class Kind { File, Folder, Link, Other };
enum class Order { DepthFirst, BreadthFirst };
// What the visitor wants next: go on, do not enter this folder, or end the walk.
enum class Step { Next, Skip, Stop };

struct Options {
    // Folders of depth 0 (the root) to max_depth are listed; a folder at max_depth is reported
    // but not entered.
    int max_depth = 64;
    // At most this many entries are reported (0: no limit); the walk then ends as truncated.
    std::size_t max_entries = 0;
    // Depth first lists a folder, then walks its subfolders in listing order; breadth first
    // lists every folder of one depth before any of the next, so shallow files come first.
    Order order = Order::DepthFirst;
    // Checked before every entry; set from another thread to end the walk.
    const std::atomic<bool>* cancel = nullptr;
    // Folder names (compared ignoring letter case) that are reported but never entered.
    std::vector<std::string> skip_names;
    // Read each file's size / last write time (one more system call per file each). On
    // Windows a file is sized through its own handle, and one whose handle leads elsewhere
    // (a symbolic link that the system shows as a plain file, as Wine does) is reported as a
    // Link: what is counted is never a link's target.
    bool sizes = false;
    bool times = false;
    // Depth first only: called with each folder entered (the root included) once everything
    // below it has been reported, so a caller can total a folder's subtree the moment it is
    // complete without a recursion of its own.
    std::function<void(const std::filesystem::path& folder, int depth)> on_leave;
};

struct Entry {
    std::filesystem::path path;
    std::string name;  // the last segment, UTF-8
    int depth = 0;     // of the folder that holds it: 0 directly in the root
    Kind kind = Kind::Other;
    std::uint64_t size = 0;  // files, with Options::sizes; 0 when it could not be read
    std::optional<std::filesystem::file_time_type> modified;  // with Options::times
};

// A folder that could not be listed, or an entry whose type, size or time could not be read.
struct Failure {
    std::filesystem::path path;
    std::error_code error;
};

struct Summary {
    std::size_t entries = 0;  // entries reported
    bool truncated = false;   // max_entries was reached
    bool cancelled = false;
    bool stopped = false;     // the visitor said Stop
    std::vector<Failure> failures;
};

using Visit = std::function<Step(const Entry&)>;

// Walks the tree under `root` (the root itself is entered even when it is a link: the caller
// named it) with an explicit stack or queue, never recursion, so a deep tree cannot exhaust a
// thread's stack. A failure is recorded in the summary and the walk goes on.
Summary walk(const std::filesystem::path& root, const Options& options, const Visit& visit);

// The summed sizes of every file in the tree (links and what cannot be read left out).
std::uint64_t tree_bytes(const std::filesystem::path& root);

// GiB (2^30 bytes) with one decimal, halves to the even tenth.
double gib(std::uint64_t bytes);

// The drive roots from `first`:\ to Z:\ that exist, in letter order. Off Windows: empty.
std::vector<std::string> drive_roots(char first = 'C');

// A whole regular file as UTF-8 text: bytes that are not UTF-8 dropped (a stray byte of another
// encoding must not cost the file), a leading byte-order mark removed. nullopt when it is no
// regular file or cannot be read.
std::optional<std::string> read_text(const std::filesystem::path& file);
// The same for a file a walk has just reported: its kind came with the listing, so the file
// is not looked at again before it is opened. nullopt for any entry that is no File.
std::optional<std::string> read_text(const Entry& file);
// The same into `text`, whose buffer a caller reading many files keeps from one to the next;
// false (and `text` empty) where the other gives nullopt.
bool read_text(const Entry& file, std::string& text);

} // namespace vorlix::walker

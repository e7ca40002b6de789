// Off Windows: paths resolve with realpath and files go with unlink; there is no Recycle
// Bin and no memory list to purge.
#include "platform/cleanup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <utility>

namespace vorlix::platform::detail {

namespace {

std::optional<std::string> real(const std::string& path)
{
    char buffer[PATH_MAX];
    if (!::realpath(path.c_str(), buffer))
        return std::nullopt;
    return std::string(buffer);
}

// The folder of `path` and its name, as remove_file and own_entry take them apart.
std::pair<std::string, std::string> folder_and_name(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return { ".", path };
    return { slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1) };
}

// Where `path` lies with its folder's links followed and its own name kept.
std::optional<std::string> place(const std::string& path)
{
    auto [folder, name] = folder_and_name(path);
    auto where = real(folder);
    if (!where)
        return std::nullopt;
    return (where->ends_with('/') ? *where : *where + "/") + name;
}

class PosixCleanup final : public Cleanup {
public:
    std::optional<std::string> resolve(const std::string& path) override { return real(path); }

    std::optional<OwnEntry> own_entry(const std::string& path) override
    {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            return std::nullopt;
        auto where = place(path);
        if (!where)
            return std::nullopt;
        OwnEntry e;
        e.where = std::move(*where);
        e.size = static_cast<std::uint64_t>(st.st_size);
        e.reparse = S_ISLNK(st.st_mode);
        e.folder = S_ISDIR(st.st_mode);
        e.links = static_cast<std::uint32_t>(st.st_nlink);
        e.volume = static_cast<std::uint64_t>(st.st_dev);
        e.index = static_cast<std::uint64_t>(st.st_ino);
        return e;
    }

    Removal remove_file(const std::string& path, const std::function<bool(const std::string&)>& allowed) override
    {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            return Removal::Failed;
        if (!S_ISREG(st.st_mode))
            return Removal::Refused;
        auto where = place(path);
        if (!where || !allowed(*where))
            return Removal::Refused;
        if (::unlink(path.c_str()) != 0)
            return Removal::Failed;
        return st.st_nlink > 1 ? Removal::Unlinked : Removal::Deleted;
    }

    BinContents recycle_bin() override { return {}; }
    void empty_recycle_bin() override { }
    bool enable_privilege(const std::string&) override { return false; }
    std::uint32_t memory_list_command(std::uint32_t) override { return 0xC0000002u; }
    int empty_working_sets() override { return 0; }
};

} // namespace

Cleanup& system_cleanup()
{
    static PosixCleanup c;
    return c;
}

} // namespace vorlix::platform::detail

// Off Windows: paths resolve with realpath and files go with unlink; there is no Recycle
// Bin and no memory list to purge.
#include "platform/cleanup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace vorlix::platform::detail {

namespace {

std::optional<std::string> real(const std::string& path)
{
    char buffer[PATH_MAX];
    if (!::realpath(path.c_str(), buffer))
        return std::nullopt;
    return std::string(buffer);
}

class PosixCleanup final : public Cleanup {
public:
    std::optional<std::string> resolve(const std::string& path) override { return real(path); }

    Removal remove_file(const std::string& path, const std::function<bool(const std::string&)>& allowed) override
    {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            return Removal::Failed;
        if (!S_ISREG(st.st_mode))
            return Removal::Refused;
        auto slash = path.find_last_of('/');
        std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
        auto where = real(folder);
        if (!where || !allowed(*where + "/" + path.substr(slash + 1)))
            return Removal::Refused;
        return ::unlink(path.c_str()) == 0 ? Removal::Deleted : Removal::Failed;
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

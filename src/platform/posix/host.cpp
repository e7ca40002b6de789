// Off Windows: not elevated, no relaunch; environment and ids are the real ones.
#include <cstdlib>
#include <pwd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/system_parts.h"

namespace vorlix::platform::detail {

namespace {

class PosixHost final : public Host {
public:
    bool is_windows() const override { return false; }
    bool is_admin() override { return false; }
    bool relaunch_as_admin() override { return false; }

    std::optional<std::string> env(std::string_view name) override
    {
        const char* v = std::getenv(std::string(name).c_str());
        if (!v)
            return std::nullopt;
        return std::string(v);
    }

    std::string home_dir() override
    {
        if (const char* h = std::getenv("HOME"); h && *h)
            return h;
        if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
            return pw->pw_dir;
        return "";
    }

    std::string executable_path() override
    {
        std::error_code ec;
        auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
        return ec ? std::string() : p.string();
    }

    unsigned long process_id() override { return static_cast<unsigned long>(getpid()); }
    unsigned long thread_id() override { return static_cast<unsigned long>(syscall(SYS_gettid)); }

    [[noreturn]] void exit_now(int code) override { std::_Exit(code); }
};

} // namespace

Host& system_host()
{
    static PosixHost host;
    return host;
}

} // namespace vorlix::platform::detail

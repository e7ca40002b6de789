// Off Windows there is no per-user data protection: the bytes stay as they are, and the
// file that holds them is made readable by its owner only.
#include "platform/protect.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorlix::platform {

namespace {

std::unexpected<Error> errno_fail()
{
    int e = errno;
    return fail(std::strerror(e), e);
}

} // namespace

bool protects_data()
{
    return false;
}

Result<std::string> protect(std::string_view bytes)
{
    return std::string(bytes);
}

Result<std::string> unprotect(std::string_view bytes)
{
    return std::string(bytes);
}

Status write_private(const std::string& path, std::string_view bytes)
{
    std::string tmp = path + ".tmp";
    ::unlink(tmp.c_str());
    // O_EXCL: a file someone else put there (with other permissions) is never written into.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno_fail();
    auto give_up = [&] {
        auto err = errno_fail();
        ::close(fd);
        ::unlink(tmp.c_str());
        return err;
    };
    // The mode given to open is narrowed by the umask; never widened, but set it exactly.
    if (::fchmod(fd, 0600) != 0)
        return give_up();
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return give_up();
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0)
        return give_up();
    if (::close(fd) != 0) {
        auto err = errno_fail();
        ::unlink(tmp.c_str());
        return err;
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        auto err = errno_fail();
        ::unlink(tmp.c_str());
        return err;
    }
    return {};
}

} // namespace vorlix::platform

// POSIX file operations: fsync before close, rename(2) for the atomic replace, and copies
// that keep permissions and access/modification times.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/system_parts.h"

namespace vorlix::platform::detail {

namespace {

std::unexpected<Error> errno_fail()
{
    int e = errno;
    return fail(std::strerror(e), e);
}

Status copy_times_and_mode(const std::string& from, const std::string& to)
{
    struct stat st {};
    if (::stat(from.c_str(), &st) != 0)
        return errno_fail();
    ::chmod(to.c_str(), st.st_mode & 07777);
    timespec times[2] = { st.st_atim, st.st_mtim };
    if (::utimensat(AT_FDCWD, to.c_str(), times, 0) != 0)
        return errno_fail();
    return {};
}

class PosixFiles final : public Files {
public:
    Status write_durable(const std::string& path, std::string_view bytes) override
    {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return errno_fail();
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                auto err = errno_fail();
                ::close(fd);
                ::unlink(path.c_str());
                return err;
            }
            done += static_cast<size_t>(n);
        }
        if (::fsync(fd) != 0) {
            auto err = errno_fail();
            ::close(fd);
            ::unlink(path.c_str());
            return err;
        }
        if (::close(fd) != 0) {
            auto err = errno_fail();
            ::unlink(path.c_str());
            return err;
        }
        return {};
    }

    Status replace(const std::string& source, const std::string& target) override
    {
        if (::rename(source.c_str(), target.c_str()) != 0)
            return errno_fail();
        return {};
    }

    Status copy_file(const std::string& from, const std::string& to) override
    {
        int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0)
            return errno_fail();
        int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (out < 0) {
            auto err = errno_fail();
            ::close(in);
            return err;
        }
        char buf[65536];
        Status status;
        for (;;) {
            ssize_t n = ::read(in, buf, sizeof buf);
            if (n == 0)
                break;
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                status = errno_fail();
                break;
            }
            for (ssize_t done = 0; done < n;) {
                ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
                if (w < 0) {
                    if (errno == EINTR)
                        continue;
                    status = errno_fail();
                    break;
                }
                done += w;
            }
            if (!status)
                break;
        }
        ::close(in);
        ::close(out);
        if (!status)
            return status;
        return copy_times_and_mode(from, to);
    }

    Status copy_folder_meta(const std::string& from, const std::string& to) override
    {
        return copy_times_and_mode(from, to);
    }

    bool is_link(const std::string& path) override
    {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    }

    std::string real_spelling(const std::string& path) override { return path; }
};

} // namespace

Files& system_files()
{
    static PosixFiles files;
    return files;
}

} // namespace vorlix::platform::detail

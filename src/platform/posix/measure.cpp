// Off Windows the cache is bypassed with O_DIRECT and a page-aligned buffer; a file system
// that refuses O_DIRECT (tmpfs) is written and read plainly, which there is memory anyway.
#include "platform/measure.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace vorlix::platform {

namespace {

constexpr std::size_t ALIGN = 4096;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

std::unique_ptr<char, FreeDeleter> aligned(std::size_t size)
{
    std::size_t rounded = (size + ALIGN - 1) / ALIGN * ALIGN;
    return std::unique_ptr<char, FreeDeleter>(static_cast<char*>(std::aligned_alloc(ALIGN, rounded ? rounded : ALIGN)));
}

int open_direct(const std::string& path, int flags)
{
    int fd = ::open(path.c_str(), flags | O_DIRECT | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EINVAL)
        fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
    return fd;
}

struct Fd {
    int fd;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

std::array<unsigned char, 32> sha256(const void* data, std::size_t size)
{
    std::array<unsigned char, 32> out {};
    unsigned int len = 0;
    EVP_Digest(data, size, out.data(), &len, EVP_sha256(), nullptr);
    return out;
}

unsigned logical_processors()
{
    long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<unsigned>(n) : std::thread::hardware_concurrency();
}

std::optional<double> cpu_mhz()
{
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("cpu MHz", 0) != 0)
            continue;
        auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        char* end = nullptr;
        double v = std::strtod(line.c_str() + colon + 1, &end);
        if (end != line.c_str() + colon + 1 && v > 0)
            return v;
    }
    return std::nullopt;
}

Status write_unbuffered(const std::string& path, std::string_view block, std::size_t count,
    const std::function<void(std::size_t)>& after)
{
    auto buf = aligned(block.size());
    if (!buf)
        return fail("Недостаточно памяти для теста диска");
    std::memcpy(buf.get(), block.data(), block.size());
    Fd f { open_direct(path, O_WRONLY | O_CREAT | O_TRUNC) };
    if (f.fd < 0)
        return fail("Не удалось создать файл теста диска: " + std::string(std::strerror(errno)), errno);
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t done = 0;
        while (done < block.size()) {
            ssize_t n = ::write(f.fd, buf.get() + done, block.size() - done);
            if (n <= 0)
                return fail("Не удалось записать файл теста диска: " + std::string(std::strerror(errno)), errno);
            done += static_cast<std::size_t>(n);
        }
        if (after)
            after(i);
    }
    if (::fsync(f.fd) != 0)
        return fail("Не удалось записать файл теста диска: " + std::string(std::strerror(errno)), errno);
    return {};
}

Result<std::uint64_t> read_uncached(const std::string& path, std::size_t chunk,
    const std::function<void(std::uint64_t)>& after)
{
    auto buf = aligned(chunk);
    if (!buf)
        return fail("Недостаточно памяти для теста диска");
    Fd f { open_direct(path, O_RDONLY) };
    if (f.fd < 0)
        return fail("Не удалось открыть файл теста диска: " + std::string(std::strerror(errno)), errno);
    ::posix_fadvise(f.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    std::uint64_t total = 0;
    for (;;) {
        ssize_t n = ::read(f.fd, buf.get(), chunk);
        if (n <= 0)
            break;
        total += static_cast<std::uint64_t>(n);
        if (after)
            after(total);
    }
    return total;
}

} // namespace vorlix::platform

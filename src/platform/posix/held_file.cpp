#include "platform/held_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

namespace vorlix::platform {

namespace {

struct PosixHeld final : HeldFile {
    int fd = -1;
    ~PosixHeld() override
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

Result<std::unique_ptr<HeldFile>> hold_file(const std::string& path)
{
    auto held = std::make_unique<PosixHeld>();
    held->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (held->fd < 0)
        return fail(std::string("Не удалось открыть файл: ") + std::strerror(errno), errno);
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        return fail("SHA-256 недоступен");
    std::string buf(262144, '\0');
    for (;;) {
        ssize_t n = ::read(held->fd, buf.data(), buf.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(std::string("Не удалось прочитать файл: ") + std::strerror(errno), errno);
        if (n == 0)
            break;
        EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<std::size_t>(n));
        held->length += n;
    }
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx.get(), md, &len);
    static const char* HEX = "0123456789abcdef";
    for (unsigned int i = 0; i < len; ++i) {
        held->sha256 += HEX[md[i] >> 4];
        held->sha256 += HEX[md[i] & 15];
    }
    return std::unique_ptr<HeldFile>(std::move(held));
}

} // namespace vorlix::platform

#include "platform/random.h"

#include <windows.h>

#include <bcrypt.h>
#include <cstdlib>

namespace vorlix::platform {

std::string secure_random(std::size_t count)
{
    std::string out(count, '\0');
    NTSTATUS status = BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out.data()), static_cast<ULONG>(count),
        BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status < 0)
        std::abort();
    return out;
}

} // namespace vorlix::platform

#include "platform/random.h"

#include <windows.h>

#include <cstdlib>

#include "platform/win32/bcrypt_api.h"

namespace vorlix::platform {

std::string secure_random(std::size_t count)
{
    std::string out(count, '\0');
    const auto gen_random = detail::bcrypt().gen_random;
    if (!gen_random)
        std::abort();
    NTSTATUS status = gen_random(nullptr, reinterpret_cast<PUCHAR>(out.data()), static_cast<ULONG>(count),
        BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status < 0)
        std::abort();
    return out;
}

} // namespace vorlix::platform

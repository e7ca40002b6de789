#include "platform/random.h"

#include <cerrno>
#include <cstdlib>
#include <sys/random.h>

namespace vorlix::platform {

std::string secure_random(std::size_t count)
{
    std::string out(count, '\0');
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = ::getrandom(out.data() + done, count - done, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            std::abort();
        }
        done += static_cast<std::size_t>(n);
    }
    return out;
}

} // namespace vorlix::platform

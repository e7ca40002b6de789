#include "platform/localtime.h"

#include <ctime>

namespace vorlix::platform {

std::string local_time(const char* format)
{
    std::time_t t = std::time(nullptr);
    std::tm tm {};
    if (localtime_s(&tm, &t) != 0)
        return "";
    char out[64] = "";
    std::strftime(out, sizeof out, format, &tm);
    return out;
}

} // namespace vorlix::platform

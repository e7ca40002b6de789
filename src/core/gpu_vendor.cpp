#include "core/gpu_vendor.h"

#include <regex>

#include "platform/utf8.h"

namespace vorlix::gpu_vendor {

std::string vendor(std::string_view name)
{
    // The first hit decides when fragments of two vendors occur in one name.
    static const std::pair<std::regex, const char*> PATTERNS[] = {
        { std::regex("nvidia|geforce|quadro|rtx|gtx"), "nvidia" },
        { std::regex("amd|radeon|ati "), "amd" },
        { std::regex("intel|arc|iris|uhd"), "intel" },
    };
    std::string lower = utf8::lower(name);
    for (const auto& [pattern, result] : PATTERNS)
        if (std::regex_search(lower, pattern))
            return result;
    return "";
}

} // namespace vorlix::gpu_vendor

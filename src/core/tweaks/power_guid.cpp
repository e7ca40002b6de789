#include "core/tweaks/power_guid.h"

namespace vorlix::system {

const std::regex& GUID_RE()
{
    static const std::regex re("[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}");
    return re;
}

std::optional<std::string> find_guid(std::string_view text)
{
    std::match_results<std::string_view::const_iterator> m;
    if (std::regex_search(text.begin(), text.end(), m, GUID_RE()))
        return m.str();
    return std::nullopt;
}

} // namespace vorlix::system

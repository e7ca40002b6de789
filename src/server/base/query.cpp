#include "server/base/query.h"

#include "common/url.h"

namespace vorlix::server {

std::string query_value(std::string_view query, std::string_view key)
{
    while (!query.empty()) {
        auto amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view {} : query.substr(amp + 1);
        auto eq = pair.find('=');
        if (pair.substr(0, eq) != key)
            continue;
        std::string value(eq == std::string_view::npos ? std::string_view {} : pair.substr(eq + 1));
        for (auto& ch : value)
            if (ch == '+')
                ch = ' ';
        return url::percent_decode(value);
    }
    return {};
}

} // namespace vorlix::server

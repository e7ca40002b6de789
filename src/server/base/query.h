// Reading a request's query string (the part after "?"), as form submissions and the
// front-end's encodeURIComponent write it. Kept free of <expected> so that the fuzz target
// builds it with clang.
#pragma once

#include <string>
#include <string_view>

namespace vorlix::server {

// The first value of `key`, percent-decoded, '+' read as a blank; "" when absent. A key
// without "=" has the empty value.
std::string query_value(std::string_view query, std::string_view key);

} // namespace vorlix::server

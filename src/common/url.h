// Percent-decoding of request paths (RFC 3986, section 2.1).
#pragma once

#include <string>
#include <string_view>

namespace vorlix::url {

// "%XX" sequences become their bytes; a "%" not followed by two hex digits stays as it is;
// the result is UTF-8 with ill-formed sequences replaced by U+FFFD.
std::string percent_decode(std::string_view text);

} // namespace vorlix::url

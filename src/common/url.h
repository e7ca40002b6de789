// Percent-decoding of request paths (RFC 3986, section 2.1) and URL-safe Base64.
#pragma once

#include <string>
#include <string_view>

namespace vorlix::url {

// "%XX" sequences become their bytes; a "%" not followed by two hex digits stays as it is;
// the result is UTF-8 with ill-formed sequences replaced by U+FFFD.
std::string percent_decode(std::string_view text);

// URL-safe Base64 without the trailing "=" (RFC 4648, section 5).
std::string base64url(std::string_view bytes);

} // namespace vorlix::url

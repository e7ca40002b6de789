// HTML character references in text from outside (store requirements, news): decoded to
// UTF-8. Named references the web's texts use, and every numeric one; an unknown or
// malformed reference stays as written.
#pragma once

#include <string>
#include <string_view>

namespace vorlix::html {

std::string unescape(std::string_view text);

} // namespace vorlix::html

// What the assistant function's reply means, whatever the service sent: kept apart from the
// request so it builds without the platform (and for its fuzz target).
#pragma once

#include <string>
#include <string_view>

#include "core/ai.h"

namespace vorlix::ai {

// The answer for a reply of `status` with `body` from the function `fn`; nullopt-free: a
// success reply that is no JSON is "network", as if no answer had come.
Answer read_reply(int status, std::string_view body, const std::string& fn);

} // namespace vorlix::ai

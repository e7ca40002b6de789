// The assistant's summary of this PC (core/online/ai_context.h) on the state as it is now.
#pragma once

#include <string>

#include "server/base/state.h"

namespace vorlix::server {

// The summary's lines joined by line feeds (none at the end).
std::string ai_context(const State& st);

} // namespace vorlix::server

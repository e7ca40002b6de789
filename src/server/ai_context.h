// The short summary of this PC that travels with every question to the assistant.
#pragma once

#include <string>
#include <vector>

#include "server/state.h"

namespace vorlix::server {

// The summary's lines joined by line feeds (none at the end).
std::string ai_context(const State& st);

// "Включено твиков: n из total", with the first 25 applied titles after a colon when n > 0.
std::string tweaks_line(const std::vector<std::string>& applied_titles, std::size_t total);

} // namespace vorlix::server

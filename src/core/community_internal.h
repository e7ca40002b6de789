// Internal to the community unit and its tests: the figures in memory, set or cleared
// directly instead of through the cache file and the backend.
#pragma once

#include <map>

#include "core/community.h"

namespace vorlix::community {

// Replaces the figures in memory, as if fetched at `fetched_at` (seconds since the epoch).
void set_stats(std::map<long long, Stat> stats, double fetched_at);
// Forgets the figures in memory, so the next `refresh` reads the cache file again.
void reset();

} // namespace vorlix::community

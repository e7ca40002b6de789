// The graphics settings professional players use in six competitive games, each with why,
// the source it comes from and the preset's approximate frame rate against the game's
// "high" preset. A fixed catalogue: nothing here changes the PC; the game modes and the
// recommendations show a preset and scale their estimates by it.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace vorlix::pro_presets {

// One setting in display order. `kind`: "vis" (helps to see enemies), "fps" (frame rate
// or latency), "keep" (can stay high at no cost). `note` may be empty.
struct Row {
    std::string_view name, value, kind, note;
};

struct Match {
    std::optional<long long> appid;
    std::span<const std::string_view> names; // lower case; a name equal to one or beginning with it matches
};

struct Preset {
    std::string_view key;
    Match match;
    std::string_view source; // the Russian label of where the settings come from
    std::string_view url;    // the source page (on the allow-list of POST /api/open_url)
    double fps_mult = 1;
    std::span<const Row> settings;
};

// cs2, apex, deadlock, valorant, fortnite, pubg, in this order.
std::span<const Preset> PRO();

// The first preset whose appid equals `appid` (when set and not 0) or whose names the
// lower-case `name` equals or begins with; nullptr when none matches.
const Preset* find(std::optional<long long> appid, std::optional<std::string_view> name);

} // namespace vorlix::pro_presets

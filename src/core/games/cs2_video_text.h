// Counter-Strike 2's video config (cs2_video.txt, Steam's key-value text) as text: reading
// its quoted pairs and rewriting the values of chosen keys while every other byte stays.
// Pure text work on outside input, fuzzed (fuzz/cs2_video_fuzz.cpp).
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorlix::game_configs {

// Keys may carry this prefix in the file; they are compared without it.
inline constexpr std::string_view SETTING_PREFIX = "setting.";

// One line of the pair form: leading blanks, a quoted key (maybe prefixed), blanks, a quoted
// value, then anything. Offsets are into the line; the value lies between its quotes.
struct VideoLine {
    std::string_view key; // without the prefix
    bool prefixed = false;
    std::size_t value_begin = 0;
    std::size_t value_end = 0;
};
// The pair on one line (without its line feed); nullopt for any other line.
std::optional<VideoLine> _video_line(std::string_view line);

// Key (prefix removed) to value; a later line wins over an earlier one.
std::map<std::string, std::string> _parse(std::string_view text);

struct VideoValue {
    std::string_view key;
    int value = 0;
};
// Every line of a target key gets the target value (everything around the value stays);
// target keys found nowhere are added, in target order, before the last "}" with the
// text's own line break and prefix style (on a line of their own when the brace shares its
// line with other text). nullopt when the text has no "}" at all.
std::optional<std::string> rewrite_video(std::string_view text, std::span<const VideoValue> target);

} // namespace vorlix::game_configs

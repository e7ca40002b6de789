// What the Steam store sends, read into records: the requirement texts of a game (HTML
// blocks of labelled fields), the search and app-details answers, and the cache file's
// entries. Pure text work on outside input, fuzzed (fuzz/store_text_fuzz.cpp).
#pragma once

#include <array>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlix::steam_store {

// The labels that can start a field of a requirements block, in this order.
inline constexpr std::array<std::string_view, 15> FIELDS { "OS", "Processor", "Memory", "Graphics", "DirectX", "Storage",
    "Network", "Sound Card", "Additional Notes", "VR Support", "Hard Drive", "Hard Disk Space", "Video Card", "Video",
    "CPU" };

// One requirements block, rated.
struct ReqBlock {
    std::optional<double> gpu; // mean rating of the cards named
    std::optional<double> cpu; // mean rating of the processors named
    int ram = 8;               // GB
    int vram = 4;              // GB
    std::string gpu_txt;
    std::string cpu_txt;
    bool operator==(const ReqBlock&) const = default;
};

// A game's requirements as the store gave them; all empty when it had no data for the id.
struct Requirements {
    std::optional<std::string> name;
    std::optional<ReqBlock> rec;
    std::optional<ReqBlock> min;
    bool operator==(const Requirements&) const = default;
};

struct SearchItem {
    long long appid = 0;
    std::string name;
};

// A table look-up: the rating of a name, nullopt when it matches no key.
using Rate = std::function<std::optional<double>(std::string_view)>;

// Line-break tags and </li> become line breaks, other tags blanks; then entities decoded.
std::string _clean(std::string_view h);
// The first of `names` found as "<name>: ..." up to the next FIELDS label or the end, trimmed.
std::string _field(std::string_view text, const std::vector<std::string_view>& names);
// The mean rating of the pieces of `text` (split at " or ", "/", ",", "|", "или").
std::optional<double> _scores(std::string_view text, const Rate& rate);
ReqBlock parse_req(std::string_view h, const Rate& gpu_rate, const Rate& cpu_rate);
// Lower case, marks and punctuation to blanks, blanks collapsed and trimmed.
std::string _norm(std::string_view name);

// The search answer's "app" items, at most 24; nullopt when the answer is no JSON.
std::optional<std::vector<SearchItem>> parse_search(std::string_view body);
// The app-details answer for `appid`; nullopt when it cannot be read.
std::optional<Requirements> parse_details(std::string_view body, long long appid, const Rate& gpu_rate, const Rate& cpu_rate);

// The cache file's forms of a record (requirements_cache.json).
nlohmann::ordered_json to_json(const Requirements& r);
std::optional<Requirements> requirements_from_json(const nlohmann::ordered_json& j);

} // namespace vorlix::steam_store

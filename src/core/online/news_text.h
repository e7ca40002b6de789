// What the news services send, read into news items: the Steam news service's JSON, the
// feed's items (already split by the XML reader), their dates (RFC 2822) and texts. Pure
// text work on outside input, fuzzed (fuzz/news_text_fuzz.cpp).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorlix::news {

enum class Kind { Game, News };

struct NewsItem {
    std::string source;            // the game's name, or the feed's name
    Kind kind = Kind::News;
    std::optional<long long> appid; // game items only
    std::string title;
    std::string text;
    std::string url;
    double date = 0;                // Unix seconds
    std::optional<std::string> image; // feed items only: the enclosure's address or ""
};

// Bracket and HTML tags to blanks, white space collapsed, entities decoded; over `n`
// characters it is cut at the last blank within them and ends in "…".
std::string _text(std::string_view text, std::size_t n = 180);

// The game items of a GetNewsForApp answer not older than 30 days before `now`; nullopt
// when the answer cannot be read.
std::optional<std::vector<NewsItem>> parse_steam(std::string_view body, long long appid, const std::string& name, double now);

// One feed item from its children's (name, text, type attribute, url attribute).
struct FeedChild {
    std::string name, text, type, url;
};
NewsItem feed_item(const std::string& source, const std::vector<FeedChild>& children, double now);

// An RFC 2822 date ("Mon, 21 Dec 2026 10:30:00 +0300") as Unix seconds; nullopt when it
// cannot be read.
std::optional<double> rfc2822(std::string_view text);

} // namespace vorlix::news

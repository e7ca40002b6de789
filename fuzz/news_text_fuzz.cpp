// libFuzzer target for the readers of the news services: the news service's JSON, the feed's
// item texts and dates.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check.h"
#include "core/online/news_text.h"

using namespace vorlix::news;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string short_text = _text(text);
    CHECK(short_text.size() <= 180 * 4 + 3);
    (void)rfc2822(text);
    if (auto items = parse_steam(text, 1, "G", 1e9))
        for (const auto& it : *items)
            CHECK(it.date >= 1e9 - 2592000 && it.appid == 1);
    auto item = feed_item("S", { { "title", std::string(text), "", "" }, { "enclosure", "", std::string(text), "u" },
                                   { "pubDate", std::string(text), "", "" } },
        5);
    CHECK(item.image && (item.image->empty() || *item.image == "u"));
    return 0;
}

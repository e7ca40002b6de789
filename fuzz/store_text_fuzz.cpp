// libFuzzer target for the readers of the Steam store's answers: requirement HTML, the search
// and app-details JSON, and the cache file's records.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "check.h"
#include "core/games/store_text.h"

using namespace vorlix::steam_store;

namespace {

// Stands in for the rating tables: any piece naming a "gtx" or "i5" rates 50.
std::optional<double> rate(std::string_view piece)
{
    if (piece.find("gtx") != std::string_view::npos || piece.find("i5") != std::string_view::npos)
        return 50;
    return std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    ReqBlock b = parse_req(text, rate, rate);
    CHECK(!b.gpu || *b.gpu == 50);
    CHECK(b.gpu_txt.size() <= 140 * 4 && b.cpu_txt.size() <= 140 * 4);
    (void)_norm(text);
    if (auto items = parse_search(text))
        CHECK(items->size() <= 24);
    if (auto r = parse_details(text, 10, rate, rate)) {
        // What the cache file holds reads back as the same record.
        auto back = requirements_from_json(nlohmann::ordered_json::parse(to_json(*r).dump()));
        CHECK(back && *back == *r);
    }
    return 0;
}

// libFuzzer target for the readers of the Windows Update scripts' output: whatever was
// printed, the search gives a list or a parser message and the installation an outcome.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "check.h"
#include "common/json_text.h"
#include "core/drivers/output.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto found = vorlix::drivers::parse_search_output(text);
    CHECK(found.ok || found.updates.empty());
    // The search state is sent to the front-end as it was read.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& u : found.updates)
        list.push_back({ { "id", u.id }, { "title", u.title }, { "cls", u.cls }, { "size", u.size } });
    (void)vorlix::json_text::dump(list);
    auto done = vorlix::drivers::parse_install_output(text);
    CHECK(!done.none || done.result == -1);
    return 0;
}

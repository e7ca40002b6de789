// libFuzzer target for the reader of PowerShell's ConvertTo-Json output: whatever was printed,
// the callers get a list.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "check.h"
#include "common/json_text.h"
#include "core/base/ps_output.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto list = vorlix::system::_ps_json_parse(text);
    CHECK(list.is_array());
    // The hardware detection writes what it read into replies and files.
    (void)vorlix::json_text::dump(list);
    return 0;
}

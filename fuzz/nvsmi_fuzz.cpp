// libFuzzer target for the reader of nvidia-smi's CSV answer: whatever the tool printed, a
// reading is five fields, each a non-negative number or absent.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check.h"
#include "core/hardware/nvsmi_output.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto fields = vorlix::nvsmi::parse_line(text))
        for (const auto& f : *fields)
            CHECK(!f || *f >= 0);
    return 0;
}

// libFuzzer target for the reader of the startup scan's file details: whatever PowerShell
// printed, every record it gives has trimmed texts.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check.h"
#include "core/tweaks/startup_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto& [path, info] : vorlix::startup::_file_info_parse(text)) {
        (void)path;
        CHECK(info.company.empty() || (info.company.front() != ' ' && info.company.back() != ' '));
        CHECK(info.desc.empty() || (info.desc.front() != ' ' && info.desc.back() != ' '));
    }
    return 0;
}

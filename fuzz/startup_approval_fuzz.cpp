// libFuzzer target for Explorer's StartupApproved values as found in the registry: any bytes
// read without fault, and what the program writes reads back as the state it meant.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "check.h"
#include "core/tweaks/startup_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vorlix::startup;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    bool on = approval_reads_enabled(bytes);
    CHECK(size == 0 || on == ((data[0] & 1) == 0));
    std::uint64_t filetime = 0;
    std::memcpy(&filetime, data, size < sizeof filetime ? size : sizeof filetime);
    for (bool enabled : { true, false }) {
        std::string written = approval_bytes(enabled, filetime);
        CHECK(written.size() == 12);
        CHECK(approval_reads_enabled(written) == enabled);
    }
    return 0;
}

// The fake nvapi64.dll of the Wine tests: the in-memory driver of tests/support/fake_nvapi.h
// behind nvapi_QueryInterface, its profiles kept in the file %VORLIX_FAKE_NVAPI% (read when
// a session loads the settings, written when it saves them). A first line "mode hang",
// "mode crash" or "mode rights" makes Initialize hang, crash the process, or every call
// answer -137.
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/fake_nvapi.h"

namespace fake = vorlix::test::fake_nvapi;

namespace {

std::string state_path()
{
    char buffer[MAX_PATH * 4];
    DWORD n = GetEnvironmentVariableA("VORLIX_FAKE_NVAPI", buffer, sizeof buffer);
    return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

std::string read_state()
{
    std::ifstream in(state_path(), std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string mode()
{
    std::string text = read_state();
    return text.starts_with("mode ") ? text.substr(5, text.find('\n') - 5) : "";
}

std::int32_t Initialize()
{
    std::string m = mode();
    if (m == "hang")
        for (;;)
            Sleep(1000);
    if (m == "crash")
        *static_cast<volatile int*>(nullptr) = 1;
    fake::driver().load(read_state());
    fake::driver().no_rights = m == "rights";
    return 0;
}

std::int32_t SaveSettings(fake::Handle session)
{
    std::int32_t status = fake::SaveSettings(session);
    if (status == 0) {
        std::ofstream out(state_path(), std::ios::binary | std::ios::trunc);
        out << fake::driver().dump();
    }
    return status;
}

} // namespace

extern "C" __declspec(dllexport) void* nvapi_QueryInterface(std::uint32_t id)
{
    if (id == 0x0150E828)
        return reinterpret_cast<void*>(&Initialize);
    if (id == 0xFCBC7E14)
        return reinterpret_cast<void*>(&SaveSettings);
    return fake::query(id);
}

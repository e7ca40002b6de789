// Windows data protection (DPAPI) for the current user, and the whole-file replace.
#include "platform/protect.h"

#include <windows.h>

#include <dpapi.h>

#include "platform/platform.h"
#include "platform/win32/lazy.h"
#include "platform/win32/text.h"

namespace vorlix::platform {

namespace {

Result<std::string> crypt(std::string_view bytes, bool protecting)
{
    DATA_BLOB in { static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())) };
    DATA_BLOB out {};
    static const auto protect_data = detail::lazy_proc<decltype(CryptProtectData)>(L"crypt32.dll", "CryptProtectData");
    static const auto unprotect_data
        = detail::lazy_proc<decltype(CryptUnprotectData)>(L"crypt32.dll", "CryptUnprotectData");
    if (!protect_data || !unprotect_data)
        return fail("DPAPI: crypt32.dll недоступна");
    BOOL done = protecting ? protect_data(&in, nullptr, nullptr, nullptr, nullptr, 0, &out)
                           : unprotect_data(&in, nullptr, nullptr, nullptr, nullptr, 0, &out);
    if (!done)
        return fail("DPAPI", static_cast<long>(GetLastError()));
    std::string result(reinterpret_cast<const char*>(out.pbData), out.cbData);
    LocalFree(out.pbData);
    return result;
}

} // namespace

bool protects_data()
{
    return true;
}

Result<std::string> protect(std::string_view bytes)
{
    return crypt(bytes, true);
}

Result<std::string> unprotect(std::string_view bytes)
{
    return crypt(bytes, false);
}

Status write_private(const std::string& path, std::string_view bytes)
{
    std::string tmp = path + ".tmp";
    if (auto written = files().write_durable(tmp, bytes); !written)
        return written;
    if (auto replaced = files().replace(tmp, path); !replaced) {
        DeleteFileW(detail::wide(tmp).c_str());
        return replaced;
    }
    return {};
}

} // namespace vorlix::platform

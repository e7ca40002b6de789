#include "platform/held_file.h"

#include <windows.h>

#include "platform/win32/bcrypt_api.h"
#include "platform/win32/handle.h"
#include "platform/win32/text.h"

namespace vorlix::platform {

namespace {

struct WinHeld final : HeldFile {
    detail::Handle h;
};

} // namespace

Result<std::unique_ptr<HeldFile>> hold_file(const std::string& path)
{
    auto held = std::make_unique<WinHeld>();
    // Read sharing only: the installer can still be started from it (the loader opens it for
    // reading), but no one can write, rename or delete it while it is held.
    held->h.reset(CreateFileW(detail::wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!held->h) {
        DWORD code = GetLastError();
        return fail("Не удалось открыть файл: " + detail::system_message(code), static_cast<long>(code));
    }
    const auto& api = detail::bcrypt();
    BCRYPT_ALG_HANDLE alg = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (!api.hashing() || !BCRYPT_SUCCESS(api.open_algorithm(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
        return fail("SHA-256 недоступен");
    if (!BCRYPT_SUCCESS(api.create_hash(alg, &hash, nullptr, 0, nullptr, 0, 0))) {
        api.close_algorithm(alg, 0);
        return fail("SHA-256 недоступен");
    }
    std::string buf(262144, '\0');
    bool ok = true;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(held->h.get(), buf.data(), static_cast<DWORD>(buf.size()), &got, nullptr)) {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        api.hash_data(hash, reinterpret_cast<PUCHAR>(buf.data()), got, 0);
        held->length += got;
    }
    UCHAR md[32];
    api.finish_hash(hash, md, sizeof(md), 0);
    api.destroy_hash(hash);
    api.close_algorithm(alg, 0);
    if (!ok) {
        DWORD code = GetLastError();
        return fail("Не удалось прочитать файл: " + detail::system_message(code), static_cast<long>(code));
    }
    static const char* HEX = "0123456789abcdef";
    for (UCHAR b : md) {
        held->sha256 += HEX[b >> 4];
        held->sha256 += HEX[b & 15];
    }
    return std::unique_ptr<HeldFile>(std::move(held));
}

} // namespace vorlix::platform

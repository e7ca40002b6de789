// BCrypt's functions (SHA-256, the system's random generator), resolved on first use instead of
// imported. Under Wine, loading bcrypt.dll starts GnuTLS and the libraries it brings, which
// delayed every start by some 15 ms before the server could listen; the start needs none of it.
#pragma once

#include <windows.h>

#include <bcrypt.h>

#include "platform/win32/lazy.h"

namespace vorlix::platform::detail {

struct BcryptApi {
    decltype(&BCryptGenRandom) gen_random = nullptr;
    decltype(&BCryptOpenAlgorithmProvider) open_algorithm = nullptr;
    decltype(&BCryptCloseAlgorithmProvider) close_algorithm = nullptr;
    decltype(&BCryptCreateHash) create_hash = nullptr;
    decltype(&BCryptHashData) hash_data = nullptr;
    decltype(&BCryptFinishHash) finish_hash = nullptr;
    decltype(&BCryptDestroyHash) destroy_hash = nullptr;

    // Every function was found.
    bool hashing() const
    {
        return open_algorithm && close_algorithm && create_hash && hash_data && finish_hash && destroy_hash;
    }
};

inline const BcryptApi& bcrypt()
{
    static const BcryptApi api = [] {
        BcryptApi a;
        a.gen_random = lazy_proc<decltype(BCryptGenRandom)>(L"bcrypt.dll", "BCryptGenRandom");
        a.open_algorithm = lazy_proc<decltype(BCryptOpenAlgorithmProvider)>(L"bcrypt.dll", "BCryptOpenAlgorithmProvider");
        a.close_algorithm = lazy_proc<decltype(BCryptCloseAlgorithmProvider)>(L"bcrypt.dll", "BCryptCloseAlgorithmProvider");
        a.create_hash = lazy_proc<decltype(BCryptCreateHash)>(L"bcrypt.dll", "BCryptCreateHash");
        a.hash_data = lazy_proc<decltype(BCryptHashData)>(L"bcrypt.dll", "BCryptHashData");
        a.finish_hash = lazy_proc<decltype(BCryptFinishHash)>(L"bcrypt.dll", "BCryptFinishHash");
        a.destroy_hash = lazy_proc<decltype(BCryptDestroyHash)>(L"bcrypt.dll", "BCryptDestroyHash");
        return a;
    }();
    return api;
}

} // namespace vorlix::platform::detail

#include "platform/measure.h"

#include <windows.h>

#include <powrprof.h>

#include <cstring>
#include <vector>

#include "platform/win32/bcrypt_api.h"
#include "platform/win32/handle.h"
#include "platform/win32/lazy.h"
#include "platform/win32/text.h"

namespace vorlix::platform {

namespace {

struct Pages {
    void* p;
    ~Pages()
    {
        if (p)
            VirtualFree(p, 0, MEM_RELEASE);
    }
};

// The layout CallNtPowerInformation(ProcessorInformation) fills, one per processor.
struct ProcessorPower {
    ULONG Number;
    ULONG MaxMhz;
    ULONG CurrentMhz;
    ULONG MhzLimit;
    ULONG MaxIdleState;
    ULONG CurrentIdleState;
};

Error last_error(const char* what)
{
    DWORD code = GetLastError();
    return Error { std::string(what) + ": " + detail::system_message(code), static_cast<long>(code) };
}

} // namespace

std::array<unsigned char, 32> sha256(const void* data, std::size_t size)
{
    std::array<unsigned char, 32> out {};
    const auto& api = detail::bcrypt();
    if (!api.hashing())
        return out;
    BCRYPT_ALG_HANDLE alg = nullptr;
    if (api.open_algorithm(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0)
        return out;
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (api.create_hash(alg, &hash, nullptr, 0, nullptr, 0, 0) == 0) {
        auto* bytes = static_cast<PUCHAR>(const_cast<void*>(data));
        while (size > 0) {
            ULONG part = size > 0x40000000 ? 0x40000000 : static_cast<ULONG>(size);
            api.hash_data(hash, bytes, part, 0);
            bytes += part;
            size -= part;
        }
        api.finish_hash(hash, out.data(), static_cast<ULONG>(out.size()), 0);
        api.destroy_hash(hash);
    }
    api.close_algorithm(alg, 0);
    return out;
}

unsigned logical_processors()
{
    DWORD n = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    return n > 0 ? static_cast<unsigned>(n) : 0;
}

std::optional<double> cpu_mhz()
{
    unsigned n = logical_processors();
    if (n == 0)
        return std::nullopt;
    std::vector<ProcessorPower> info(n);
    static const auto power = detail::lazy_proc<decltype(CallNtPowerInformation)>(L"powrprof.dll", "CallNtPowerInformation");
    if (!power || power(ProcessorInformation, nullptr, 0, info.data(),
            static_cast<ULONG>(info.size() * sizeof(ProcessorPower))) != 0)
        return std::nullopt;
    ULONG best = 0;
    for (const auto& p : info)
        best = p.CurrentMhz > best ? p.CurrentMhz : best;
    if (best == 0)
        return std::nullopt;
    return static_cast<double>(best);
}

Status write_unbuffered(const std::string& path, std::string_view block, std::size_t count,
    const std::function<void(std::size_t)>& after)
{
    Pages buf { VirtualAlloc(nullptr, block.size(), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE) };
    if (!buf.p)
        return std::unexpected(last_error("Недостаточно памяти для теста диска"));
    std::memcpy(buf.p, block.data(), block.size());
    detail::Handle f(CreateFileW(detail::wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_NO_BUFFERING | FILE_FLAG_WRITE_THROUGH, nullptr));
    if (!f)
        return std::unexpected(last_error("Не удалось создать файл теста диска"));
    for (std::size_t i = 0; i < count; ++i) {
        DWORD written = 0;
        if (!WriteFile(f.get(), buf.p, static_cast<DWORD>(block.size()), &written, nullptr) || written != block.size())
            return std::unexpected(last_error("Не удалось записать файл теста диска"));
        if (after)
            after(i);
    }
    if (!FlushFileBuffers(f.get()))
        return std::unexpected(last_error("Не удалось записать файл теста диска"));
    return {};
}

Result<std::uint64_t> read_uncached(const std::string& path, std::size_t chunk,
    const std::function<void(std::uint64_t)>& after)
{
    Pages buf { VirtualAlloc(nullptr, chunk, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE) };
    if (!buf.p)
        return std::unexpected(last_error("Недостаточно памяти для теста диска"));
    detail::Handle f(CreateFileW(detail::wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
        FILE_FLAG_NO_BUFFERING | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!f)
        return std::unexpected(last_error("Не удалось открыть файл теста диска"));
    std::uint64_t total = 0;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(f.get(), buf.p, static_cast<DWORD>(chunk), &got, nullptr) || got == 0)
            break;
        total += got;
        if (after)
            after(total);
    }
    return total;
}

} // namespace vorlix::platform

// Windows: final paths through GetFinalPathNameByHandleW, deletes through one handle opened
// without following reparse points, the shell's Recycle Bin calls, and the memory lists of
// NtSetSystemInformation (taken from ntdll at run time: it has no import library entry in
// every toolchain).
#define PSAPI_VERSION 2
#include <windows.h>
#include <psapi.h>
#include <shellapi.h>

#include <vector>

#include "platform/cleanup.h"
#include "platform/win32/handle.h"
#include "platform/win32/lazy.h"
#include "platform/win32/text.h"

namespace vorlix::platform::detail {

namespace {

// "\\?\C:\x" gives "C:\x", "\\?\UNC\server\share" gives "\\server\share".
std::string plain(std::wstring path)
{
    // The UNC prefix is tested first because it also begins with the shorter one. Dropping 7 of
    // its 8 characters keeps one backslash, and the one put in front makes the pair a share path
    // starts with.
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0)
        path = L"\\" + path.substr(7);
    else if (path.rfind(L"\\\\?\\", 0) == 0)
        path = path.substr(4);
    return narrow(path);
}

// Both resolve and remove_file get their paths here, so the path `allowed` sees is spelled the
// same way as one from resolve.
std::optional<std::string> final_path(HANDLE h)
{
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    for (int tries = 0; tries < 2; ++tries) {
        DWORD n = GetFinalPathNameByHandleW(h, buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
        if (n == 0)
            return std::nullopt;
        // On success n leaves out the terminating zero, so it is below the buffer size; otherwise
        // it is the size needed. A 300-character path gives 301 on the first try, the buffer grows
        // to 302, and the second try returns 300.
        if (n < buffer.size())
            return plain(std::wstring(buffer.data(), n));
        buffer.resize(n + 1);
    }
    // Reached only when the path grew again between the two calls.
    return std::nullopt;
}

class Win32Cleanup final : public Cleanup {
public:
    std::optional<std::string> resolve(const std::string& path) override
    {
        Handle f(CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!f)
            return std::nullopt;
        return final_path(f.get());
    }

    std::optional<OwnEntry> own_entry(const std::string& path) override
    {
        // Attribute access alone never meets a sharing violation, so a file another program
        // holds open without sharing is seen too.
        Handle f(CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!f)
            return std::nullopt;
        BY_HANDLE_FILE_INFORMATION info {};
        if (!GetFileInformationByHandle(f.get(), &info))
            return std::nullopt;
        auto where = final_path(f.get());
        if (!where)
            return std::nullopt;
        OwnEntry e;
        e.where = std::move(*where);
        e.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        e.reparse = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        e.folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        e.links = info.nNumberOfLinks;
        e.volume = info.dwVolumeSerialNumber;
        e.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        return e;
    }

    Removal remove_file(const std::string& path, const std::function<bool(const std::string&)>& allowed) override
    {
        Handle f(CreateFileW(wide(path).c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
            FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!f)
            return Removal::Failed;
        FILE_BASIC_INFO basic {};
        if (!GetFileInformationByHandleEx(f.get(), FileBasicInfo, &basic, sizeof basic))
            return Removal::Failed;
        if (basic.FileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))
            return Removal::Refused;
        // Deleting one of several names frees nothing: the space goes with the last name.
        BY_HANDLE_FILE_INFORMATION info {};
        if (!GetFileInformationByHandle(f.get(), &info))
            return Removal::Failed;
        // The handle's own location: whatever the folders on the way became since the walk,
        // this is the file that would go.
        auto where = final_path(f.get());
        if (!where || !allowed(*where))
            return Removal::Refused;
        if (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) {
            basic.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
            if (basic.FileAttributes == 0)
                basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
            if (!SetFileInformationByHandle(f.get(), FileBasicInfo, &basic, sizeof basic))
                return Removal::Failed;
        }
        FILE_DISPOSITION_INFO disposition { TRUE };
        if (!SetFileInformationByHandle(f.get(), FileDispositionInfo, &disposition, sizeof disposition))
            return Removal::Failed;
        return info.nNumberOfLinks > 1 ? Removal::Unlinked : Removal::Deleted;
    }

    BinContents recycle_bin() override
    {
        SHQUERYRBINFO info {};
        // The shell checks the structure size, so it must be set before the call. The null root
        // below asks for the bins of all drives together.
        info.cbSize = sizeof info;
        static const auto query = lazy_proc<decltype(SHQueryRecycleBinW)>(L"shell32.dll", "SHQueryRecycleBinW");
        if (!query || query(nullptr, &info) != S_OK)
            return {};
        return { static_cast<std::uint64_t>(info.i64Size), static_cast<std::uint64_t>(info.i64NumItems) };
    }

    void empty_recycle_bin() override
    {
        static const auto empty = lazy_proc<decltype(SHEmptyRecycleBinW)>(L"shell32.dll", "SHEmptyRecycleBinW");
        if (empty)
            empty(nullptr, nullptr, SHERB_NOCONFIRMATION | SHERB_NOPROGRESSUI | SHERB_NOSOUND);
    }

    bool enable_privilege(const std::string& name) override
    {
        Handle token;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token.out()))
            return false;
        TOKEN_PRIVILEGES tp {};
        tp.PrivilegeCount = 1;
        if (!LookupPrivilegeValueW(nullptr, wide(name).c_str(), &tp.Privileges[0].Luid))
            return false;
        tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        SetLastError(0);
        // ERROR_NOT_ALL_ASSIGNED comes with success when the token lacks the privilege.
        return AdjustTokenPrivileges(token.get(), FALSE, &tp, 0, nullptr, nullptr) && GetLastError() == 0;
    }

    std::uint32_t memory_list_command(std::uint32_t command) override
    {
        using SetInfo = LONG(WINAPI*)(int, PVOID, ULONG);
        // ntdll is already mapped in every Windows process, so its handle is only looked up and
        // needs no release.
        HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        auto fn = ntdll ? reinterpret_cast<SetInfo>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtSetSystemInformation"))) : nullptr;
        if (!fn)
            return 0xC0000002u;
        constexpr int SYSTEM_MEMORY_LIST_INFORMATION = 80;
        ULONG value = command;
        return static_cast<std::uint32_t>(fn(SYSTEM_MEMORY_LIST_INFORMATION, &value, sizeof value));
    }

    int empty_working_sets() override
    {
        std::vector<DWORD> ids(4096);
        DWORD bytes = 0;
        while (true) {
            if (!EnumProcesses(ids.data(), static_cast<DWORD>(ids.size() * sizeof(DWORD)), &bytes))
                return 0;
            if (bytes < ids.size() * sizeof(DWORD))
                break;
            ids.resize(ids.size() * 2);
        }
        int trimmed = 0;
        for (DWORD i = 0; i < bytes / sizeof(DWORD); ++i) {
            Handle p(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_SET_QUOTA, FALSE, ids[i]));
            if (!p)
                continue;
            if (EmptyWorkingSet(p.get()))
                ++trimmed;
        }
        return trimmed;
    }
};

} // namespace

Cleanup& system_cleanup()
{
    static Win32Cleanup c;
    return c;
}

} // namespace vorlix::platform::detail

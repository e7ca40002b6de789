// Windows file operations: flushed writes, MoveFileExW for the atomic replace (retried
// while a virus scanner or indexer briefly holds the file), and copies that keep all three
// times and the attributes.
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/system_parts.h"
#include "platform/win32/handle.h"
#include "platform/win32/text.h"

namespace vorlix::platform::detail {

namespace {

// A reader without FILE_SHARE_DELETE (a virus scanner, our own std::ifstream of the same
// file on another thread) blocks the replace while it reads: wait up to about 1.5 s, the
// pauses doubling from 50 ms.
constexpr int REPLACE_RETRIES = 5;
constexpr DWORD REPLACE_PAUSE_MS = 50;

// The attributes SetFileAttributesW can give; the others (compressed, reparse point,
// directory, ...) describe the file rather than being settable.
constexpr DWORD SETTABLE_ATTRIBUTES = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM
    | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_TEMPORARY;

std::unexpected<Error> last_error_fail()
{
    DWORD code = GetLastError();
    return fail(system_message(code), static_cast<long>(code));
}

// Gives `to` the creation, access and write times of `from`, and then its attributes (last,
// so that a read-only source does not stop the times from being set).
Status copy_meta(const std::wstring& from, const std::wstring& to)
{
    DWORD attributes = GetFileAttributesW(from.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return last_error_fail();
    FILETIME created {}, accessed {}, written {};
    {
        // Backup semantics lets the same calls open folders.
        Handle source(CreateFileW(from.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!source || !GetFileTime(source.get(), &created, &accessed, &written))
            return last_error_fail();
    }
    SetFileAttributesW(to.c_str(), FILE_ATTRIBUTE_NORMAL);
    {
        Handle target(CreateFileW(to.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!target || !SetFileTime(target.get(), &created, &accessed, &written))
            return last_error_fail();
    }
    DWORD settable = attributes & SETTABLE_ATTRIBUTES;
    if (!SetFileAttributesW(to.c_str(), settable ? settable : FILE_ATTRIBUTE_NORMAL))
        return last_error_fail();
    return {};
}

class Win32Files final : public Files {
public:
    Status write_durable(const std::string& path, std::string_view bytes) override
    {
        std::wstring wpath = wide(path);
        Handle file(CreateFileW(wpath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file)
            return last_error_fail();
        auto abandon = [&] {
            auto err = last_error_fail();
            file.close();
            DeleteFileW(wpath.c_str());
            return err;
        };
        size_t done = 0;
        while (done < bytes.size()) {
            // WriteFile takes a 32-bit length; large texts go in 1 GiB pieces.
            DWORD piece = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
            DWORD written = 0;
            if (!WriteFile(file.get(), bytes.data() + done, piece, &written, nullptr))
                return abandon();
            done += written;
        }
        if (!FlushFileBuffers(file.get()))
            return abandon();
        if (!file.close()) {
            auto err = last_error_fail();
            DeleteFileW(wpath.c_str());
            return err;
        }
        return {};
    }

    Status replace(const std::string& source, const std::string& target) override
    {
        std::wstring from = wide(source), to = wide(target);
        for (int attempt = 0;; ++attempt) {
            if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
                return {};
            DWORD code = GetLastError();
            bool transient = code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED || code == ERROR_LOCK_VIOLATION;
            if (!transient || attempt >= REPLACE_RETRIES)
                return fail(system_message(code), static_cast<long>(code));
            Sleep(REPLACE_PAUSE_MS << attempt);
        }
    }

    Status copy_file(const std::string& from, const std::string& to) override
    {
        std::wstring wfrom = wide(from), wto = wide(to);
        if (!CopyFileW(wfrom.c_str(), wto.c_str(), FALSE))
            return last_error_fail();
        return copy_meta(wfrom, wto);
    }

    Status copy_folder_meta(const std::string& from, const std::string& to) override
    {
        return copy_meta(wide(from), wide(to));
    }

    bool is_link(const std::string& path) override
    {
        DWORD attributes = GetFileAttributesW(wide(path).c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    }

    std::string real_spelling(const std::string& path) override
    {
        std::wstring given = wide(path);
        // Short names (PROGRA~2) become long ones, in place (no link is followed); the case is
        // not always corrected here.
        std::wstring spelled = filled([&](wchar_t* out, DWORD size) { return GetLongPathNameW(given.c_str(), out, size); });
        if (spelled.empty())
            spelled = given;
        Handle h(CreateFileW(spelled.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!h)
            return narrow(spelled);
        std::wstring final_path = filled([&](wchar_t* out, DWORD size) {
            return GetFinalPathNameByHandleW(h.get(), out, size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        });
        if (final_path.starts_with(L"\\\\?\\UNC\\"))
            final_path = L"\\\\" + final_path.substr(8);
        else if (final_path.starts_with(L"\\\\?\\"))
            final_path = final_path.substr(4);
        // The final path follows links and substituted drives to where they lead; only a
        // respelling of the same names is taken, with the given path's trailing backslash.
        bool trailing = spelled.size() > 3 && spelled.back() == L'\\';
        if (trailing && final_path.size() > 3 && final_path.back() != L'\\')
            final_path += L'\\';
        return narrow(!final_path.empty() && same_place(final_path, spelled) ? final_path : spelled);
    }

private:
    // The text a Win32 call writes into a buffer it first gives the length of.
    template <typename Call> static std::wstring filled(Call call)
    {
        DWORD size = call(nullptr, 0);
        for (int attempt = 0; size > 0 && attempt < 3; ++attempt) {
            std::wstring out(size, L'\0');
            DWORD got = call(out.data(), size);
            if (got == 0)
                return {};
            if (got < size) {
                out.resize(got);
                return out;
            }
            size = got;
        }
        return {};
    }

    // The same names apart from case, slashes and a trailing backslash.
    static bool same_place(std::wstring a, std::wstring b)
    {
        for (auto* s : { &a, &b }) {
            for (auto& c : *s)
                if (c == L'/')
                    c = L'\\';
            while (s->size() > 3 && s->back() == L'\\')
                s->pop_back();
        }
        return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
    }
};

} // namespace

Files& system_files()
{
    static Win32Files files;
    return files;
}

} // namespace vorlix::platform::detail

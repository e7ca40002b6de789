// Internal to the Win32 backend: the one owner of a kernel object's HANDLE (files, processes,
// threads, tokens, pipes, job objects), closed with CloseHandle. Win32 reports a failed open
// with null (OpenProcess, CreateJobObjectW) or with INVALID_HANDLE_VALUE (CreateFileW), so
// both count as "no handle". Handles with other closers (registry keys, WinHTTP handles)
// keep their own owners beside the code that opens them.
#pragma once

#include <windows.h>

#include <utility>

namespace vorlix::platform::detail {

class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE h)
        : m_h(h)
    {
    }
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& other) noexcept
        : m_h(std::exchange(other.m_h, nullptr))
    {
    }
    Handle& operator=(Handle&& other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.m_h, nullptr));
        return *this;
    }

    // Closes the handle held, if any, and takes `h`.
    void reset(HANDLE h = nullptr)
    {
        if (valid(m_h))
            CloseHandle(m_h);
        m_h = h;
    }
    // Closes it now. False when CloseHandle failed: for a file just written, the system may
    // report there that it could not finish the write.
    bool close()
    {
        HANDLE h = std::exchange(m_h, nullptr);
        return !valid(h) || CloseHandle(h) != FALSE;
    }

    HANDLE get() const { return m_h; }
    // Where a call that hands out a handle through a pointer (CreatePipe, OpenProcessToken)
    // writes it; whatever was held is closed first.
    HANDLE* out()
    {
        reset();
        return &m_h;
    }
    explicit operator bool() const { return valid(m_h); }

private:
    static bool valid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

    HANDLE m_h = nullptr;
};

} // namespace vorlix::platform::detail

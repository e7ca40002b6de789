#include "platform/thread.h"

#include <process.h>
#include <windows.h>

#include <atomic>
#include <memory>

namespace vorlix::platform {

namespace {

unsigned __stdcall run(void* raw)
{
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(raw));
    (*body)();
    return 0;
}

// One function for the process (at_thread_end's contract); a fiber-local slot's callback runs
// when each thread ends, before DLL and TLS thread-detach code tears its other data down.
std::atomic<void (*)(void*)> g_end { nullptr };

void WINAPI fiber_slot_ended(void* value)
{
    if (auto end = g_end.load(); value && end)
        end(value);
}

} // namespace

void at_thread_end(void (*end)(void*), void* value) noexcept
{
    static const DWORD slot = FlsAlloc(fiber_slot_ended);
    if (slot == FLS_OUT_OF_INDEXES)
        return;
    g_end = end;
    FlsSetValue(slot, value);
}

bool start_thread(std::size_t stack_bytes, std::function<void()> body)
{
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    // A reservation, not a commitment: the pages are committed as the stack grows into them.
    // _beginthreadex rather than CreateThread so the C runtime's per-thread data is set up.
    uintptr_t handle = _beginthreadex(nullptr, static_cast<unsigned>(stack_bytes), run, owned.get(),
        STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (handle == 0)
        return false;
    owned.release();
    CloseHandle(reinterpret_cast<HANDLE>(handle));
    return true;
}

} // namespace vorlix::platform

#include "platform/thread.h"

#include <process.h>
#include <windows.h>

#include <memory>

#include "platform/win32/handle.h"

namespace vorlix::platform {

namespace {

unsigned __stdcall run(void* raw)
{
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(raw));
    (*body)();
    return 0;
}

} // namespace

bool start_thread(std::size_t stack_bytes, std::function<void()> body)
{
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    // A reservation, not a commitment: the pages are committed as the stack grows into them.
    // _beginthreadex rather than CreateThread so the C runtime's per-thread data is set up.
    uintptr_t handle = _beginthreadex(nullptr, static_cast<unsigned>(stack_bytes), run, owned.get(),
        STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (handle == 0)
        return false;
    // The thread runs on by itself and nothing waits for it: its handle is closed on return.
    detail::Handle thread(reinterpret_cast<HANDLE>(handle));
    owned.release();
    return true;
}

} // namespace vorlix::platform

#include "platform/thread.h"

#include <pthread.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace vorlix::platform {

namespace {

void* run(void* raw)
{
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(raw));
    (*body)();
    return nullptr;
}

} // namespace

bool start_thread(std::size_t stack_bytes, std::function<void()> body)
{
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return false;
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // The system's page rounding happens inside; below its minimum the call would fail.
    pthread_attr_setstacksize(&attr, std::max<std::size_t>(stack_bytes, PTHREAD_STACK_MIN));
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, run, owned.get());
    pthread_attr_destroy(&attr);
    if (rc != 0)
        return false;
    owned.release();
    return true;
}

} // namespace vorlix::platform

// The user's monitor (`MONITOR`): read once per run on first use and then kept, so a change
// of the display mode while the program runs is not seen.
#pragma once

#include <functional>
#include <mutex>
#include <optional>

#include "core/bench/bench.h"

namespace vorlix::bench {

class Monitor {
public:
    using Reader = std::function<Display()>;
    // Off Windows the reader gives 60 Hz at 1920×1080.
    Monitor();
    // The monitor, read on the first call.
    Display get();
    // The monitor when a `get` has read it; nothing before (it never reads).
    std::optional<Display> filled() const;
    // Tests: how the first `get` reads the monitor.
    void set_reader(Reader read);

private:
    mutable std::mutex m_mutex;
    Reader m_read;
    bool m_filled = false;
    Display m_value;
};

} // namespace vorlix::bench

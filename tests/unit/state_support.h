// A state for the native tests that knows the hardware of the reference PC (an RTX 3060
// and a Ryzen 5 5600X, 16 GB) with chosen ratings, and starts from no settings (and, as every
// new state, no community figures).
#pragma once

#include <filesystem>
#include <memory>

#include "core/base/settings.h"
#include "server/base/state.h"

namespace vorlix::test {

struct FixturePc {
    explicit FixturePc(double gpu = 100, double cpu = 100)
    {
        std::error_code ec;
        std::filesystem::remove(settings::SETTINGS_FILE(), ec);
        auto h = std::make_shared<hardware::Hardware>();
        h->hw.cpu = hardware::Cpu { "AMD Ryzen 5 5600X 6-Core Processor", 6, 12, 3700 };
        h->hw.gpus = { { "NVIDIA GeForce RTX 3060", 12.0, "31.0" } };
        h->hw.ram = { 16, 2, 3200 };
        h->gpu = h->hw.gpus[0];
        h->scores = { gpu, cpu };
        h->known = { true, true };
        st.hardware.store(h);
    }
    server::State st;
};

} // namespace vorlix::test

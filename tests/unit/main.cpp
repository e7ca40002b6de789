// The native suite's entry point: the data folder is fixed once per process, so it is
// pointed at a temporary folder before any test runs and removed afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "core/base/data_folder.h"
#include "core/base/jobs.h"

int main(int argc, char** argv)
{
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path() / ("vorlix-unit-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(base);
    ::setenv("APPDATA", base.c_str(), 1);
    (void)vorlix::system::APP_DIR();
    ::testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    // Background submissions and reports a test started must not run into the exit's destructors.
    if (!vorlix::jobs::wait_detached(std::chrono::seconds(30)))
        std::fprintf(stderr, "background work still running at exit\n");
    std::error_code ec;
    std::filesystem::remove_all(base, ec);
    return rc;
}

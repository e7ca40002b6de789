#include <gtest/gtest.h>

#include "core/system.h"
#include "support/fake_platform.h"

using namespace vorlix;

TEST(System, NeutralResultsOffWindows)
{
    test::FakePlatform fake;
    fake.windows = false;
    EXPECT_EQ(system::run("echo hi"), (system::RunResult { 1, "не Windows" }));
    EXPECT_EQ(system::powershell("Get-Date"), "");
}

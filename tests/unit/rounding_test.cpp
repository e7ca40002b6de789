#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "common/rounding.h"

using vorlix::Beyond;
using vorlix::round_half_even;

namespace {

constexpr long long LOWEST_LL = std::numeric_limits<long long>::lowest();
constexpr double INF_D = std::numeric_limits<double>::infinity();

} // namespace

TEST(Rounding, OutOfRangeValuesGiveWhatEachCallerAlwaysGot)
{
    struct Case {
        double x;
        long long saturate;
        long long lowest;
    };
    const Case cases[] = {
        { 2.5, 2, 2 },
        { -2.5, -2, -2 },
        { 4503599627370495.5, 4503599627370496, 4503599627370496 },
        { 8.999999999999999e18, 8999999999999998976, 8999999999999998976 },
        { 9.1e18, 9000000000000000000, 9100000000000000000 },
        { -9.1e18, -9000000000000000000, -9100000000000000000 },
        { 9223372036854774784.0, 9000000000000000000, 9223372036854774784 },
        { 9223372036854775808.0, 9000000000000000000, LOWEST_LL },
        { -9223372036854775808.0, -9000000000000000000, LOWEST_LL },
        { 1e300, 9000000000000000000, LOWEST_LL },
        { -1e300, -9000000000000000000, LOWEST_LL },
        { INF_D, 0, LOWEST_LL },
        { -INF_D, 0, LOWEST_LL },
        { std::nan(""), 0, LOWEST_LL },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(round_half_even(c.x, Beyond::Saturate), c.saturate);
        EXPECT_EQ(round_half_even(c.x, Beyond::Lowest), c.lowest);
    }
}

TEST(Rounding, WithinRangeBothAgreeWithTheDefaultRoundingMode)
{
    // The benchmark figures were std::nearbyint's before the one rule; every value a 64-bit
    // integer holds must come out as it did.
    auto check = [](double x) {
        auto want = static_cast<long long>(std::nearbyint(x));
        ASSERT_EQ(round_half_even(x, Beyond::Saturate), want) << x;
        ASSERT_EQ(round_half_even(x, Beyond::Lowest), want) << x;
    };
    for (int i = -1000; i <= 1000; ++i) {
        double half = i + 0.5;
        for (double x : { half, std::nextafter(half, -INF_D), std::nextafter(half, INF_D), i * 0.1, i * 0.001 })
            check(x);
    }
    std::mt19937_64 bits(20240601);
    for (int i = 0; i < 200000; ++i) {
        std::uint64_t b = bits();
        double x;
        std::memcpy(&x, &b, sizeof x);
        if (std::isfinite(x) && std::fabs(x) < 9e18)
            check(x);
    }
}

// The one rounding of figures to whole numbers: to the nearest integer, halves to the even
// neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2), the rule every shown figure was first computed
// with. Callers differ only in what a value without a 64-bit neighbour gives, and say so.
#pragma once

#include <cmath>
#include <limits>

namespace vorlix {

// What round_half_even gives for NaN, the infinities and values too large for a 64-bit
// integer.
enum class Beyond {
    // NaN and infinities give 0; from 9e18 up (or down) the result stays at +-9e18. For the
    // hardware figures and the estimates, which must always stay printable numbers.
    Saturate,
    // NaN, infinities and everything outside [-2^63, 2^63) give the lowest 64-bit integer,
    // which is what the processor's conversion gave the benchmark figures before there was
    // a rule (a hand-edited history file can hold such values; their scores stay as they were).
    Lowest,
};

// Within range both ways give the same: exactly what std::nearbyint gives in the default
// rounding mode, without depending on the rounding mode.
inline long long round_half_even(double x, Beyond beyond)
{
    if (beyond == Beyond::Lowest) {
        constexpr double TWO_63 = 9223372036854775808.0;
        // Written so that NaN fails the test too.
        if (!(x >= -TWO_63 && x < TWO_63))
            return std::numeric_limits<long long>::lowest();
    } else {
        if (!std::isfinite(x))
            return 0;
        // Beyond this no double has a fraction, and a cast past the 64-bit range is undefined.
        constexpr double LIMIT = 9.0e18;
        if (std::fabs(x) >= LIMIT)
            return x > 0 ? static_cast<long long>(LIMIT) : -static_cast<long long>(LIMIT);
    }
    // x - floor(x) is exact for every double, so the halves are seen as halves.
    double floor = std::floor(x);
    double diff = x - floor;
    auto whole = static_cast<long long>(floor);
    if (diff > 0.5 || (diff == 0.5 && whole % 2 != 0))
        return whole + 1;
    return whole;
}

} // namespace vorlix

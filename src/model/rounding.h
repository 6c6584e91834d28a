#pragma once
// Rounding of weights and results to n decimal places: scale by 10^n, round to
// the nearest integer with ties to even, scale back, all in extended precision.
#include <cfenv>
#include <cmath>

namespace model {

inline double roundTo(long double value, int decimals)
{
    long double scale = 1.0L;
    for (int i = 0; i < decimals; ++i)
        scale *= 10.0L;
    // nearbyint follows the current rounding mode; the program never changes
    // it from the default, round-to-nearest-even.
    return static_cast<double>(std::nearbyint(value * scale) / scale);
}

} // namespace model

#include "db/percent4.h"

#include <cmath>

namespace percent4 {

double round4(double value)
{
    // Scaled in long double; the result is the double nearest to the
    // four-decimal value, so it reads back as written.
    const long double scaled = std::round(static_cast<long double>(value) * 10000.0L);
    return static_cast<double>(scaled / 10000.0L);
}

} // namespace percent4

/*
 * Converts between doubles and integers holding the value times 10000, and writes those integers
 * as text with four decimals.
 */
#include "db/fixed4.h"
#include <cmath>
#include <cstdlib>

namespace fixed4 {

qint64 fromDouble(double value)
{
    const long double scaled = static_cast<long double>(value) * 10000.0L;
    return static_cast<qint64>(std::nearbyint(scaled)); // default mode: ties to even
}

double toDouble(qint64 stored)
{
    return static_cast<double>(stored) / 10000.0;
}

QString toText(qint64 stored)
{
    // The sign is added on its own because a/10000 loses it below one. For -500: integer part 0,
    // fraction padded to "0500", giving "-0.0500".
    const qint64 a = std::llabs(stored);
    return QStringLiteral("%1%2.%3")
        .arg(stored < 0 ? QStringLiteral("-") : QString())
        .arg(a / 10000)
        .arg(a % 10000, 4, 10, QLatin1Char('0'));
}

} // namespace fixed4

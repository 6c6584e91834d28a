/*
 * Turns setting texts into numbers and booleans, giving a fallback value instead of an error.
 */
#include "db/convert.h"

int convertstrtoint(const QString &value)
{
    bool ok = false;
    const int v = value.toInt(&ok, 10);
    return ok ? v : 0;
}

// Whitespace is trimmed first, so " TRUE " gives true, "0.0" gives false, and "-1" or "2" gives
// true.
std::optional<bool> textToBool(const QString &value)
{
    const QString t = value.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (ok)
        return d != 0.0;
    return std::nullopt;
}

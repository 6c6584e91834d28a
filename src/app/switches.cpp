/*
 * Turns the program's parameters into a Switches value. Each parameter sets at most one flag,
 * unknown words are skipped, and a word given twice changes nothing.
 */
#include "app/switches.h"

Switches g_switches;

namespace {
// Only A–Z are shifted by 32 to a–z, and every other character keeps its case, so "SvcPanl"
// matches "svcpanl" but Cyrillic capitals stay capitals.
QString asciiLower(const QString &s)
{
    QString r = s;
    for (QChar &c : r)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    return r;
}
} // namespace

Switches parseSwitches(const QStringList &parameters)
{
    Switches s;
    for (const QString &p : parameters) {
        const QString w = asciiLower(p);
        if (w == QLatin1String("svcpanl"))
            s.serviceMode = true;
        else if (w == QLatin1String("debugtemp"))
            s.serialtrace = true;
        else if (w == QLatin1String("debugscales"))
            s.debugScales = true;
        else if (w == QLatin1String("debuglog"))
            s.debugLog = true;
    }
    return s;
}

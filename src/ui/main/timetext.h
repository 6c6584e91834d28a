#pragma once
// Texts of the unit timers.
#include <QString>
#include <cstdint>

namespace timetext {

inline constexpr std::uint16_t kIdle = 0xFFFF;
inline constexpr std::uint16_t kSilent = 0xFFFA;   // finished, shown as 00:00:00
inline constexpr std::uint16_t kCounting = 0xFFFD; // the screen's mark for a running timer

// Seconds as "hh:mm:ss" (hours not limited to two digits).
inline QString gettimetimer(std::uint16_t time)
{
    const int h = time / 3600, m = (time % 3600) / 60, s = time % 60;
    return QStringLiteral("%1:%2:%3")
        .arg(h, 2, 10, QLatin1Char('0'))
        .arg(m, 2, 10, QLatin1Char('0'))
        .arg(s, 2, 10, QLatin1Char('0'));
}

// A unit timer's value as the cells show it: empty while idle.
inline QString cellTimerText(std::uint16_t v)
{
    if (v == kIdle)
        return QString();
    if (v == kSilent)
        return QStringLiteral("00:00:00");
    return gettimetimer(v);
}

} // namespace timetext

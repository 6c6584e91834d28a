/*
 * Implements HeatUpTracker: each tick moves controllers 1 and 2 through not started, heating and
 * done, and returns the log lines and the changed flag.
 */
#include "ui/service/heatup.h"

#include <QLocale>
#include <chrono>

HeatUpTracker::HeatUpTracker(MonotonicMs clock) : clock_(std::move(clock))
{
    // An empty clock is replaced by the steady clock's milliseconds, so tick can always call
    // clock_.
    if (!clock_)
        clock_ = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
}

void HeatUpTracker::reset()
{
    heatstate[1] = heatstate[2] = 0;
}

HeatUpTracker::Tick HeatUpTracker::tick(const double (&t)[3], bool serviceMode, const QTime &wallNow)
{
    Tick out;
    for (int n = 1; n <= 2; ++n) {
        tempchanged[n] = false;
        const double v = t[n];
        if (v > 1 && v < 200 && heatstate[n] < 2) {
            const QString head = wallNow.toString(QStringLiteral("hh:mm:ss")) +
                                 QStringLiteral("; Контроллер №%1 ").arg(n) + QLocale().toString(v, 'f', 1);
            const std::int64_t now = clock_();
            if (heatstate[n] == 0) {
                heatstate[n] = 1;
                heatstart[n] = now;
                out.lines << head;
            }
            // This is not an else: a first reading already at 130 or above logs both the start
            // line and the 0-minute finish line in one tick.
            if (heatstate[n] == 1 && v >= 130) {
                heatstate[n] = 2;
                // Minutes are truncated: 119999 ms gives 1.
                const std::int64_t minutes = (now - heatstart[n]) / 60000;
                out.lines << head + QStringLiteral("; время выхода %1 минут").arg(minutes);
            }
        }
        if (serviceMode && prevtemperature[n] != v)
            tempchanged[n] = true;
        prevtemperature[n] = v;
    }
    out.changed = tempchanged[1] || tempchanged[2];
    return out;
}

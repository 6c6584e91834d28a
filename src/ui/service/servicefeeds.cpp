/*
 * Both feeds read the link's temperatures of controllers 1 and 2; the heat feed hands them to the
 * log's heat-up tracker, adds its lines, and charts a point only on a reported change.
 */
#include "ui/service/servicefeeds.h"

#include "link/linkstate.h"
#include "ui/service/ctemp.h"
#include "ui/service/form8.h"

namespace servicefeeds {

QString chartLabel(const QDateTime &now) { return now.time().toString(QStringLiteral("HH:mm:ss")); }

void chartFeed(Tctemp &chart, const QDateTime &now)
{
    chart.feed(comlink::temperature[1].load(), comlink::temperature[2].load(), chartLabel(now));
}

void heatFeed(TForm8 &log, Tctemp &chart, bool serviceMode, const QDateTime &now)
{
    // Slot 0 stays 0 so the controllers keep the link's indices 1 and 2.
    const double t[3] = {0, comlink::temperature[1].load(), comlink::temperature[2].load()};
    const HeatUpTracker::Tick tick = log.heat.tick(t, serviceMode, now.time());
    log.appendLines(tick.lines);
    if (tick.changed)
        chart.addPoint(t[1], t[2], chartLabel(now));
}

} // namespace servicefeeds

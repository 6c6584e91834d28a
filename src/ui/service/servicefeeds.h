#pragma once
// The main screen's feeds of the service views: the chart feed of its
// one-second clock and the heat-up timing and change feed of its 100 ms timer,
// both on the controllers' latest temperatures.
#include <QDateTime>

class Tctemp;
class TForm8;

namespace servicefeeds {

// The time of day as the chart labels its points.
QString chartLabel(const QDateTime &now);

void chartFeed(Tctemp &chart, const QDateTime &now);
void heatFeed(TForm8 &log, Tctemp &chart, bool serviceMode, const QDateTime &now);

} // namespace servicefeeds

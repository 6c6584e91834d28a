#pragma once
// Heat-up timing of the two chambers: when a controller is first seen in
// range (1..200 degrees) its heating is taken to start; when it first reads
// 130 degrees or more, the whole minutes since then are logged. Each chamber
// is logged once until reset. Also notes whether a temperature changed since
// the previous tick, for the chart. No widgets; the minutes come from a
// monotonic clock that tests replace.
#include <QStringList>
#include <QTime>
#include <cstdint>
#include <functional>

class HeatUpTracker {
public:
    using MonotonicMs = std::function<std::int64_t()>;
    // The steady clock unless another is given.
    explicit HeatUpTracker(MonotonicMs clock = {});

    struct Tick {
        QStringList lines;    // lines for the heat-up log, in order
        bool changed = false; // a temperature changed (only in service mode)
    };
    // One tick of the 100 ms timer; t[1], t[2] the controllers' readings,
    // wallNow the time of day the lines show.
    Tick tick(const double (&t)[3], bool serviceMode, const QTime &wallNow);

    // Both chambers back to "not started" (the log's "Обнулить").
    void reset();

    // State per controller [1..2]: 0 not started, 1 heating, 2 reached 130.
    std::int32_t heatstate[3] = {0, 0, 0};
    std::int64_t heatstart[3] = {0, 0, 0}; // monotonic ms
    double prevtemperature[3] = {0, 0, 0};
    bool tempchanged[3] = {false, false, false};

private:
    MonotonicMs clock_;
};

#pragma once
// The line each simulated balance model sends by itself, in that model's
// format (by the model ids of the settings "numscales").
#include <QByteArray>
#include <QString>

struct BalanceReading {
    double grams = 0.0;
    bool steady = true;
    bool overload = false;
};

namespace balancelines {

// True when the model id has a line format here.
bool supported(int model);
// Space-separated list of the supported ids with names, for "help".
QString supportedList();
// One complete line of the model for the reading.
QByteArray line(int model, const BalanceReading &r);

} // namespace balancelines

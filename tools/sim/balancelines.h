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
// One complete line of the model for the reading. statusField: what the
// models that send their status as text (CAS MWP-300) put there; empty: the
// field for the steadiness ("ST" or "US").
QByteArray line(int model, const BalanceReading &r, const QByteArray &statusField = {});

} // namespace balancelines

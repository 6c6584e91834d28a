#pragma once
#include <QString>
#include <QtGlobal>

// Moisture and difference are kept in the archive as fixed-point numbers with
// four decimals: the stored integer is the value times 10000, exactly as an
// Access currency column holds it. No binary float ever sits in the file.
namespace fixed4 {
// value rounded to four decimals (ties to even) and scaled.
qint64 fromDouble(double value);
double toDouble(qint64 stored);
// "10.1000", "-0.0500": always four decimals, '.' as separator.
QString toText(qint64 stored);
}

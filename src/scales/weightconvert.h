#pragma once
// Turning a balance's number text into a weight and a weight into the text
// the dialog shows. Pure functions; the decimal separator is passed in.
#include <QByteArray>
#include <QChar>
#include <QString>
#include <cstdint>
#include <optional>

namespace scales {

// The largest reading, in 0.0001 units: 999999.9999 (no balance of the
// installation comes near it).
constexpr std::int64_t kMaxTenThousandths = 9999999999;

// The number text of a balance line: optional blanks, an optional sign,
// digits with at most one decimal point ('.' or the regional separator), an
// optional exponent, optional blanks, nothing else; at least one digit.
// nullopt for anything else, and also for a value that rounded to four
// decimals lies beyond 999999.9999 in either sign ("1E400", "1000000",
// "1" and 400 zeros "E-1"): such a reading cannot be the balance's, so it is a
// conversion failure like garbage. A value too small to show ("1E-400")
// is 0.
std::optional<double> ConvertWeight(const QByteArray &text, QChar separator);

// The weight as a fixed-point count of 0.0001 units, rounded to nearest with
// ties to even; nullopt when it does not fit (see ConvertWeight).
std::optional<std::int64_t> toTenThousandths(double value);

// A fixed-point weight (0.0001 units) rounded to `decimals` (4 or 2, ties to
// even) and written with that many decimals and the separator, no grouping;
// a value that rounds to zero carries no minus sign.
QString formatFixed(std::int64_t tenThousandths, int decimals, QChar separator);

// The value a formatted weight stands for, to write exactly what is shown.
double fixedValue(std::int64_t tenThousandths, int decimals);

} // namespace scales

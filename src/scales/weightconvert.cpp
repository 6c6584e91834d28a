#include "scales/weightconvert.h"

#include <charconv>
#include <algorithm>
#include <cmath>
#include <string>

namespace scales {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// 10^(4 - decimals): the step of the shown value in 0.0001 units.
std::int64_t stepOf(int decimals)
{
    std::int64_t step = 1;
    for (int i = decimals; i < 4; ++i)
        step *= 10;
    return step;
}

// Rounds to a multiple of step, ties to even multiples.
std::int64_t roundToStep(std::int64_t v, std::int64_t step)
{
    if (step == 1)
        return v;
    std::int64_t q = v / step;
    std::int64_t r = v % step; // same sign as v
    const std::int64_t twice = 2 * (r < 0 ? -r : r);
    if (twice > step || (twice == step && (q % 2) != 0))
        q += (v < 0 ? -1 : 1);
    return q; // in units of step
}

} // namespace

std::optional<double> ConvertWeight(const QByteArray &text, QChar separator)
{
    const char sep = separator.unicode() < 128 ? static_cast<char>(separator.unicode()) : '.';
    const int n = static_cast<int>(text.size());
    int i = 0;
    while (i < n && text[i] == ' ')
        ++i;
    std::string plain; // the number for from_chars: no '+', '.' as the point
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-')
            plain += '-';
        ++i;
    }
    int digits = 0;
    int intDigits = 0;       // digits before the point
    int firstNonZero = -1;   // index among all mantissa digits
    bool point = false;
    for (; i < n; ++i) {
        const char c = text[i];
        if (isDigit(c)) {
            if (firstNonZero < 0 && c != '0')
                firstNonZero = digits;
            ++digits;
            intDigits += point ? 0 : 1;
            plain += c;
        } else if ((c == '.' || c == sep) && !point) {
            point = true;
            plain += '.';
        } else {
            break;
        }
    }
    if (digits == 0)
        return std::nullopt;
    // The exponent, held within a bound far beyond any number a reading can
    // be, so that thousands of exponent digits cannot overflow it.
    constexpr long kExpBound = 100000;
    long exponent = 0;
    if (i < n && (text[i] == 'E' || text[i] == 'e')) {
        plain += 'e';
        ++i;
        bool negExp = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) {
            negExp = text[i] == '-';
            plain += text[i++];
        }
        int expDigits = 0;
        while (i < n && isDigit(text[i])) {
            exponent = std::min(kExpBound, exponent * 10 + (text[i] - '0'));
            plain += text[i++];
            ++expDigits;
        }
        if (expDigits == 0)
            return std::nullopt;
        if (negExp)
            exponent = -exponent;
    }
    while (i < n && text[i] == ' ')
        ++i;
    if (i != n)
        return std::nullopt;
    if (firstNonZero < 0)
        return 0.0; // all digits zero, whatever the exponent
    // The power of ten of the first significant digit: it tells a number too
    // big to be a reading (a failure) from one too small to show (zero),
    // before the conversion, whose out-of-range answer does not say which.
    const long lead = static_cast<long>(intDigits) - 1 - firstNonZero + exponent;
    if (lead >= 7)
        return std::nullopt;
    if (lead < -30)
        return 0.0;
    double v = 0;
    const auto res = std::from_chars(plain.data(), plain.data() + plain.size(), v);
    if (res.ec != std::errc() || res.ptr != plain.data() + plain.size())
        return std::nullopt;
    // No balance here weighs a tonne: a reading beyond the range is
    // corrupt, and within it the value shown, accepted and written agree
    // to the last decimal.
    const auto q = toTenThousandths(v);
    if (!q || *q > kMaxTenThousandths || *q < -kMaxTenThousandths)
        return std::nullopt;
    return v;
}

std::optional<std::int64_t> toTenThousandths(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const double scaled = std::nearbyint(value * 10000.0); // ties to even
    // 2^63 is exact as a double; anything at or beyond it does not fit.
    if (!(scaled > -9223372036854775808.0 && scaled < 9223372036854775808.0))
        return std::nullopt;
    return static_cast<std::int64_t>(scaled);
}

QString formatFixed(std::int64_t tenThousandths, int decimals, QChar separator)
{
    const std::int64_t step = stepOf(decimals);
    const std::int64_t units = roundToStep(tenThousandths, step);
    std::int64_t scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    const bool negative = units < 0;
    // Magnitude without overflow: units >= INT64_MIN / step, so its negation fits.
    const std::uint64_t mag = negative ? static_cast<std::uint64_t>(-(units + 1)) + 1U : static_cast<std::uint64_t>(units);
    const std::uint64_t whole = mag / static_cast<std::uint64_t>(scale);
    const std::uint64_t frac = mag % static_cast<std::uint64_t>(scale);
    QString s;
    if (negative && mag != 0)
        s += QLatin1Char('-');
    s += QString::number(whole);
    if (decimals > 0)
        s += separator + QString::number(frac).rightJustified(decimals, QLatin1Char('0'));
    return s;
}

double fixedValue(std::int64_t tenThousandths, int decimals)
{
    const std::int64_t step = stepOf(decimals);
    const std::int64_t units = roundToStep(tenThousandths, step);
    double scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    return static_cast<double>(units) / scale;
}

} // namespace scales

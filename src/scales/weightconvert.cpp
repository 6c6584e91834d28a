#include "scales/weightconvert.h"

#include <charconv>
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
    bool point = false;
    for (; i < n; ++i) {
        const char c = text[i];
        if (isDigit(c)) {
            ++digits;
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
    if (i < n && (text[i] == 'E' || text[i] == 'e')) {
        plain += 'e';
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            plain += text[i++];
        int expDigits = 0;
        while (i < n && isDigit(text[i])) {
            plain += text[i++];
            ++expDigits;
        }
        if (expDigits == 0)
            return std::nullopt;
    }
    while (i < n && text[i] == ' ')
        ++i;
    if (i != n)
        return std::nullopt;
    double v = 0;
    const auto res = std::from_chars(plain.data(), plain.data() + plain.size(), v);
    if (res.ec == std::errc::result_out_of_range) {
        // Underflow ("1E-400") is a plain zero; overflow is a failure.
        bool nonzeroMantissa = false;
        for (char c : plain) {
            if (c == 'e')
                break;
            if (c >= '1' && c <= '9')
                nonzeroMantissa = true;
        }
        std::size_t e = plain.find('e');
        const bool negExp = e != std::string::npos && e + 1 < plain.size() && plain[e + 1] == '-';
        if (!(negExp || !nonzeroMantissa))
            return std::nullopt;
        v = 0.0;
    } else if (res.ec != std::errc() || res.ptr != plain.data() + plain.size()) {
        return std::nullopt;
    }
    if (!toTenThousandths(v))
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

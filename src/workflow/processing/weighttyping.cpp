/*
 * Holds the typing rules of a weight cell as functions of text, caret and locale. Every parse and
 * format goes through a copy of the locale that neither writes nor accepts group separators.
 * filterKey decides each key press and afterKeyRelease tidies the text after the key is released.
 * onEnter and onExit handle focus changes, and formatWeight gives the four-decimal display form.
 */
#include "workflow/processing/weighttyping.h"

#include <algorithm>
#include <cmath>

namespace weighttyping {

namespace {
// The letters listed are treated the same as the punctuation keys that produce a separator.
bool isSeparatorKey(QChar c)
{
    switch (c.unicode()) {
    case ',': case '.': case '/':
    case 0x0411: case 0x042E: case 0x0431: case 0x044E: // Б Ю б ю
    case 0x00C1: case 0x00DE: case 0x00E1: case 0x00FE: // the same keys as Windows-1251 codes
        return true;
    default:
        return false;
    }
}

QLocale plain(const QLocale &locale)
{
    QLocale l = locale;
    // With RejectGroupSeparator, a text such as "1 234,5" does not parse.
    l.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return l;
}

// Scaling happens in long double. For example, 1.23456 becomes 12345.6, rounds to 12346 and gives
// 1.2346.
double round4(double v)
{
    return std::nearbyint(static_cast<long double>(v) * 10000.0L) / 10000.0L;
}
} // namespace

QLocale weightLocale()
{
    return plain(QLocale());
}

QString shortestDecimal(double value)
{
    // 'f' with the shortest precision: the fewest digits that read back as
    // the value, never the exponent form 'g' picks when it is shorter.
    return weightLocale().toString(value, 'f', QLocale::FloatingPointShortest);
}

std::optional<QChar> filterKey(QChar typed, const QString &textKept, QChar separator)
{
    // A separator is allowed when typed as the locale's own separator too. With ",", typing "."
    // over "12" gives ",", but over "1,2" it is dropped.
    if (isSeparatorKey(typed) || typed == separator) {
        if (textKept.contains(separator))
            return std::nullopt;
        return separator;
    }
    if (typed >= QLatin1Char('0') && typed <= QLatin1Char('9'))
        return typed;
    return std::nullopt;
}

Edited afterKeyRelease(const QString &text, int caret, bool backspace, const QLocale &locale)
{
    const QLocale l = plain(locale);
    const QString sep = l.decimalPoint();
    // The caret is clamped into the text, so the deletion below never leaves the string.
    Edited e{text, std::clamp(caret, 0, int(text.size())), false};
    if (e.text.startsWith(sep)) {
        e.text.prepend(QLatin1Char('0'));
        e.caret = int(e.text.size());
    }
    // A text ending in "0" or the separator is left alone, so "1,50" or "1," survive while being
    // typed. "007" becomes "7" with the caret at 1, and a shortest form of "0" is never
    // substituted.
    if (!e.text.isEmpty() && !e.text.endsWith(sep) && !e.text.endsWith(QLatin1Char('0'))) {
        bool ok = false;
        const double v = l.toDouble(e.text, &ok);
        if (ok) {
            const QString shortest = l.toString(v, 'f', QLocale::FloatingPointShortest);
            if (shortest != QLatin1String("0") && shortest != e.text) {
                e.text = shortest;
                e.caret = int(e.text.size());
            }
        }
    }
    // The deletion uses the caret as it stands after the steps above, which move it to the end
    // whenever they changed the text.
    if (backspace && e.caret > 0) {
        e.text.remove(e.caret - 1, 1);
        --e.caret;
    }
    // An emptied cell shows a selected "0", so the next digit typed replaces it.
    if (e.text.isEmpty()) {
        e.text = QStringLiteral("0");
        e.caret = 1;
        e.selectAll = true;
    }
    return e;
}

std::optional<double> parseWeight(const QString &text, const QLocale &locale)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0.0;
    bool ok = false;
    const double v = plain(locale).toDouble(t, &ok);
    // A text that parses to an infinity or NaN is refused like any other non-number.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

QString formatWeight(double value, const QLocale &locale)
{
    const QLocale l = plain(locale);
    QString s = l.toString(round4(value), 'f', 4);
    // A value that rounds to a negative zero would show as that zero with a sign, so it is shown
    // as plain "0.0000" instead.
    if (s == l.toString(-0.0, 'f', 4))
        s = l.toString(0.0, 'f', 4);
    return s;
}

QString onEnter(const QString &text, const QLocale &locale)
{
    const auto v = parseWeight(text, locale);
    // "0,0000" becomes empty, and any nonzero or non-numeric text is left unchanged.
    return (v && *v == 0.0) ? QString() : text;
}

std::optional<QString> onExit(const QString &text, const QLocale &locale)
{
    const auto v = parseWeight(text, locale);
    if (!v)
        return std::nullopt;
    return formatWeight(*v, locale);
}

} // namespace weighttyping

// The typing rules of the weight cells, under a decimal point and a decimal comma.
#include "workflow/processing/weighttyping.h"

#include <gtest/gtest.h>

using namespace weighttyping;

namespace {
const QLocale kLocales[] = {QLocale::c(), QLocale(QLocale::Russian, QLocale::Russia)};

// Test texts are written with '.', the locale's separator is put in.
QString sep(QString s, const QLocale &l)
{
    return s.replace(QLatin1Char('.'), l.decimalPoint());
}
} // namespace

TEST(WeightKeyFilter, SeparatorKeysDigitsAndTheRest)
{
    struct Case {
        QChar typed;
        const char *kept;
        std::optional<char> want; // '.' stands for the separator
    };
    const Case cases[] = {
        {QLatin1Char('7'), "", '7'},
        {QLatin1Char(','), "12", '.'},
        {QLatin1Char('.'), "12", '.'},
        {QLatin1Char('/'), "12", '.'},
        {QChar(0x0411), "1", '.'}, // Б
        {QChar(0x042E), "1", '.'}, // Ю
        {QChar(0x0431), "1", '.'}, // б
        {QChar(0x044E), "1", '.'}, // ю
        {QChar(0x00C1), "1", '.'}, // the same keys as Windows-1251 codes
        {QChar(0x00FE), "1", '.'},
        {QLatin1Char(','), "12.5", std::nullopt}, // a second separator is refused
        {QLatin1Char('a'), "", std::nullopt},
        {QLatin1Char('-'), "", std::nullopt},
        {QLatin1Char(' '), "", std::nullopt},
        {QChar(0x0436), "", std::nullopt}, // ж: another Russian letter
        {QChar(0x20AC), "", std::nullopt},
        {QChar(8), "1", std::nullopt}, // Backspace as a character
    };
    for (const QLocale &l : kLocales) {
        const QChar s = l.decimalPoint().at(0);
        for (const Case &c : cases) {
            const auto got = filterKey(c.typed, sep(QString::fromLatin1(c.kept), l), s);
            SCOPED_TRACE(QString(c.typed).toStdString() + " after " + c.kept);
            ASSERT_EQ(got.has_value(), c.want.has_value());
            if (c.want) {
                EXPECT_EQ(*got, *c.want == '.' ? s : QLatin1Char(*c.want));
            }
        }
    }
}

TEST(WeightKeyRelease, NormalisesWhileTyping)
{
    struct Case {
        const char *text;
        int caret;
        bool backspace;
        const char *want;
        int wantCaret;
        bool selected;
    };
    const Case cases[] = {
        {"05", 2, false, "5", 1, false},          // 0 then 5 shows 5
        {"12.30", 5, false, "12.30", 5, false},   // a trailing zero being typed stays
        {"12.", 3, false, "12.", 3, false},       // a trailing separator stays
        {".", 1, false, "0.", 2, false},          // separator first: 0 in front, caret at the end
        {".5", 2, false, "0.5", 3, false},
        {"007", 3, false, "7", 1, false},
        {"0", 1, false, "0", 1, false},           // "0" is left as typed
        {"12.5", 4, true, "12.", 3, false},       // Backspace deletes before the caret
        {"12.5", 0, true, "12.5", 0, false},      // ... and nothing at the start
        {"5", 1, true, "0", 1, true},             // emptied: a selected 0
        {"", 0, false, "0", 1, true},
        {"10", 2, false, "10", 2, false},
    };
    for (const QLocale &l : kLocales) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.text) + " " + l.name().toStdString());
            const Edited e = afterKeyRelease(sep(QString::fromLatin1(c.text), l), c.caret, c.backspace, l);
            EXPECT_EQ(e.text, sep(QString::fromLatin1(c.want), l));
            EXPECT_EQ(e.caret, c.wantCaret);
            EXPECT_EQ(e.selectAll, c.selected);
        }
    }
}

TEST(WeightCell, EnterClearsZeroExitFormatsFourDecimals)
{
    for (const QLocale &l : kLocales) {
        SCOPED_TRACE(l.name().toStdString());
        EXPECT_EQ(onEnter(sep(QStringLiteral("0.0000"), l), l), QString());
        EXPECT_EQ(onEnter(sep(QStringLiteral("12.5000"), l), l), sep(QStringLiteral("12.5000"), l));
        EXPECT_EQ(onExit(QString(), l), sep(QStringLiteral("0.0000"), l));
        EXPECT_EQ(onExit(sep(QStringLiteral("12.3"), l), l), sep(QStringLiteral("12.3000"), l));
        EXPECT_EQ(onExit(sep(QStringLiteral("12.34565"), l), l), sep(QStringLiteral("12.3456"), l)); // ties to even
        EXPECT_EQ(onExit(QStringLiteral("abc"), l), std::nullopt); // pasted text is no number
        EXPECT_EQ(parseWeight(QStringLiteral("12,5x"), l), std::nullopt);
        EXPECT_EQ(formatWeight(4.75, l), sep(QStringLiteral("4.7500"), l)); // no padded leading zero
        EXPECT_EQ(formatWeight(-0.00001, l), sep(QStringLiteral("0.0000"), l));
        EXPECT_EQ(formatWeight(1234.5, l), sep(QStringLiteral("1234.5000"), l)); // no group separator
    }
}

TEST(ShortestDecimal, NeverTheExponentForm)
{
    const QString p = weightLocale().decimalPoint();
    const struct {
        double value;
        const char *text; // '.' stands for the regional separator
    } rows[] = {{0.0004, "0.0004"}, {0.0001, "0.0001"}, {0.00009, "0.00009"}, {12.45, "12.45"},
                {0.1, "0.1"},       {100.0, "100"},     {1234567.5, "1234567.5"}, {-0.0009, "-0.0009"}};
    for (const auto &r : rows) {
        const QString want = QString::fromLatin1(r.text).replace(QLatin1Char('.'), p)
                                 .replace(QLatin1Char('-'), weightLocale().negativeSign());
        EXPECT_EQ(shortestDecimal(r.value), want) << r.text;
    }
}

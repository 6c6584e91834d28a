// A balance's weight text to a number (the forms accepted) and a number to
// fixed-point text (ties to even, no negative zero).
#include "scales/weightconvert.h"

#include <gtest/gtest.h>

using namespace scales;

TEST(ConvertWeight, AcceptsTheNumberFormAndNothingElse)
{
    // value is the expected reading, or nullopt where the text must be refused under that
    // separator.
    struct Row {
        const char *text;
        QChar sep;
        std::optional<double> value;
    };
    // Spaces around the number are accepted but a tab is not. A sign must touch the digits. The
    // 999999.9999 bound also applies after the exponent: 0.00001E11 is 1000000 and is refused.
    const Row rows[] = {
        {"  12.345 ", QLatin1Char('.'), 12.345},
        {"+12.5", QLatin1Char('.'), 12.5},
        {"-0.5", QLatin1Char('.'), -0.5},
        {"12,5", QLatin1Char(','), 12.5},
        {"12.5", QLatin1Char(','), 12.5}, // '.' always counts as the point
        {"12,5", QLatin1Char('.'), std::nullopt},
        {"1e3", QLatin1Char('.'), 1000.0},
        {"1E-400", QLatin1Char('.'), 0.0},
        {"1E400", QLatin1Char('.'), std::nullopt},
        {"9E15", QLatin1Char('.'), std::nullopt},
        {"1.2.3", QLatin1Char('.'), std::nullopt},
        {"+ 12", QLatin1Char('.'), std::nullopt},
        {".", QLatin1Char('.'), std::nullopt},
        {"", QLatin1Char('.'), std::nullopt},
        {"12 g", QLatin1Char('.'), std::nullopt},
        {"1e", QLatin1Char('.'), std::nullopt},
        {"\t12", QLatin1Char('.'), std::nullopt},
        // Beyond 999999.9999 either way (as shown, four decimals) is no reading.
        {"999999.9999", QLatin1Char('.'), 999999.9999},
        {"-999999.9999", QLatin1Char('.'), -999999.9999},
        {"999999.99995", QLatin1Char('.'), std::nullopt},
        {"1000000", QLatin1Char('.'), std::nullopt},
        {"-1000000", QLatin1Char('.'), std::nullopt},
        {"+77777777777777", QLatin1Char('.'), std::nullopt},
        {"0.00001E11", QLatin1Char('.'), std::nullopt},
        // Overflow fails and underflow is zero, however they are written.
        {"1E-99999999999999999999", QLatin1Char('.'), 0.0},
        {"1E99999999999999999999", QLatin1Char('.'), std::nullopt},
        {"0E99999999999999999999", QLatin1Char('.'), 0.0},
    };
    // These mantissas are too long to write as literals, so they are built from runs of zeros.
    const QByteArray zeros300(300, '0'), zeros330(330, '0'), zeros400(400, '0');
    // "1" with 400 zeros then E-1 is 1E399 and overflows, while E-400 brings it back to 1. In the
    // last row, 0. with 330 zeros then 1 is 1E-331, and E330 scales it to -0.1.
    const struct {
        QByteArray text;
        std::optional<double> value;
    } long_rows[] = {
        {"1" + zeros400 + "E-1", std::nullopt},
        {"1" + zeros400 + "E-400", 1.0},
        {"0." + zeros300 + "1", 0.0},
        {"0." + zeros330 + "1", 0.0},
        {"-0." + zeros330 + "1E330", -0.1},
    };
    for (const auto &r : long_rows) {
        const auto v = ConvertWeight(r.text, QLatin1Char('.'));
        // Only the first 12 characters and the length are printed, so a failure does not dump
        // hundreds of zeros.
        ASSERT_EQ(v.has_value(), r.value.has_value()) << r.text.left(12).toStdString() << "..." << r.text.size();
        if (v) {
            EXPECT_DOUBLE_EQ(*v, *r.value) << r.text.size();
        }
    }
    for (const Row &r : rows) {
        const auto v = ConvertWeight(QByteArray(r.text), r.sep);
        ASSERT_EQ(v.has_value(), r.value.has_value()) << r.text;
        if (v) {
            EXPECT_DOUBLE_EQ(*v, *r.value) << r.text;
        }
    }
}

TEST(FormatFixed, RoundsTiesToEvenAndDropsTheSignOfZero)
{
    struct Row {
        double value;
        int decimals;
        const char *text;
    };
    // 0.03125 is exactly halfway between 0.0312 and 0.0313, so the even 0.0312 wins; 0.09375 gives
    // 0.0938. Two decimals round from ten-thousandths: 12.345 becomes 123450, a tie at 1234.5
    // hundredths, so it rounds to 12.34, while 12.355 rounds to 12.36. -0.00004 prints as 0.0000
    // with no sign.
    const Row rows[] = {
        {12.345, 4, "12.3450"},   {0.03125, 4, "0.0312"},  {0.09375, 4, "0.0938"}, {-0.00004, 4, "0.0000"},
        {-12.5, 4, "-12.5000"},   {12.345, 2, "12.34"},    {12.355, 2, "12.36"},   {-0.004, 2, "0.00"},
        {100, 2, "100.00"},       {-0.03125, 4, "-0.0312"},
    };
    for (const Row &r : rows) {
        // toTenThousandths can fail for a value that is too large; 1e300 fails below.
        const auto q = toTenThousandths(r.value);
        ASSERT_TRUE(q) << r.value;
        EXPECT_EQ(formatFixed(*q, r.decimals, QLatin1Char('.')), QString::fromLatin1(r.text)) << r.value;
    }
    EXPECT_EQ(formatFixed(*toTenThousandths(1.5), 4, QLatin1Char(',')), QStringLiteral("1,5000"));
    EXPECT_FALSE(toTenThousandths(1e300));
    // fixedValue returns the number as it was rounded for display, so 12.355 comes back as 12.36.
    EXPECT_DOUBLE_EQ(fixedValue(*toTenThousandths(12.355), 2), 12.36);
}

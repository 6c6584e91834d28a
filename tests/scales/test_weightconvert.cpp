#include "scales/weightconvert.h"

#include <gtest/gtest.h>

using namespace scales;

TEST(ConvertWeight, AcceptsTheNumberFormAndNothingElse)
{
    struct Row {
        const char *text;
        QChar sep;
        std::optional<double> value;
    };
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
    };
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
    const Row rows[] = {
        {12.345, 4, "12.3450"},   {0.03125, 4, "0.0312"},  {0.09375, 4, "0.0938"}, {-0.00004, 4, "0.0000"},
        {-12.5, 4, "-12.5000"},   {12.345, 2, "12.34"},    {12.355, 2, "12.36"},   {-0.004, 2, "0.00"},
        {100, 2, "100.00"},       {-0.03125, 4, "-0.0312"},
    };
    for (const Row &r : rows) {
        const auto q = toTenThousandths(r.value);
        ASSERT_TRUE(q) << r.value;
        EXPECT_EQ(formatFixed(*q, r.decimals, QLatin1Char('.')), QString::fromLatin1(r.text)) << r.value;
    }
    EXPECT_EQ(formatFixed(*toTenThousandths(1.5), 4, QLatin1Char(',')), QStringLiteral("1,5000"));
    EXPECT_FALSE(toTenThousandths(1e300));
    EXPECT_DOUBLE_EQ(fixedValue(*toTenThousandths(12.355), 2), 12.36);
}

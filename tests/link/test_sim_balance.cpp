// The simulator's balance lines are read correctly by each model's rule:
// where the number sits, where the steadiness mark is, how long a line is.
#include "balancelines.h"

#include <gtest/gtest.h>

#include <QString>

namespace {

// B[i..j], 1-based, clipped to the text.
QByteArray sub(const QByteArray &b, int i, int j)
{
    // Clamps i up to 1 and j down to the length, so a window reaching past either end is cut
    // rather than failing. On a 5-byte line, sub(b, -3, 20) gives all 5 bytes, and sub(b, 4, 2)
    // gives an empty array.
    i = std::max(i, 1);
    j = std::min<int>(j, static_cast<int>(b.size()));
    return j < i ? QByteArray() : b.mid(i - 1, j - i + 1);
}

// ok comes back false for text that is not a number. An empty window also reads as not a number.
double number(const QByteArray &text, bool *ok)
{
    return QString::fromLatin1(text).trimmed().toDouble(ok);
}

// complete is true only when the number parsed, the line has the model's ending and the line is at
// least the model's minimum length.
struct Reading {
    double grams;
    bool steady;
    bool complete;
};

// Each model's window, steadiness and number as the weight dialog reads them.
Reading parse(int model, const QByteArray &b)
{
    const int L = static_cast<int>(b.size());
    const bool crlf = L >= 2 && b.endsWith("\r\n");
    bool ok = false;
    switch (model) {
    case 0:
    case 1:
    case 4: {
        // Models 0, 1 and 4 take the last 15 bytes and drop every slash. The number is read from
        // the first 8 bytes, and the line is steady when byte 12 is 'S'. The minimum length is 15
        // for model 1 and 20 for the others.
        const QByteArray s = QByteArray(sub(b, L - 14, L)).replace("/", "");
        const double g = number(sub(s, 1, 8), &ok);
        return {g, s.size() >= 12 && s[11] == 'S', ok && crlf && L >= (model == 1 ? 15 : 20)};
    }
    case 2: {
        // The window runs from byte L-18 to byte L-2, so the CR and LF stay outside it. The number
        // sits at window bytes 6 to 13, and a leading 'S' marks the line as steady.
        const QByteArray s = sub(b, L - 18, L - 2);
        const double g = number(sub(s, 6, 13), &ok);
        return {g, s.startsWith('S'), ok && crlf && L >= 18};
    }
    case 3: {
        // The window's first byte is copied over its second and then blanked before the window is
        // parsed. This model reports no steadiness.
        QByteArray w = sub(b, L - 16, L - 10);
        w[1] = w[0];
        w[0] = ' ';
        const double g = number(w, &ok);
        return {g, true, ok && crlf && L >= 16};
    }
    case 5: {
        // Model 5 reads everything but the final byte, which must be 'g'. No CRLF is required
        // here.
        const double g = number(sub(b, L - 10, L - 1), &ok);
        return {g, true, ok && L >= 11 && b.endsWith('g')};
    }
    case 7: {
        // The last 17 bytes are taken with slashes removed, and the number is read from bytes 4 to
        // 12.
        const QByteArray s = QByteArray(sub(b, L - 16, L)).replace("/", "");
        const double g = number(sub(s, 4, 12), &ok);
        return {g, s.startsWith('S'), ok && crlf && L >= 17};
    }
    default:
        return {0, false, false};
    }
}

} // namespace

TEST(SimulatedBalance, EachModelsLineReadsBackItsWeightAndSteadiness)
{
    // Model 6 is left out of the loop. Each model is run with zero, positive and negative weights
    // in both steadiness states.
    for (int model : {0, 1, 2, 3, 4, 5, 7}) {
        ASSERT_TRUE(balancelines::supported(model));
        for (double grams : {0.0, 12.345, 250.5, -3.25}) {
            for (bool steady : {true, false}) {
                const QByteArray line = balancelines::line(model, {grams, steady, false});
                const Reading r = parse(model, line);
                const std::string what = "model " + std::to_string(model) + " " + line.toStdString();
                EXPECT_TRUE(r.complete) << what;
                const double precision = model == 3 ? 0.051 : 0.0005; // Sartorius shows fewer decimals when long
                EXPECT_NEAR(r.grams, grams, precision) << what;
                // Models 3 and 5 always parse as steady, so comparing their steadiness would prove
                // nothing.
                if (model != 3 && model != 5) {
                    EXPECT_EQ(r.steady, steady) << what;
                }
            }
        }
    }
    // Support ends between 12 and 13. With the third field true, model 7 starts its line with
    // "OL".
    EXPECT_TRUE(balancelines::supported(12));
    EXPECT_FALSE(balancelines::supported(13));
    EXPECT_TRUE(balancelines::line(7, {1.0, true, true}).startsWith("OL"));
}

// What the weight dialog shows and allows for each model's lines: the table
// runs every case through the same tick cycle as the dialog.
#include "scalerig.h"

#include "scales/balanceparsers.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

using namespace scales;

namespace {

// The parser's status texts are UTF-8 byte strings; converting them once lets every expected
// screen text compare as a QString.
const QString kWait = QString::fromUtf8(kWaitText);
const QString kErr = QString::fromUtf8(kConvertError);
const QString kNeg = QString::fromUtf8(kNegativeText);
const QString kOver = QString::fromUtf8(kOverloadText);

// One table row: the model id, the bytes fed tick by tick, and the screen and acceptance state
// expected after the last tick.
struct Case {
    const char *name;
    int model;
    // Each element is written to the rig just before one tick, so splitting a line across elements
    // tests joining partial input.
    std::vector<QByteArray> ticks; // bytes that arrive before each tick
    QString currw;
    // The net row is the reading minus 10.0000, so 12.345 shows as 2.3450 and -12.345 as -22.3450;
    // when the reading fails, this row shows its own status instead.
    QString labeldiff; // bottle weight 10.0000, net row shown
    bool stable;
    // The weight Enter would record; nullopt means acceptance is refused even if a number is on
    // screen.
    std::optional<double> accept;
};

// Lets gtest print only the case name in failure output instead of the raw bytes of the row.
std::ostream &operator<<(std::ostream &os, const Case &c) { return os << c.name; }

const std::vector<Case> &cases()
{
    // Built once on first call and shared by reference. Worked rounding: 0.03125 ties to the even
    // digit, so it shows 0.0312 and the net is 0.0312 - 10 = -9.9688.
    static const std::vector<Case> all = {
        // CAS, ViBRA, Mettler: the last 15 characters of the line.
        {"cas_steady", 0, {"ST,GS  12.345 g S \r\n"}, "12.3450", "2.3450", true, 12.345},
        {"cas_unsteady_still_acceptable", 0, {"ST,GS  12.345 g U \r\n"}, "12.3450", "2.3450", false, 12.345},
        {"cas_split_over_ticks", 0, {"ST,GS  12", ".345 g S \r\n"}, "12.3450", "2.3450", true, 12.345},
        {"cas_slash_shifts_window", 0, {"ST,GS 1/2.345 g S \r\n"}, "12.3450", "2.3450", false, 12.345},
        {"cas_too_short_waits", 0, {"  12.345 g S \r\n"}, kWait, kWait, true, std::nullopt},
        {"vibra_takes_15_chars", 1, {"  12.345 g S \r\n"}, "12.3450", "2.3450", true, 12.345},
        {"mettler_negative_passes", 4, {"ST,GS -12.345 g S \r\n"}, "-12.3450", "-22.3450", true, -12.345},
        {"cas_garbage", 0, {"ST,GS  12.3x5 g S \r\n"}, kErr, kWait, true, std::nullopt},
        {"cas_huge_exponent", 0, {"ST,GS   1E400 g S \r\n"}, kErr, kWait, true, std::nullopt},
        {"cas_fixed_point_overflow", 0, {"ST,GS    9E15 g S \r\n"}, kErr, kWait, true, std::nullopt},
        {"cas_ties_to_even", 0, {"ST,GS 0.03125 g S \r\n"}, "0.0312", "-9.9688", true, 0.0312},
        {"cas_error_after_reading_withdraws",
         0,
         {"ST,GS  12.345 g S \r\n", "ST,GS  ---    g S \r\n"},
         kErr, "2.3450", true, std::nullopt},
        // Масса-К: status first, negative reported.
        {"massak_steady", 2, {"S  W   12.345 g  \r\n"}, "12.3450", "2.3450", true, 12.345},
        {"massak_unsteady", 2, {"U  W   12.345 g  \r\n"}, "12.3450", "2.3450", false, 12.345},
        {"massak_negative", 2, {"S  W  -12.345 g  \r\n"}, kNeg, kWait, true, std::nullopt},
        // Sartorius: seven characters; the sign moves next to the digits.
        {"sartorius_plus", 3, {"N     + 12.34 g      \r\n"}, "12.3400", "2.3400", true, 12.34},
        {"sartorius_minus", 3, {"N     - 12.34 g      \r\n"}, "-12.3400", "-22.3400", true, -12.34},
        {"sartorius_two_blanks_fail", 3, {"N     +  1.23 g      \r\n"}, kErr, kWait, true, std::nullopt},
        {"sartorius_high_withdraws",
         3,
         {"N     + 12.34 g      \r\n", "N     + 12.3H g      \r\n"},
         "12.3400", kErr, true, std::nullopt},
        {"sartorius_error_letter", 3, {"N     + 1E.34 g      \r\n"}, kWait, kErr, true, std::nullopt},
        // OHAUS: the line ends with 'g', CR LF first.
        {"ohaus_line", 5, {"\r\n", "  12.3456 g"}, "12.3456", "2.3456", true, 12.3456},
        {"ohaus_more_after_g_waits", 5, {"\r\n", "  12.3456 gx"}, kWait, kWait, true, std::nullopt},
        // ADAM.
        {"adam_steady", 6, {"ST,GS,    12.3456 g     \r\n"}, "12.3456", "2.3456", true, 12.3456},
        {"adam_unsteady", 6, {"US,GS,    12.3456 g     \r\n"}, "12.3456", "2.3456", false, 12.3456},
        // A&D: overload on labeldiff, reading withdrawn.
        {"and_steady", 7, {"ST,+0012.345 g \r\n"}, "12.3450", "2.3450", true, 12.345},
        {"and_unsteady", 7, {"US,+0012.345 g \r\n"}, "12.3450", "2.3450", false, 12.345},
        {"and_overload", 7, {"ST,+0012.345 g \r\n", "OL,+9999.999 g \r\n"}, "12.3450", kOver, false, std::nullopt},
        // Сартогосм.
        {"sartogosm", 8, {"N   12.345 g  \r\n"}, "12.3450", "2.3450", true, 12.345},
        // RADWAG 1: blank first when steady, '-' third when negative.
        {"radwag1_steady", 9, {"      12.345 g  \r\n"}, "12.3450", "2.3450", true, 12.345},
        {"radwag1_unsteady", 9, {"?     12.345 g  \r\n"}, "12.3450", "2.3450", false, 12.345},
        {"radwag1_negative", 9, {"  -   12.345 g  \r\n"}, kNeg, kWait, true, std::nullopt},
        // CAS MWP-300: the last line only; steady when it starts with 'S';
        // the weight is the number field with its sign, nothing else.
        {"mwp_steady", 10, {"S,+  12.340 g\r\n"}, "12.3400", "2.3400", true, 12.34},
        {"mwp_unsteady", 10, {"U,+  12.340 g\r\n"}, "12.3400", "2.3400", false, 12.34},
        {"mwp_two_letter_steady", 10, {"ST,+  12.345 g\r\n"}, "12.3450", "2.3450", true, 12.345},
        {"mwp_two_letter_unsteady", 10, {"US,+  12.345 g\r\n"}, "12.3450", "2.3450", false, 12.345},
        {"mwp_gross_is_not_steady", 10, {"GS,+  12.345 g\r\n"}, "12.3450", "2.3450", false, 12.345},
        {"mwp_negative_reported", 10, {"S,-  12.340 g\r\n"}, kNeg, kWait, true, std::nullopt},
        {"mwp_letter_in_number_fails", 10, {"S,-  S5.221 g\r\n"}, kErr, kWait, true, std::nullopt},
        {"mwp_trailing_sign_not_read", 10, {"S,+  17.000 g-\r\n"}, "17.0000", "7.0000", true, 17.0},
        {"mwp_too_big_fails", 10, {"S,+77777777777777 g\r\n"}, kErr, kWait, true, std::nullopt},
        {"mwp_no_number_field_fails", 10, {"ST S 12.345 g\r\n"}, kErr, kWait, true, std::nullopt},
        {"mwp_earlier_line_ignored", 10, {"S,+   5.000 g\n", "S,+  12.340 g\r\n"}, "12.3400", "2.3400", true, 12.34},
        // RADWAG 2: lines not starting with 'S' are dropped.
        {"radwag2_steady", 11, {"S       12.3400 g\r\n"}, "12.3400", "2.3400", true, 12.34},
        {"radwag2_unsteady", 11, {"S  ?    12.3400 g\r\n"}, "12.3400", "2.3400", false, 12.34},
        {"radwag2_negative", 11, {"S      -12.3400 g\r\n"}, kNeg, kWait, true, std::nullopt},
        {"radwag2_dropped_line_withdraws",
         11,
         {"S       12.3400 g\r\n", "X       99.0000 g\r\n"},
         "12.3400", "2.3400", true, std::nullopt},
        // OHAUS 5202: two decimals.
        {"ohaus5202_steady", 12, {"        12.345 g  \r\n"}, "12.34", "2.34", true, 12.34},
        {"ohaus5202_unsteady", 12, {"        12.355 g ?\r\n"}, "12.36", "2.36", false, 12.36},
        // Ids without a parser show nothing.
        {"id13_nothing", 13, {"ST,GS  12.345 g S \r\n"}, kWait, kWait, true, std::nullopt},
    };
    return all;
}

// Every table row becomes its own test, named by the lambda passed to the instantiation, so names
// must be unique and made only of letters, digits and underscores.
class ModelLines : public ::testing::TestWithParam<Case> {};

TEST_P(ModelLines, ShowsAndAllows)
{
    const Case &c = GetParam();
    ScaleRig rig(c.model);
    for (const QByteArray &chunk : c.ticks)
        rig.tick(chunk);
    // The rig takes at most one line per tick, so this extra tick parses a second line left in the
    // last chunk; for single-line rows it checks that an empty tick changes nothing.
    rig.tick(); // one more tick: the second line of a chunk, if any
    EXPECT_EQ(rig.currw(), c.currw);
    EXPECT_EQ(rig.labeldiff(), c.labeldiff);
    EXPECT_EQ(rig.t.view().stable, c.stable);
    const auto got = rig.t.acceptableWeight();
    // ASSERT, not EXPECT, so that an empty optional is never dereferenced below.
    ASSERT_EQ(got.has_value(), c.accept.has_value());
    if (got) {
        // EXPECT_DOUBLE_EQ allows a few ULPs, so the parsed 12.345 matches the literal even if the
        // parse rounds differently.
        EXPECT_DOUBLE_EQ(*got, *c.accept);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ModelLines, ::testing::ValuesIn(cases()),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

TEST(ScaleCycle, OneLinePerTickAndSeparatorFromTheLocale)
{
    // With a Russian locale the bottle text "10,5" is read with a comma, and readings are printed
    // with one: 12.345 - 10.5 = 1.845 shows as "1,8450".
    ScaleRig rig(0, true, QStringLiteral("10,5"), QLocale(QLocale::Russian, QLocale::Russia));
    // Two full lines in one chunk, but only the first is shown on this tick; the second waits for
    // the next one.
    rig.tick("ST,GS  12.345 g S \r\nST,GS  13.000 g S \r\n");
    EXPECT_EQ(rig.currw(), QStringLiteral("12,3450"));
    EXPECT_EQ(rig.labeldiff(), QStringLiteral("1,8450"));
    rig.tick();
    EXPECT_EQ(rig.currw(), QStringLiteral("13,0000"));
}

// A bottle weight that fails to convert spoils only the net row: the reading and its acceptance
// are unaffected.
TEST(ScaleCycle, BadBottleWeightLeavesTheReadingAcceptable)
{
    ScaleRig rig(0, true, QStringLiteral("abc"));
    rig.tick("ST,GS  12.345 g S \r\n");
    EXPECT_EQ(rig.currw(), QStringLiteral("12.3450"));
    EXPECT_EQ(rig.labeldiff(), kErr);
    EXPECT_TRUE(rig.t.acceptableWeight());
}

// Closing drops what arrives while hidden, and opening resets the screen to waiting. curWeight
// still holds the last value parsed before closing, but only a line read after reopening can be
// accepted.
TEST(ScaleCycle, ReopeningWaitsForAFreshReading)
{
    ScaleRig rig(0);
    rig.tick("ST,GS  12.345 g S \r\n");
    ASSERT_TRUE(rig.t.acceptableWeight());
    rig.t.close();
    rig.tick("ST,GS  20.000 g S \r\n"); // hidden: dropped
    rig.t.open(0, false, QString());
    EXPECT_EQ(rig.currw(), kWait);
    EXPECT_FALSE(rig.t.acceptableWeight());
    EXPECT_DOUBLE_EQ(rig.t.curWeight(), 12.345);
    rig.tick("ST,GS  20.000 g S \r\n");
    EXPECT_EQ(rig.t.acceptableWeight(), 20.0);
}

// While hidden, each tick discards the bytes kept by the previous tick and keeps its own. Those
// kept bytes join the next line after opening, which yields 12.3450 here.
TEST(ScaleCycle, HiddenTickKeepsOnlyItsOwnBytesAndLongBuffersAreDropped)
{
    ScaleRig rig(0);
    rig.t.close();
    rig.tick("xx");
    rig.tick("ST,GS  12"); // hidden: the earlier bytes went, these stay
    EXPECT_EQ(rig.t.state().B, QByteArray("ST,GS  12"));
    rig.t.open(0, true, QStringLiteral("10"));
    rig.tick(".345 g S \r\n");
    EXPECT_EQ(rig.currw(), QStringLiteral("12.3450"));
    // A 1600-byte run with no line end is discarded whole, while a 1400-byte one is kept, so the
    // size limit lies between the two.
    rig.tick(QByteArray(1600, 'z'));
    EXPECT_TRUE(rig.t.state().B.isEmpty());
    rig.tick(QByteArray(1400, 'z'));
    EXPECT_EQ(rig.t.state().B.size(), 1400);
}

// The " 5" fragment stays in the buffer and joins the front of the next line, yet the weight still
// comes from the signed number field alone, giving 12.34.
TEST(ScaleCycle, CasMwpIgnoresALeftoverPartialLine)
{
    ScaleRig rig(10);
    rig.t.close();
    rig.tick(" 5"); // the tail of a line seen while hidden
    rig.t.open(10, false, QString());
    rig.tick("S,+  12.340 g\r\n");
    EXPECT_EQ(rig.currw(), QStringLiteral("12.3400"));
    EXPECT_EQ(rig.t.acceptableWeight(), 12.34);
}

// A sudden jump is held back for one reading and shown only if the next reading confirms the new
// range. A drop from 10.00 to 1.50 is held, but one to 1.51 is shown at once, and the jump back up
// to 79.0 is then held.
TEST(Ohaus5202, JumpFilterHidesOneReading)
{
    struct Row {
        std::vector<const char *> readings;
        std::vector<const char *> shown;
    };
    const std::vector<Row> rows = {
        {{"10.00", "100.00", "100.00"}, {"10.00", "10.00", "100.00"}},
        {{"10.00", "0.00", "0.00"}, {"10.00", "10.00", "0.00"}},
        {{"10.00", "1.50", "1.60"}, {"10.00", "10.00", "1.60"}},
        {{"10.00", "1.51", "79.0"}, {"10.00", "1.51", "1.51"}},
    };
    for (const Row &r : rows) {
        ScaleRig rig(12, false);
        for (std::size_t i = 0; i < r.readings.size(); ++i) {
            // Pads each reading to 14 characters before " g" so that all rows match the model's
            // fixed layout, for example 9 blanks followed by "10.00".
            rig.tick(QByteArray(r.readings[i]).rightJustified(14, ' ') + "g  \r\n");
            EXPECT_EQ(rig.currw(), QString::fromLatin1(r.shown[i])) << i << " " << r.readings[i];
        }
    }
}

// A bad line does not replace a good reading at once: the screen keeps it until 5 s have passed
// since it arrived.
TEST(Ohaus5202, ErrorShownOnlyFiveSecondsAfterTheLastGoodReading)
{
    ScaleRig rig(12, false);
    rig.tick("        12.345 g  \r\n");
    ASSERT_EQ(rig.t.acceptableWeight(), 12.34);
    rig.waitMs(4000);
    rig.tick("        --.--- g  \r\n");
    EXPECT_EQ(rig.currw(), QStringLiteral("12.34"));
    EXPECT_EQ(rig.t.acceptableWeight(), 12.34); // shown 4 s ago: still fresh
    rig.waitMs(1000);
    // Acceptance ends when 5 s have passed, even with no tick, because it depends on the clock and
    // not on new input.
    EXPECT_FALSE(rig.t.acceptableWeight()); // balance silent past its window
    rig.tick("        --.--- g  \r\n");
    EXPECT_EQ(rig.currw(), kErr);
    // Once the error is shown, the tracked weight is reset to 0.
    EXPECT_DOUBLE_EQ(rig.t.curWeight(), 0.0);
}

// Unlike other models, OHAUS 5202 keeps parsing while hidden so its jump filter stays current, but
// such readings are flagged as not accepted.
TEST(Ohaus5202, TracksWhileHiddenButAcceptsOnlyAReadingOfThisOpening)
{
    ScaleRig rig(12, false);
    rig.t.close();
    rig.tick("        10.000 g  \r\n");
    rig.tick("       100.000 g  \r\n");
    EXPECT_DOUBLE_EQ(rig.t.curWeight(), 100.0);
    EXPECT_FALSE(rig.t.state().ohaus.readingAccepted);
    rig.t.open(12, false, QString());
    EXPECT_EQ(rig.currw(), kWait);
    EXPECT_FALSE(rig.t.acceptableWeight());
    // The previous value is already 100, so 100.1 is no jump and is shown and accepted at once
    // with two decimals.
    rig.tick("       100.100 g  \r\n");
    EXPECT_EQ(rig.currw(), QStringLiteral("100.10"));
    EXPECT_EQ(rig.t.acceptableWeight(), 100.1);
}

// curWeight follows the raw parse, while the screen and acceptance use the filtered value, so
// Enter records the 10.0 the operator sees.
TEST(Ohaus5202, HiddenReadingIsNeverWhatAcceptWrites)
{
    ScaleRig rig(12, false);
    rig.tick("        10.000 g  \r\n");
    rig.tick("       100.000 g  \r\n"); // filtered: screen keeps 10.00
    EXPECT_DOUBLE_EQ(rig.t.curWeight(), 100.0);
    EXPECT_EQ(rig.currw(), QStringLiteral("10.00"));
    EXPECT_EQ(rig.t.acceptableWeight(), 10.0);
}

// In teaching mode (id 255) raw bytes go to log.log exactly as received, without time stamps, and
// no reading is ever offered for acceptance.
TEST(TeachingMode, CapturesRawBytesAndNeverAccepts)
{
    QTemporaryDir dir;
    ScaleRig rig(255);
    rig.t.setLogFolder(dir.path());
    rig.t.setDebugScales(true);
    rig.tick("ST,GS  12.345 g S \r\nabc");
    rig.tick();
    EXPECT_EQ(rig.currw(), QString::fromUtf8(kTeachingText));
    EXPECT_TRUE(rig.labeldiff().isEmpty());
    EXPECT_FALSE(rig.t.acceptableWeight());
    QFile f(dir.filePath(QStringLiteral("log.log")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Both chunks, including the partial "abc", appear verbatim and unsplit.
    EXPECT_EQ(f.readAll(), QByteArray("ST,GS  12.345 g S \r\nabc"));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("linelog.log"))));
}

// With debugging on, each chunk goes to log.log after a CR LF and a time stamp with milliseconds,
// and raw to linelog.log; both files are written even while the dialog is hidden.
TEST(ByteLogs, StampPerLineEvenWhileHiddenAndUnwritableFolderIsHarmless)
{
    QTemporaryDir dir;
    ScaleRig rig(0);
    rig.t.setLogFolder(dir.path());
    rig.t.setDebugScales(true);
    rig.t.close();
    rig.tick("AB\n");
    rig.tick("CD\n");
    QFile log(dir.filePath(QStringLiteral("log.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(log.readAll());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\r\n\\d\\d:\\d\\d:\\d\\d\\.\\d{3}: AB\n\r\n\\d\\d:\\d\\d:\\d\\d\\.\\d{3}: CD\n$"))
                    .match(text)
                    .hasMatch())
        << text.toStdString();
    QFile line(dir.filePath(QStringLiteral("linelog.log")));
    ASSERT_TRUE(line.open(QIODevice::ReadOnly));
    EXPECT_EQ(line.readAll(), QByteArray("AB\nCD\n"));

    // Pointing the logs at a folder that does not exist makes the writes fail quietly, and parsing
    // goes on as normal.
    rig.t.setLogFolder(dir.filePath(QStringLiteral("missing/folder")));
    rig.t.open(0, false, QString());
    rig.tick("ST,GS  12.345 g S \r\n");
    EXPECT_EQ(rig.currw(), QStringLiteral("12.3450"));
}

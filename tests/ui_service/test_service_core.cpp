// The service views' logic without widgets: the Windows-1251 table, heater
// arithmetic, the WiFi name rules, heat-up timing and the chart's pages.
#include "ui/service/chartpages.h"
#include "ui/service/cp1251.h"
#include "ui/service/heatervalues.h"
#include "ui/service/heatup.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <iconv.h>

namespace {

// glibc's own converter, an independent reading of the code page.
QString iconvDecode(unsigned char byte)
{
    // Opens glibc's converter from the single-byte code page to UTF-16 in little-endian order, so
    // the output can go straight into a QString.
    iconv_t cd = iconv_open("UTF-16LE", "CP1251");
    // If no converter can be opened, a marker text comes back that no table entry equals, so every
    // byte's comparison fails loudly instead of passing.
    if (cd == reinterpret_cast<iconv_t>(-1))
        return QStringLiteral("<no iconv>");
    char in[1] = {static_cast<char>(byte)};
    char out[8] = {};
    char *pin = in, *pout = out;
    size_t inLeft = 1, outLeft = sizeof out;
    const size_t r = iconv(cd, &pin, &inLeft, &pout, &outLeft);
    iconv_close(cd);
    // A byte that glibc refuses counts as U+FFFD, so the table must decode any such byte to U+FFFD
    // too for the comparison to hold.
    if (r == static_cast<size_t>(-1))
        return QString(QChar(0xFFFD));
    // The bytes written, divided by two, give the number of UTF-16 units: one unit leaves outLeft
    // at 6, and (8 - 6) / 2 = 1.
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(out), (sizeof out - outLeft) / 2);
}

} // namespace

TEST(Cp1251, EveryByteDecodesAsGlibcAndEncodesBack)
{
    for (int b = 0; b < 256; ++b) {
        const QByteArray one(1, static_cast<char>(b));
        const QString text = cp1251::decode(one);
        EXPECT_EQ(text, iconvDecode(static_cast<unsigned char>(b))) << "byte " << b;
        if (b == 0x98)
            continue; // unassigned in the code page
        const auto back = cp1251::encode(text);
        ASSERT_TRUE(back.has_value()) << "byte " << b;
        EXPECT_EQ(*back, one) << "byte " << b;
    }
}

TEST(Cp1251, CharactersOutsideThePageAreRefused)
{
    EXPECT_FALSE(cp1251::encode(QStringLiteral("ab€ü")).has_value()); // € is in the page, ü is not
    EXPECT_FALSE(cp1251::encode(QString::fromUtf8("\xF0\x9F\x94\xA5")).has_value()); // a surrogate pair
    // An accepted string comes back one byte per character: nine characters give nine bytes, with
    // the underscore unchanged.
    EXPECT_EQ(*cp1251::encode(QStringLiteral("ВОРЕН_ёЁ№")), QByteArray("\xC2\xCE\xD0\xC5\xCD_\xB8\xA8\xB9"));
}

TEST(HeaterValues, PositionPercentAndRaw)
{
    struct Row {
        int position, percent, raw;
    } rows[] = {
        {0, 0, 8250},   {40, 0, 8210},  {120, 2, 8130},  {200, 2, 8050}, // ties go to the even per cent
        {41, 1, 8209},  {4000, 50, 4250}, {7960, 100, 290}, {8000, 100, 250},
    };
    for (const Row &r : rows) {
        // Per cent is position / 80 rounded half to even: 40 gives 0.5 and so 0, 41 gives 0.5125
        // and so 1, and 120 and 200 give 1.5 and 2.5, both of which round to 2.
        EXPECT_EQ(heater::percentOf(r.position), r.percent) << r.position;
        // The raw value is 8250 minus the position: 4000 gives 4250 and 8000 gives 250.
        EXPECT_EQ(heater::rawFromPosition(r.position), r.raw) << r.position;
        // The link reads raw - 250 back; the dialog shows the same position.
        EXPECT_EQ(heater::positionFromShim(static_cast<std::uint16_t>(r.raw - 250)), r.position);
    }
    // A reading of 9000 lies beyond the 8000-step range, and the expected position is 0, not a
    // negative one.
    EXPECT_EQ(heater::positionFromShim(9000), 0);
}

TEST(HeaterValues, WifiNameRules)
{
    struct Row {
        const char *name;
        bool good;
        QByteArray bytes;
    } rows[] = {
        {"  VOREN_LAB  ", true, "VOREN_LAB"},
        {"VOREN_1234567890", true, "VOREN_1234567890"},  // 16 characters
        {"VOREN_12345678901", false, {}},                // 17
        {"     ", false, {}},                            // blanks only
        {"", false, {}},
        {"VOREN\x01X", false, {}},                       // a control character
        {"VOREN_ÜBER", false, {}},                       // not in Windows-1251
        {"ВОРЕН_Лаборатория", false, {}},                // 17 Cyrillic characters
        {"ВОРЕН_Лаборатори", true, "\xC2\xCE\xD0\xC5\xCD_\xCB\xE0\xE1\xEE\xF0\xE0\xF2\xEE\xF0\xE8"},
    };
    for (const Row &r : rows) {
        const heater::NameCheck c = heater::checkName(QString::fromUtf8(r.name));
        // The limit counts characters, not UTF-8 bytes: the 16- and 17-letter Cyrillic rows pass
        // and fail exactly like the Latin ones.
        EXPECT_EQ(c.error.isEmpty(), r.good) << r.name;
        EXPECT_EQ(c.bytes, r.bytes) << r.name;
    }
    EXPECT_EQ(heater::checkName(QStringLiteral("VOREN_12345678901")).error,
              QStringLiteral("Не допускается название сети WIFI более 16 символов"));
    // paddedName always yields 16 bytes and fills the space after the name with NULs: here two
    // name bytes and fourteen zeros.
    EXPECT_EQ(heater::paddedName("AB"), QByteArray("AB\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16));
    // When the unit's 16 bytes are read back, the leading blank and the trailing NULs are dropped
    // before the name is shown.
    EXPECT_EQ(heater::nameFromUnit(QByteArray(" \xC2\xCE\xD0\xC5\xCD\0\0\0\0\0\0\0\0\0\0\0", 16)), QStringLiteral("ВОРЕН"));
}

namespace {
// The test moves this clock by hand, and the tracker reads ms through the returned function each
// time it needs the time.
struct DrivenClock {
    std::int64_t ms = 1000000;
    HeatUpTracker::MonotonicMs fn()
    {
        // The lambda captures this, so the DrivenClock must outlive every tracker that is given
        // this function.
        return [this] { return ms; };
    }
};
// Builds the number text the way the expected lines do, with one decimal in the default locale, so
// the test holds under any decimal separator.
QString num(double v) { return QLocale().toString(v, 'f', 1); }
} // namespace

TEST(HeatUp, RiseTo130LogsStartAndMinutes)
{
    DrivenClock clock;
    HeatUpTracker h(clock.fn());
    const QTime t0(10, 0, 0);
    // Index 0 is unused, and indexes 1 and 2 are controllers №1 and №2; -555 is the value for no
    // reading.
    double t[3] = {0, -555, -555};
    EXPECT_TRUE(h.tick(t, false, t0).lines.isEmpty()); // no reading yet
    t[1] = 25.0;
    auto tick = h.tick(t, false, t0);
    ASSERT_EQ(tick.lines.size(), 1);
    EXPECT_EQ(tick.lines[0], QStringLiteral("10:00:00; Контроллер №1 ") + num(25.0));
    // 40 minutes later, below 130 and then at 131.2.
    clock.ms += 39 * 60000;
    t[1] = 129.9;
    EXPECT_TRUE(h.tick(t, false, t0.addSecs(39 * 60)).lines.isEmpty());
    clock.ms += 60000 + 30000;
    t[1] = 131.2;
    // The clock has now moved 39 + 1.5 = 40.5 minutes since the start reading, and the line
    // reports whole minutes: 40.
    tick = h.tick(t, false, t0.addSecs(40 * 60 + 30));
    ASSERT_EQ(tick.lines.size(), 1);
    EXPECT_EQ(tick.lines[0], QStringLiteral("10:40:30; Контроллер №1 ") + num(131.2) +
                                 QStringLiteral("; время выхода 40 минут"));
    EXPECT_EQ(h.heatstate[1], 2);
    // Logged once: later readings add nothing until reset.
    EXPECT_TRUE(h.tick(t, false, t0).lines.isEmpty());
    h.reset();
    // After reset, the same 131.2 reading logs a fresh start line and an exit line together;
    // controller №2 still reads -555 and adds nothing.
    EXPECT_EQ(h.tick(t, false, t0).lines.size(), 2);
}

TEST(HeatUp, AlreadyHotGetsBothLinesWithZeroMinutes)
{
    DrivenClock clock;
    HeatUpTracker h(clock.fn());
    const double t[3] = {0, 20.0, 135.0};
    // Controller №1 at 20 gets a start line, and controller №2 at 135 gets a start line and an
    // exit line in the same tick, so three lines in all.
    const auto tick = h.tick(t, false, QTime(8, 5, 9));
    ASSERT_EQ(tick.lines.size(), 3);
    // Lines come in controller order, so index 1 is controller №2's start line.
    EXPECT_TRUE(tick.lines[1].startsWith(QStringLiteral("08:05:09; Контроллер №2 ")));
    EXPECT_TRUE(tick.lines[2].endsWith(QStringLiteral("; время выхода 0 минут")));
}

TEST(HeatUp, ChangesNotedOnlyInServiceMode)
{
    HeatUpTracker h;
    double t[3] = {0, 50, 60};
    EXPECT_FALSE(h.tick(t, false, QTime()).changed);
    t[1] = 51;
    EXPECT_TRUE(h.tick(t, true, QTime()).changed);
    // The same readings a second time count as no change, even in service mode.
    EXPECT_FALSE(h.tick(t, true, QTime()).changed);
}

TEST(ChartPages, SecondPageOpensAndPagingBackHoldsTheView)
{
    ChartPages p;
    const ChartPages::Sample s{{50, 60}, QStringLiteral("10:00:00")};
    for (int i = 0; i < ChartPages::kPointsPerPage; ++i)
        p.append(s);
    EXPECT_EQ(p.pageCount(), 1);
    EXPECT_EQ(p.append(s), ChartPages::Effect::PageChanged);
    EXPECT_EQ(p.pageCount(), 2);
    EXPECT_EQ(p.page(), 1);
    // Page 1 begins at sample 7000 and holds one sample so far, so its end is 7001.
    EXPECT_EQ(p.first(), 7000);
    EXPECT_EQ(p.end(), 7001);

    // Leaving the last page stops following, so new samples no longer move the view.
    p.previous();
    EXPECT_FALSE(p.chartfollow);
    EXPECT_EQ(p.append(s), ChartPages::Effect::None);
    EXPECT_EQ(p.page(), 0);
    for (int i = 0; i < ChartPages::kPointsPerPage; ++i)
        p.append(s); // a third page opens behind the operator's back
    EXPECT_EQ(p.page(), 0);
    p.next();
    // next moves one page at a time, and following resumes only when the last page is reached.
    EXPECT_FALSE(p.chartfollow); // page 1 of 3
    p.next();
    EXPECT_TRUE(p.chartfollow); // the last page reached again
    EXPECT_EQ(p.append(s), ChartPages::Effect::AppendedToShown);
    p.previous();
    p.toCurrent();
    EXPECT_TRUE(p.chartfollow);
    EXPECT_EQ(p.page(), p.lastPage());
}

TEST(ChartPages, SentinelAndAbsurdValuesAreNotPlottable)
{
    // Both ends are exclusive as far as these values show: 0 and 200 are refused, 0.1 and 199.9
    // are accepted, and -555 falls below the range.
    for (double v : {-555.0, 0.0, 200.0, 1e9})
        EXPECT_FALSE(ChartPages::plottable(v)) << v;
    for (double v : {0.1, 25.0, 199.9})
        EXPECT_TRUE(ChartPages::plottable(v)) << v;
}

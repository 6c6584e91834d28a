// Frame formats and the unit-frame reader.
#include "link/framecodec.h"
#include "link/rdtsc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace framecodec;

namespace {

// Each int is truncated to a char, so head bytes such as 0xFC can be written as numbers.
QByteArray bytes(std::initializer_list<int> v)
{
    QByteArray b;
    for (int x : v)
        b.append(char(x));
    return b;
}

// A kind-3 frame carrying the text as it stands.
QByteArray textFrame(const std::string &text)
{
    // Frame layout fed to the reader: 0xFC, a length byte equal to the payload size plus 2, the
    // kind, then the payload. For example ":0407F5\r\n" (9 chars) gets length 11.
    QByteArray f = bytes({0xFC, static_cast<int>(text.size() + 2), 0x03});
    f.append(text.data(), static_cast<qsizetype>(text.size()));
    return f;
}

// Same layout with kind 2, whose payload the reader hands to onBalance.
QByteArray balanceFrame(const QByteArray &payload)
{
    return bytes({0xFC, static_cast<int>(payload.size() + 2), 0x02}) + payload;
}

struct Collected {
    std::vector<std::vector<std::uint8_t>> lines;
    QByteArray balance;
    std::vector<int> otherKinds;
};

// A reader that collects everything it hands on.
struct ReaderFixture {
    UnitFrameReader reader;
    Collected got;
    // feed passes this stamp to the reader. The quiet-line test adds 1,000,000 per millisecond,
    // the rate the test clock reports.
    std::uint64_t now = 1000000000ull;
    ReaderFixture()
    {
        reader.onLine = [this](const std::vector<std::uint8_t> &b) { got.lines.push_back(b); };
        reader.onBalance = [this](const std::uint8_t *d, int n) {
            got.balance.append(reinterpret_cast<const char *>(d), n);
        };
        reader.onOther = [this](std::uint8_t k, const std::uint8_t *, int) { got.otherKinds.push_back(k); };
    }
    void feed(const QByteArray &b)
    {
        reader.feed(reinterpret_cast<const std::uint8_t *>(b.constData()), static_cast<int>(b.size()), now);
    }
};

class TimeStamps : public ::testing::Test {
protected:
    void SetUp() override { rdtsc::TestClock::install(); }
    void TearDown() override { rdtsc::TestClock::uninstall(); }
};

} // namespace

// Expected LRC values were computed with pymodbus 3.0 (pymodbus.utilities.computeLRC).
TEST(Lrc, MatchesModbusAsciiReference)
{
    const struct {
        const char *text;
        int lrc;
    } rows[] = {
        {"040100", 0xFB},
        {"010347000002", 0xB3},
        {"010647010514", 0x98},
        {"01030401F40514", 0xEA},
        {"04060009", 0xED},
        {"040701", 0xF4},
        {"0410000FA0", 0x3D},
        {"02064701FFFF", 0xB2},
        {"040856565656565656565656565656565656", 0x94},
        {"", 0x00},
    };
    for (const auto &r : rows)
        EXPECT_EQ(Lrc(r.text), r.lrc) << r.text;
}

TEST(Lrc, LowerCaseDigitsCountAndBadPairsAreSkipped)
{
    // Lower-case hex counts like upper case. An unparsable pair such as "ZZ" is skipped, so
    // "04ZZ0100" gives the LRC of "040100".
    EXPECT_EQ(Lrc("0410000fa0"), 0x3D);
    EXPECT_EQ(Lrc("04ZZ0100"), 0xFB);
    // Odd length: k = round-half-even(len / 2); "041" has k = 2, the lone digit counts as 0x1.
    EXPECT_EQ(Lrc("041"), static_cast<std::uint8_t>(0x100 - 0x04 - 0x01));
    // "04101" has k = 2 (2.5 rounds to 2): the lone digit is left out.
    EXPECT_EQ(Lrc("04101"), static_cast<std::uint8_t>(0x100 - 0x04 - 0x10));
}

TEST(CommandFrames, BytesOnTheWire)
{
    // Command frames: 0x12, a length byte counting itself, the kind 0x03 and the text, then 0x03,
    // ':', the hex text, two upper-case LRC digits and CR LF. Controller frames put 0x03 in front.
    // For "040100": 1 + 1 + 11 = 13 = 0x0D.
    const struct {
        const char *name;
        QByteArray frame;
        QByteArray expected;
    } rows[] = {
        {"timer poll 04 01 00", unitCommandFrame("040100"),
         bytes({0x12, 0x0D, 0x03, 0x3A, 0x30, 0x34, 0x30, 0x31, 0x30, 0x30, 0x46, 0x42, 0x0D, 0x0A})},
        {"poll of controller 1", controllerCommandFrame("010347000002"),
         bytes({0x03, 0x12, 0x13, 0x03, 0x3A, 0x30, 0x31, 0x30, 0x33, 0x34, 0x37, 0x30, 0x30, 0x30, 0x30, 0x30,
                0x32, 0x42, 0x33, 0x0D, 0x0A})},
        {"set-point 130 to controller 1", controllerCommandFrame("010647010514"),
         QByteArray("\x03\x12\x13\x03:01064701051498\r\n")},
        {"volume read", unitCommandFrame("0407"), QByteArray("\x12\x0B\x03:0407F5\r\n")},
        {"port set-up 5/0/1/2", portSetupPacket(5, 0, 1, 2), bytes({0x12, 0x06, 0x09, 0x05, 0x00, 0x03, 0x02})},
        {"port set-up defaults", portSetupPacket(5, 0, 0, 0), bytes({0x12, 0x06, 0x09, 0x05, 0x00, 0x01, 0x00})},
    };
    // Compared as spaced hex so a failure shows which byte differs.
    for (const auto &r : rows)
        EXPECT_EQ(r.frame.toHex(' '), r.expected.toHex(' ')) << r.name;
}

TEST(CommandFrames, LongestCommandGivesFortyFourBytes)
{
    // "0409" plus 32 digits is 36 characters. The frame is 0x12, the length, 0x03, ':', 36, 2 LRC
    // digits and CR LF, 44 bytes in all. The length byte, 43, counts everything after the 0x12.
    const std::string wifi = "0409" + std::string(32, '0');
    const QByteArray f = unitCommandFrame(wifi);
    EXPECT_EQ(f.size(), 44);
    EXPECT_EQ(static_cast<std::uint8_t>(f[1]), 43);
}

TEST(CheckLine, AcceptsOnlyEvenParsableLinesWithTheirLrc)
{
    const struct {
        const char *line;
        bool ok;
    } rows[] = {
        {"01030401F40514EA", true}, {"01030401f40514ea", true}, {"01030401F40514EB", false},
        {"01030401F40514E", false}, {"0103X401F40514EA", false}, {"01030401F40514ZZ", false},
        {"00", true},
    };
    // The rows show checkLine rejects a wrong LRC, an odd length and a non-hex pair, and accepts
    // either case. "00" passes as an empty line whose LRC is that of no bytes, 0x00.
    for (const auto &r : rows) {
        std::vector<std::uint8_t> b;
        EXPECT_EQ(checkLine(r.line, &b), r.ok) << r.line;
    }
    std::vector<std::uint8_t> b;
    ASSERT_TRUE(checkLine("01030401F40514EA", &b));
    // On success the vector holds the data bytes without the trailing LRC byte.
    EXPECT_EQ(b, (std::vector<std::uint8_t>{0x01, 0x03, 0x04, 0x01, 0xF4, 0x05, 0x14}));
}

TEST_F(TimeStamps, SplitFrameStillMatchesAtEveryCut)
{
    const QByteArray full =
        textFrame(":01030401F40514EA\r\n") + balanceFrame("12.5 g\r\n") + textFrame(":0407F5\r\n");
    // cut1 walks every split point, and cut2 is either the same point (two pieces) or 7 bytes
    // later (three pieces). Splits therefore fall inside heads, text and the balance frame, and
    // the result must not depend on them.
    for (int cut1 = 1; cut1 < full.size(); ++cut1) {
        for (int cut2 : {cut1, std::min<int>(cut1 + 7, static_cast<int>(full.size()))}) {
            ReaderFixture f;
            f.feed(full.left(cut1));
            f.feed(full.mid(cut1, cut2 - cut1));
            f.feed(full.mid(cut2));
            ASSERT_EQ(f.got.lines.size(), 2u) << "cut at " << cut1 << "," << cut2;
            // 01 03 04 01 F4 05 14: the first line's seven bytes with its LRC removed.
            EXPECT_EQ(f.got.lines[0].size(), 7u);
            EXPECT_EQ(f.got.lines[1], (std::vector<std::uint8_t>{0x04, 0x07}));
            EXPECT_EQ(f.got.balance, QByteArray("12.5 g\r\n"));
        }
    }
}

TEST_F(TimeStamps, TextStreamRules)
{
    const struct {
        const char *name;
        std::vector<std::string> frames; // kind-3 payloads in order
        std::vector<std::vector<std::uint8_t>> lines;
    } rows[] = {
        {"line split over two frames", {":01030401F4", "0514EA\r\n"}, {{0x01, 0x03, 0x04, 0x01, 0xF4, 0x05, 0x14}}},
        {"two lines in one frame, in order", {":0407F5\r\n:040102FFFFFB\r\n"}, {{0x04, 0x07}, {0x04, 0x01, 0x02, 0xFF, 0xFF}}},
        {"garbage before the last colon is skipped", {"x:zz\x01:0407F5\r\n"}, {{0x04, 0x07}}},
        {"bad LRC drops the line", {":0407F6\r\n:0407F5\r\n"}, {{0x04, 0x07}}},
        {"odd length drops the line", {":0407F\r\n"}, {}},
        {"unparsable pair drops the line", {":04G7F5\r\n"}, {}},
        {"empty line is not handed on", {":\r\n:0407F5\r\n"}, {{0x04, 0x07}}},
        {"CR LF without a colon keeps the text", {"abc\r\n", ":0407F5\r\n"}, {{0x04, 0x07}}},
        {"line split between CR and LF", {":04", "07F5\r", "\n"}, {{0x04, 0x07}}},
    };
    // Each row feeds its payloads as separate kind-3 frames to a fresh reader. Per the rows, text
    // gathers across frames until CR LF, text before the last ':' is discarded, and lines that are
    // empty or have an odd length, a bad pair or a bad LRC are not handed on.
    for (const auto &r : rows) {
        ReaderFixture f;
        for (const std::string &p : r.frames)
            f.feed(textFrame(p));
        EXPECT_EQ(f.got.lines, r.lines) << r.name;
    }
}

TEST_F(TimeStamps, AccumulatorIsEmptiedBeyondFifteenHundredCharacters)
{
    ReaderFixture f;
    // Seven 200-char payloads make 1400 characters, which are kept. The eighth would make 1600,
    // beyond 1500, and empties the accumulator, after which a valid line still decodes.
    const std::string junk(200, 'x');
    for (int i = 0; i < 7; ++i)
        f.feed(textFrame(junk));
    EXPECT_EQ(f.reader.accumulator().size(), 1400u);
    f.feed(textFrame(junk));
    EXPECT_TRUE(f.reader.accumulator().empty());
    f.feed(textFrame(":0407F5\r\n"));
    EXPECT_EQ(f.got.lines.size(), 1u);
}

TEST_F(TimeStamps, FrameKindsAndLengths)
{
    ReaderFixture f;
    f.feed(bytes({0xFC, 0x02, 0x02}));                       // kind 2, L = 2: nothing for the FIFO
    EXPECT_TRUE(f.got.balance.isEmpty());
    f.feed(balanceFrame("0123456789"));                      // L = 12: ten bytes
    EXPECT_EQ(f.got.balance, QByteArray("0123456789"));
    f.feed(bytes({0x55, 0xAA, 0xFC, 0x00}));                 // stray bytes, then L = 0: skipped
    f.feed(bytes({0xFC, 0x03, 0x09, 0x01}));                 // set-up acknowledgement
    f.feed(bytes({0xFC, 0x04, 0x07, 0x41, 0x42}));           // unknown kind
    EXPECT_EQ(f.got.otherKinds, (std::vector<int>{0x09, 0x07}));
    f.feed(balanceFrame("Z"));
    EXPECT_EQ(f.got.balance, QByteArray("0123456789Z"));
    // After all these feeds no begun frame is left waiting for its tail.
    EXPECT_FALSE(f.reader.inFrame());
}

// A begun frame lives until its tail arrives or the line has been quiet for
// the budget (100 ms), counted from the last read that brought bytes; an
// empty read is what shows the quiet. Each step: ms later, then bytes fed (or,
// when empty, a read that found nothing).
TEST_F(TimeStamps, BegunFrameWaitsForItsTailUntilTheLineIsQuiet)
{
    const QByteArray frame = balanceFrame("0123456789"); // 13 bytes, the head is 3
    const struct Step {
        int ms;
        int from, to; // bytes of the frame fed; from == to: an empty read
    } tailReadLate[] = {{0, 0, 3}, {405, 3, 13}},
      quietTooLong[] = {{0, 0, 3}, {50, 3, 3}, {60, 3, 3}},
      quietButKept[] = {{0, 0, 3}, {99, 3, 3}, {1, 3, 13}},
      tricklingIn[] = {{0, 0, 3}, {90, 3, 3}, {5, 3, 6}, {90, 6, 6}, {5, 6, 13}},
      onlyEmptyReadsCount[] = {{0, 0, 3}, {30, 3, 3}, {300, 3, 13}};
    const struct {
        const char *name;
        const Step *steps;
        int n;
        bool whole; // the frame's ten bytes reach the FIFO
    } rows[] = {
        {"tail read 405 ms after the head", tailReadLate, 2, true},
        {"line quiet for 110 ms", quietTooLong, 3, false},
        {"line quiet for 99 ms", quietButKept, 3, true},
        {"bytes trickling in keep it alive", tricklingIn, 5, true},
        {"an early empty read, then the tail", onlyEmptyReadsCount, 3, true},
    };
    for (const auto &r : rows) {
        ReaderFixture f;
        for (int i = 0; i < r.n; ++i) {
            // Each step moves now by ms × 1,000,000. A step with from == to calls expire, a read
            // that found nothing, instead of feed. In "line quiet for 110 ms" the empty reads come
            // 50 and 110 ms after the head, past the 100 ms budget, so the frame is dropped. In
            // "an early empty read" the only empty read is at 30 ms, so the tail at 330 ms still
            // completes it.
            f.now += static_cast<std::uint64_t>(r.steps[i].ms) * 1000000ull;
            if (r.steps[i].from == r.steps[i].to)
                f.reader.expire(f.now);
            else
                f.feed(frame.mid(r.steps[i].from, r.steps[i].to - r.steps[i].from));
        }
        EXPECT_EQ(f.got.balance, r.whole ? QByteArray("0123456789") : QByteArray()) << r.name;
        EXPECT_EQ(f.reader.droppedFrames(), r.whole ? 0u : 1u) << r.name;
        // Whatever happened, the next frame is read whole.
        if (!r.whole)
            f.feed(frame.mid(3));
        f.feed(balanceFrame("ok"));
        EXPECT_TRUE(f.got.balance.endsWith("ok")) << r.name;
    }
}

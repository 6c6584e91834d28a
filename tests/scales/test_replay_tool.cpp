// voren-scales as a black box: scripts in, one line per tick out.
#include "support/runtool.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Exit code (-1 until the tool is run), standard output split into lines, and standard error.
struct Replay {
    int code = -1;
    QStringList lines;
    QString err;
};

// voren-scales with the script on its standard input, in the given locale.
Replay replay(const QStringList &args, const QByteArray &script, const char *locale = "C")
{
    // LC_ALL sets the tool's locale, which chooses the decimal separator it reads and prints; the
    // script goes in on standard input.
    const ToolRun r = runTool(QStringLiteral(VOREN_SCALES_BIN), args,
                              ToolOptions().set(QStringLiteral("LC_ALL"), QString::fromLatin1(locale)).input(script));
    // SkipEmptyParts drops the empty piece after the final newline, so the number of lines equals
    // the number of ticks.
    return {r.code, r.text().split(QLatin1Char('\n'), Qt::SkipEmptyParts), r.err};
}

// A script line of hex bytes is one tick's input. A bare newline is a tick with no bytes, and
// "hide", "show" and "wait N" are control lines.
QByteArray hex(const QByteArray &bytes) { return bytes.toHex() + '\n'; }

} // namespace

TEST(ReplayTool, ModelsAsTheDialogShowsThem)
{
    struct Row {
        const char *model;
        QByteArray script;
        // Tab-separated: reading row, net row, stability, and whether Enter would accept.
        const char *last; // the line after the last tick
        int ticks;
    };
    // "wait 5010" ticks every 10 ms, so the second model-12 row prints 1 + 501 = 502 lines; by
    // then 5 s have passed and 10.00 stays on screen but shows "wait". In the first model-12 row,
    // the jump to 100 is held, so the net is 10.00 - 10 = 0.00.
    const Row rows[] = {
        {"0", hex("ST,GS  12") + hex(".345 g S \r\n"), "12.3450\t2.3450\tstable\taccept", 2},
        {"1", hex("  12.345 g U \r\n"), "12.3450\t2.3450\tunstable\taccept", 1},
        {"2", hex("S  W  -12.345 g  \r\n"), "Отр. вес\tОжидайте\tstable\twait", 1},
        {"3", hex("N     + 12.3H g      \r\n"), "Ожидайте\tОшибка преобразования\tstable\twait", 1},
        {"5", hex("\r\n") + hex("  12.3456 g"), "12.3456\t2.3456\tstable\taccept", 2},
        {"6", hex("ST,GS,    12.3456 g     \r\n"), "12.3456\t2.3456\tstable\taccept", 1},
        {"7", hex("OL,+9999.999 g \r\n"), "Ожидайте\tПерегрузка\tunstable\twait", 1},
        {"8", hex("N   12.345 g  \r\n"), "12.3450\t2.3450\tstable\taccept", 1},
        {"9", hex("      12.345 g  \r\n"), "12.3450\t2.3450\tstable\taccept", 1},
        // The tail " 5" taken while hidden stays in front of the line: its
        // status field no longer starts with 'S', the number field still counts.
        {"10", "hide\n" + hex(" 5") + "show\n" + hex("S,-  12.340 g\r\n"), "Отр. вес\tОжидайте\tunstable\twait", 2},
        {"11", hex("X       12.3400 g\r\n"), "Ожидайте\tОжидайте\tstable\twait", 1},
        {"12", hex("        10.000 g  \r\n") + hex("       100.000 g  \r\n"), "10.00\t0.00\tstable\taccept", 2},
        {"12", hex("        10.000 g  \r\n") + "wait 5010\n", "10.00\t0.00\tstable\twait", 502},
        {"4", hex(QByteArray("ST,GS 1E400   g S \r\n")), "Ошибка преобразования\tОжидайте\tstable\twait", 1},
    };
    for (const Row &r : rows) {
        const Replay run = replay({QStringLiteral("replay"), QStringLiteral("--model"), QString::fromLatin1(r.model),
                                 QStringLiteral("--bottle"), QStringLiteral("10")},
                                r.script);
        ASSERT_EQ(run.code, 0) << r.model << run.err.toStdString();
        // Checked before reading last() so that an empty output fails cleanly instead of reading
        // past the list.
        ASSERT_EQ(run.lines.size(), r.ticks) << r.model;
        EXPECT_EQ(run.lines.last(), QString::fromUtf8(r.last)) << r.model;
    }
}

TEST(ReplayTool, RegionalSeparatorRowTwoAndHiddenStart)
{
    const QByteArray line = hex("ST,GS  12.345 g S \r\n");
    Replay ru = replay({QStringLiteral("replay"), QStringLiteral("--model"), QStringLiteral("0"), QStringLiteral("--bottle"),
                      QStringLiteral("2,5")},
                     line, "ru_RU.UTF-8");
    ASSERT_EQ(ru.code, 0);
    // A Russian locale reads "2,5" with a comma: 12.345 - 2.5 = 9.845 prints as "9,8450".
    EXPECT_EQ(ru.lines.value(0), QStringLiteral("12,3450\t9,8450\tstable\taccept"));
    Replay row2 = replay({QStringLiteral("replay"), QStringLiteral("--model"), QStringLiteral("0"), QStringLiteral("--row"),
                        QStringLiteral("2")},
                       line);
    // Row 2 hides the net row, so the second field is empty.
    EXPECT_EQ(row2.lines.value(0), QStringLiteral("12.3450\t\tstable\taccept"));
    // The first line arrives while hidden and prints only waiting texts. After "show" the same
    // line is accepted, and with no --bottle the net equals the reading.
    Replay hidden = replay({QStringLiteral("replay"), QStringLiteral("--model"), QStringLiteral("0"), QStringLiteral("--hidden")},
                         line + "show\n" + line);
    ASSERT_EQ(hidden.lines.size(), 2);
    EXPECT_EQ(hidden.lines[0], QStringLiteral("Ожидайте\tОжидайте\tstable\twait"));
    EXPECT_EQ(hidden.lines[1], QStringLiteral("12.3450\t12.3450\tstable\taccept"));
}

// The dialog's corner after a hidden tick (DialogRig tests the same rows):
// "show" comes right after the tick before it, so the bytes that tick took
// are parsed with the rest of their line; a whole interval later they are gone.
TEST(ReplayTool, BytesOfTheLastHiddenTickAsTheDialogTreatsThem)
{
    const QByteArray line = hex("ST,GS   5.000 g S \r\n");
    const QByteArray head = hex("ST,GS   5.0"), tail = hex("00 g S \r\n");
    // "show" right after the hidden tick keeps that tick's bytes, whole or split. A "wait 10" or
    // two empty ticks in between throw them away, leaving the screen waiting.
    const struct {
        QByteArray script;
        const char *last;
    } rows[] = {
        {line + "show\n\n", "5.0000\t5.0000\tstable\taccept"},
        {head + "show\n" + tail, "5.0000\t5.0000\tstable\taccept"},
        {line + "wait 10\nshow\n\n", "Ожидайте\tОжидайте\tstable\twait"},
        {head + "wait 10\nshow\n" + tail, "Ожидайте\tОжидайте\tstable\twait"},
        {line + "\n\nshow\n\n", "Ожидайте\tОжидайте\tstable\twait"},
    };
    for (const auto &r : rows) {
        const Replay run =
            replay({QStringLiteral("replay"), QStringLiteral("--model"), QStringLiteral("0"), QStringLiteral("--hidden")},
                    r.script);
        ASSERT_EQ(run.code, 0) << run.err.toStdString();
        // value() returns an empty string if there is no output, so the comparison fails instead
        // of going out of range.
        EXPECT_EQ(run.lines.value(run.lines.size() - 1), QString::fromUtf8(r.last)) << r.script.toStdString();
    }
}

// Capture prints every byte it read as spaced lowercase hex on one line; the empty tick between
// "DE" and "F" adds no separator.
TEST(ReplayTool, CaptureAndBadInput)
{
    const Replay cap = replay({QStringLiteral("capture")}, hex("ABC\r\nDE") + "\n" + hex("F"));
    ASSERT_EQ(cap.code, 0) << cap.err.toStdString();
    EXPECT_EQ(cap.lines.value(0), QStringLiteral("41 42 43 0d 0a 44 45 46"));

    const Replay bad = replay({QStringLiteral("replay"), QStringLiteral("--model"), QStringLiteral("0")}, "zz\n");
    // Input that is not hex ends the run with code 1 and an error naming the script line, while a
    // missing --model gives code 2.
    EXPECT_EQ(bad.code, 1);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("Строка 1"))) << bad.err.toStdString();
    const Replay noModel = replay({QStringLiteral("replay")}, "");
    EXPECT_EQ(noModel.code, 2);
}

// The worker thread against voren-sim's faults on the line: frames whose tail
// comes late, a frame begun in the same write as the set-up acknowledgement,
// late replies and late poll replies around a set-point echo, balance lines
// cut over frames or packed two in one, stray bytes with 0xFC and frames of
// unknown kinds, and a controller that falls silent and comes back.
#include "withsim.h"

#include <QElapsedTimer>
#include <cmath>

namespace {

// Whole balance lines in a text: the part before the first CR LF may be the
// tail of a line drained before, the part after the last one not yet whole.
QStringList wholeLines(const QString &text)
{
    QStringList lines = text.split(QStringLiteral("\r\n"));
    lines.removeLast();
    return lines;
}

} // namespace

TEST_F(WithSim, FrameBegunWithTheAcknowledgementIsKeptAcrossTheStartUpPause)
{
    // The unit writes the head of a balance frame together with the
    // acknowledgement and its tail 5 ms later; the worker reads the head in
    // its acknowledgement wait and the tail only after a busy first pass.
    ok(QStringLiteral("model off"));
    ok(QStringLiteral("ackline 5"));
    engine_->start();
    QString got;
    EXPECT_TRUE(spinUntil(
        [&] {
            got += drainFifo();
            return got.contains(QStringLiteral("AFTER-ACK\r\n"));
        },
        3000))
        << got.toStdString();
    // Again after the port was lost and reopened.
    ok(QStringLiteral("drop 300"));
    EXPECT_TRUE(spinUntil(
        [&] {
            got += drainFifo();
            return got.count(QStringLiteral("AFTER-ACK\r\n")) >= 2;
        },
        5000))
        << got.toStdString();
    EXPECT_EQ(got, QStringLiteral("AFTER-ACK\r\nAFTER-ACK\r\n"));
    engine_->stop();
}

TEST_F(WithSim, LateFrameTailsLoseNoBalanceLineAndNoReply)
{
    ok(QStringLiteral("tail 10"));
    ok(QStringLiteral("model off"));
    ok(QStringLiteral("weight 7.5"));
    ok(QStringLiteral("interval 90"));
    ok(QStringLiteral("volume 99"));
    ok(QStringLiteral("duration 2 321"));
    engine_->start();
    ASSERT_TRUE(spinUntil([] { return temperature[1].load() > 0; }, 3000));
    // The lines made from here on, all while the port is open.
    const int before = linesMade();
    ok(QStringLiteral("model 1"));
    QString got;
    spinUntil(
        [&] {
            got += drainFifo();
            return false;
        },
        2500);
    ok(QStringLiteral("model off"));
    const int made = linesMade() - before;
    ASSERT_GT(made, 10);
    spinUntil(
        [&] {
            got += drainFifo();
            return got.count(QStringLiteral("\r\n")) >= made;
        },
        2000);
    engine_->stop();
    QStringList lines = got.split(QStringLiteral("\r\n"));
    lines.removeLast(); // the empty text after the last CR LF
    EXPECT_EQ(lines.size(), made) << got.toStdString();
    for (const QString &l : lines)
        EXPECT_EQ(l, QStringLiteral("   7.500 g S ")); // every line whole
    // The start-up reads answered by their first reply: a read goes out
    // again only while a pass's sending outlasts its 100 ms repeat delay
    // before the reply is read, a few times at most (a lost reply repeats it
    // every pass, a hundred times).
    EXPECT_EQ(soundlevel.load(), 99);
    EXPECT_EQ(timeset[1].load(), 321);
    EXPECT_LE(received(QStringLiteral("0407")), 3);
    EXPECT_LE(received(QStringLiteral("040601")), 3);
}

// The echo rule itself (what counts as the echo, late poll replies before
// it, one report per set-point) is test_replyhandler's table; here, what only
// the real line and clock show: a wrong echo from the device, and an echo
// late on the wire within and past the time-out.
TEST_F(WithSim, SetpointEchoIsReportedOnceWhateverComesBeforeIt)
{
    const struct {
        const char *name;
        const char *faults[2];
        int errors;
    } rows[] = {
        {"late poll reply, then a wrong echo", {"latepoll 1 1", "wrongecho 1 1"}, 1},
        {"echo 200 ms late", {"delay 1 200", nullptr}, 0},
        {"echo 900 ms late", {"delay 1 900", nullptr}, 1},
    };
    int value = 100;
    for (const auto &r : rows) {
        errors_.store(0);
        engine_->start();
        ASSERT_TRUE(spinUntil([] { return temperature[1].load() > 0 && temperature[2].load() > 0; }, 3000));
        for (const char *f : r.faults)
            if (f)
                ok(QString::fromLatin1(f));
        ++value;
        const int writesBefore = received(QStringLiteral("01064701"));
        const int pollsBefore = received(QStringLiteral("01034700"));
        setpoint[1].store(value);
        needsettemp[1].store(1);
        const QString expected = QStringLiteral("setpoint=%1.0").arg(value);
        EXPECT_TRUE(spinUntil([&] { return sim_.command(QStringLiteral("status")).contains(expected); }, 3000))
            << r.name;
        if (r.errors > 0) {
            EXPECT_TRUE(spinUntil([&] { return errors_.load() > 0; }, 3000)) << r.name;
        }
        // The controller is polled again after the echo's wait, and a second
        // poll goes out only after the late echo (it comes first on the line)
        // was read: from then on, a second report would already be there.
        EXPECT_TRUE(spinUntil([&] { return received(QStringLiteral("01034700")) >= pollsBefore + 2; }, 5000))
            << r.name << ": the controller's polls did not go on";
        QCoreApplication::processEvents();
        engine_->stop();
        EXPECT_EQ(errors_.load(), r.errors) << r.name;
        EXPECT_EQ(received(QStringLiteral("01064701")), writesBefore + 1) << r.name; // never resent
        ok(QStringLiteral("delay 1 0"));
        ok(QStringLiteral("latepoll 1 0"));
        ok(QStringLiteral("wrongecho 1 0"));
    }
}

TEST_F(WithSim, BalanceLinesCutOverFramesOrPackedTwoInAFrameArriveWhole)
{
    ok(QStringLiteral("model 1"));
    ok(QStringLiteral("weight 3.25"));
    ok(QStringLiteral("interval 50"));
    engine_->start();
    ASSERT_TRUE(spinUntil([] { return temperature[1].load() > 0; }, 3000));
    for (const char *mode : {"split", "double", "normal"}) {
        ok(QStringLiteral("balanceframes ") + QLatin1String(mode));
        drainFifo();
        spinFor(200);
        drainFifo(); // from here on every frame is of this mode
        QString got;
        spinUntil(
            [&] {
                got += drainFifo();
                return got.count(QStringLiteral("\r\n")) >= 12;
            },
            3000);
        const QStringList lines = wholeLines(got);
        ASSERT_GE(lines.size(), 11) << mode;
        for (int i = 1; i < lines.size(); ++i)
            EXPECT_EQ(lines[i], QStringLiteral("   3.250 g S ")) << mode << " " << i;
    }
    engine_->stop();
}

TEST_F(WithSim, StrayBytesWithStartBytesAndUnknownFramesCostOnlyWhatTheyCover)
{
    ok(QStringLiteral("model 1"));
    ok(QStringLiteral("weight 1.5"));
    ok(QStringLiteral("interval 60"));
    ok(QStringLiteral("duration 1 500"));
    engine_->start();
    ASSERT_TRUE(spinUntil([] { return temperature[1].load() > 0; }, 3000));
    ok(QStringLiteral("garbage 400 fc"));
    ok(QStringLiteral("oddframes 60"));
    ok(QStringLiteral("garbage 100 fc"));
    ok(QStringLiteral("temp 2 66"));
    ok(QStringLiteral("press 1"));
    // The unit's and the controllers' replies get through again.
    EXPECT_TRUE(spinUntil([] { return timerleft[0].load() > 0 && timerleft[0].load() <= 500; }, 3000));
    EXPECT_TRUE(spinUntil([] { return std::fabs(temperature[2].load() - 66) < 2; }, 3000));
    // And the balance lines do, once the bogus frames are behind.
    spinFor(300);
    drainFifo();
    QString got;
    spinUntil(
        [&] {
            got += drainFifo();
            return got.count(QStringLiteral("\r\n")) >= 10;
        },
        3000);
    const QStringList lines = wholeLines(got);
    ASSERT_GE(lines.size(), 9);
    for (int i = 1; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], QStringLiteral("   1.500 g S ")) << i;
    engine_->stop();
}

TEST_F(WithSim, ControllerSilentForFiveSecondsGoesOfflineAndComesBack)
{
    engine_->start();
    ASSERT_TRUE(spinUntil([] { return temperature[1].load() > 0 && temperature[2].load() > 0; }, 3000));
    ASSERT_EQ(online[1].load(), 1);
    // An answer seen at t0 (a new temperature), then silence. The last
    // answer came no earlier than just before t0 (the test may see it a
    // little late), and offline comes more than 5000 ms after the last
    // answer: not before about t0 + 5000.
    ok(QStringLiteral("temp 1 41")); // from about 20; it heats slowly on from 41
    ASSERT_TRUE(spinUntil([] { return temperature[1].load() >= 40.5 && temperature[1].load() < 50; }, 5000));
    QElapsedTimer t;
    t.start();
    ok(QStringLiteral("silent 1 on"));
    bool twoStayed = true;
    EXPECT_TRUE(spinUntil(
        [&] {
            twoStayed = twoStayed && online[2].load() == 1;
            return online[1].load() == 0;
        },
        9000));
    EXPECT_GE(t.elapsed(), 5000 - 200);
    EXPECT_TRUE(twoStayed);
    ok(QStringLiteral("temp 1 77"));
    ok(QStringLiteral("silent 1 off"));
    EXPECT_TRUE(spinUntil([] { return online[1].load() == 1; }, 3000));
    EXPECT_TRUE(spinUntil([] { return std::fabs(temperature[1].load() - 77) < 2; }, 3000));
    engine_->stop();
}

// The worker thread against voren-sim on a pseudo-terminal: what the
// installation does shows up in the shared link state, and what the program
// asks for reaches the installation, also through faults on the line.
#include "withsim.h"

#include <cmath>

TEST_F(WithSim, TimersTemperaturesAndSetpointsFollowTheInstallation)
{
    ok(QStringLiteral("duration 2 100"));
    ok(QStringLiteral("duration 3 1"));
    ok(QStringLiteral("temp 1 55.5"));
    ok(QStringLiteral("temp 2 120"));
    engine_->start();
    ok(QStringLiteral("press 2"));
    ok(QStringLiteral("press 3"));
    EXPECT_TRUE(spinUntil([] { return timerleft[1].load() > 0 && timerleft[1].load() <= 100; }, 2000));
    EXPECT_TRUE(spinUntil([] { return timerleft[2].load() == 0; }, 3000));
    EXPECT_EQ(timerleft[0].load(), -1);
    EXPECT_TRUE(spinUntil([] { return std::fabs(temperature[1].load() - 55.5) < 2; }, 2000));
    EXPECT_TRUE(spinUntil([] { return std::fabs(temperature[2].load() - 120) < 2; }, 2000));
    EXPECT_EQ(timeset[1].load(), 100); // the duration reads at start
    ok(QStringLiteral("silence 3"));
    EXPECT_TRUE(spinUntil([] { return timerleft[2].load() == -6; }, 2000));

    // A set-point reaches its controller; its echo is no error (the cases
    // of the echo check are in test_replyhandler and test_link_sim_faults).
    const int pollsBefore = received(QStringLiteral("01034700"));
    setpoint[1].store(130);
    needsettemp[1].store(1);
    EXPECT_TRUE(spinUntil([&] { return sim_.command(QStringLiteral("status")).contains("setpoint=130.0"); }, 3000));
    EXPECT_TRUE(spinUntil([&] { return received(QStringLiteral("01034700")) >= pollsBefore + 2; }, 4000))
        << "the controller's polls did not go on after the set-point";
    QCoreApplication::processEvents();
    EXPECT_EQ(errors_.load(), 0);

    timeset[3].store(600);
    needtimewrite.store(1);
    EXPECT_TRUE(spinUntil([&] { return sim_.command(QStringLiteral("status")).contains("duration=600"); }, 3000));
    engine_->stop();
}

TEST_F(WithSim, BalanceLinesArriveWholeThroughSplitFramesGarbageAndBadLrc)
{
    ok(QStringLiteral("model 1"));
    ok(QStringLiteral("weight 12.345"));
    ok(QStringLiteral("interval 40"));
    ok(QStringLiteral("temp 1 61"));
    engine_->start();
    ASSERT_TRUE(spinUntil([] { return temperature[1].load() > 0 || temperature[2].load() > 0; }, 3000));
    drainFifo();
    ok(QStringLiteral("split on"));
    ok(QStringLiteral("badlrc 6"));
    ok(QStringLiteral("garbage 300"));
    ok(QStringLiteral("press 1"));
    QString got;
    spinUntil(
        [&] {
            got += drainFifo();
            return got.count(QStringLiteral("\r\n")) >= 25;
        },
        4000);
    // The first chunk may be the tail of a line read before the drain.
    const QStringList lines = got.mid(got.indexOf(QStringLiteral("\r\n")) + 2).split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 20);
    for (int i = 0; i + 1 < lines.size(); ++i)
        EXPECT_EQ(lines[i], QStringLiteral("  12.345 g S ")) << i;
    // The unit's replies still get through.
    EXPECT_TRUE(spinUntil([] { return timerleft[0].load() > 0; }, 3000));
    EXPECT_TRUE(spinUntil([] { return std::fabs(temperature[1].load() - 61) < 2; }, 3000));
    engine_->stop();
}

TEST_F(WithSim, NewBalanceBytesAreAnnouncedOnTheUiThreadOncePerDelivery)
{
    ok(QStringLiteral("model 1"));
    ok(QStringLiteral("interval 40"));
    int announced = 0;
    bool onUiThread = true;
    int withBytes = 0;
    bool drain = true;
    QObject::connect(engine_.get(), &Tcomengine::balanceArrived, &ui_, [&] {
        ++announced;
        onUiThread = onUiThread && QThread::currentThread() == ui_.thread();
        withBytes += engine_->input2().BufferReadSize() > 0 ? 1 : 0;
        if (drain)
            drainFifo();
    });
    engine_->start();
    EXPECT_TRUE(spinUntil([&] { return announced >= 10; }, 5000));
    EXPECT_TRUE(onUiThread);
    // The bytes are in the FIFO before they are announced. An announcement
    // may still find the FIFO empty: the delivery before it can have drained
    // its bytes together with its own (a slow UI thread, a sanitizer build).
    EXPECT_GT(withBytes, 0);

    // While the UI thread is busy, any number of lines share the one
    // announcement already on its way (the queue does not fill up).
    drain = false;
    spinFor(50);
    const int before = announced;
    const int madeBefore = linesMade();
    QThread::msleep(600);
    EXPECT_GE(linesMade() - madeBefore, 5);
    QCoreApplication::processEvents();
    EXPECT_GE(announced - before, 1);
    EXPECT_LE(announced - before, 2);
    // Once delivered, later bytes are announced again.
    const int after = announced;
    EXPECT_TRUE(spinUntil([&] { return announced > after; }, 3000));
    engine_->stop();
}

TEST_F(WithSim, LinkComesBackAfterTheInstallationDropsThePort)
{
    engine_->start();
    ASSERT_TRUE(spinUntil([] { return temperature[1].load() > 0 && temperature[2].load() > 0; }, 3000));
    EXPECT_TRUE(serialerror().isEmpty());
    ok(QStringLiteral("drop 1500"));
    EXPECT_TRUE(spinUntil([] { return !serialerror().isEmpty(); }, 3000));
    ok(QStringLiteral("temp 1 88"));
    ok(QStringLiteral("duration 4 50"));
    ok(QStringLiteral("press 4"));
    EXPECT_TRUE(spinUntil([] { return serialerror().isEmpty(); }, 5000));
    EXPECT_TRUE(spinUntil([] { return std::fabs(temperature[1].load() - 88) < 2; }, 3000));
    EXPECT_TRUE(spinUntil([] { return timerleft[3].load() > 0 && timerleft[3].load() <= 50; }, 2000));
    EXPECT_TRUE(sim_.command(QStringLiteral("status")).contains("port-setups=2 last-setup=09 05 00 01 00"));
    engine_->stop();
}

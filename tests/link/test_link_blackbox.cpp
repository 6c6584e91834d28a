// The worker thread seen from the far end of its serial port: a test-side
// pseudo-terminal peer records every frame with its arrival time and answers
// like the unit. Checks the frames, their order, spacing and cadence, the
// repeat requests, the set-point check and recovery after the port is lost.
#include "db/settings.h"
#include "link/comengine.h"
#include "link/linkstate.h"
#include "link/rdtsc.h"
#include "link/framecodec.h"
#include "link/serialtrace.h"
#include "link/seriallink.h"
#include "link/setzapros.h"
#include "linktesthelpers.h"
#include "ptypeer.h"
#include "support/tempdb.h"

#include <QCoreApplication>
#include <QFile>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using namespace comlink;
using Clock = std::chrono::steady_clock;

namespace {

long msBetween(Clock::time_point a, Clock::time_point b)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(b - a).count() / 1000);
}

std::vector<int> indexesOf(const std::vector<SentFrame> &f, const QByteArray &text)
{
    std::vector<int> out;
    for (int i = 0; i < static_cast<int>(f.size()); ++i)
        if (f[i].text == text)
            out.push_back(i);
    return out;
}

int countPrefix(const std::vector<SentFrame> &f, const QByteArray &prefix)
{
    int n = 0;
    for (const SentFrame &s : f)
        n += s.text.startsWith(prefix) ? 1 : 0;
    return n;
}

// Every transmission as the program stamped it on its send path, with the
// link's own clock: where the spacing is exact.
struct OwnStamps {
    std::mutex m; // protects sent
    std::vector<std::pair<std::uint64_t, QByteArray>> sent;
    std::vector<std::pair<std::uint64_t, QByteArray>> take()
    {
        std::lock_guard<std::mutex> l(m);
        return sent;
    }
};

class BlackBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetShared();
        SerialLink::setSendObserver([this](std::uint64_t at, const QByteArray &b) {
            std::lock_guard<std::mutex> l(own_.m);
            own_.sent.emplace_back(at, b);
        });
        path_ = db_.dir() + QStringLiteral("/port");
        settings::setsettings(QStringLiteral("com"), path_);
        peer_ = std::make_unique<PtyPeer>(path_);
        ASSERT_TRUE(peer_->open());
        peer_->setResponder(unitLikeAnswer);
        engine_ = std::make_unique<Tcomengine>(&ui_);
        engine_->errpotoktemp = [this] { errors_.fetch_add(1); };
    }
    void TearDown() override
    {
        engine_.reset();
        SerialLink::setSendObserver({});
        peer_.reset();
        resetShared();
    }

    TempDb db_;
    QString path_;
    QObject ui_;
    std::unique_ptr<PtyPeer> peer_;
    std::unique_ptr<Tcomengine> engine_;
    std::atomic<int> errors_{0};
    OwnStamps own_;
};

} // namespace

TEST_F(BlackBox, FramesOrderSpacingAndCadenceFromTheFirstSetupPacket)
{
    engine_->start();
    spinFor(2300);
    setpoint[1].store(130);
    needsettemp[1].store(1);
    setSsid("Lab42");
    needssidwrite.store(1);
    spinFor(1300);
    engine_->stop();
    // The peer may still be reading the last frame.
    spinUntil([&] { return peer_->frames().size() >= own_.take().size(); }, 2000);
    const std::vector<SentFrame> f = peer_->frames();
    ASSERT_GT(f.size(), 20u);

    // Start: set-up packet, then in the first pass the duration and volume
    // reads, after the timer poll when that fell due during the opening.
    EXPECT_EQ(f[0].bytes.toHex(' '), QByteArray("12 06 09 05 00 01 00"));
    const std::vector<int> firstReads = indexesOf(f, "040600");
    ASSERT_FALSE(firstReads.empty());
    const int s0 = firstReads[0];
    EXPECT_TRUE(s0 == 1 || (s0 == 5 && f[1].text == "040100" && f[4].text == "040103")) << s0;
    const QByteArray start[] = {"040600", "040601", "040602", "040603", "0407"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(f[s0 + i].text, start[i]) << i;
    // Answered at once, so repeated only while a reply waits to be read
    // (a busy machine may delay one past the 100 ms repeat delay), never
    // after it was read: none in the last second of the run.
    EXPECT_GE(countPrefix(f, "0406"), 4);
    EXPECT_LE(countPrefix(f, "0406"), 12);
    EXPECT_GE(countPrefix(f, "0407"), 1);
    EXPECT_LE(countPrefix(f, "0407"), 3);
    for (const SentFrame &s : f) {
        if (s.text.startsWith("0406") || s.text == "0407") {
            EXPECT_GT(msBetween(s.at, f.back().at), 1000) << s.text.constData();
        }
    }
    EXPECT_EQ(timeset[2].load(), 0x0708);
    EXPECT_EQ(soundlevel.load(), 0x7F);

    // Every transmission at least 60 ms after the one before, and the first
    // frame after the set-up packet 200 ms after it (100 ms of reading, then
    // 100 ms after the acknowledgement): exact on the program's own stamps.
    const auto own = own_.take();
    ASSERT_EQ(own.size(), f.size());
    EXPECT_EQ(own[0].second, f[0].bytes);
    EXPECT_GE(ElapsedMs(own[1].first, own[0].first), 200);
    for (std::size_t i = 1; i < own.size(); ++i)
        EXPECT_GE(ElapsedMs(own[i].first, own[i - 1].first), 60) << "frame " << i;

    // The peer sees the same frames in the same order. Its stamps are taken
    // when its thread gets to read, which may be late for any one frame, so
    // it checks the cadence over many frames, with room for one late read.
    for (std::size_t i = 0; i < f.size(); ++i)
        EXPECT_EQ(f[i].bytes, own[i].second) << "frame " << i;
    EXPECT_GE(msBetween(f.front().at, f.back().at), 60L * static_cast<long>(f.size() - 1) - 50);

    // Timer poll: all four in a row, groups 250 ms apart at the earliest.
    const std::vector<int> polls = indexesOf(f, "040100");
    ASSERT_GE(polls.size(), 5u); // about 9 in the 3.6 s; fewer when the machine is busy
    EXPECT_GE(ElapsedMs(own[polls[0]].first, own[0].first), 200);
    for (std::size_t g = 0; g < polls.size(); ++g) {
        const int i = polls[g];
        ASSERT_LT(i + 3, static_cast<int>(f.size()));
        EXPECT_EQ(f[i + 1].text, "040101");
        EXPECT_EQ(f[i + 2].text, "040102");
        EXPECT_EQ(f[i + 3].text, "040103");
        if (g > 0) {
            // The period runs from the moment a group's first poll went out,
            // so two groups are never closer than that on the line, also when
            // a group's first frame had to wait for the spacing.
            const std::int64_t gap = ElapsedMs(own[i].first, own[polls[g - 1]].first);
            EXPECT_GT(gap, 250) << "group " << g;
            // Upper bound generous enough for a sanitizer build on a busy
            // machine; a stalled poll would show seconds.
            EXPECT_LE(gap, 1000);
        }
    }
    const long span = msBetween(f[polls.front()].at, f[polls.back()].at);
    EXPECT_GE(span, 250L * static_cast<long>(polls.size() - 1) - 50);

    // Controller polls: 2 first, then in turn, 500 ms apart at the earliest.
    std::vector<int> ctl;
    for (int i = 0; i < static_cast<int>(f.size()); ++i)
        if (f[i].controller && f[i].text.mid(2, 2) == "03")
            ctl.push_back(i);
    ASSERT_GE(ctl.size(), 4u);
    EXPECT_EQ(f[ctl[0]].bytes.toHex(' '), QByteArray("03 12 13 03 3a 30 32 30 33 34 37 30 30 30 30 30 32 42 32 0d 0a"));
    for (std::size_t k = 1; k < ctl.size(); ++k) {
        EXPECT_NE(f[ctl[k]].text.left(2), f[ctl[k - 1]].text.left(2));
        // Stamped more than 500 ms apart; a send may wait up to 60 ms for the spacing.
        EXPECT_GT(ElapsedMs(own[ctl[k]].first, own[ctl[k - 1]].first), 500 - 60);
    }
    EXPECT_DOUBLE_EQ(temperature[1].load(), 50.0);
    EXPECT_DOUBLE_EQ(temperature[2].load(), 62.5);
    EXPECT_EQ(online[1].load(), 1);

    // The set-point and the WiFi name.
    const std::vector<int> sp = indexesOf(f, "010647010514");
    ASSERT_EQ(sp.size(), 1u);
    EXPECT_EQ(f[sp[0]].bytes, QByteArray("\x03\x12\x13\x03:01064701051498\r\n"));
    EXPECT_EQ(errors_.load(), 0);
    const std::vector<int> wifi = indexesOf(f, "04094C61623432" + QByteArray(22, '0'));
    EXPECT_EQ(wifi.size(), 1u);
    EXPECT_EQ(ssid(), QByteArray("Lab42").leftJustified(16, '\0'));

    // Nothing else went out.
    for (const SentFrame &s : f) {
        const bool known = s.portSetup || s.text.startsWith("04010") || s.text.startsWith("04060") ||
                           s.text == "0407" || s.text == "010347000002" || s.text == "020347000002" ||
                           s.text == "010647010514" || s.text.startsWith("0409");
        EXPECT_TRUE(known) << s.bytes.toHex(' ').constData();
    }
}

TEST_F(BlackBox, WriteGroupsSendEveryMemberInOrder)
{
    engine_->start();
    // The start-up reads answered first (the volume read would overwrite the volume).
    ASSERT_TRUE(spinUntil([] { return soundlevel.load() == 0x7F && zaprostimeread[4].count.load() <= 0; }, 3000));
    peer_->clearFrames();
    const QString trace = db_.dir() + QStringLiteral("/dlog.log");
    linktrace::setTraceFile(trace);
    comlink::serialtrace.store(1);
    const std::uint16_t durations[4] = {60, 600, 2460, 65535};
    for (int d = 0; d < 4; ++d)
        timeset[d].store(durations[d]);
    needtimewrite.store(1);
    for (int d = 1; d <= 4; ++d)
        setzapros(zaprostimewrite[d], 7, 100);
    shim[0].store(4000);
    shim[1].store(250);
    needshimwrite.store(1);
    variant.store(2);
    needvariantwrite.store(1);
    soundlevel.store(200);
    needsoundwrite.store(1);
    needshimread.store(1);
    setzapros(zaprosshim[1], 10, 100);
    setzapros(zaprosshim[2], 10, 100);
    spinFor(1800);
    engine_->stop();
    const std::vector<SentFrame> f = peer_->frames();
    auto texts = [&](const QByteArray &prefix) {
        std::vector<QByteArray> out;
        for (const SentFrame &s : f)
            if (s.text.startsWith(prefix))
                out.push_back(s.text);
        return out;
    };
    // Every group goes out whole, every member in order. Groups raised by a
    // flag alone go out once; those with a repeat request are answered at
    // once, so they go out once more at most (while the replies wait to be
    // read on a busy machine).
    auto whole = [](std::vector<QByteArray> sent, const std::vector<QByteArray> &group, std::size_t maxTimes) {
        if (sent.empty() || sent.size() % group.size() != 0 || sent.size() / group.size() > maxTimes)
            return false;
        for (std::size_t i = 0; i < sent.size(); ++i)
            if (sent[i] != group[i % group.size()])
                return false;
        return true;
    };
    EXPECT_TRUE(whole(texts("0402"), {"040200003C", "0402010258", "040202099C", "040203FFFF"}, 2));
    EXPECT_TRUE(whole(texts("0410"), {"041000", "041001"}, 2));
    EXPECT_EQ(texts("0411"), (std::vector<QByteArray>{"0411000FA0", "04110100FA"}));
    EXPECT_EQ(texts("0413"), (std::vector<QByteArray>{"041302"}));
    EXPECT_EQ(texts("0405"), (std::vector<QByteArray>{"0405C8"}));
    EXPECT_EQ(shim[1].load(), 4000); // read back: the unit-like peer reports raw 0x109A = 4250
    for (int d = 1; d <= 4; ++d)
        EXPECT_EQ(zaprostimewrite[d].count.load(), 0) << d;

    // The trace holds every transmission and what was read.
    comlink::serialtrace.store(0);
    linktrace::setTraceFile({});
    QFile file(trace);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray log = file.readAll();
    EXPECT_TRUE(log.contains(" send " + framecodec::unitCommandFrame("0405C8").toHex().toUpper() + "   "));
    EXPECT_TRUE(log.contains(" read FC"));
}

// A set-point the controller never echoes: the worker's own time-out reports
// it once and the write is not repeated. (Which replies count as the echo is
// test_replyhandler's table.)
TEST_F(BlackBox, SetpointNotConfirmedGivesOneError)
{
    peer_->setResponder([](const SentFrame &f) -> QByteArray {
        if (f.controller && f.text.mid(2, 2) == "06")
            return {}; // silent on writes
        return unitLikeAnswer(f);
    });
    engine_->start();
    ASSERT_TRUE(spinUntil([&] { return indexesOf(peer_->frames(), "020347000002").size() >= 1; }, 2000));
    setpoint[2].store(90);
    needsettemp[2].store(1);
    EXPECT_TRUE(spinUntil([&] { return errors_.load() > 0; }, 2500));
    // The controller is polled twice more after the write: the wait is over
    // and a second report would be there by now.
    const auto pollsAfterWrite = [&] {
        const std::vector<SentFrame> f = peer_->frames();
        const std::vector<int> writes = indexesOf(f, "020647010384");
        int n = 0;
        if (!writes.empty())
            for (int i : indexesOf(f, "020347000002"))
                n += i > writes.front() ? 1 : 0;
        return n;
    };
    EXPECT_TRUE(spinUntil([&] { return pollsAfterWrite() >= 2; }, 3000));
    QCoreApplication::processEvents();
    engine_->stop();
    EXPECT_EQ(errors_.load(), 1);
    EXPECT_EQ(indexesOf(peer_->frames(), "020647010384").size(), 1u); // never resent
}

TEST_F(BlackBox, RepeatRequestsStopOnceAnsweredOrSpent)
{
    std::atomic<int> variantReads{0};
    peer_->setResponder([&](const SentFrame &f) -> QByteArray {
        if (f.text == "0412") // only the third send is answered
            return variantReads.fetch_add(1) + 1 == 3 ? replyFrame("041202") : QByteArray();
        if (f.text == "0408")
            return {}; // never answered
        return unitLikeAnswer(f);
    });
    std::atomic<int> nvoren{0};
    engine_->syncreadNvoren = [&] { nvoren.fetch_add(1); };
    engine_->start();
    spinFor(300);
    setzapros(zaprosvariant, 10, 100);
    setzapros(zaprosssid, 4, 100);
    spinFor(2200);
    engine_->stop();
    const std::vector<SentFrame> f = peer_->frames();
    // Answered at the third send: no more once the reply is read (one more
    // may go out while it waits to be read on a busy machine).
    EXPECT_GE(indexesOf(f, "0412").size(), 3u);
    EXPECT_LE(indexesOf(f, "0412").size(), 4u);
    EXPECT_EQ(indexesOf(f, "0408").size(), 4u);   // all four sends used, then idle
    EXPECT_EQ(variant.load(), 2);
    EXPECT_EQ(nvoren.load(), 1);
    // Resent after more than its 100 ms, on the program's own stamps.
    std::vector<std::uint64_t> r;
    for (const auto &[at, bytes] : own_.take())
        if (bytes == framecodec::unitCommandFrame("0408"))
            r.push_back(at);
    ASSERT_EQ(r.size(), 4u);
    for (std::size_t k = 1; k < r.size(); ++k)
        EXPECT_GT(ElapsedMs(r[k], r[k - 1]), 100);
}

TEST_F(BlackBox, LinkRecoversAfterThePortDisappearsAndReturns)
{
    engine_->start();
    ASSERT_TRUE(spinUntil([&] { return indexesOf(peer_->frames(), "040103").size() >= 2; }, 3000));
    EXPECT_TRUE(serialerror().isEmpty());
    peer_->drop();
    EXPECT_TRUE(spinUntil([] { return !serialerror().isEmpty(); }, 4000));
    peer_->clearFrames();
    ASSERT_TRUE(peer_->reopen());
    ASSERT_TRUE(spinUntil([&] { return indexesOf(peer_->frames(), "040103").size() >= 2; }, 5000));
    EXPECT_TRUE(serialerror().isEmpty());
    engine_->stop();
    const std::vector<SentFrame> f = peer_->frames();
    ASSERT_FALSE(f.empty());
    EXPECT_TRUE(f[0].portSetup); // the new port begins with the set-up packet
}

TEST_F(BlackBox, SetupPacketCarriesTheDefaultsForUnreadableStoredValues)
{
    // What the settings dialog shows for them: 9600 baud, 8 bits, one stop bit, no parity.
    settings::setsettings(QStringLiteral("speed"), QStringLiteral("abc"));
    settings::setsettings(QStringLiteral("WordLength"), QStringLiteral("5"));
    settings::setsettings(QStringLiteral("StopBits"), QStringLiteral("-1"));
    settings::setsettings(QStringLiteral("Parity"), QStringLiteral("7"));
    engine_->start();
    ASSERT_TRUE(spinUntil([&] { return !peer_->frames().empty(); }, 3000));
    engine_->stop();
    const std::vector<SentFrame> f = peer_->frames();
    ASSERT_TRUE(f[0].portSetup);
    EXPECT_EQ(f[0].bytes.toHex(' '), QByteArray("12 06 09 05 00 01 00"));
}

TEST_F(BlackBox, BalanceBytesReachTheFifoInOrderThroughGarbageAndSplitFrames)
{
    // Only this test writes to the port, so no answer lands inside its split frames.
    peer_->setResponder(nullptr);
    engine_->start();
    ASSERT_TRUE(spinUntil([&] { return peer_->frames().size() > 3; }, 2000));
    QByteArray expected;
    for (int i = 0; i < 40; ++i) {
        const QByteArray line = "W" + QByteArray::number(i).rightJustified(4, '0') + " 12.345 g\r\n";
        expected += line;
        QByteArray stream = "\x11\x22garbage" + QByteArray("\xFC\x00", 2) +
                            QByteArray(1, char(0xFC)) + char(line.size() + 2) + char(0x02) + line +
                            replyFrame("040100FFFF");
        const int cut = 1 + i % (static_cast<int>(stream.size()) - 1);
        peer_->send(stream.left(cut));
        QThread::msleep(3);
        peer_->send(stream.mid(cut));
    }
    TFIFOStream &fifo = engine_->input2();
    QByteArray got;
    spinUntil(
        [&] {
            const int n = fifo.BufferReadSize();
            if (n > 0) {
                QByteArray b(n, '\0');
                fifo.Read(b.data(), n);
                got += b;
            }
            return got.size() >= expected.size();
        },
        4000);
    engine_->stop();
    EXPECT_EQ(got.toStdString(), expected.toStdString());
}

TEST_F(BlackBox, StopFromInsideASynchronisedHandlerDoesNotDeadlock)
{
    // The handler stops the engine while the worker waits for it, as a
    // message box whose nested event loop reached a restart would.
    peer_->setResponder([](const SentFrame &f) -> QByteArray {
        if (f.controller && f.text.mid(2, 2) == "06")
            return {};
        return unitLikeAnswer(f);
    });
    bool stopped = false;
    engine_->errpotoktemp = [&] {
        engine_->stop();
        stopped = true;
    };
    engine_->start();
    spinFor(300);
    setpoint[1].store(100);
    needsettemp[1].store(1);
    EXPECT_TRUE(spinUntil([&] { return stopped; }, 3000));
    EXPECT_FALSE(engine_->isRunning());
    // Stopping and starting again many times while handlers run.
    std::atomic<int> reads{0};
    engine_->syncreadtime = [&] { reads.fetch_add(1); };
    for (int i = 0; i < 6; ++i) {
        engine_->restart();
        spinFor(i % 2 ? 60 : 500);
    }
    // The last run talks to the unit as usual.
    EXPECT_TRUE(spinUntil([&] { return reads.load() > 0; }, 5000));
    engine_->stop();
}

TEST_F(BlackBox, PortThatCannotBeOpenedIsRetriedAboutOnceASecond)
{
    peer_->drop();
    std::atomic<int> openings{0};
    engine_->syncpotok = [&] { openings.fetch_add(1); };
    engine_->start();
    spinFor(3500);
    EXPECT_FALSE(serialerror().isEmpty());
    // Retried (a slow start on a busy machine may cost one), and not
    // faster than once a second.
    EXPECT_GE(openings.load(), 2);
    EXPECT_LE(openings.load(), 5);
    EXPECT_EQ(online[1].load(), 1); // every opening marks the controllers present
    ASSERT_TRUE(peer_->reopen());
    EXPECT_TRUE(spinUntil([] { return serialerror().isEmpty(); }, 2500));
    EXPECT_TRUE(spinUntil([&] { return !peer_->frames().empty() && peer_->frames()[0].portSetup; }, 2000));
    engine_->stop();
}

TEST_F(BlackBox, BalanceBytesAndRepliesAreTakenWhileThePassWaits)
{
    // Each timer poll group's first reply carries a new value and comes with
    // a balance line. The group's last frame goes out some 180 ms later, after
    // the pass's pauses and spacing waits: by then the worker must have put
    // the line into the FIFO and the value into timerleft, not left them in
    // the port until the end of the pass.
    std::atomic<int> value{0};
    std::atomic<int> balanceBytes{0};
    peer_->setResponder([&](const SentFrame &f) -> QByteArray {
        if (f.text != "040100")
            return unitLikeAnswer(f);
        const int v = value.load() + 1;
        const QByteArray line = "B" + QByteArray::number(v).rightJustified(4, '0') + "\r\n";
        const QByteArray bytes = replyFrame("040100" + QByteArray::number(v, 16).rightJustified(4, '0').toUpper()) +
                                 char(0xFC) + char(line.size() + 2) + char(0x02) + line;
        balanceBytes.fetch_add(static_cast<int>(line.size()));
        value.store(v);
        return bytes;
    });
    struct GroupEnd {
        int sent, shown;          // the value the unit sent for the group, the one in timerleft
        int fifoBytes, unitBytes; // bytes in the FIFO, balance bytes the unit sent
    };
    std::mutex m; // protects ends
    std::vector<GroupEnd> ends;
    const QByteArray last = framecodec::unitCommandFrame("040103");
    TFIFOStream &fifo = engine_->input2();
    SerialLink::setSendObserver([&](std::uint64_t, const QByteArray &b) {
        if (b != last)
            return;
        std::lock_guard<std::mutex> l(m);
        ends.push_back({value.load(), timerleft[0].load(), fifo.BufferReadSize(), balanceBytes.load()});
    });
    engine_->start();
    spinFor(2500);
    engine_->stop();
    SerialLink::setSendObserver({});
    std::lock_guard<std::mutex> l(m);
    ASSERT_GE(ends.size(), 5u);
    int taken = 0;
    for (const GroupEnd &e : ends)
        taken += e.sent > 0 && e.shown == e.sent && e.fifoBytes == e.unitBytes ? 1 : 0;
    // One group may lose the race on a machine that stalls the peer's thread.
    EXPECT_GE(taken, static_cast<int>(ends.size()) - 1);
}

#include "link/linkworker.h"

#include "db/settings.h"
#include "link/fifostream.h"
#include "link/linkstate.h"
#include "link/passrest.h"
#include "link/portsettings.h"
#include "link/rdtsc.h"
#include "platform/platform.h"

#include <algorithm>

using namespace comlink;
using framecodec::hex2;
using framecodec::hex4;

namespace {

constexpr int kAckWaitMs = 200;      // the unit answers the set-up packet within a few ms
constexpr int kAckReadMs = 100;      // the port is read this long after the set-up packet in any case
constexpr int kAfterAckMs = 100;     // pause after the acknowledgement before the next frame
constexpr int kFrameWaitMs = 60;     // a whole frame at 57600 baud takes under 50 ms
constexpr int kRestCapMs = 20;      // longest rest at the end of a pass: how late a UI flag may be seen

} // namespace

LinkWorker::LinkWorker(LinkWorkerEnv env) : env_(std::move(env))
{
    reader_.onBalance = [this](const std::uint8_t *data, int count) {
        if (env_.fifo && env_.fifo->WriteDropping(data, count) > 0 && env_.balanceArrived)
            env_.balanceArrived();
    };
    reader_.onLine = [this](const std::vector<std::uint8_t> &bytes) {
        HandleReply(bytes, dialogue_, ReadTimeStamp(), env_.sync);
    };
    reader_.onOther = [this](std::uint8_t kind, const std::uint8_t *payload, int count) {
        if (kind == 0x09 && count == 1 && payload[0] == 0x01)
            ackSeen_ = true;
    };
    link_.setInputSink([this](const QByteArray &got) {
        reader_.feed(reinterpret_cast<const std::uint8_t *>(got.constData()), static_cast<int>(got.size()),
                     ReadTimeStamp());
    });
    link_.setWakeup(env_.wakeup);
}

void LinkWorker::sleep(int ms)
{
    const std::uint64_t now = platform::monotonicNs();
    const std::uint64_t deadline = (pauseEndNs_ > now ? pauseEndNs_ : now) + static_cast<std::uint64_t>(ms) * 1000000u;
    pauseEndNs_ = 0;
    if (deadline > now && !env_.terminated())
        link_.waitUntil(deadline, true);
}

void LinkWorker::pauseAfterCommand(int ms)
{
    const std::uint64_t end = platform::monotonicNs() + static_cast<std::uint64_t>(ms) * 1000000u;
    if (end > pauseEndNs_)
        pauseEndNs_ = end;
}

void LinkWorker::send(const QByteArray &frame)
{
    link_.sendFrame(frame, pauseEndNs_);
    pauseEndNs_ = 0;
}

void LinkWorker::endOfPassPause()
{
    // The rest begins where a pause still pending after the pass's last
    // command ends, and reaches from there to the worker's next own event.
    const std::uint64_t nowNs = platform::monotonicNs();
    const int pendingMs = pauseEndNs_ > nowNs ? static_cast<int>((pauseEndNs_ - nowNs) / 1000000u) : 0;
    const int rest = idleRestMs(ReadTimeStamp(), pollStamp_, controllerPollStamp_, dialogue_, kRestCapMs);
    sleep(std::max(1, rest - pendingMs));
}

void LinkWorker::readGroup(Trepzapros *z, int members, Flag &need, const char *prefix)
{
    // Any due member raises the group's flag; a raised flag sends every
    // member, answered or not, and counts each send.
    for (int d = 1; d <= members; ++d) {
        if (due(z[d], ReadTimeStamp())) {
            need.store(1);
            z[d].time.store(ReadTimeStamp());
        }
    }
    if (!need.load())
        return;
    for (int d = 0; d < members; ++d) {
        need.store(0);
        z[d + 1].count.fetch_sub(1);
        SendUnitCommand(prefix + std::to_string(d));
        pauseAfterCommand(20);
    }
}

bool LinkWorker::due(Trepzapros &z, std::uint64_t now) const
{
    return z.count.load() > 0 && ElapsedMs(now, z.time.load()) > z.delay.load();
}

void LinkWorker::startSteps()
{
    std::uint64_t now = ReadTimeStamp();
    dialogue_ = comlink::ControllerDialogue{};
    dialogue_.lastAnswer[1] = dialogue_.lastAnswer[2] = now;
    // A column the program has preset keeps its duration across a restart
    // of the link; the others start from the unit's default until read.
    for (int d = 0; d < 4; ++d)
        if (!timesetHeld[d].load())
            timeset[d].store(2460);
    needreconnect.store(1);
    now = ReadTimeStamp();
    dialogue_.lastAnswer[1] = dialogue_.lastAnswer[2] = now;
    controllerPollStamp_ = now;
    reader_.reset();
    dialogue_.waitSetpoint = false;
    dialogue_.lastController = 1;
    pollStamp_ = now;
    pollFlag_ = false;
    needsoundread.store(1);
    zaprossound.arm(100, 100, now);
    needtimeread.store(1);
    for (int d = 1; d <= 4; ++d)
        zaprostimeread[d].arm(100, 100, now);
}

void LinkWorker::potokRun()
{
    startSteps();
    while (!env_.terminated())
        pass();
    link_.close();
}

void LinkWorker::syncpotok()
{
    const QString name = SerialLink::portNameFor(settings::getsettings(QStringLiteral("com"), QStringLiteral("1")));
    QString text;
    const int code = link_.open(name, &text);
    if (code != 0) {
        if (code != lastErrorCode_)
            setSerialerror(text.isEmpty() ? QStringLiteral("Порт %1 не открыт").arg(name) : text);
        lastErrorCode_ = code;
    } else {
        setSerialerror({});
        lastErrorCode_ = 0;
    }
    online[1].store(1);
    online[2].store(1);
    if (env_.portOpened)
        env_.portOpened();
}

void LinkWorker::Reconnect()
{
    needreconnect.store(0);
    syncpotok();
    if (lastErrorCode_ != 0) {
        needreconnect.store(1);
        return;
    }
    const BalancePortSettings port = storedBalancePort();
    link_.purge();
    reader_.reset();
    ackSeen_ = false;
    send(framecodec::portSetupPacket(port.speed, port.wordLength, port.stopBits, port.parity));
    // The port is read for 100 ms after the set-up packet, and on up to 200 ms
    // while no acknowledgement has come; its absence is not an error. All
    // that arrives goes through the frame reader, so a frame that began in the
    // same read as the acknowledgement is kept and completed later. After an
    // acknowledgement the unit gets another 100 ms before the next frame.
    const std::uint64_t sent = link_.lastSendStamp();
    while (!env_.terminated() && needreconnect.load() == 0) {
        const std::int64_t left = (ackSeen_ ? kAckReadMs : kAckWaitMs) - ElapsedMs(ReadTimeStamp(), sent);
        if (left <= 0)
            break;
        const QByteArray got = link_.receive(static_cast<int>(left));
        if (!got.isEmpty())
            reader_.feed(reinterpret_cast<const std::uint8_t *>(got.constData()), static_cast<int>(got.size()),
                         ReadTimeStamp());
    }
    if (ackSeen_)
        sleep(kAfterAckMs);
}

void LinkWorker::SendUnitCommand(const std::string &text) { send(framecodec::unitCommandFrame(text)); }

void LinkWorker::SendControllerCommand(const std::string &text) { send(framecodec::controllerCommandFrame(text)); }

void LinkWorker::ReceiveFrames()
{
    QByteArray got = link_.receive(0);
    // A frame begun is waited for, briefly: it completes within a few ms at
    // 57600 baud. The wait is bounded as a whole, so a stream that always
    // ends inside a frame cannot hold the pass; the reader keeps the part
    // it has and the frame completes on a later pass, however long that
    // pass sends (the tail waits in the port). A read that finds nothing lets
    // the reader drop a frame whose line has been quiet for its budget.
    const std::uint64_t began = ReadTimeStamp();
    for (;;) {
        if (!got.isEmpty())
            reader_.feed(reinterpret_cast<const std::uint8_t *>(got.constData()), static_cast<int>(got.size()),
                         ReadTimeStamp());
        else
            reader_.expire(ReadTimeStamp());
        if (!reader_.inFrame() || needreconnect.load() != 0 || env_.terminated())
            break;
        const std::int64_t left = kFrameWaitMs - ElapsedMs(ReadTimeStamp(), began);
        if (left <= 0)
            break;
        got = link_.receive(static_cast<int>(left));
    }
}

void LinkWorker::pass()
{
    ++passes_;
    // 1. Reopen the port when asked to.
    if (needreconnect.load())
        Reconnect();

    // 2. Timer poll every 250 ms. The period runs from the moment the
    // group's first poll went out, which may be up to a spacing after the
    // flag was raised: so two groups are never closer on the line.
    std::uint64_t now = ReadTimeStamp();
    if (ElapsedMs(now, pollStamp_) > 250) {
        pollStamp_ = now;
        pollFlag_ = true;
    }
    if (pollFlag_) {
        for (int d = 0; d < 4; ++d) {
            pollFlag_ = false;
            SendUnitCommand("04010" + std::to_string(d));
            if (d == 0)
                pollStamp_ = link_.lastSendStamp();
            pauseAfterCommand(20);
        }
    }

    // 3. Variant read.
    if (due(zaprosvariant, ReadTimeStamp())) {
        needvariantread.store(1);
        zaprosvariant.time.store(ReadTimeStamp());
    }
    if (needvariantread.load()) {
        zaprosvariant.count.fetch_sub(1);
        needvariantread.store(0);
        SendUnitCommand("0412");
        pauseAfterCommand(20);
    }

    // 4. Variant write.
    if (needvariantwrite.exchange(0)) {
        SendUnitCommand("04130" + std::to_string(variant.load()));
        pauseAfterCommand(20);
    }

    // 5. Heater power write.
    if (needshimwrite.load()) {
        for (int d = 0; d < 2; ++d) {
            needshimwrite.store(0);
            SendUnitCommand("04110" + std::to_string(d) + hex4(shim[d].load()));
            pauseAfterCommand(20);
        }
    }

    // 6. Heater power read.
    readGroup(zaprosshim, 2, needshimread, "04100");

    // 7. WiFi name write: the name padded with NUL bytes to 16.
    if (needssidwrite.exchange(0)) {
        QByteArray name = ssid();
        if (name.size() < 16) {
            name.append(QByteArray(16 - name.size(), '\0'));
            setSsid(name);
        }
        std::string text = "0409";
        for (qsizetype i = 0; i < name.size() && i < 16; ++i)
            text += hex2(static_cast<std::uint8_t>(name[i]));
        SendUnitCommand(text);
        pauseAfterCommand(20);
    }

    // 8. WiFi name read.
    if (due(zaprosssid, ReadTimeStamp())) {
        needssidread.store(1);
        zaprosssid.time.store(ReadTimeStamp());
    }
    if (needssidread.load()) {
        needssidread.store(0);
        zaprosssid.count.fetch_sub(1);
        SendUnitCommand("0408");
        pauseAfterCommand(20);
    }

    // 9. Timer durations read.
    readGroup(zaprostimeread, 4, needtimeread, "04060");

    // 10. Timer durations write.
    for (int d = 1; d <= 4; ++d) {
        if (due(zaprostimewrite[d], ReadTimeStamp())) {
            needtimewrite.store(1);
            zaprostimewrite[d].time.store(ReadTimeStamp());
        }
    }
    if (needtimewrite.exchange(0)) {
        for (int d = 0; d < 4; ++d) {
            zaprostimewrite[d + 1].count.fetch_sub(1);
            SendUnitCommand("04020" + std::to_string(d) + hex4(timeset[d].load()));
            pauseAfterCommand(20);
        }
    }

    // 11. Buzzer volume read.
    if (due(zaprossound, ReadTimeStamp())) {
        needsoundread.store(1);
        zaprossound.time.store(ReadTimeStamp());
    }
    if (needsoundread.load()) {
        zaprossound.count.fetch_sub(1);
        needsoundread.store(0);
        SendUnitCommand("0407");
    }

    // 12. Buzzer volume write.
    if (needsoundwrite.exchange(0))
        SendUnitCommand("0405" + hex2(soundlevel.load()));

    // 13. Controller presence.
    now = ReadTimeStamp();
    for (int a = 1; a <= 2; ++a) {
        if (online[a].load() && ElapsedMs(now, dialogue_.lastAnswer[a]) > 5000)
            online[a].store(0);
    }

    // 14. Controller poll, the two in turn, unless an echo is awaited.
    if (!dialogue_.waitSetpoint && ElapsedMs(ReadTimeStamp(), controllerPollStamp_) > 500) {
        controllerPollStamp_ = ReadTimeStamp();
        dialogue_.lastController = dialogue_.lastController == 1 ? 2 : 1;
        dialogue_.awaitedRegister = 0x4700;
        SendControllerCommand("0" + std::to_string(dialogue_.lastController) + "0347000002");
    }

    // 15. Set-point echo time-out. What has arrived is read first: a busy
    // pass must not turn an echo already waiting in the port into a time-out.
    if (dialogue_.overdue(ReadTimeStamp()))
        ReceiveFrames();
    if (dialogue_.overdue(ReadTimeStamp()))
        ExpireSetpointWait(dialogue_, ReadTimeStamp(), env_.sync);

    // 16. Set-point write, at most one per pass.
    for (int a = 1; a <= 2; ++a) {
        if (!needsettemp[a].load())
            continue;
        needsettemp[a].store(0);
        sleep(200);
        // A poll reply still waiting in the port belongs to the poll: take it
        // now, or it would end the wait for the echo and hide a failure.
        ReceiveFrames();
        SendControllerCommand("0" + std::to_string(a) + "064701" +
                              hex4(static_cast<std::uint16_t>(setpoint[a].load() * 10)));
        dialogue_.setpointWritten(a, ReadTimeStamp());
        break;
    }

    // 17. Receive.
    ReceiveFrames();

    // 18. Pause; a port that needs reopening is retried about once a second.
    endOfPassPause();
    if (needreconnect.load())
        sleep(1000);
}

/*
 * Simulates the device on the PC's link: a unit at address 4 with four column timers and a few
 * settings, and two temperature controllers at addresses 1 and 2 that are reached only through
 * relayed frames. receive() buffers bytes, cuts frames and routes command lines through handleLine
 * to unitCommand or controllerCommand, whose answers are wrapped by reply() and unitFrame.
 * advance() moves timers and temperatures forward in simulated time, and press(), stopTimer() and
 * silence() act on the timers. Counters such as badLrcReplies, wrongEchoes and latePolls alter the
 * next answers.
 */
#include "devicemodel.h"

#include <algorithm>
#include <cmath>

namespace {

QByteArray be16(std::uint16_t v)
{
    QByteArray b;
    b.append(char(v >> 8));
    b.append(char(v & 0xFF));
    return b;
}

std::uint16_t word(const QByteArray &b, int at)
{
    // Each caller checks the size first, so at+1 is inside b.
    return static_cast<std::uint16_t>((std::uint8_t(b[at]) << 8) | std::uint8_t(b[at + 1]));
}

} // namespace

std::uint16_t ColumnTimer::value() const
{
    // A counting timer reports at least 1, so it never reads as the 0 of Finished: 12.3 seconds
    // left gives 13, and 0.2 gives 1.
    switch (state) {
    case Idle: return 0xFFFF;
    case Counting: return static_cast<std::uint16_t>(std::max(1.0, std::ceil(left)));
    case Finished: return 0;
    case Silent: return 0xFFFA;
    }
    return 0xFFFF;
}

DeviceModel::DeviceModel()
{
    // setpoint10 is in tenths, since status() and advance() divide it by 10, so both controllers
    // start at 105.0.
    controllers[1].setpoint10 = 1050;
    controllers[2].setpoint10 = 1050;
}

std::uint8_t DeviceModel::lrc(const QByteArray &bytes)
{
    // The LRC is the two's complement of the byte sum, so the bytes plus the LRC sum to 0 mod 256:
    // 04 07 sums to 0x0B, which gives 0xF5.
    unsigned sum = 0;
    for (char c : bytes)
        sum += std::uint8_t(c);
    return static_cast<std::uint8_t>((0x100 - (sum & 0xFF)) & 0xFF);
}

namespace {
// A frame from the unit to the PC: 0xFC, length, kind, payload.
QByteArray unitFrame(char kind, const QByteArray &payload)
{
    // The length byte counts itself, the kind byte and the payload, the same rule receive()
    // applies to incoming frames.
    QByteArray f;
    f.append(char(0xFC));
    f.append(char(payload.size() + 2));
    f.append(kind);
    f.append(payload);
    return f;
}
} // namespace

QByteArray DeviceModel::textFrame(const QByteArray &pairs, bool badLrc)
{
    // Adding one keeps the text well-formed hex while the checksum fails: pairs 04 07 give
    // ":0407F5\r\n", or ":0407F6\r\n" when bad.
    std::uint8_t l = lrc(pairs);
    if (badLrc)
        l = static_cast<std::uint8_t>(l + 1);
    QByteArray text = ":" + pairs.toHex().toUpper() + QByteArray(1, char(l)).toHex().toUpper() + "\r\n";
    return unitFrame(0x03, text);
}

QByteArray DeviceModel::balanceFrame(const QByteArray &bytes)
{
    return unitFrame(0x02, bytes);
}

QByteArray DeviceModel::reply(const QByteArray &pairs)
{
    // Each reply uses up one of badLrcReplies, so a value of 2 spoils exactly the next two
    // replies, from the unit and from the controllers alike.
    const bool bad = badLrcReplies > 0;
    if (bad)
        --badLrcReplies;
    return textFrame(pairs, bad);
}

int DeviceModel::commandsStartingWith(const QByteArray &pairs) const
{
    // Keys are the uppercase hex of commands without their LRC, so "0401" counts every timer read,
    // whatever its column.
    int n = 0;
    for (auto it = commandsIn_.cbegin(); it != commandsIn_.cend(); ++it)
        if (it.key().startsWith(pairs.toUpper()))
            n += it.value();
    return n;
}

std::vector<DeviceReply> DeviceModel::receive(const QByteArray &bytes)
{
    std::vector<DeviceReply> out;
    in_ += bytes;
    for (;;) {
        int i = 0;
        // Drops everything before a start byte: 0x12 begins a direct frame, and 0x03 0x12 begins a
        // relayed one.
        while (i < in_.size() && std::uint8_t(in_[i]) != 0x12 && std::uint8_t(in_[i]) != 0x03)
            ++i;
        in_.remove(0, i);
        if (in_.isEmpty())
            break;
        bool relayed = false;
        int at = 0;
        if (std::uint8_t(in_[0]) == 0x03) {
            // A trailing 0x03 stays until the next call shows what follows it; any incomplete
            // frame likewise waits in in_.
            if (in_.size() < 2)
                break;
            if (std::uint8_t(in_[1]) != 0x12) {
                in_.remove(0, 1);
                continue;
            }
            relayed = true;
            at = 1;
        }
        if (in_.size() < at + 2)
            break;
        // L counts the bytes after the start byte, itself included.
        const int len = std::uint8_t(in_[at + 1]);
        // A zero length can hold no body, so the start and length bytes are dropped and the scan
        // goes on.
        if (len < 1) {
            in_.remove(0, at + 2);
            continue;
        }
        if (in_.size() < at + 1 + len)
            break;
        // For example, 12 06 09 a b c d gives len 6 and a 5-byte body starting with 09, which is a
        // port setup.
        const QByteArray body = in_.mid(at + 2, len - 1);
        in_.remove(0, at + 1 + len);
        ++framesIn;
        if (!body.isEmpty() && std::uint8_t(body[0]) == 0x09 && body.size() == 5) {
            ++portSetups;
            lastPortSetup = body;
            out.push_back({QByteArray("\xFC\x03\x09\x01", 4), 0, true});
        } else if (body.size() >= 4 && std::uint8_t(body[0]) == 0x03 && body[1] == ':' &&
                   body.endsWith("\r\n")) {
            const QByteArray pairs = body.mid(2, body.size() - 4);
            std::vector<QByteArray> frames;
            handleLine(pairs, relayed, &frames);
            // Relayed replies are tagged 2 when the line is addressed to "02" and 1 otherwise;
            // direct replies are tagged 0.
            const int source = relayed ? (pairs.startsWith("02") ? 2 : 1) : 0;
            for (QByteArray &f : frames)
                out.push_back({std::move(f), source, false});
        } else {
            ++badFramesIn;
        }
    }
    return out;
}

void DeviceModel::handleLine(const QByteArray &hex, bool relayed, std::vector<QByteArray> *out)
{
    const QByteArray all = QByteArray::fromHex(hex);
    // fromHex skips non-hex characters, so comparing the re-encoded bytes with the text rejects
    // any stray character; address, function and LRC need at least 3 bytes.
    if (hex.size() % 2 != 0 || all.size() < 3 || all.toHex().toUpper() != hex.toUpper()) {
        ++badFramesIn;
        return;
    }
    const QByteArray b = all.left(all.size() - 1);
    if (lrc(b) != std::uint8_t(all.back())) {
        ++badFramesIn;
        return;
    }
    // Counting happens once the checksum passes but before routing, so commands sent to a wrong
    // address or to a silent device still show up.
    ++commandsIn_[b.toHex().toUpper()];
    if (onCommand)
        onCommand(b.toHex().toUpper());
    const int address = std::uint8_t(b[0]);
    // The unit answers only direct lines and the controllers only relayed ones; any other
    // combination counts as a bad frame.
    if (address == 0x04 && !relayed)
        unitCommand(b, out);
    else if ((address == 1 || address == 2) && relayed)
        controllerCommand(b, out);
    else
        ++badFramesIn;
}

void DeviceModel::unitCommand(const QByteArray &b, std::vector<QByteArray> *out)
{
    const int fn = std::uint8_t(b[1]);
    // Writes are counted even by a silent unit: tests see what was sent.
    switch (fn) {
    case 0x02: ++writesSeen.durations; break;
    case 0x05: ++writesSeen.volume; break;
    case 0x09: ++writesSeen.ssid; break;
    case 0x11: ++writesSeen.heater; break;
    case 0x13: ++writesSeen.variant; break;
    default: break;
    }
    if (unitSilent)
        return;
    const int n = static_cast<int>(b.size());
    const int d = n >= 3 ? std::uint8_t(b[2]) : -1;
    QByteArray head;
    head.append(char(0x04));
    head.append(char(fn));
    switch (fn) {
    case 0x01:
        if (d >= 0 && d <= 3)
            out->push_back(reply(head + char(d) + be16(timers[d].value())));
        break;
    case 0x02:
        // n >= 5 guarantees bytes 2–4: the new duration is bytes 3–4 big-endian, and the reply
        // echoes address, function and index.
        if (n >= 5 && d <= 3) {
            durations[d] = word(b, 3);
            out->push_back(reply(head + char(d)));
        }
        break;
    case 0x05:
        // Writes of volume, SSID, heater and variant change state without any reply.
        if (n >= 3)
            volume = std::uint8_t(b[2]);
        break;
    case 0x06:
        if (d >= 0 && d <= 3)
            out->push_back(reply(head + char(d) + be16(durations[d])));
        break;
    case 0x07:
        out->push_back(reply(head + char(volume)));
        break;
    case 0x08:
        out->push_back(reply(head + ssid.leftJustified(16, '\0').left(16)));
        break;
    case 0x09:
        if (n >= 3)
            ssid = b.mid(2).leftJustified(16, '\0').left(16);
        break;
    case 0x10:
        if (d >= 0 && d <= 1)
            out->push_back(reply(head + char(d) + be16(heaterRaw[d])));
        break;
    case 0x11:
        if (n >= 5 && d <= 1)
            heaterRaw[d] = word(b, 3);
        break;
    case 0x12:
        out->push_back(reply(head + char(variant)));
        break;
    case 0x13:
        if (n >= 3)
            variant = std::uint8_t(b[2]);
        break;
    default:
        break;
    }
}

void DeviceModel::controllerCommand(const QByteArray &b, std::vector<QByteArray> *out)
{
    const int a = std::uint8_t(b[0]);
    Controller &c = controllers[a];
    if (c.silent)
        return;
    const int fn = std::uint8_t(b[1]);
    if (fn == 0x03 && b.size() >= 6) {
        out->push_back(pollReply(a));
    } else if (fn == 0x06 && b.size() >= 6) {
        if (c.latePolls > 0) {
            // The answer to an earlier poll comes only now, before the echo.
            --c.latePolls;
            out->push_back(pollReply(a));
        }
        const std::uint16_t reg = word(b, 2);
        std::uint16_t value = word(b, 4);
        if (reg == 0x4701)
            c.setpoint10 = value;
        if (c.wrongEchoes > 0) {
            --c.wrongEchoes;
            // Only the echoed value is off by 10; the set-point keeps the value that was sent.
            value = static_cast<std::uint16_t>(value + 10);
        }
        out->push_back(reply(b.left(4) + be16(value)));
    }
}

QByteArray DeviceModel::pollReply(int a)
{
    const Controller &c = controllers[a];
    QByteArray r;
    r.append(char(a));
    r.append(char(0x03));
    r.append(char(0x04));
    // Temperature goes out in rounded tenths, with negative values sent as 0, so 23.46 becomes
    // 235; the set-point follows the byte count 4.
    r += be16(static_cast<std::uint16_t>(std::lround(std::max(0.0, c.temperature) * 10)));
    r += be16(static_cast<std::uint16_t>(c.setpoint10));
    return reply(r);
}

void DeviceModel::advance(double seconds)
{
    for (ColumnTimer &t : timers) {
        if (t.state == ColumnTimer::Counting) {
            // A timer changes state at most once per call: one that finishes here starts its
            // finished time at 0, and the rest of the step goes uncounted.
            t.left -= seconds;
            if (t.left <= 0) {
                t.state = ColumnTimer::Finished;
                t.finishedFor = 0;
            }
        } else if (t.state == ColumnTimer::Finished) {
            t.finishedFor += seconds;
            if (t.finishedFor >= silentAfter)
                t.state = ColumnTimer::Silent;
        }
    }
    // First-order heating toward the set-point; the heater power sets how
    // fast (raw 250 is full power, 8250 none), and without a set-point above
    // ambient it cools down.
    for (int a = 1; a <= 2; ++a) {
        Controller &c = controllers[a];
        const double power = std::clamp(8250 - static_cast<int>(heaterRaw[a - 1]), 0, 8000) / 8000.0;
        const double target = std::max(ambient, c.setpoint10 / 10.0);
        // Heating uses a tau of 600 s with the heater off and 100 s at full power; cooling always
        // uses 300 s.
        const double tau = target > c.temperature ? 120.0 / (0.2 + power) : 300.0;
        // The exponential step is exact for any length: 10 s with a tau of 100 closes about 9.5%
        // of the gap.
        c.temperature += (target - c.temperature) * (1.0 - std::exp(-seconds / tau));
    }
}

void DeviceModel::press(int column)
{
    // Columns count from 1. An idle timer starts counting and finishes at once if its duration is
    // under 1; a press on a counting timer does nothing, and a finished or silent one goes back to
    // idle.
    ColumnTimer &t = timers[column - 1];
    if (t.state == ColumnTimer::Idle) {
        t.state = ColumnTimer::Counting;
        t.left = durations[column - 1];
        if (t.left < 1)
            t.state = ColumnTimer::Finished;
    } else if (t.state != ColumnTimer::Counting) {
        t.state = ColumnTimer::Idle;
    }
}

void DeviceModel::stopTimer(int column) { timers[column - 1].state = ColumnTimer::Idle; }

void DeviceModel::silence(int column)
{
    ColumnTimer &t = timers[column - 1];
    if (t.state == ColumnTimer::Finished)
        t.state = ColumnTimer::Silent;
}

QString DeviceModel::status() const
{
    static const char *names[] = {"idle", "counting", "finished", "silent"};
    QStringList s;
    for (int d = 0; d < 4; ++d)
        s << QStringLiteral("timer %1: %2 value=%3 duration=%4")
                 .arg(d + 1)
                 .arg(QLatin1String(names[timers[d].state]))
                 .arg(timers[d].value())
                 .arg(durations[d]);
    for (int a = 1; a <= 2; ++a)
        s << QStringLiteral("controller %1: t=%2 setpoint=%3%4")
                 .arg(a)
                 .arg(controllers[a].temperature, 0, 'f', 1)
                 .arg(controllers[a].setpoint10 / 10.0, 0, 'f', 1)
                 .arg(controllers[a].silent ? QStringLiteral(" silent") : QString());
    s << QStringLiteral("volume=%1 heater=%2,%3 variant=%4 ssid=%5")
             .arg(volume)
             .arg(heaterRaw[0])
             .arg(heaterRaw[1])
             .arg(variant)
             .arg(QString::fromLatin1(QByteArray(ssid).replace('\0', "")));
    s << QStringLiteral("ssid-hex=%1").arg(QString::fromLatin1(ssid.toHex()));
    s << QStringLiteral("writes durations=%1 volume=%2 heater=%3 ssid=%4 variant=%5")
             .arg(writesSeen.durations)
             .arg(writesSeen.volume)
             .arg(writesSeen.heater)
             .arg(writesSeen.ssid)
             .arg(writesSeen.variant);
    s << QStringLiteral("frames in=%1 bad=%2 port-setups=%3 last-setup=%4")
             .arg(framesIn)
             .arg(badFramesIn)
             .arg(portSetups)
             .arg(QString::fromLatin1(lastPortSetup.toHex(' ')));
    return s.join('\n');
}

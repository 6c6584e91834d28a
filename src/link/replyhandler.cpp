/*
 * Dispatches a checked reply line on its first byte: address 0x04 goes to the unit's handling,
 * addresses 1 and 2 to the controller dialogue. A unit reply stores the value it read in the
 * shared comlink state, disarms the matching repeat request by zeroing its count, and runs the UI
 * handler through sync. A controller reply stamps the answer, marks the controller online, ends
 * the set-point wait, and checks the first echo of a written set-point. ExpireSetpointWait and
 * overdue apply the same 500 ms time-out to whatever stays unanswered.
 */
#include "link/replyhandler.h"

#include "link/linkstate.h"
#include "link/rdtsc.h"

#include <QByteArray>

namespace comlink {

namespace {

std::uint16_t word(const std::vector<std::uint8_t> &b, std::size_t at)
{
    // Reads a big-endian 16-bit value from bytes at and at+1. Each caller checks the line length
    // first, so both bytes exist.
    return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}

void run(const std::function<void(SyncHandler)> &sync, SyncHandler h)
{
    // An empty sync skips the UI step; the state has already been updated.
    if (sync)
        sync(h);
}

void unitReply(const std::vector<std::uint8_t> &b, const std::function<void(SyncHandler)> &sync)
{
    const std::size_t n = b.size();
    switch (b[1]) {
    case 0x01:
        // The timer index b[2] must be 0..3, the size of the timer arrays.
        if (n >= 5 && b[2] <= 3)
        {
            timerleft[b[2]].store(static_cast<std::int16_t>(word(b, 3)));
            timerread[b[2]].store(1);
        }
        break;
    case 0x02:
        if (n >= 3 && b[2] <= 3)
            zaprostimewrite[b[2] + 1].count.store(0);
        break;
    case 0x06:
        if (n >= 5 && b[2] <= 3) {
            // While timesetHeld is set, the value read is dropped. The read is still counted and
            // its request disarmed, so the request stops repeating.
            if (!timesetHeld[b[2]].load())
                timeset[b[2]].store(word(b, 3));
            timesetReads[b[2]].fetch_add(1);
            zaprostimeread[b[2] + 1].count.store(0);
            run(sync, SyncHandler::syncreadtime);
        }
        break;
    case 0x07:
        // While a value the user chose waits to be sent, an answer to an
        // older read is ignored: it would turn the coming write into the old
        // value (the shared value is both what was read and what to write).
        if (n >= 3 && !needsoundwrite.load()) {
            soundlevel.store(b[2]);
            zaprossound.count.store(0);
            run(sync, SyncHandler::syncreadsoundlevel);
        }
        break;
    case 0x08:
        if (n >= 18 && !needssidwrite.load()) {
            setSsid(QByteArray(reinterpret_cast<const char *>(b.data() + 2), 16));
            zaprosssid.count.store(0);
            run(sync, SyncHandler::syncreadssid);
        }
        break;
    case 0x10:
        if (n >= 5 && b[2] <= 1 && !needshimwrite.load()) {
            const std::uint16_t r = word(b, 3);
            // The raw value carries an offset of 250 and the result is clamped to 0..8000. For
            // example, 180 gives 0, 4250 gives 4000 and 9000 gives 8000.
            std::uint16_t v = r >= 250 ? static_cast<std::uint16_t>(r - 250) : 0;
            if (v > 8000)
                v = 8000;
            shim[b[2]].store(v);
            shimReads[b[2]].fetch_add(1);
            zaprosshim[b[2] + 1].count.store(0);
            run(sync, SyncHandler::syncreadshim);
        }
        break;
    case 0x12:
        if (n >= 3 && !needvariantwrite.load()) {
            variant.store(b[2]);
            zaprosvariant.count.store(0);
            run(sync, SyncHandler::syncreadNvoren);
        }
        break;
    default:
        break;
    }
}

void controllerReply(const std::vector<std::uint8_t> &b, ControllerDialogue &d, std::uint64_t now,
                     const std::function<void(SyncHandler)> &sync)
{
    // HandleReply passes only addresses 1 and 2, so a indexes the [1..2] entries of the
    // per-controller arrays.
    const int a = b[0];
    d.lastAnswer[a] = now;
    online[a].store(1);
    // A read reply (0x03) ends either kind of wait. After a poll it carries the temperature in
    // tenths, so 235 is stored as 23.5.
    if (b[1] == 0x03 && b.size() >= 5) {
        if (d.awaitedRegister == 0x4700) {
            temperature[a].store(word(b, 3) / 10.0);
            d.waitSetpoint = false;
        } else if (d.awaitedRegister == 0x4701) {
            d.waitSetpoint = false;
        }
    } else if (b[1] == 0x06 && b.size() >= 6) {
        if (d.awaitedRegister == 0x4701)
            d.waitSetpoint = false;
        // Only the first echo of a set-point written counts, and it counts
        // even when a late poll reply ended the wait before it: an echo after
        // the time-out already reported it, or with no write behind it, is
        // not reported again.
        if (d.echoPending[a]) {
            d.echoPending[a] = false;
            // The echo must name register 0x4701 and carry the set-point in tenths: a set-point of
            // 21.5 expects 215.
            const bool good = word(b, 2) == 0x4701 &&
                              word(b, 4) == static_cast<std::uint16_t>(setpoint[a].load() * 10);
            if (!good)
                run(sync, SyncHandler::errpotoktemp);
        }
    }
}

} // namespace

bool ControllerDialogue::overdue(std::uint64_t now) const
{
    // The test is strictly greater than the time-out: 500 ms elapsed is not yet overdue, 501 ms
    // is.
    if (waitSetpoint && ElapsedMs(now, setpointStamp) > kEchoTimeoutMs)
        return true;
    for (int a = 1; a <= 2; ++a)
        if (echoPending[a] && ElapsedMs(now, echoStamp[a]) > kEchoTimeoutMs)
            return true;
    return false;
}

void ExpireSetpointWait(ControllerDialogue &d, std::uint64_t now, const std::function<void(SyncHandler)> &sync)
{
    for (int a = 1; a <= 2; ++a) {
        // Each overdue set-point is reported once and cleared, so an echo that arrives later finds
        // echoPending false and is not reported again.
        if (d.echoPending[a] && ElapsedMs(now, d.echoStamp[a]) > ControllerDialogue::kEchoTimeoutMs) {
            d.echoPending[a] = false;
            run(sync, SyncHandler::errpotoktemp);
        }
    }
    if (d.waitSetpoint && ElapsedMs(now, d.setpointStamp) > ControllerDialogue::kEchoTimeoutMs)
        d.waitSetpoint = false;
}

void HandleReply(const std::vector<std::uint8_t> &bytes, ControllerDialogue &dialogue, std::uint64_t now,
                 const std::function<void(SyncHandler)> &sync)
{
    // A line shorter than two bytes has no function code and is ignored, as is any other address.
    // This check also makes b[1] valid in the handlers.
    if (bytes.size() < 2)
        return;
    if (bytes[0] == 0x04)
        unitReply(bytes, sync);
    else if (bytes[0] == 0x01 || bytes[0] == 0x02)
        controllerReply(bytes, dialogue, now, sync);
}

} // namespace comlink

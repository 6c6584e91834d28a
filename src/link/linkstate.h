#pragma once
// Values shared between the user-interface thread and the link's worker thread.
// Every one of them is an atomic of its width; the two texts are exchanged as
// whole copies under their own small mutex. The UI writes a value and raises a
// flag (or arms a repeat request); the worker sends, reads the reply and
// publishes the result here.
#include <QByteArray>
#include <QMutex>
#include <QString>
#include <atomic>
#include <cstdint>

// A request the worker repeats every `delay` ms until it is answered or its
// `count` runs out. `time` is a ReadTimeStamp() stamp.
struct Trepzapros {
    std::atomic<std::uint64_t> time{0};
    std::atomic<std::int32_t> count{0};
    std::atomic<std::int32_t> delay{0};
    std::atomic<std::int32_t> run{0}; // unused by the program, kept for the record layout

    // Arms the request: count sends, delay ms apart, stamped now.
    void arm(std::int32_t countrepeat, std::int32_t delayMs, std::uint64_t now)
    {
        delay.store(delayMs);
        time.store(now);
        count.store(countrepeat);
    }
};

namespace comlink {

using Flag = std::atomic<std::uint8_t>;

// Need-flags: send this group of commands on the next pass.
extern Flag needtimeread, needtimewrite, needshimread, needshimwrite, needssidread, needssidwrite,
    needsoundread, needsoundwrite, needvariantread, needvariantwrite;
extern Flag needsettemp[3];  // [1..2]
extern Flag needreconnect;   // reopen the port
extern Flag serialtrace;     // write "dlog.log"

extern std::atomic<std::int32_t> setpoint[3];   // [1..2], whole degrees
extern std::atomic<double> temperature[3];      // [1..2], -555 until the first reading
extern Flag online[3];                          // [1..2]
extern std::atomic<std::uint16_t> timeset[4];   // seconds per unit timer
// Set when the program itself chose timeset[d] (a cell's preset): a duration
// read back from the unit afterwards — a late answer to the start-up read —
// must not replace it, or the next write would send the old value back.
// Cleared by whoever arms a read to show the unit's own durations.
extern Flag timesetHeld[4];
extern std::atomic<std::int16_t> timerleft[4];  // -1 idle, 0 finished, -6 silent, else seconds
// Set once the unit answered with a column's timer since the shared values
// were reset: until then timerleft[d] is the start value, not the unit's.
extern Flag timerread[4];
extern std::atomic<std::uint16_t> shim[2];      // heater powers 0..8000
extern std::atomic<std::uint8_t> soundlevel;    // buzzer volume, 128 at start
extern std::atomic<std::uint8_t> variant;       // unit variant 1 or 2
// How many answers the unit gave to the duration read of each column and to
// the power read of each heater: a dialog that asks compares these with what
// it saw when it asked, to tell which values really came from the unit.
extern std::atomic<std::uint32_t> timesetReads[4];
extern std::atomic<std::uint32_t> shimReads[2];

// The request objects, created for the whole run.
extern Trepzapros zaprossound, zaprosssid, zaprosvariant;
extern Trepzapros zaprostimewrite[5]; // [1..4]
extern Trepzapros zaprostimeread[5];  // [1..4]
extern Trepzapros zaprosshim[3];      // [1..2]

// WiFi name (raw bytes) and the last port error text: whole copies under a lock.
QByteArray ssid();
void setSsid(const QByteArray &value);
QString serialerror();
void setSerialerror(const QString &value);

// Puts every shared value to its start-of-program state (the main form does
// this once at start; tests between cases).
void resetShared();

} // namespace comlink

#pragma once
// Interval timing for the link and the dialogs: a 64-bit time stamp taken with
// ReadTimeStamp() and later compared in milliseconds with ElapsedMs().
//
// The stamp is the processor's time-stamp counter when it runs at a constant
// rate (invariant TSC on x86); otherwise it is the monotonic clock in
// nanoseconds with a rate of 1000 MHz. Tests replace the source with a clock
// they advance themselves (setTimeSource).
#include <cstdint>

// Current time stamp.
std::uint64_t ReadTimeStamp();

// Milliseconds between two stamps, rounded to nearest (ties to even); the
// order of the arguments does not matter.
std::int64_t ElapsedMs(std::uint64_t now, std::uint64_t then);

// Nanoseconds between two stamps, not rounded (the rate ElapsedMs uses); the
// order of the arguments does not matter.
std::int64_t ElapsedNs(std::uint64_t now, std::uint64_t then);

// Rate of the time stamp in MHz (ticks per microsecond); found on first use,
// then cached.
unsigned CpuMHz();

// Measures the rate of the time-stamp counter against the monotonic clock
// over a pause of the given length (the calling thread's priority is raised
// for the pause). Returns 1000 when the counter is not usable.
double MeasureCpuMHz(int pauseMs);

namespace rdtsc {

// Replaces the stamp source and its rate, for tests. A null source restores
// the real clock (and forgets the cached rate).
using TimeSourceFn = std::uint64_t (*)();
void setTimeSource(TimeSourceFn source, unsigned mhz);

// A clock for tests: stamps advance only when told. Install with install();
// uninstall() restores the real clock. Rate 1000 MHz (1 tick = 1 ns).
class TestClock {
public:
    static void install(std::uint64_t startMs = 1000);
    static void uninstall();
    static void advanceMs(std::uint64_t ms);
    static std::uint64_t now();
};

} // namespace rdtsc

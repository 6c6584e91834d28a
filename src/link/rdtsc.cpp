/*
 * Supplies the time stamp and converts stamp differences to milliseconds and nanoseconds.
 * ReadTimeStamp prefers an installed test source, then the invariant counter, then the monotonic
 * clock. The conversions use a rate that CpuMHz measures once and caches in shared atomics.
 * setTimeSource sets that rate with a test source, or clears it so that the next conversion
 * measures again.
 */
#include "link/rdtsc.h"

#include "platform/platform.h"

#include <QThread>
#include <atomic>
#include <cmath>

namespace {

// Both values may be computed by the worker and the UI thread at about the
// same time; they compute the same numbers, and atomics keep that race benign.
std::atomic<unsigned> g_mhz{0};
std::atomic<double> g_msPerTick{0.0};
std::atomic<rdtsc::TimeSourceFn> g_source{nullptr};
std::atomic<std::uint64_t> g_testTicks{0};

std::uint64_t realStamp()
{
    std::uint64_t v = 0;
    if (platform::readInvariantTsc(&v))
        return v;
    return platform::monotonicNs();
}

void cacheRate(unsigned mhz)
{
    // At mhz ticks per microsecond one tick is 0.001/mhz ms; at 1000 MHz that is 1e-6 ms, one tick
    // per nanosecond. The rate is stored before g_mhz because readers take a non-zero g_mhz to
    // mean the rate is ready.
    g_msPerTick.store(0.001 / mhz);
    g_mhz.store(mhz);
}

} // namespace

std::uint64_t ReadTimeStamp()
{
    if (rdtsc::TimeSourceFn f = g_source.load(std::memory_order_acquire))
        return f();
    return realStamp();
}

double MeasureCpuMHz(int pauseMs)
{
    std::uint64_t probe = 0;
    // Without the counter the stamps are monotonic nanoseconds, exactly 1000 ticks per
    // microsecond.
    if (!platform::readInvariantTsc(&probe))
        return 1000.0;
    QThread *self = QThread::currentThread();
    const QThread::Priority old = self ? self->priority() : QThread::InheritPriority;
    platform::raiseThreadPriority();
    std::uint64_t t0 = 0, t1 = 0;
    const std::uint64_t n0 = platform::monotonicNs();
    platform::readInvariantTsc(&t0);
    platform::sleepMs(pauseMs);
    platform::readInvariantTsc(&t1);
    const std::uint64_t n1 = platform::monotonicNs();
    if (self && old != QThread::InheritPriority && self->isRunning())
        self->setPriority(old);
    // The rate is ticks per microsecond of monotonic time. For example, 600000000 ticks over
    // 200000 µs gives 3000 MHz.
    const std::uint64_t us = (n1 - n0) / 1000;
    if (us == 0)
        return 1000.0;
    return static_cast<double>(t1 - t0) / static_cast<double>(us);
}

unsigned CpuMHz()
{
    unsigned mhz = g_mhz.load();
    if (mhz != 0)
        return mhz;
    double measured = MeasureCpuMHz(200);
    // Rounds to the nearest MHz. A rate below 0.5 would round to 0, and 0 would mean "not
    // measured", so it becomes 1000.
    mhz = static_cast<unsigned>(measured + 0.5);
    if (mhz == 0)
        mhz = 1000;
    cacheRate(mhz);
    return mhz;
}

std::int64_t ElapsedMs(std::uint64_t now, std::uint64_t then)
{
    if (g_mhz.load() == 0)
        CpuMHz();
    const std::uint64_t diff = now >= then ? now - then : then - now;
    return static_cast<std::int64_t>(std::nearbyint(static_cast<double>(diff) * g_msPerTick.load()));
}

std::int64_t ElapsedNs(std::uint64_t now, std::uint64_t then)
{
    if (g_mhz.load() == 0)
        CpuMHz();
    const std::uint64_t diff = now >= then ? now - then : then - now;
    return static_cast<std::int64_t>(static_cast<double>(diff) * g_msPerTick.load() * 1e6);
}

namespace rdtsc {

void setTimeSource(TimeSourceFn source, unsigned mhz)
{
    g_source.store(source, std::memory_order_release);
    if (source) {
        // A zero rate would divide by zero in cacheRate, so it is taken as 1000.
        cacheRate(mhz == 0 ? 1000 : mhz);
    } else {
        g_mhz.store(0);
        g_msPerTick.store(0.0);
    }
}

void TestClock::install(std::uint64_t startMs)
{
    // At one tick per nanosecond the default startMs of 1000 starts the clock at 1e9 ticks.
    g_testTicks.store(startMs * 1000000ull);
    setTimeSource(&TestClock::now, 1000);
}

void TestClock::uninstall() { setTimeSource(nullptr, 0); }

void TestClock::advanceMs(std::uint64_t ms) { g_testTicks.fetch_add(ms * 1000000ull); }

std::uint64_t TestClock::now() { return g_testTicks.load(); }

} // namespace rdtsc

#pragma once
// The only place for operating-system specific calls. Everything else of the
// program stays portable and calls these helpers.
#include <QString>
#include <cstdint>

namespace platform {

// Folder of the running program file, with a trailing '/'.
QString programDir();

// Monotonic clock in nanoseconds.
std::uint64_t monotonicNs();

// Raw processor time-stamp counter when it is invariant and this is x86;
// otherwise returns false and leaves *value alone.
bool readInvariantTsc(std::uint64_t *value);

// Sleeps the calling thread; 0 yields the rest of the time slice.
void sleepMs(int ms);

// Raises the calling thread to the highest scheduling priority it may take;
// a refusal by the system is not an error.
void raiseThreadPriority();

// Installs handlers for fatal signals that write a crash report through the
// given callback (which must only use async-signal-safe calls) and re-raise.
using FatalSignalWriter = void (*)(int signo);
void installFatalSignalHandlers(FatalSignalWriter writer);

// A machine-wide guard: true when this process is the only holder.
// A lock left by a dead process is recovered.
class SingleInstance {
public:
    explicit SingleInstance(const QString &name);
    ~SingleInstance();
    bool acquired() const { return acquired_; }
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;
private:
    bool acquired_ = false;
    void *lock_ = nullptr;
};

// Text lists for crash reports: hardware, processes, loaded modules.
QString hardwareSummary();
QString processList();
QString loadedModules();
QString stackTrace();

} // namespace platform

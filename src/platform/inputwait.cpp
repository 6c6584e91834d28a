/*
 * Implements Wakeup and waitInput in two forms. On Linux a Wakeup owns a non-blocking eventfd
 * beside its atomic flag: raise() sets the flag and adds one to the counter, clear() resets the
 * flag and drains the counter, and waitInput() blocks in one ppoll on that descriptor and the
 * device until an absolute monotonic deadline. Elsewhere only the flag exists, and waitInput()
 * turns a device away and sleeps toward the deadline in short steps that a raised wake-up can end.
 */
#include "platform/inputwait.h"

#include "platform/platform.h"

#include <chrono>
#include <thread>

#if defined(__linux__)
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#endif

namespace platform {

#if defined(__linux__)

// When eventfd fails, fd_ stays -1: raise() and clear() then touch only the flag, and waitInput()
// sees the wake-up only through its flag test before each ppoll.
Wakeup::Wakeup() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Wakeup::~Wakeup()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void Wakeup::raise()
{
    // The flag is stored before the write, so a waiter that tests raised() before its ppoll
    // already sees it.
    raised_.store(true);
    if (fd_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(fd_, &one, sizeof one);
    }
}

void Wakeup::clear()
{
    raised_.store(false);
    if (fd_ >= 0) {
        std::uint64_t count = 0;
        // One read returns the whole counter and zeroes it, however many raise() calls added to
        // it; on a zero counter the non-blocking read just fails.
        [[maybe_unused]] const ssize_t n = ::read(fd_, &count, sizeof count);
    }
}

InputWait waitInput(std::intptr_t device, const Wakeup *wakeup, std::uint64_t deadlineNs)
{
    // The wake-up takes the first slot when present; the kept indexes read results back from the
    // right entry, and with neither present n is 0 and ppoll only waits out the time.
    pollfd fds[2];
    nfds_t n = 0;
    int deviceAt = -1, wakeAt = -1;
    if (wakeup && wakeup->fd() >= 0) {
        wakeAt = static_cast<int>(n);
        fds[n++] = pollfd{wakeup->fd(), POLLIN, 0};
    }
    if (device >= 0) {
        deviceAt = static_cast<int>(n);
        fds[n++] = pollfd{static_cast<int>(device), POLLIN, 0};
    }
    for (;;) {
        // Tested on every pass, so a raise before the call or between two ppolls still ends the
        // wait.
        if (wakeup && wakeup->raised())
            return InputWait::Woken;
        const std::uint64_t now = monotonicNs();
        if (now >= deadlineNs)
            return InputWait::Timeout;
        // Recomputed each pass, so a retry after EINTR keeps the same deadline; e.g. 1500000000 ns
        // left gives tv_sec 1 and tv_nsec 500000000.
        const std::uint64_t left = deadlineNs - now;
        timespec ts{};
        ts.tv_sec = static_cast<time_t>(left / 1000000000ull);
        ts.tv_nsec = static_cast<long>(left % 1000000000ull);
        const int r = ::ppoll(fds, n, &ts, nullptr);
        if (r < 0) {
            if (errno == EINTR)
                continue; // on to the same deadline
            return InputWait::Failed;
        }
        if (r == 0)
            continue; // the deadline is tested above, on the same clock
        // Checked before the device, so a raised wake-up wins when both are ready.
        if (wakeAt >= 0 && (fds[wakeAt].revents & POLLIN))
            return InputWait::Woken;
        if (deviceAt >= 0) {
            const short ev = fds[deviceAt].revents;
            if (ev & POLLIN)
                return InputWait::Input;
            if (ev & (POLLERR | POLLHUP | POLLNVAL))
                return InputWait::Failed;
        }
    }
}

#else

Wakeup::Wakeup() = default;
Wakeup::~Wakeup() = default;
void Wakeup::raise() { raised_.store(true); }
void Wakeup::clear() { raised_.store(false); }

InputWait waitInput(std::intptr_t device, const Wakeup *wakeup, std::uint64_t deadlineNs)
{
    // No device can be watched here; Unsupported leaves the waiting to the caller.
    if (device >= 0)
        return InputWait::Unsupported;
    // No device: a sleep to the deadline that a raised wake-up ends within
    // a few milliseconds.
    for (;;) {
        if (wakeup && wakeup->raised())
            return InputWait::Woken;
        const std::uint64_t now = monotonicNs();
        if (now >= deadlineNs)
            return InputWait::Timeout;
        // With a wake-up the sleep is cut into 5 ms steps so a raise is seen within one step;
        // without one it sleeps straight to the deadline. E.g. 12 ms left: 5, 5, then 2 ms.
        const std::uint64_t step = wakeup ? 5000000ull : deadlineNs - now;
        sleepUntilNs(now + (deadlineNs - now < step ? deadlineNs - now : step));
    }
}

#endif

} // namespace platform

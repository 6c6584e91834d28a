#pragma once
// A thread's blocking wait on a device's input together with a wake-up that
// another thread raises. The link's worker waits on its serial port this way:
// it takes bytes the moment they arrive, and a stop ends any of its waits.
#include <atomic>
#include <cstdint>

namespace platform {

// Raised by any thread, seen by waitInput() on another; it stays raised
// until cleared.
class Wakeup {
public:
    Wakeup();
    ~Wakeup();
    Wakeup(const Wakeup &) = delete;
    Wakeup &operator=(const Wakeup &) = delete;

    void raise();
    void clear();
    bool raised() const { return raised_.load(); }
    // The descriptor a wait watches; -1 where waits do not use one.
    int fd() const { return fd_; }

private:
    int fd_ = -1;
    std::atomic<bool> raised_{false};
};

enum class InputWait {
    Input,      // the device has bytes to read
    Failed,     // the device reports an error or a hang-up
    Woken,      // the wake-up is raised
    Timeout,    // the deadline came first
    Unsupported // this system cannot wait on the device here: the caller waits its own way
};

// Waits until the device (an open descriptor or handle; -1 for none) has
// input or fails, the wake-up (may be null) is raised, or monotonicNs()
// reaches deadlineNs. One blocking wait: nothing is polled in slices. A
// raised wake-up is reported before input.
InputWait waitInput(std::intptr_t device, const Wakeup *wakeup, std::uint64_t deadlineNs);

} // namespace platform

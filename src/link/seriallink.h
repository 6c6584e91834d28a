#pragma once
// The serial port to the communication unit, used only by the worker thread
// that created it: opening by the "com" setting, spaced transmission (at least
// 60 ms between any two), bounded reads, waits that take in the port's input
// as it arrives, and the trace file. Any error the port reports on sending or
// reading raises comlink::needreconnect.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class QSerialPort;
namespace platform {
class Wakeup;
}

class SerialLink {
public:
    SerialLink();
    ~SerialLink();
    SerialLink(const SerialLink &) = delete;
    SerialLink &operator=(const SerialLink &) = delete;

    static constexpr int kSpacingMs = 60;

    // The port named by the "com" setting: a number n is COMn on Windows and
    // /dev/ttyS<n-1> elsewhere; anything else is a device path used as it is.
    static QString portNameFor(const QString &comSetting);

    // Closes, then opens and configures the port (57600 8N1, no flow
    // control) and drops what is pending. Returns 0 or the port's error code;
    // *errorText gets the port's description of it.
    int open(const QString &name, QString *errorText);
    void close();
    bool isOpen() const;

    // Discards pending input and output.
    void purge();

    // Where bytes that arrive during waitUntil() go, at once (the worker's
    // frame reader), and the wake-up that ends an interruptible wait.
    using InputSink = std::function<void(const QByteArray &bytes)>;
    void setInputSink(InputSink sink) { sink_ = std::move(sink); }
    void setWakeup(const platform::Wakeup *wakeup) { wakeup_ = wakeup; }

    // Sends the bytes at least kSpacingMs after the previous transmission
    // and not before notBeforeNs (platform::monotonicNs(); 0: no such bound),
    // after one waitUntil() to the later of the two that no wake-up shortens.
    void sendFrame(const QByteArray &bytes, std::uint64_t notBeforeNs = 0);

    // Blocks until platform::monotonicNs() reaches deadlineNs. Bytes that
    // arrive meanwhile go to the sink the moment they come, and the wait goes
    // on to its deadline; an interruptible wait ends early once the wake-up
    // is raised. Without an open port, or once the port has failed, it only
    // sleeps (never a spin on a dead port).
    void waitUntil(std::uint64_t deadlineNs, bool interruptible);

    // Stamp (ReadTimeStamp()) of the last transmission, taken once the
    // system had the whole frame: the moment the spacing is measured from.
    std::uint64_t lastSendStamp() const { return lastsend_; }

    // Test hook, process-wide: called on the sending thread after every
    // transmission with its stamp and bytes. Set it while no link is sending
    // (before the worker starts, after it has stopped); empty to remove.
    using SendObserver = std::function<void(std::uint64_t stamp, const QByteArray &bytes)>;
    static void setSendObserver(SendObserver observer);

    // Waits up to waitMs for bytes (0: only what is already there) and
    // returns those that arrived.
    QByteArray receive(int waitMs);

private:
    void checkError();
    // Takes what the port holds and hands it to the sink; false when
    // nothing came.
    bool deliver();
    // receive() and deliver(): waits up to waitMs for bytes; with drain, goes
    // on taking while the system has more, else takes one read's worth (the
    // caller's next wait on the port sees the rest at once).
    QByteArray take(int waitMs, bool drain);

    std::unique_ptr<QSerialPort> port_;
    std::uint64_t lastsend_ = 0;
    bool sentOnce_ = false;
    InputSink sink_;
    const platform::Wakeup *wakeup_ = nullptr;
};

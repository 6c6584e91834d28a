#include "link/seriallink.h"

#include "link/linkstate.h"
#include "link/rdtsc.h"
#include "link/serialtrace.h"
#include "platform/inputwait.h"
#include "platform/platform.h"

#include <QSerialPort>
#include <chrono>
#include <mutex>

namespace {

std::mutex observerMutex;              // protects sendObserver
SerialLink::SendObserver sendObserver; // test hook on the send path

bool isPortError(QSerialPort::SerialPortError e)
{
    return e != QSerialPort::NoError && e != QSerialPort::TimeoutError;
}

// The port's native handle as the platform's waits take it: a descriptor
// here, a handle where the system has those.
[[maybe_unused]] std::intptr_t waitHandle(int fd) { return fd; }
[[maybe_unused]] std::intptr_t waitHandle(void *handle) { return reinterpret_cast<std::intptr_t>(handle); }

} // namespace

SerialLink::SerialLink() = default;

void SerialLink::setSendObserver(SendObserver observer)
{
    std::lock_guard<std::mutex> l(observerMutex);
    sendObserver = std::move(observer);
}

SerialLink::~SerialLink() { close(); }

QString SerialLink::portNameFor(const QString &comSetting)
{
    const QString s = comSetting.trimmed();
    bool ok = false;
    const int n = s.toInt(&ok);
    if (ok && n > 0) {
#if defined(Q_OS_WIN)
        return QStringLiteral("COM%1").arg(n);
#else
        return QStringLiteral("/dev/ttyS%1").arg(n - 1);
#endif
    }
    return s;
}

int SerialLink::open(const QString &name, QString *errorText)
{
    close();
    port_ = std::make_unique<QSerialPort>();
    port_->setPortName(name);
    bool ok = port_->open(QIODevice::ReadWrite);
    if (ok) {
        ok = port_->setBaudRate(57600) && port_->setDataBits(QSerialPort::Data8) &&
             port_->setParity(QSerialPort::NoParity) && port_->setStopBits(QSerialPort::OneStop) &&
             port_->setFlowControl(QSerialPort::NoFlowControl);
    }
    if (!ok) {
        const int code = static_cast<int>(port_->error()) != 0 ? static_cast<int>(port_->error()) : -1;
        if (errorText)
            *errorText = port_->errorString();
        port_.reset();
        return code;
    }
    purge();
    return 0;
}

void SerialLink::close()
{
    if (port_) {
        port_->close();
        port_.reset();
    }
}

bool SerialLink::isOpen() const { return port_ && port_->isOpen(); }

void SerialLink::purge()
{
    if (!port_)
        return;
    port_->clear(QSerialPort::AllDirections);
    port_->readAll();
    port_->clearError();
}

void SerialLink::checkError()
{
    if (port_ && isPortError(port_->error()))
        comlink::needreconnect.store(1);
}

void SerialLink::sendFrame(const QByteArray &bytes, std::uint64_t notBeforeNs)
{
    // One wait to the later of the spacing's end and notBeforeNs, as an
    // absolute deadline on the monotonic clock, taking in what arrives
    // meanwhile. The stamp may run on another clock at a measured rate:
    // should the stamps still say less than the spacing on waking, the loop
    // waits again to the remainder (never a spin: the remainder is then over
    // half a millisecond).
    for (;;) {
        const std::uint64_t now = ReadTimeStamp();
        const std::uint64_t nowNs = platform::monotonicNs();
        const bool spaced = !sentOnce_ || ElapsedMs(now, lastsend_) >= kSpacingMs;
        if (spaced && nowNs >= notBeforeNs)
            break;
        std::uint64_t deadlineNs = notBeforeNs > nowNs ? notBeforeNs : nowNs;
        if (!spaced) {
            const std::int64_t leftNs = std::int64_t{kSpacingMs} * 1000000 - ElapsedNs(now, lastsend_);
            const std::uint64_t spacedNs = nowNs + static_cast<std::uint64_t>(leftNs > 0 ? leftNs : 0);
            if (spacedNs > deadlineNs)
                deadlineNs = spacedNs;
        }
        waitUntil(deadlineNs, false);
    }
    QString error;
    if (!port_) {
        comlink::needreconnect.store(1);
    } else {
        port_->clearError();
        // Hand the bytes to the system without waiting for anything to be
        // read back; a port that takes nothing for 200 ms has failed.
        bool ok = port_->write(bytes) == bytes.size();
        const std::uint64_t began = ReadTimeStamp();
        while (ok && port_->bytesToWrite() > 0) {
            port_->flush();
            if (port_->bytesToWrite() == 0 || isPortError(port_->error()))
                break;
            const std::int64_t left = 200 - ElapsedMs(ReadTimeStamp(), began);
            if (left <= 0) {
                ok = false;
                break;
            }
            // Blocks until the port takes more or the time is up.
            port_->waitForBytesWritten(static_cast<int>(left));
        }
        if (!ok || isPortError(port_->error())) {
            comlink::needreconnect.store(1);
            error = port_->errorString();
        }
        checkError();
    }
    // The spacing runs from the moment the system has the whole frame: a
    // thread held up between the stamp and the write would otherwise send
    // the next frame early by as much.
    lastsend_ = ReadTimeStamp();
    sentOnce_ = true;
    if (comlink::serialtrace.load())
        linktrace::AppendTrace(" send ", bytes, error);
    std::lock_guard<std::mutex> l(observerMutex);
    if (sendObserver)
        sendObserver(lastsend_, bytes);
}

bool SerialLink::deliver()
{
    const QByteArray got = take(0, false);
    if (got.isEmpty())
        return false;
    if (sink_)
        sink_(got);
    return true;
}

void SerialLink::waitUntil(std::uint64_t deadlineNs, bool interruptible)
{
    const platform::Wakeup *wakeup = interruptible ? wakeup_ : nullptr;
    bool watchPort = isOpen();
    for (;;) {
        if (wakeup && wakeup->raised())
            return;
        // Bytes the port object already holds (taken in while it wrote)
        // would not wake a wait on the device.
        if (watchPort && port_->bytesAvailable() > 0) {
            deliver();
            continue;
        }
        const platform::InputWait r =
            platform::waitInput(watchPort ? waitHandle(port_->handle()) : -1, wakeup, deadlineNs);
        switch (r) {
        case platform::InputWait::Input:
        case platform::InputWait::Failed:
            if (!watchPort) { // the wait itself failed: no spin on it
                platform::sleepUntilNs(deadlineNs);
                return;
            }
            // A port that signals input or a failure and yields nothing has
            // failed (the read raised needreconnect): the rest of the wait
            // is a plain one.
            if (!deliver())
                watchPort = false;
            break;
        case platform::InputWait::Unsupported:
            // The system's own wait on the port, in short steps so that a
            // raised wake-up is seen within a few milliseconds.
            {
                const std::uint64_t now = platform::monotonicNs();
                if (now >= deadlineNs)
                    return;
                const std::uint64_t leftMs = (deadlineNs - now + 999999) / 1000000;
                port_->waitForReadyRead(static_cast<int>(leftMs < 20 ? leftMs : 20));
                deliver();
            }
            break;
        case platform::InputWait::Woken:
        case platform::InputWait::Timeout:
            return;
        }
    }
}

QByteArray SerialLink::receive(int waitMs) { return take(waitMs, true); }

QByteArray SerialLink::take(int waitMs, bool drain)
{
    if (!port_) {
        comlink::needreconnect.store(1);
        return {};
    }
    // One read of the port takes all it holds up to the port object's chunk
    // (32 KiB); a drain takes further chunks, and only after one came.
    const bool came = port_->bytesAvailable() > 0 || port_->waitForReadyRead(waitMs);
    for (int i = 0; came && drain && i < 16 && port_->waitForReadyRead(0); ++i) {
    }
    checkError();
    port_->clearError();
    QByteArray got = port_->readAll();
    if (!got.isEmpty() && comlink::serialtrace.load())
        linktrace::AppendTrace(" read ", got);
    return got;
}

// Port naming by the "com" setting, the serial trace file, and the wait on
// a device's input that the link's waits rest on.
#include "link/seriallink.h"
#include "link/serialtrace.h"
#include "platform/inputwait.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <thread>
#include <unistd.h>

TEST(PortName, NumberOrPathAsItStands)
{
    const struct {
        const char *setting;
        const char *name;
    } rows[] = {
#if defined(Q_OS_WIN)
        {"1", "COM1"}, {"12", "COM12"},
#else
        {"1", "/dev/ttyS0"}, {" 3 ", "/dev/ttyS2"}, {"12", "/dev/ttyS11"},
#endif
        {"/dev/ttyUSB0", "/dev/ttyUSB0"}, {"/tmp/voren-sim-1.pty", "/tmp/voren-sim-1.pty"}, {"0", "0"},
        {"-2", "-2"},
    };
    for (const auto &r : rows)
        EXPECT_EQ(SerialLink::portNameFor(QString::fromLatin1(r.setting)), QString::fromLatin1(r.name)) << r.setting;
}

TEST(SerialTrace, OneLinePerTransmissionWithHexAndCharacters)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/dlog.log");
    linktrace::setTraceFile(path);
    linktrace::AppendTrace(" send ", QByteArray("\x12\x0B\x03:0407F5\r\n"));
    linktrace::AppendTrace(" read ", QByteArray("\xFC\x03\x09\x01", 4), QStringLiteral("Port gone"));
    linktrace::setTraceFile({});
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray all = f.readAll();
    const QByteArray first = "120B033A3034303746350D0A   \x12\x0B\x03:0407F5\r\n\n";
    ASSERT_TRUE(all.size() > 12);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d send ")).match(QString::fromLatin1(all)).hasMatch());
    EXPECT_EQ(all.mid(18, first.size()), first);
    const QByteArray second = all.mid(18 + first.size());
    EXPECT_TRUE(second.startsWith("Port gone "));
    EXPECT_TRUE(second.endsWith(" read FC030901   \xFC\x03\x09\x01\n\n"));
}

TEST(SerialTrace, UnwritableFileLosesTheLineOnly)
{
    linktrace::setTraceFile(QStringLiteral("/nonexistent-folder/dlog.log"));
    linktrace::AppendTrace(" send ", QByteArray("abc"));
    linktrace::setTraceFile({});
    SUCCEED();
}

TEST(InputWait, EndsOnInputOnAWakeUpOnAFailureOrAtItsDeadline)
{
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    platform::Wakeup wake;
    const std::uint64_t later = platform::monotonicNs() + 10ull * 1000000000ull; // never reached
    // Bytes waiting: input, however far the deadline.
    ASSERT_EQ(::write(p[1], "x", 1), 1);
    EXPECT_EQ(platform::waitInput(p[0], &wake, later), platform::InputWait::Input);
    char c;
    ASSERT_EQ(::read(p[0], &c, 1), 1);
    // A raised wake-up ends a wait on a quiet device, and is reported before
    // input; cleared, it no longer does.
    wake.raise();
    EXPECT_EQ(platform::waitInput(p[0], &wake, later), platform::InputWait::Woken);
    ASSERT_EQ(::write(p[1], "y", 1), 1);
    EXPECT_EQ(platform::waitInput(p[0], &wake, later), platform::InputWait::Woken);
    wake.clear();
    EXPECT_EQ(platform::waitInput(p[0], &wake, later), platform::InputWait::Input);
    ASSERT_EQ(::read(p[0], &c, 1), 1);
    // A deadline already passed, with nothing to read or with no device.
    EXPECT_EQ(platform::waitInput(p[0], &wake, platform::monotonicNs()), platform::InputWait::Timeout);
    EXPECT_EQ(platform::waitInput(-1, nullptr, platform::monotonicNs()), platform::InputWait::Timeout);
    // Raised from another thread while the wait blocks.
    std::thread raiser([&] { wake.raise(); });
    EXPECT_EQ(platform::waitInput(p[0], &wake, later), platform::InputWait::Woken);
    raiser.join();
    wake.clear();
    // The far end gone: a failure, not a wait to the deadline.
    ::close(p[1]);
    EXPECT_EQ(platform::waitInput(p[0], &wake, later), platform::InputWait::Failed);
    ::close(p[0]);
}

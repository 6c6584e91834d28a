/*
 * Opens a pseudo-terminal pair whose master end the simulator reads and writes, keeps the slave
 * end open in raw mode at 57600 baud, and can point a symlink at the slave. close undoes all
 * three, and open calls it first, so a reopen starts from nothing and may get another slave path.
 */
#include "pty.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

bool Pty::open(const QString &linkPath, QString *error)
{
    close();
    const int m = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m < 0 || grantpt(m) != 0 || unlockpt(m) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        if (m >= 0)
            ::close(m);
        return false;
    }
    const char *name = ptsname(m);
    slavePath_ = QString::fromLocal8Bit(name ? name : "");
    // Held open so the master never sees a hang-up while no client has the port; the raw settings
    // made through it stay on the terminal the client opens.
    slaveKeep_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (slaveKeep_ >= 0) {
        termios t{};
        if (tcgetattr(slaveKeep_, &t) == 0) {
            cfmakeraw(&t);
            cfsetispeed(&t, B57600);
            cfsetospeed(&t, B57600);
            tcsetattr(slaveKeep_, TCSANOW, &t);
        }
    }
    master_ = m;
    linkPath_ = linkPath;
    if (!linkPath.isEmpty()) {
        const QByteArray lp = QFile::encodeName(linkPath);
        ::unlink(lp.constData());
        if (::symlink(name, lp.constData()) != 0) {
            if (error)
                *error = QStringLiteral("symlink %1: %2").arg(linkPath, QString::fromLocal8Bit(std::strerror(errno)));
            close();
            return false;
        }
    }
    return true;
}

void Pty::close()
{
    if (!linkPath_.isEmpty())
        ::unlink(QFile::encodeName(linkPath_).constData());
    if (slaveKeep_ >= 0)
        ::close(slaveKeep_);
    if (master_ >= 0)
        ::close(master_);
    slaveKeep_ = master_ = -1;
}

long Pty::write(const char *data, long count)
{
    if (master_ < 0)
        return 0;
    long done = 0;
    while (done < count) {
        const ssize_t n = ::write(master_, data + done, static_cast<size_t>(count - done));
        // A full buffer on the non-blocking master gives -1 with EAGAIN, which ends the loop and
        // drops the rest; only EINTR retries.
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            break;
        }
        done += n;
    }
    return done;
}

long Pty::read(char *data, long count)
{
    if (master_ < 0)
        return 0;
    const ssize_t n = ::read(master_, data, static_cast<size_t>(count));
    // Errors, EAGAIN when nothing waits among them, count as zero bytes.
    return n > 0 ? n : 0;
}

#include "platform/walguard.h"

#include <QFile>
#include <QMutex>

#if defined(__linux__)
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

namespace {
#if defined(__linux__)
// SQLite's lock bytes (its file format): the shared range of the database
// file lies after the pending and reserved bytes at 1 GiB; the "dead man
// switch" of the -shm file follows the eight WAL locks at offset 120.
constexpr off_t kPendingByte = 0x40000000;
constexpr off_t kSharedFirst = kPendingByte + 2;
constexpr off_t kSharedSize = 510;
constexpr off_t kShmDms = 120 + 8;

QMutex g_mutex; // protects the guard's state below
QString g_path;
int g_dbFd = -1;
int g_shmFd = -1;

// The data folder is shared by the operators: a FIFO or a device planted
// under the name is neither waited on nor kept, only a regular file.
int openForLock(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

bool readLock(int fd, off_t start, off_t len)
{
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = len;
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

void letGo()
{
    if (g_shmFd >= 0)
        ::close(g_shmFd);
    if (g_dbFd >= 0)
        ::close(g_dbFd);
    g_dbFd = g_shmFd = -1;
    g_path.clear();
}
#endif
} // namespace

bool guardWalDatabase(const QString &databaseFile, QString *error)
{
#if defined(__linux__)
    QMutexLocker lock(&g_mutex);
    if (g_dbFd >= 0 && g_path == databaseFile)
        return true;
    letGo();
    const auto fail = [&](const QString &what) {
        if (error)
            *error = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        // A descriptor opened here stays open: closing it now would drop the
        // locks SQLite holds on the file. It goes with the process.
        g_dbFd = g_shmFd = -1;
        g_path.clear();
        return false;
    };
    g_dbFd = openForLock(databaseFile);
    if (g_dbFd < 0 || !readLock(g_dbFd, kSharedFirst, kSharedSize))
        return fail(databaseFile);
    const QString shm = databaseFile + QStringLiteral("-shm");
    g_shmFd = openForLock(shm);
    if (g_shmFd < 0 || !readLock(g_shmFd, kShmDms, 1))
        return fail(shm);
    g_path = databaseFile;
    return true;
#else
    // Elsewhere a lock belongs to its handle: another handle's close drops nothing.
    (void)databaseFile;
    if (error)
        *error = QStringLiteral("not needed on this system");
    return false;
#endif
}

} // namespace platform

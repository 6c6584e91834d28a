// The machine-wide single-instance guard.
#include "platform/platform.h"

#include <QDir>
#include <QFile>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QLockFile>
#endif

namespace platform {

QString SingleInstance::lockPath(const QString &name)
{
    QString dir = qEnvironmentVariable("VOREN_LOCK_DIR");
    if (dir.isEmpty()) {
#if defined(Q_OS_UNIX)
        // Not QDir::tempPath(): that follows TMPDIR, which differs per user
        // and per session, and the guard must see every instance.
        dir = QStringLiteral("/tmp");
#else
        dir = qEnvironmentVariable("ProgramData", QStringLiteral("C:/ProgramData"));
#endif
    }
    return QDir(dir).filePath(name + QStringLiteral(".lock"));
}

#if defined(Q_OS_UNIX)

namespace {
// Opens the lock file, creating it readable and writable for every user so
// another user's instance can open it as well. An existing file is opened
// without O_CREAT: in a sticky world-writable folder the kernel refuses
// O_CREAT on another user's file (protected_regular).
int openLockFile(const QByteArray &path)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0 && errno == EACCES)
            fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC); // flock needs no write access
        if (fd >= 0 || errno != ENOENT)
            return fd;
        fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::fchmod(fd, 0666); // past the umask
            return fd;
        }
        if (errno != EEXIST)
            return -1;
        // Another instance created it in between: open the existing one.
    }
    return -1;
}
} // namespace

SingleInstance::SingleInstance(const QString &name)
{
    fd_ = openLockFile(QFile::encodeName(lockPath(name)));
    if (fd_ < 0)
        return;
    // The kernel holds the lock for this open file and drops it when the
    // process ends in any way: a dead owner's lock is never left behind, and
    // the file itself stays for the next start.
    acquired_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    if (!acquired_) {
        ::close(fd_);
        fd_ = -1;
    }
}

SingleInstance::~SingleInstance()
{
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
}

#else

SingleInstance::SingleInstance(const QString &name)
{
    auto *lock = new QLockFile(lockPath(name));
    lock->setStaleLockTime(0); // only a dead owner makes the lock stale
    acquired_ = lock->tryLock(100);
    if (!acquired_ && lock->error() == QLockFile::LockFailedError) {
        lock->removeStaleLockFile();
        acquired_ = lock->tryLock(100);
    }
    lock_ = lock;
}

SingleInstance::~SingleInstance()
{
    auto *lock = static_cast<QLockFile *>(lock_);
    if (lock && acquired_)
        lock->unlock();
    delete lock;
}

#endif

} // namespace platform

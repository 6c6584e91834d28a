// The machine-wide single-instance guard.
#include "platform/platform.h"

#include <QDir>
#include <QFile>

#include <QFileInfo>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#else
#include <QLockFile>
#endif

namespace platform {

QString SingleInstance::lockPath(const QString &name, const QString &folder)
{
    QString dir = qEnvironmentVariable("VOREN_LOCK_DIR");
    if (dir.isEmpty()) {
        // Not a folder every user may write (/tmp): there anybody could
        // create the file first, hold it or plant a link, and keep every
        // operator's program from starting. The data folder is shared by
        // the operators alone and names the one database the guard protects.
        dir = folder.isEmpty() ? dataDir() : folder;
    }
    return QDir(dir).filePath(name + QStringLiteral(".lock"));
}

#if defined(Q_OS_UNIX)

namespace {

QString userName(uid_t uid)
{
    passwd pw{};
    passwd *found = nullptr;
    char buf[4096];
    if (::getpwuid_r(uid, &pw, buf, sizeof buf, &found) == 0 && found && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return QStringLiteral("uid %1").arg(uid);
}

// The user of the process holding a flock on the file (dev, ino), from the
// kernel's list of locks; false when it cannot be told (another namespace).
bool lockHolderUid(const struct stat &st, uid_t *uid)
{
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QByteArray id = QByteArray::number(major(st.st_dev), 16).rightJustified(2, '0') + ':' +
                          QByteArray::number(minor(st.st_dev), 16).rightJustified(2, '0') + ':' +
                          QByteArray::number(static_cast<qulonglong>(st.st_ino));
    // "1: FLOCK  ADVISORY  WRITE 1234 00:2a:56789 0 EOF". On layered file
    // systems the device may read otherwise: the inode alone then decides.
    const QByteArray inode = ':' + QByteArray::number(static_cast<qulonglong>(st.st_ino));
    int exactPid = 0, inodePid = 0;
    for (const QByteArray &line : locks.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 6 || f[1] != "FLOCK" || !f[5].endsWith(inode))
            continue;
        (f[5] == id ? exactPid : inodePid) = f[4].toInt();
    }
    const int pid = exactPid ? exactPid : inodePid;
    struct stat ps {};
    if (pid > 0 && ::stat(QByteArray("/proc/" + QByteArray::number(pid)).constData(), &ps) == 0) {
        *uid = ps.st_uid;
        return true;
    }
    return false;
}

// Opens the lock file for reading and writing, never through a link, and
// only when it is a regular file: the folder belongs to the operators, the
// file to whichever of them made it (0660, the folder's group). A new file
// is made with O_EXCL, so two starts never make two files.
int openLockFile(const QString &path, QString *refusal)
{
    const QFileInfo info(path);
    const QByteArray dir = QFile::encodeName(info.path());
    const QByteArray name = QFile::encodeName(info.fileName());
    const int dirFd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        *refusal = QStringLiteral("Не удалось открыть папку файла блокировки %1: %2.\n"
                                  "Пользователь должен входить в группу операторов программы.")
                       .arg(info.path(), QString::fromLocal8Bit(std::strerror(errno)));
        return -1;
    }
    int fd = -1;
    int err = 0;
    for (int attempt = 0; attempt < 3 && fd < 0; ++attempt) {
        fd = ::openat(dirFd, name.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 || errno != ENOENT) {
            err = errno;
            break;
        }
        fd = ::openat(dirFd, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0660);
        if (fd >= 0) {
            ::fchmod(fd, 0660); // past the umask: every operator opens it
            break;
        }
        err = errno;
        if (err != EEXIST)
            break;
        // Another start made it in between: open that one.
    }
    struct stat st {};
    const bool present = ::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    ::close(dirFd);
    if (fd >= 0) {
        struct stat own {};
        if (::fstat(fd, &own) == 0 && S_ISREG(own.st_mode))
            return fd;
        ::close(fd);
        err = ELOOP;
    }
    const QString owner = present ? userName(st.st_uid) : QString();
    if (present && !S_ISREG(st.st_mode))
        *refusal = QStringLiteral("Файл блокировки %1 подменён: это ссылка или не обычный файл (владелец: %2).\n"
                                  "Программа не запущена. Удалите этот файл или обратитесь к администратору.")
                       .arg(path, owner);
    else if (err == EACCES || err == EPERM)
        *refusal = QStringLiteral("Файл блокировки %1 принадлежит пользователю %2 и закрыт для вас.\n"
                                  "Программа не запущена. Удалите этот файл или обратитесь к администратору.")
                       .arg(path, owner);
    else
        *refusal = QStringLiteral("Не удалось открыть файл блокировки %1: %2.\nПрограмма не запущена.")
                       .arg(path, QString::fromLocal8Bit(std::strerror(err)));
    return -1;
}
} // namespace

SingleInstance::SingleInstance(const QString &name, const QString &folder)
{
    const QString path = lockPath(name, folder);
    fd_ = openLockFile(path, &refusal_);
    if (fd_ < 0)
        return;
    // The kernel holds the lock for this open file and drops it when the
    // process ends in any way: a dead owner's lock is never left behind, and
    // the file itself stays for the next start.
    acquired_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    if (!acquired_) {
        heldElsewhere_ = true;
        refusal_ = QStringLiteral("Приложение уже запущено");
        struct stat st {};
        uid_t holder = 0;
        if (::fstat(fd_, &st) == 0 && lockHolderUid(st, &holder) && holder != ::getuid())
            refusal_ = QStringLiteral("Приложение уже запущено пользователем %1").arg(userName(holder));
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

SingleInstance::SingleInstance(const QString &name, const QString &folder)
{
    auto *lock = new QLockFile(lockPath(name, folder));
    lock->setStaleLockTime(0); // only a dead owner makes the lock stale
    acquired_ = lock->tryLock(100);
    if (!acquired_ && lock->error() == QLockFile::LockFailedError) {
        lock->removeStaleLockFile();
        acquired_ = lock->tryLock(100);
    }
    heldElsewhere_ = !acquired_ && lock->error() == QLockFile::LockFailedError;
    if (!acquired_)
        refusal_ = heldElsewhere_ ? QStringLiteral("Приложение уже запущено")
                                  : QStringLiteral("Не удалось открыть файл блокировки %1").arg(lockPath(name));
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

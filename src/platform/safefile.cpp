// Opening files of a shared folder without following links.
#include "platform/safefile.h"

#include <QFileInfo>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

#if defined(Q_OS_UNIX)

namespace {

// Converts an errno value into readable text through strerror, decoded from the local 8-bit
// encoding.
QString reason(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// The folder's descriptor and the file's plain name within it.
struct FolderAndName {
    // A value of -1 means no folder is open, so the destructor closes nothing when split fails
    // before or at the folder's open.
    int dirFd = -1;
    QByteArray name;
    ~FolderAndName()
    {
        if (dirFd >= 0)
            ::close(dirFd);
    }
};

// Splits PATH into its folder, opened as a descriptor, and its last component; the caller then
// opens only that plain name relative to the descriptor. A path ending in a slash gives an empty
// name, and "." or ".." would name a folder, so all three are refused before any folder is opened.
// For a bare "a.txt", QFileInfo::path() gives ".", so the current folder is opened.
bool split(const QString &path, FolderAndName *fn, QString *error)
{
    const QFileInfo info(path);
    fn->name = QFile::encodeName(info.fileName());
    if (fn->name.isEmpty() || fn->name == "." || fn->name == "..") {
        if (error)
            *error = QStringLiteral("неверное имя файла «%1»").arg(path);
        return false;
    }
    const QByteArray dir = QFile::encodeName(info.path());
    // O_DIRECTORY makes the open fail when the folder part is not a folder.
    fn->dirFd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fn->dirFd < 0) {
        if (error)
            *error = QStringLiteral("папка «%1» недоступна: %2").arg(info.path(), reason(errno));
        return false;
    }
    return true;
}

QString notRegular(const QString &path)
{
    return QStringLiteral("«%1» — ссылка или не обычный файл; файл не открыт").arg(path);
}

// A descriptor of a regular file, else closed and -1 with the reason.
int keepRegular(int fd, const QString &path, QString *error)
{
    // The descriptor already opened is checked, not the name, so a file swapped under the name
    // after the open cannot pass in place of the one checked.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (error)
            *error = notRegular(path);
        return -1;
    }
    return fd;
}

// Tries an exclusive create first. On EEXIST, unless mustBeNew, it opens the existing entry. If
// that entry vanished in between (ENOENT), it starts over, at most three rounds. A link under the
// name makes O_CREAT|O_EXCL fail with EEXIST and the later O_NOFOLLOW open fail with ELOOP, and
// both end in the "not a regular file" message.
int openOrCreate(const QString &path, int flags, int mode, bool mustBeNew, QString *error)
{
    FolderAndName fn;
    if (!split(path, &fn, error))
        return -1;
    // O_NONBLOCK: a FIFO planted under the name must not hold the program;
    // it is refused right after by the check of the file's kind.
    const int base = flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = ::openat(fn.dirFd, fn.name.constData(), base | O_CREAT | O_EXCL, mode);
        if (fd >= 0) {
            ::fchmod(fd, static_cast<mode_t>(mode)); // past the umask
            return keepRegular(fd, path, error);
        }
        // With mustBeNew, an existing entry of any kind ends the attempt here.
        if (errno != EEXIST || mustBeNew)
            break;
        fd = ::openat(fn.dirFd, fn.name.constData(), base);
        if (fd >= 0)
            return keepRegular(fd, path, error);
        if (errno != ENOENT)
            break;
        // Removed in between: create it again.
    }
    // Each break follows a failed openat directly, so errno still holds that call's error; after
    // three rounds it is the last ENOENT.
    if (error)
        *error = errno == ELOOP || errno == EEXIST ? notRegular(path) : reason(errno);
    return -1;
}

// A negative fd means openOrCreate has already filled *error. Once QFile accepts the descriptor it
// closes it itself; when QFile refuses it, it is closed here instead.
bool adopt(QFile &file, int fd, QIODevice::OpenMode mode, QString *error)
{
    if (fd < 0)
        return false;
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace

bool openAppendNoFollow(QFile &file, const QString &path, int mode, QString *error)
{
    // O_APPEND makes the kernel place every write at the current end of the file.
    const int fd = openOrCreate(path, O_WRONLY | O_APPEND, mode, false, error);
    return adopt(file, fd, QIODevice::WriteOnly | QIODevice::Append, error);
}

bool createNewNoFollow(QFile &file, const QString &path, int mode, QString *error)
{
    // mustBeNew is true, so an entry of any kind already under the name fails the call.
    const int fd = openOrCreate(path, O_WRONLY, mode, true, error);
    return adopt(file, fd, QIODevice::WriteOnly, error);
}

bool readSmallFileNoFollow(const QString &path, qint64 maxBytes, QByteArray *out, QString *error, bool *missing)
{
    // Reset first, so *missing holds a value on every return and is true only when the open itself
    // found no such name.
    if (missing)
        *missing = false;
    FolderAndName fn;
    if (!split(path, &fn, error))
        return false;
    const int fd = ::openat(fn.dirFd, fn.name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (missing)
            *missing = errno == ENOENT;
        if (error)
            *error = errno == ELOOP ? notRegular(path) : reason(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (error)
            *error = notRegular(path);
        return false;
    }
    // For a file of 20000 bytes and a maxBytes of 16384, the call fails here before anything is
    // read.
    if (st.st_size > maxBytes) {
        ::close(fd);
        if (error)
            *error = QStringLiteral("«%1» больше %2 байт; файл не прочитан").arg(path).arg(maxBytes);
        return false;
    }
    out->clear();
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // A read interrupted by a signal is repeated rather than taken as the end of the file.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // The limit is checked again against the bytes actually read, because the file can grow
        // after fstat.
        if (out->size() + n > maxBytes) { // grew after the check
            ::close(fd);
            if (error)
                *error = QStringLiteral("«%1» больше %2 байт; файл не прочитан").arg(path).arg(maxBytes);
            return false;
        }
        out->append(buf, static_cast<int>(n));
    }
    ::close(fd);
    return true;
}

bool renameReplacing(const QString &from, const QString &to)
{
    // rename(2) replaces the name TO in one step; a link standing at TO is replaced itself.
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool isLinkOrSpecial(const QString &path)
{
    struct stat st {};
    // lstat does not follow a link. Any failing lstat, including a missing name, gives false.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return !S_ISREG(st.st_mode);
}

#else

bool renameReplacing(const QString &from, const QString &to)
{
    // Without POSIX rename semantics, whatever is at TO is removed first so that QFile::rename can
    // succeed.
    QFile::remove(to);
    return QFile::rename(from, to);
}

// MODE is ignored here; the file opens with QFile's defaults.
bool openAppendNoFollow(QFile &file, const QString &path, int, QString *error)
{
    file.setFileName(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

bool createNewNoFollow(QFile &file, const QString &path, int, QString *error)
{
    file.setFileName(path);
    // NewOnly makes the open fail when the file already exists.
    if (file.open(QIODevice::NewOnly | QIODevice::WriteOnly))
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

bool readSmallFileNoFollow(const QString &path, qint64 maxBytes, QByteArray *out, QString *error, bool *missing)
{
    QFile f(path);
    if (missing)
        *missing = !f.exists();
    // The size is checked after opening, and the read is still capped at maxBytes.
    if (!f.open(QIODevice::ReadOnly) || f.size() > maxBytes) {
        if (error)
            *error = f.errorString();
        return false;
    }
    *out = f.read(maxBytes);
    return true;
}

bool isLinkOrSpecial(const QString &path)
{
    const QFileInfo info(path);
    // A missing name is neither a link nor something that exists, so it gives false.
    return info.isSymLink() || (info.exists() && !info.isFile());
}

#endif

} // namespace platform

#include "recovery/journalflusher.h"

#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace journal {

namespace {

// Forces the file's written data to the disk; true when done. The log is
// opened by name in a folder other operators may write: a link or a FIFO
// put in its place is neither followed nor waited on (false).
bool forceToDisk(const QString &path, bool directory)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_CLOEXEC | O_NONBLOCK | (directory ? O_DIRECTORY : O_NOFOLLOW));
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !(directory ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode))) {
        ::close(fd);
        return false;
    }
    const bool done = (directory ? ::fsync(fd) : ::fdatasync(fd)) == 0;
    ::close(fd);
    return done;
#else
    // Elsewhere the journal's commits stay synchronous=FULL (see Recorder).
    Q_UNUSED(path);
    Q_UNUSED(directory);
    return true;
#endif
}

} // namespace

Flusher::Flusher(const QString &dbPath)
    : walPath_(dbPath + QStringLiteral("-wal")), dirPath_(QFileInfo(dbPath).absolutePath())
{
    thread_ = std::thread([this] { run(); });
}

Flusher::~Flusher()
{
    {
        std::lock_guard l(m_);
        stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

void Flusher::committed()
{
    {
        std::lock_guard l(m_);
        ++announced_;
    }
    cv_.notify_all();
}

bool Flusher::flush()
{
    std::unique_lock l(m_);
    const std::uint64_t target = announced_;
    cv_.wait(l, [&] { return done_ >= target; });
    return ok_;
}

int Flusher::forced() const
{
    std::lock_guard l(m_);
    return forced_;
}

void Flusher::run()
{
    bool directoryForced = false;
    std::unique_lock l(m_);
    for (;;) {
        cv_.wait(l, [this] { return stop_ || announced_ > done_; });
        if (announced_ == done_)
            break; // stopping with nothing pending
        // One force covers every commit announced before it starts.
        const std::uint64_t target = announced_;
        l.unlock();
        bool done = forceToDisk(walPath_, false);
        // The log file's name must survive too: its folder once.
        if (done && !directoryForced)
            directoryForced = done = forceToDisk(dirPath_, true);
        l.lock();
        ok_ = done;
        done_ = target;
        ++forced_;
        cv_.notify_all();
    }
}

} // namespace journal

#pragma once
// Makes the journal's commits durable off the UI thread. The journal commits
// with synchronous=NORMAL (written to the write-ahead log, not yet forced to
// the disk, which takes milliseconds); this thread then forces the log to the
// disk. A kill of the program loses nothing committed (the system holds the
// written pages); a power cut loses at most the changes of the last few
// milliseconds, and never leaves the database damaged.
#include <QString>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace journal {

class Flusher {
public:
    // Starts the thread for the database file at dbPath (its log is dbPath-wal).
    explicit Flusher(const QString &dbPath);
    // Forces what is still pending, then ends the thread.
    ~Flusher();
    Flusher(const Flusher &) = delete;
    Flusher &operator=(const Flusher &) = delete;

    // A commit of the journal ended: force the log to the disk.
    void committed();
    // Waits until every commit announced so far is on the disk; false when
    // the system refused to force the log.
    bool flush();
    // Times the log was forced to the disk (tests and benchmarks).
    int forced() const;

private:
    void run();

    const QString walPath_;
    const QString dirPath_;
    mutable std::mutex m_;       // protects everything below up to thread_
    std::condition_variable cv_; // a commit announced, one forced, or stop
    std::uint64_t announced_ = 0; // commits announced
    std::uint64_t done_ = 0;      // commits known to be on the disk
    bool ok_ = true;
    bool stop_ = false;
    int forced_ = 0;
    std::thread thread_;
};

} // namespace journal

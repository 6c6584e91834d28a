#pragma once
// Commits the journal's rows on a thread of its own. A commit of the journal
// is flushed to the disk (synchronous=FULL) and takes milliseconds; the UI
// thread only hands the changed rows over and goes on, so typing is never
// slowed by the disk. The writer merges what arrives while it commits (the
// newest data of a row wins) and retries a refused commit a second later.
#include <QMap>
#include <QSet>
#include <QString>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace journal {

struct RowChange {
    qint64 id = 0;
    bool remove = false; // the row goes; otherwise it is written whole
    QString data;
    QString saved;
};

class Writer {
public:
    // Starts the thread; it opens its own connection to the program's database.
    Writer();
    // Commits what is still pending, then ends the thread.
    ~Writer();
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    // The writer of this process, if one runs (an archived analysis tells it).
    static Writer *active();

    void submit(const QList<RowChange> &changes);
    // The row was archived or reset on the UI thread's connection: it must not
    // be written again, whatever is pending or being committed.
    void forget(qint64 id);
    // Waits until everything submitted is committed (or refused); true when
    // the last commit succeeded.
    bool flush();
    // False after a refused commit, until a commit succeeds again.
    bool ok() const;
    int commits() const;
    // Commits begun so far, done or not (tests wait on it).
    int attempts() const;

private:
    void run();
    bool commit(const QMap<qint64, RowChange> &batch);

    mutable std::mutex m_;            // protects everything below up to thread_
    std::condition_variable cv_;      // pending work, stop, or a commit done
    QMap<qint64, RowChange> pending_; // row id -> newest change not yet committed
    QSet<qint64> forgotten_;          // rows never to be written again
    bool inFlight_ = false;
    bool stop_ = false;
    bool ok_ = true;
    bool nudged_ = false; // new rows arrived while a refused commit waits to be retried
    int commits_ = 0;
    int attempts_ = 0;
    std::thread thread_;
};

} // namespace journal

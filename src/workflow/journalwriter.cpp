#include "workflow/journalwriter.h"

#include "db/database.h"

#include <QSqlError>
#include <atomic>
#include <chrono>

namespace journal {

namespace {
std::atomic<Writer *> g_active{nullptr};
constexpr auto kRetry = std::chrono::seconds(1);
} // namespace

Writer::Writer()
{
    thread_ = std::thread([this] { run(); });
    g_active.store(this);
}

Writer::~Writer()
{
    Writer *self = this;
    g_active.compare_exchange_strong(self, nullptr);
    {
        std::lock_guard l(m_);
        stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

Writer *Writer::active()
{
    return g_active.load();
}

void Writer::submit(const QList<RowChange> &changes)
{
    if (changes.isEmpty())
        return;
    {
        std::lock_guard l(m_);
        for (const RowChange &c : changes)
            if (!forgotten_.contains(c.id))
                pending_.insert(c.id, c);
        nudged_ = true;
    }
    cv_.notify_all();
}

void Writer::forget(qint64 id)
{
    std::lock_guard l(m_);
    forgotten_.insert(id);
    pending_.remove(id);
}

bool Writer::flush()
{
    std::unique_lock l(m_);
    cv_.notify_all();
    // A refused commit is retried later; flushing does not wait for that.
    cv_.wait(l, [this] { return (pending_.isEmpty() || (!ok_ && !nudged_)) && !inFlight_; });
    return ok_ && pending_.isEmpty();
}

bool Writer::ok() const
{
    std::lock_guard l(m_);
    return ok_;
}

int Writer::commits() const
{
    std::lock_guard l(m_);
    return commits_;
}

int Writer::attempts() const
{
    std::lock_guard l(m_);
    return attempts_;
}

void Writer::run()
{
    std::unique_lock l(m_);
    for (;;) {
        if (ok_)
            cv_.wait(l, [this] { return stop_ || !pending_.isEmpty(); });
        else
            cv_.wait_for(l, kRetry, [this] { return stop_ || nudged_; });
        if (pending_.isEmpty()) {
            if (stop_)
                break;
            continue;
        }
        QMap<qint64, RowChange> batch;
        batch.swap(pending_);
        nudged_ = false;
        inFlight_ = true;
        ++attempts_;
        l.unlock();
        const bool done = commit(batch);
        l.lock();
        inFlight_ = false;
        ok_ = done;
        if (done) {
            ++commits_;
        } else {
            // What arrived meanwhile is newer; the rest waits for the retry.
            for (auto i = batch.cbegin(); i != batch.cend(); ++i)
                if (!pending_.contains(i.key()) && !forgotten_.contains(i.key()))
                    pending_.insert(i.key(), i.value());
            if (stop_)
                break; // the program ends: a later start restores the last commit
        }
        cv_.notify_all();
    }
    l.unlock();
    cv_.notify_all();
    db::closeThreadConnection();
}

bool Writer::commit(const QMap<qint64, RowChange> &batch)
{
    try {
        QSqlDatabase c = db::connection();
        // A committed change must survive a power cut: this connection flushes
        // the write-ahead log at every commit.
        db::exec(c, QStringLiteral("PRAGMA synchronous=FULL"));
        // The write lock first: an analysis archived on the UI thread is
        // forgotten before its archive transaction commits, so once the lock
        // is held the forgotten rows are known and left alone.
        db::exec(c, QStringLiteral("BEGIN IMMEDIATE"));
        try {
            for (const RowChange &ch : batch) {
                {
                    std::lock_guard l(m_);
                    if (forgotten_.contains(ch.id))
                        continue;
                }
                if (ch.remove)
                    db::exec(c, QStringLiteral("delete from journal where id = ?"), {ch.id});
                else
                    db::exec(c, QStringLiteral("insert or replace into journal (id, data, saved) values (?, ?, ?)"),
                             {ch.id, ch.data, ch.saved});
            }
            db::exec(c, QStringLiteral("COMMIT"));
        } catch (...) {
            QSqlQuery(c).exec(QStringLiteral("ROLLBACK"));
            throw;
        }
        return true;
    } catch (const db::DbError &e) {
        qWarning("journal: %s", e.what());
        return false;
    }
}

} // namespace journal

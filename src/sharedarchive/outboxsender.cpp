#include "sharedarchive/outboxsender.h"

#include "db/database.h"
#include "sharedarchive/outbox.h"

namespace outbox {

Sender::Sender(QObject *parent) : QObject(parent)
{
    connect(&timer_, &QTimer::timeout, this, &Sender::kick);
}

Sender::~Sender()
{
    timer_.stop();
    // A pass waits at most for the connect timeout or a statement.
    if (pass_.joinable())
        pass_.join();
}

void Sender::start(int intervalMs)
{
    recount();
    timer_.start(intervalMs);
    kick();
}

void Sender::stop()
{
    timer_.stop();
}

void Sender::recount()
{
    try {
        pending_.store(outbox::pending());
        refused_ = outbox::refusedCount(&refusedReason_);
    } catch (const db::DbError &) {
        // the count stays as it was
    }
    emit pendingChanged(pending_.load());
}

void Sender::kick()
{
    if (busy_.exchange(true)) {
        again_.store(true);
        return;
    }
    if (pass_.joinable())
        pass_.join(); // the previous pass has ended (busy_ was false)
    again_.store(false);
    pass_ = std::thread([this] {
        // Only the server is written here; the local file is only read.
        const PassResult r = deliver();
        db::closeThreadConnection();
        // Delivered on the window's thread; dropped if the sender is gone.
        QMetaObject::invokeMethod(this, [this, r] { finish(r); }, Qt::QueuedConnection);
    });
}

void Sender::finish(const PassResult &r)
{
    QString error = r.error;
    int remaining = -1;
    try {
        // The server holds these rows now: they leave the outbox here, on
        // the window's own connection.
        outbox::confirm(r.confirmed);
        outbox::setAside(r.refused);
        outbox::noteRetrying(r.retrying);
        remaining = outbox::pending();
        refused_ = outbox::refusedCount(&refusedReason_);
    } catch (const db::DbError &e) {
        if (error.isEmpty())
            error = QString::fromStdString(e.what());
    }
    busy_.store(false);
    lastError_ = error;
    if (remaining >= 0)
        pending_.store(remaining);
    emit pendingChanged(pending_.load());
    emit passDone(r.sent, error);
    // Kicked while this pass ran (a new result, the timer): once more, so
    // that nothing waits for the next tick.
    if (again_.exchange(false))
        kick();
}

} // namespace outbox

#pragma once
// Results on their way to the shared archive. Archiving writes the result
// into the local table outbox (in the caller's local transaction, together
// with the rest of the local work), so nothing is lost while the server is
// away; sendPending() carries the rows to the server, each exactly once: a
// row carries a unique key made here, the server ignores a key it already
// has, and a row leaves the outbox only after the server confirmed it.
#include <QList>
#include <QString>
#include <QSqlDatabase>

namespace archive {
struct Result;
}

namespace outbox {

// Writes the result into the outbox on the calling thread's local
// connection (inside its transaction when one is open) under a new unique
// key, recording this installation's name; returns the key. Throws db::DbError.
QString put(const archive::Result &r, const QString &metod);

// Rows still waiting on the local connection of the calling thread. Throws db::DbError.
int pending();

struct PassResult {
    int sent = 0;       // rows the server confirmed (new or already there)
    int remaining = 0;  // rows still waiting afterwards (-1: unknown)
    QString error;      // why the pass stopped early; empty when it did not
    QList<qint64> confirmed; // outbox ids the server confirmed
};

// Sends every waiting row, oldest first, over the calling thread's own
// connections, and stops at the first failure; the local file is only read.
// The confirmed rows are left for confirm(). Never throws.
PassResult deliver();

// Removes the confirmed rows from the outbox, in one transaction on the
// calling thread's connection. The window's thread does it, so that no other
// connection commits to the local file while the window may hold a read open
// on its own (SQLite would refuse that connection's next write at once).
// Throws db::DbError.
void confirm(const QList<qint64> &ids);

// deliver() and confirm() on the calling thread (tools, tests). Never throws.
PassResult sendPending();

} // namespace outbox

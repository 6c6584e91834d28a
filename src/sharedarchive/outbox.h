#pragma once
// Results on their way to the shared archive. Archiving writes the result
// into the local table outbox (in the caller's local transaction, together
// with the rest of the local work), so nothing is lost while the server is
// away; sendPending() carries the rows to the server, each exactly once: a
// row carries a unique key made here, the server ignores a key it already
// has or remembers as deleted, and a row leaves the outbox only after the
// server confirmed it. A row is made for the service in use and sent only
// to that one (its list identifiers are that server's); rows stay in the
// outbox, listed in the archive window, while the shared archive is off.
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

// Why a result with its test's record waits for a server whose schema
// predates the records.
extern const QString kNoRecordsOnServer;

// Rows still waiting on the local connection of the calling thread (rows
// the server refused are not among them). Throws db::DbError.
int pending();

// A row the server refused for a reason of its own: kept in the outbox,
// never sent again, shown to the operator.
struct Refused {
    qint64 id = 0;
    QString np;      // the sample number
    QString data;    // when it was archived, as stored
    QString reason;  // the server's words (or why it was never sent)
};

// The refused rows, oldest first (at most limit of them). Throws db::DbError.
QList<Refused> refused(int limit = 1000);
// How many rows were refused, and the reason of the latest. Throws db::DbError.
int refusedCount(QString *latestReason = nullptr);

struct PassResult {
    int sent = 0;       // rows the server confirmed (new or already there)
    int remaining = 0;  // rows still waiting afterwards (-1: unknown)
    QString error;      // why the pass stopped early; empty when it did not
    QList<qint64> confirmed; // outbox ids the server confirmed
    QList<Refused> refused;  // rows the server refused in this pass (id, reason)
    QList<Refused> retrying; // rows refused for now, tried again later (id, reason)
};

// What a refusal of the server means for one row.
enum class RowOutcome {
    Retry,    // can pass by itself later: kept, tried again by the next pass
    Refused,  // can never pass as it stands: set aside for the operator
    StopPass, // the connection or the server's state: the pass ends here
};
RowOutcome classify(const QString &sqlState);

// Sends every waiting row, oldest first, over the calling thread's own
// connections; the local file is only read. A row the server refuses for a
// reason of its own is reported in refused and the pass goes on with the
// rows behind it; any other failure ends the pass. The confirmed and refused
// rows are left for confirm() and setAside(). Never throws.
PassResult deliver();

// Marks the refused rows in the outbox with their reasons (on the calling
// thread's connection, as confirm()). Throws db::DbError.
void setAside(const QList<Refused> &rows);
// Keeps the last reason of rows refused for now (shown with the row); they
// stay waiting. Throws db::DbError.
void noteRetrying(const QList<Refused> &rows);

// The operator's "Отправить снова": a refused row waits again. False when
// the row is not refused (gone, or waiting already). Throws db::DbError.
bool resend(qint64 id);

// The operator deletes a row of the outbox (a refused one): its trail row,
// with the reason, is written in the same transaction in the local file.
// False when there was none. Throws db::DbError.
bool discard(qint64 id, const QString &reason);

// Every row of the outbox, waiting or refused, of whatever service.
// Throws db::DbError.
int waiting();

// Removes the confirmed rows from the outbox, in one transaction on the
// calling thread's connection. The window's thread does it, so that no other
// connection commits to the local file while the window may hold a read open
// on its own (SQLite would refuse that connection's next write at once).
// Throws db::DbError.
void confirm(const QList<qint64> &ids);

// deliver(), confirm() and setAside() on the calling thread (tools, tests). Never throws.
PassResult sendPending();

} // namespace outbox

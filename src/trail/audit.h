#pragma once
// The audit trail of deletions: who deleted which archive result and why,
// who deactivated which template (on a server also which product or
// operator), when and on which installation, with the whole row as it was.
// The row is written in the same transaction as the change, in the local
// file (by the calls below) or on the shared archive's server (by the
// server's own triggers, see servertrail.h, which this side only tells the
// operating-system user and the local installation name). Neither place
// lets a row of the trail be changed, replaced or removed through the
// program's database interface; the local file itself can still be
// rewritten by whoever may write the data folder, so the server's trail is
// the one an auditor relies on.
#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QVector>
#include <functional>
#include <optional>

namespace audit {

inline constexpr const char *kDeleteResult = "delete-result";
inline constexpr const char *kDeactivateTemplate = "deactivate-template";
inline constexpr const char *kDiscardJournal = "discard-measurement";

// The clock of the local trail's time stamps (local time); the wall clock
// unless a test sets another. Not thread-safe to change while writing.
void setClock(std::function<QDateTime()> clock);
QDateTime now();

// Local file: writes the trail row of the archive result with this key (all
// its columns with the names of its product, operator and method) and the
// operator's reason on the connection c, inside the caller's transaction;
// false when there is no such result. Throws db::DbError.
bool recordLocalResultDeletion(QSqlDatabase &c, qint64 id, const QString &reason);

// Local file: writes the trail row of a result deleted from the outbox
// before the shared archive's server had it (a row the server refused):
// its columns as kept there, with the reason, inside the caller's
// transaction; false when there is no such row. Throws db::DbError.
bool recordLocalOutboxDeletion(QSqlDatabase &c, qint64 outboxId, const QString &reason);

// Local file: writes the trail row of a measurement in progress that the
// operator discarded because it could not be restored: the journal row's
// data as they were, with why it could not be restored. Throws db::DbError.
void recordLocalJournalDiscard(QSqlDatabase &c, const QString &journalData, const QString &reason);

// Local file: writes one trail row per active template of that name (the
// rows about to be deactivated) on c, inside the caller's transaction.
// Throws db::DbError.
void recordLocalTemplateDeactivation(QSqlDatabase &c, const QString &name);

// Server: tells the server's trail triggers, for the rest of the current
// transaction on c, the operating-system user and the name of this
// installation (used when the connected role is not mapped to one). Throws
// db::DbError.
void tellServer(QSqlDatabase &c, const QString &installation);

// Whether the server holds the trail (a schema made or upgraded since
// deletions are audited). Throws db::DbError.
bool serverHasTrail(QSqlDatabase &c);

struct Entry {
    QDateTime at; // local time
    QString osUser, installation, action, data;
    QString dbUser; // the server's login (empty in the local file)
    QString reason; // why a result was deleted
};

// The trail's rows from the start of `from` to the end of `to` (either
// open), oldest first, from the local file or the server. Throws db::DbError.
QVector<Entry> list(QSqlDatabase &c, std::optional<QDate> from = {}, std::optional<QDate> to = {});

// The action in Russian words for the operator.
QString actionText(const QString &action);

// The row a trail entry keeps, in the operator's words: the fields that
// name it with Russian labels in a fixed order, numbers with a decimal
// comma, dates as the archive shows them. Plain text, never the JSON.
QString describe(const QString &data);

// The header of tabLine()'s columns.
QString tabHeader();

// One line of tab-separated text: time, user, installation, login, action,
// reason, row as JSON (tabs and line breaks inside a field become blanks).
QString tabLine(const Entry &e);

} // namespace audit

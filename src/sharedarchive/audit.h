#pragma once
// The audit trail of deletions: who deleted which archive result and who
// deactivated which template, when and on which installation, with the whole
// row as it was. The row is written in the same transaction as the change,
// in the local file (by the calls below) or on the shared archive's server
// (by the server's own triggers, which this side only tells the operating-
// system user and the local installation name). Neither place lets a row of
// the trail be changed or removed.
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

// The clock of the local trail's time stamps (local time); the wall clock
// unless a test sets another. Not thread-safe to change while writing.
void setClock(std::function<QDateTime()> clock);
QDateTime now();

// Local file: writes the trail row of the archive result with this key (all
// its columns with the names of its product, operator and method) on the
// connection c, inside the caller's transaction; false when there is no
// such result. Throws db::DbError.
bool recordLocalResultDeletion(QSqlDatabase &c, qint64 id);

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
};

// The trail's rows from the start of `from` to the end of `to` (either
// open), oldest first, from the local file or the server. Throws db::DbError.
QVector<Entry> list(QSqlDatabase &c, std::optional<QDate> from = {}, std::optional<QDate> to = {});

// The action in Russian words for the operator.
QString actionText(const QString &action);

// One line of tab-separated text: time, user, installation, action, row
// (tabs and line breaks inside a field become blanks).
QString tabLine(const Entry &e);

} // namespace audit

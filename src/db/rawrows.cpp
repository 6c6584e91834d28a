/*
 * Reads rows straight from the SQLite engine under a Qt connection. The constructor takes the
 * driver's native handle, prepares the statement and binds every value as text. next steps through
 * the rows, the accessors read columns of the current row, and the destructor finalizes the
 * statement. usable tells beforehand whether a connection offers such a handle.
 */
#include "db/rawrows.h"

#include "db/database.h"

#include <QSqlDriver>
#include <sqlite3.h>

namespace db {

namespace {
// Null for a closed connection or any driver whose handle is not a sqlite3 pointer. The handle's
// QVariant holds that pointer, so its data is read as a sqlite3*.
sqlite3 *engineOf(const QSqlDatabase &c)
{
    if (!c.isOpen() || !c.driver())
        return nullptr;
    const QVariant handle = c.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}
} // namespace

bool RawRows::usable(const QSqlDatabase &c)
{
    return engineOf(c) != nullptr;
}

RawRows::RawRows(const QSqlDatabase &c, const QString &sql, const QStringList &values) : sql_(sql)
{
    sqlite3 *engine = engineOf(c);
    if (!engine)
        throw DbError(QStringLiteral("%1: no SQLite connection").arg(sql));
    const QByteArray text = sql.toUtf8();
    // Only the first statement in sql is prepared; any text after it is not run.
    if (sqlite3_prepare_v2(engine, text.constData(), int(text.size()), &stmt_, nullptr) != SQLITE_OK)
        throw DbError(QStringLiteral("%1: %2").arg(sql, QString::fromUtf8(sqlite3_errmsg(engine))));
    // Placeholders count from 1, so values[0] fills the first. SQLITE_TRANSIENT makes SQLite copy
    // the bytes, which is needed because v ends with each pass.
    for (int i = 0; i < values.size(); ++i) {
        const QByteArray v = values[i].toUtf8();
        if (sqlite3_bind_text(stmt_, i + 1, v.constData(), int(v.size()), SQLITE_TRANSIENT) != SQLITE_OK) {
            const QString why = QString::fromUtf8(sqlite3_errmsg(engine));
            // A throwing constructor never reaches the destructor, so the statement is finalized
            // here.
            sqlite3_finalize(stmt_);
            throw DbError(QStringLiteral("%1: %2").arg(sql, why));
        }
    }
}

RawRows::~RawRows()
{
    sqlite3_finalize(stmt_);
}

bool RawRows::next()
{
    // Any result other than a row or the end, such as busy or a damaged file, is thrown with the
    // connection's message.
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throw DbError(QStringLiteral("%1: %2").arg(sql_, QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(stmt_)))));
}

qint64 RawRows::int64(int column) const
{
    return sqlite3_column_int64(stmt_, column);
}

double RawRows::real(int column) const
{
    return sqlite3_column_double(stmt_, column);
}

QByteArrayView RawRows::text(int column) const
{
    // The view points into SQLite's buffer and holds only until the next step or another read of
    // that column as a different type. A NULL column gives an empty view.
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, column));
    return p ? QByteArrayView(p, sqlite3_column_bytes(stmt_, column)) : QByteArrayView();
}

bool RawRows::isNull(int column) const
{
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

bool RawRows::isText(int column) const
{
    return sqlite3_column_type(stmt_, column) == SQLITE_TEXT;
}

bool RawRows::isNumber(int column) const
{
    const int type = sqlite3_column_type(stmt_, column);
    return type == SQLITE_INTEGER || type == SQLITE_FLOAT;
}

QVariant RawRows::value(int column) const
{
    switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER:
        return qlonglong(sqlite3_column_int64(stmt_, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt_, column);
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt_, column)),
                          sqlite3_column_bytes(stmt_, column));
    case SQLITE_TEXT:
        // As the driver reads it: SQLite's own conversion to UTF-16.
        return QString(static_cast<const QChar *>(sqlite3_column_text16(stmt_, column)),
                       sqlite3_column_bytes16(stmt_, column) / qsizetype(sizeof(QChar)));
    default:
        return QVariant();
    }
}

} // namespace db

#pragma once
// Reading many rows of ulma.db straight through SQLite's own interface: a
// QSqlQuery makes a QVariant of every value, which is most of the cost of
// reading a whole archive of hundreds of thousands of results. Forward only,
// read only; values are bound as text.
#include <QByteArrayView>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

struct sqlite3_stmt;

namespace db {

class RawRows {
public:
    // False when the connection is not an open SQLite connection.
    static bool usable(const QSqlDatabase &c);
    // Prepares sql with its text values bound. Throws db::DbError.
    RawRows(const QSqlDatabase &c, const QString &sql, const QStringList &values);
    ~RawRows();
    RawRows(const RawRows &) = delete;
    RawRows &operator=(const RawRows &) = delete;

    // Steps to the next row; false at the end. Throws db::DbError.
    bool next();
    qint64 int64(int column) const;
    double real(int column) const;
    // The column as UTF-8; valid until the next call of next().
    QByteArrayView text(int column) const;
    bool isNull(int column) const;
    // Whether SQLite holds the column as text, or as a number (integer or
    // real; real() then gives it as the driver would).
    bool isText(int column) const;
    bool isNumber(int column) const;
    // The column as QSqlQuery::value() gives it through Qt's SQLite driver
    // (a number, the text read as UTF-16, a blob or null): for the rare
    // value that a caller's fast reading of text() or real() does not take.
    QVariant value(int column) const;

private:
    sqlite3_stmt *stmt_ = nullptr;
    QString sql_;
};

} // namespace db

#pragma once
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <initializer_list>
#include <stdexcept>

namespace db {

// A failure of the data layer: the statement or the opening that failed and
// the engine's text. Callers that can handle it catch it; the rest reach the
// program's error report.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString &what) : std::runtime_error(what.toStdString()) {}
};

// The database file the program works on. Set once at start-up (or by a test).
void setDatabasePath(const QString &path);
QString databasePath();

// The connection of the calling thread to the database file: Qt connections
// belong to one thread, so the worker thread gets its own. Opened on first use
// with foreign keys enforced; throws DbError when the file cannot be opened.
QSqlDatabase connection();

// Closes and forgets the calling thread's connection (a thread ends).
void closeThreadConnection();

// Opens a connection under an explicit name to an explicit file.
QSqlDatabase openFile(const QString &path, const QString &connectionName);

// Prepares and runs a statement with its values bound in order; throws DbError.
QSqlQuery exec(const QString &sql, std::initializer_list<QVariant> values = {});
QSqlQuery exec(QSqlDatabase &dbc, const QString &sql, std::initializer_list<QVariant> values = {});

// Runs fn inside one transaction on the calling thread's connection: commits
// when it returns, rolls back when it throws (and rethrows).
template <typename Fn> void inTransaction(Fn &&fn)
{
    QSqlDatabase c = connection();
    if (!c.transaction())
        throw DbError(QStringLiteral("Не удалось начать транзакцию"));
    try {
        fn();
    } catch (...) {
        c.rollback();
        throw;
    }
    if (!c.commit()) {
        c.rollback();
        throw DbError(QStringLiteral("Не удалось завершить транзакцию"));
    }
}

} // namespace db

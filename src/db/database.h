#pragma once
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <initializer_list>
#include <stdexcept>
#include <utility>

namespace db {

// A failure of the data layer: the statement or the opening that failed and
// the engine's text. Callers that can handle it catch it; the rest reach the
// program's error report.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString &what) : std::runtime_error(what.toStdString()) {}
};

// The shared archive's server cannot be reached (not a refused statement).
class ServerUnavailable : public DbError {
public:
    using DbError::DbError;
};

// The database file the program works on. Set once at start-up (or by a test).
void setDatabasePath(const QString &path);
QString databasePath();

// The connection of the calling thread to the database file: Qt connections
// belong to one thread, so the worker thread gets its own. Opened on first use
// with foreign keys enforced; throws DbError when the file cannot be opened.
QSqlDatabase connection();

// Closes and forgets the calling thread's connection (a thread ends), and
// its connection to the shared archive's server when there is one.
void closeThreadConnection();

// Whether the connection is to a PostgreSQL server (the shared archive).
bool isServer(const QSqlDatabase &c);

// The shared archive (sharedarchive/server.h) keeps one server connection
// per thread beside the file's. It hands in how to mark the calling thread's
// server connection for reopening after a statement on it failed, and how to
// close it with the thread's other connections. Without it there are none.
using ThreadConnectionHook = void (*)();
void setServerConnectionHooks(ThreadConnectionHook statementFailed, ThreadConnectionHook closeThread);

// Opens a connection under an explicit name to an explicit file.
QSqlDatabase openFile(const QString &path, const QString &connectionName);

// Prepares and runs a statement with its values bound in order; throws DbError.
// A text to bind: NULL when empty.
inline QVariant textOrNull(const QString &text)
{
    return text.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(text);
}

QSqlQuery exec(const QString &sql, std::initializer_list<QVariant> values = {});
QSqlQuery exec(QSqlDatabase &dbc, const QString &sql, std::initializer_list<QVariant> values = {});
QSqlQuery exec(QSqlDatabase &dbc, const QString &sql, const QVariantList &values);

// Runs fn inside one transaction on the connection c (or the calling
// thread's connection to the file): commits when it returns, rolls back when
// it throws (and rethrows). On the file the write lock is taken at the start
// (BEGIN IMMEDIATE): another connection (the shared archive's sender thread)
// committing between a read and a write of this transaction would otherwise
// make the write fail at once instead of waiting its turn.
void beginWrite(QSqlDatabase &dbc);
void commitWrite(QSqlDatabase &dbc);
void rollbackWrite(QSqlDatabase &dbc);

template <typename Fn> void inTransaction(QSqlDatabase c, Fn &&fn)
{
    beginWrite(c);
    try {
        fn();
    } catch (...) {
        rollbackWrite(c);
        throw;
    }
    try {
        commitWrite(c);
    } catch (...) {
        rollbackWrite(c);
        throw;
    }
}

template <typename Fn> void inTransaction(Fn &&fn)
{
    inTransaction(connection(), std::forward<Fn>(fn));
}

} // namespace db

#pragma once
// "Проверить соединение" of the settings dialog, without widgets: connects
// with a libpq service as the program would and tells the operator, in
// Russian, what it found there or why it could not connect. Stores nothing.
#include <QString>

namespace db {

struct ServerCheck {
    bool ok = false; // connected, and the server holds the shared archive
    QString text;    // for the operator; never holds a password
};

// Runs on the calling thread under the given connection name (a thread of
// its own: connecting may take up to the connect timeout) and removes that
// connection before it returns. Never throws.
ServerCheck checkServer(const QString &service, const QString &connectionName);

// The operator's words for libpq's text of a failed connection to a service
// (English or Russian, as libpq and the C library wrote it).
QString connectFailure(const QString &service, const QString &libpqText);

} // namespace db

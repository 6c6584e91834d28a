#pragma once
// What both programs of ulma-db share: the default database, the arguments
// with it put in, the usage text.
#include <QString>
#include <QStringList>

// The database VOREN8 itself opens.
QString defaultDatabase();

// The arguments of a command with the database file put first where the
// caller left it out: positional is the number of arguments (before any
// "--" option) that the command takes besides the file.
QStringList withDatabase(QStringList args, int positional);

// Prints the usage on stderr; returns the exit code 2.
int usage();

#pragma once
// The database file's own care from the command line:
//   ulma-db backup [DB] OUT       a consistent copy, also while the program runs
//   ulma-db restore BACKUP [DB]   puts a copy in place while no program holds the folder
//   ulma-db check [DB]            SQLite's check of the file; names the newest copy
// Each returns its exit code (2: wrong arguments, the caller prints the usage).
#include <QString>
#include <QStringList>

int runBackupCommand(const QStringList &args, const QString &defaultDb);
int runRestoreCommand(const QStringList &args, const QString &defaultDb);
int runCheckCommand(const QStringList &args, const QString &defaultDb);

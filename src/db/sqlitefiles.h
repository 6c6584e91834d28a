#pragma once
// How SQLite reaches the database's files, and what the program does with a
// file SQLite finds damaged.
//
// The data folder is shared by the operators, and any of them may put a
// link or a FIFO in place of a file there between a check and an opening.
// So SQLite itself never follows a link in a file's own name (the folder's
// path is resolved as usual) and opens nothing but regular files (and the
// folder, for syncing it), never waiting on a FIFO: one rule, installed
// once for every SQLite connection of the process (Qt's included, as they
// share the system's SQLite library).
#include <QSqlDatabase>
#include <QString>
#include <functional>

namespace db {

// Installs the rule above; idempotent, thread-safe. Every opening of the
// database (openFile, openPlain) calls it first.
void hardenFileOpening();

// A connection to the file PATH under NAME with nothing done to it (no
// schema upgrade, no tables added): for copying and checking a file that
// may be damaged or belong to another version. Throws DbError.
QSqlDatabase openPlain(const QString &path, const QString &connectionName, bool readOnly = false);
// Closes and forgets a connection made by openPlain.
void closePlain(const QString &connectionName);

// Folds the write-ahead log into the database file and empties the log
// (a checkpoint of every frame, then the log cut to nothing), so that the
// file alone holds everything. Waits for readers up to the busy time-out.
// False, with the reason, when another process kept the log busy.
bool foldLogIntoFile(QSqlDatabase &c, QString *error = nullptr);

// SQLite's quick check of the file's structure; an empty list when sound.
// Throws DbError when the check itself cannot run (not a database).
QStringList quickCheck(QSqlDatabase &c);
QStringList quickCheckFile(const QString &path);

// --- a damaged file --------------------------------------------------------
// Once the start's check or any statement finds the file damaged (SQLite's
// "corrupt"), nothing more is written into it: every
// later write transaction is refused, and every connection to the file
// turns read-only.

// True for SQLite's result code of a damaged file (SQLITE_CORRUPT and its
// extended codes).
bool isDamageCode(int sqliteCode);

// Marks the file damaged (first detail kept); runs the hook once.
void markDamaged(const QString &detail);
bool isDamaged();
QString damageDetail();
// Forgets the mark (tests; a new file).
void clearDamaged();
// Called once, on the thread that found the damage, when the file is first
// marked; the program turns it into a message to the operator.
void setDamageHook(std::function<void(const QString &detail)> hook);

// Why a write to the file failed, in words for the operator (no room on the
// disk, a file or folder closed for writing, a disk error, a damaged file),
// read from SQLite's own fixed texts in the error; empty for other failures.
QString operatorReason(const QString &errorText);

// The operator's message about a damaged file, naming the newest copy in
// the backup folder of this run.
QString damageMessage(const QString &detail);

} // namespace db

#pragma once
// Keeps a SQLite database in write-ahead-log mode safe from the one thing
// SQLite cannot guard against by itself: on Linux, closing ANY descriptor of
// a file drops every POSIX lock the process holds on it, so a library that
// only peeks into ulma.db, its -wal or -shm (a file dialog guessing a type)
// silently takes SQLite's locks away. Another process could then believe it
// is the last user, checkpoint and delete the log the program still writes
// to, and later commits would land in a deleted file.
//
// The guard holds its own shared locks on the bytes SQLite's exclusive lock
// and the shared-memory "in use" marker need, as open-file-description locks:
// those belong to the guard's own descriptors and survive any other close in
// the process, and they conflict with the POSIX locks other processes' SQLite
// takes. So while the guard holds, no other process can take the database's
// exclusive lock (deleting the log needs it) nor reset the shared memory;
// reading and writing through the log stay possible for everyone.
//
// Take it only once the database is in WAL mode (in rollback mode writers
// need the exclusive lock themselves). While it holds, the program's own last
// close does not fold the log into the file either: the program folds it in
// itself (a checkpoint, db::foldLogIntoFile) before it ends.
#include <QString>

namespace platform {

// Takes the guard's locks on the database file and its "-shm" (which an open
// connection has made). They are kept until the process ends: closing the
// guard's descriptors would itself drop SQLite's POSIX locks. A call for
// another file (tests, one database after another) lets the former file's
// guard go; its connections must be closed by then. Returns false, holding
// nothing for this file, when a lock cannot be taken or the system needs no
// guard (then *error says why).
bool guardWalDatabase(const QString &databaseFile, QString *error = nullptr);

} // namespace platform

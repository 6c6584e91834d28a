#pragma once
// Files in a folder other users may write (the shared data folder): opened
// through the folder's descriptor and never through a link, checked to be a
// regular file, read with a size limit and without blocking on a FIFO. A
// link or a device planted under a file's name is refused, never followed.
#include <QByteArray>
#include <QFile>
#include <QString>

namespace platform {

// Opens the file PATH (its last part a plain name) for appending, creating it
// with MODE when missing (the mode is set past the umask, so that a shared
// file stays writable for the group). False, with a Russian reason in
// *error, when the name is a link, not a regular file or cannot be opened.
// On success FILE owns the descriptor.
bool openAppendNoFollow(QFile &file, const QString &path, int mode, QString *error = nullptr);

// Creates the new file PATH with MODE (past the umask); fails when anything
// of that name is there already, a link included.
bool createNewNoFollow(QFile &file, const QString &path, int mode, QString *error = nullptr);

// Reads the regular file PATH of at most maxBytes bytes without following a
// link and without waiting on a FIFO or a device. False, with a Russian
// reason in *error, otherwise; *missing tells a file that is not there.
bool readSmallFileNoFollow(const QString &path, qint64 maxBytes, QByteArray *out, QString *error = nullptr,
                           bool *missing = nullptr);

// Gives the file FROM the name TO, replacing whatever stands under TO (a
// link included: the link itself goes, its target is never written). Never
// copies: QFile::rename falls back to copying through a link it could not
// replace.
bool renameReplacing(const QString &from, const QString &to);

// True when PATH names a link or anything else than a regular file
// (missing names are not: they can be made).
bool isLinkOrSpecial(const QString &path);

} // namespace platform

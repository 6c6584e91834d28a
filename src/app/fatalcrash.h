#pragma once
// Crashes that end the program: fatal signals (a report file written by the
// signal handler, see platform/crashsignals.h) and exceptions that reach
// std::terminate (their message goes into that report, then abort()). The
// next start turns each report left behind into a readable one and shows it
// once.
#include <QList>
#include <QString>
#include <QStringList>

namespace crashreport {

// Name of the raw report the signal handler writes.
inline constexpr const char *kSignalReportName = "crash-signal.txt";
// A raw report larger than this is not read (the handler writes a few KiB).
inline constexpr qint64 kMaxSignalReportBytes = 1024 * 1024;

// Installs the signal handlers (report into reportDir()), the alternate
// signal stack of the calling thread and the std::terminate handler.
void installFatalHandlers();

struct PreviousCrash {
    QString text;      // readable report, beginning with where it is saved
    QString savedPath; // empty when it could not be saved
};

// Reports of fatal signals of earlier runs in these folders, each saved as a
// readable "bugreport-<stamp>.txt" beside its raw file (or in reportDir());
// the raw file is removed (renamed "crash-signal.shown.txt" when no copy
// could be saved), so every crash is shown once.
// Frames are looked up in programFile only (the running program's file when
// empty), whatever file a report names.
QList<PreviousCrash> takePreviousCrashes(const QStringList &folders, const QString &programFile = QString());

// Report files are readable by their user alone and never made through a
// link of their name.
// Creates a new empty "bugreport-<stamp>.txt" in a folder; returns its path,
// or an empty text when the folder does not take files.
QString newReportFile(const QString &folder);
// Writes a report into a folder as "bugreport-<stamp>.txt"; returns its path,
// or an empty text when it could not be written.
QString writeReportFile(const QString &folder, const QString &text);

} // namespace crashreport

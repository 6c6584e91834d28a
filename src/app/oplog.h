#pragma once
// The operation log "log.txt" in the program folder: opened once at start-up,
// kept open, appended to, never truncated. Only the UI thread writes to it.
#include <QDateTime>
#include <QString>
#include <functional>

namespace oplog {

// Opens (creating if needed) the log file for appending. Returns false with
// the reason in *error when it cannot be opened.
bool open(const QString &path, QString *error = nullptr);
void close();
bool isOpen();

// Appends one entry: "Sent : " + text + CR + CR LF, in the local 8-bit
// encoding. Control characters of the text (line breaks included) are
// written escaped ("\n", "\x1b"), so a name from the database can never
// start a line of its own; the entry separator DC3 (19) stays as it is. Callers compose the text as timetostrms() + " entry text" and test
// debugLog() themselves, except where an entry is always written.
void write(const QString &text);

// The text as write() puts it into the log.
QString escapeControls(const QString &text);

// Convenience: the time stamp followed by the text (which begins with a blank).
void log(const QString &text);

// The "debuglog" switch.
bool debugLog();
void setDebugLog(bool on);

// "yyyy-MM-dd HH:mm:ss.zzz" of the given moment; at exactly midnight the
// date alone, as the log has always written it.
QString timetostrms(const QDateTime &t);
// The same for the current moment of the log's clock.
QString timetostrms();

// The clock behind timetostrms(); tests set a fixed one.
void setClock(std::function<QDateTime()> clock);

} // namespace oplog

#pragma once
// The serial trace "dlog.log" in the program folder: one line per
// transmission or read, written only while comlink::serialtrace is set.
#include <QByteArray>
#include <QString>

namespace linktrace {

// Appends "hh:mm:ss.zzz" + word + the bytes in hex + three blanks + the bytes
// as characters. A non-empty errorText is put in front of the line. A file
// that cannot be opened loses this line and nothing else.
void AppendTrace(const char *word, const QByteArray &bytes, const QString &errorText = {});

// The file written (dataDir() + "dlog.log" unless set otherwise, for tests).
QString traceFile();
void setTraceFile(const QString &path);

} // namespace linktrace

/*
 * Keeps the trace file's path under a mutex and appends one timestamped line per call: hex, then
 * the raw bytes. The file is opened afresh for every line, so each line goes to whatever path is
 * current at that moment.
 */
#include "link/serialtrace.h"
#include "platform/safefile.h"

#include "platform/platform.h"

#include <QFile>
#include <QMutex>
#include <QTime>

namespace linktrace {

namespace {
QMutex g_pathMutex; // protects g_path
QString g_path;
} // namespace

QString traceFile()
{
    QMutexLocker l(&g_pathMutex);
    // An empty path means the default file in the data folder, so calling setTraceFile with an
    // empty string restores that default.
    return g_path.isEmpty() ? platform::dataDir() + QStringLiteral("dlog.log") : g_path;
}

void setTraceFile(const QString &path)
{
    QMutexLocker l(&g_pathMutex);
    g_path = path;
}

void AppendTrace(const char *word, const QByteArray &bytes, const QString &errorText)
{
    QByteArray line = QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")).toLatin1();
    line += word;
    line += bytes.toHex().toUpper();
    line += "   ";
    line += bytes;
    line += '\n';
    if (!errorText.isEmpty())
        line = errorText.toLocal8Bit() + ' ' + line + '\n';
    // A log of the shared data folder: group-writable, never through a link.
    QFile f;
    if (!platform::openAppendNoFollow(f, traceFile(), 0660))
        return;
    f.write(line);
}

} // namespace linktrace

/*
 * Keeps the operation log as one global QFile opened for appending, and formats its entries.
 * open() closes any earlier file first, so reopening replaces it; write() does nothing while no
 * file is open. Each entry is escaped, prefixed, ended with CR CR LF and flushed at once. Time
 * stamps come from a replaceable clock, the real time unless one is set.
 */
#include "app/oplog.h"

#include "platform/safefile.h"

#include <QFile>

namespace oplog {

namespace {
QFile *g_file = nullptr; // UI thread only
bool g_debugLog = false;
std::function<QDateTime()> g_clock;
} // namespace

bool open(const QString &path, QString *error)
{
    close();
    auto *f = new QFile;
    // The data folder is shared by the operators: the log is one of theirs
    // (group-writable), never a link another user planted under its name.
    if (!platform::openAppendNoFollow(*f, path, 0660, error)) {
        delete f;
        return false;
    }
    g_file = f;
    return true;
}

void close()
{
    delete g_file;
    g_file = nullptr;
}

bool isOpen()
{
    return g_file != nullptr;
}

QString escapeControls(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Keeps DC3 (19) and every printable character; other C0 controls, DEL and the C1 range
        // 0x80–0x9F are escaped.
        if (u == 19 || (u >= 0x20 && u != 0x7f && !(u >= 0x80 && u < 0xa0))) {
            out += c;
        } else if (u == '\n') {
            out += QLatin1String("\\n");
        } else if (u == '\r') {
            out += QLatin1String("\\r");
        } else if (u == '\t') {
            out += QLatin1String("\\t");
        } else {
            // Remaining controls become at least two hex digits, e.g. 27 gives "\x1b".
            out += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        }
    }
    return out;
}

void write(const QString &text)
{
    if (!g_file)
        return;
    QByteArray entry("Sent : ");
    entry += escapeControls(text).toLocal8Bit();
    entry += "\r\r\n";
    g_file->write(entry);
    g_file->flush();
}

void log(const QString &text)
{
    write(timetostrms() + text);
}

bool debugLog()
{
    return g_debugLog;
}

void setDebugLog(bool on)
{
    g_debugLog = on;
}

QString timetostrms(const QDateTime &t)
{
    // A moment of exactly 00:00:00.000 prints as the date alone.
    if (t.time() == QTime(0, 0))
        return t.toString(QStringLiteral("yyyy-MM-dd"));
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QString timetostrms()
{
    return timetostrms(g_clock ? g_clock() : QDateTime::currentDateTime());
}

void setClock(std::function<QDateTime()> clock)
{
    g_clock = std::move(clock);
}

} // namespace oplog

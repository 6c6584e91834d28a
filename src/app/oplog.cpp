#include "app/oplog.h"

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
    auto *f = new QFile(path);
    if (!f->open(QIODevice::WriteOnly | QIODevice::Append)) {
        if (error)
            *error = f->errorString();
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

void write(const QString &text)
{
    if (!g_file)
        return;
    QByteArray entry("Sent : ");
    entry += text.toLocal8Bit();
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

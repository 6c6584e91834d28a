#include "app/fatalcrash.h"

#include "app/crashfolder.h"
#include "app/crashsymbolize.h"
#include "platform/crashsignals.h"
#include "platform/platform.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <exception>
#include <string>

namespace crashreport {

namespace {

// An exception nobody caught (thrown out of a thread's function, or out of a
// noexcept one): its message goes into the signal report abort() leads to.
[[noreturn]] void onTerminate()
{
    std::string note = "std::terminate";
    if (std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception &ex) {
            note += ": необработанное исключение: ";
            note += ex.what();
        } catch (...) {
            note += ": необработанное исключение неизвестного типа";
        }
    }
    for (char &c : note)
        if (c == '\n')
            c = ' ';
    platform::setCrashNote(note.c_str());
    std::abort();
}

QByteArray programName()
{
    const QString exe = QCoreApplication::instance() ? QFileInfo(QCoreApplication::applicationFilePath()).fileName()
                                                     : QStringLiteral("VOREN8");
    return (exe + QLatin1Char(' ') + QCoreApplication::applicationVersion()).trimmed().toUtf8();
}

} // namespace

QString newReportFile(const QString &folder)
{
    if (folder.isEmpty())
        return {};
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    const QDir dir(folder);
    for (int n = 0; n < 100; ++n) {
        const QString path =
            dir.filePath(QStringLiteral("bugreport-%1%2.txt").arg(stamp, n ? QStringLiteral("-%1").arg(n) : QString()));
        QFile f(path);
        if (f.open(QIODevice::NewOnly | QIODevice::WriteOnly))
            return path;
        if (!f.exists())
            return {}; // the folder does not take files
    }
    return {};
}

QString writeReportFile(const QString &folder, const QString &text)
{
    const QString path = newReportFile(folder);
    if (path.isEmpty())
        return {};
    QFile f(path);
    const QByteArray bytes = text.toUtf8();
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size())
        return path;
    f.close();
    QFile::remove(path);
    return {};
}

void installFatalHandlers()
{
    const QString dir = reportDir();
    // With no writable folder at all the handler still dies by the signal.
    platform::installCrashSignalHandlers(dir.isEmpty() ? QString() : dir + QLatin1String(kSignalReportName),
                                         programName());
    std::set_terminate(onTerminate);
}

QList<PreviousCrash> takePreviousCrashes(const QStringList &folders)
{
    QList<PreviousCrash> shown;
    for (const QString &folder : folders) {
        const QString rawPath = QDir(folder).filePath(QLatin1String(kSignalReportName));
        QFile raw(rawPath);
        if (!raw.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = raw.readAll();
        raw.close();
        // Processes and modules as the handler found them at the crash.
        const CrashLists lists = recordedLists(bytes);
        const QString notRecorded = QStringLiteral("(не записаны при сбое)\n");
        const QString body = symbolizeSignalReport(bytes) + QStringLiteral("\nОборудование:\n") +
                             platform::hardwareSummary() + QStringLiteral("\nПроцессы:\n") +
                             (lists.recorded ? lists.processes.join(QLatin1Char('\n')) + QLatin1Char('\n') : notRecorded) +
                             QStringLiteral("\nЗагруженные модули:\n") +
                             (lists.recorded ? lists.modules.join(QLatin1Char('\n')) + QLatin1Char('\n') : notRecorded);
        // The readable report is saved first (beside the raw one, else where
        // reports go now), then the raw one goes: a failure never loses both.
        QString saved = newReportFile(folder);
        if (saved.isEmpty())
            saved = newReportFile(reportDir());
        const QString text = QStringLiteral("Предыдущий запуск программы завершился аварийно.\n") +
                             (saved.isEmpty() ? QStringLiteral("Отчёт не удалось сохранить.\n")
                                              : QStringLiteral("Отчёт сохранён в файл %1\n").arg(saved)) +
                             QLatin1Char('\n') + body;
        if (!saved.isEmpty()) {
            QFile f(saved);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text.toUtf8()) < 0)
                saved.clear();
        }
        // Shown once: the readable copy stays, or the raw one under another name.
        if (saved.isEmpty() || !QFile::remove(rawPath)) {
            const QString shownPath = QDir(folder).filePath(QStringLiteral("crash-signal.shown.txt"));
            QFile::remove(shownPath);
            QFile::rename(rawPath, shownPath);
        }
        shown.append({text, saved});
    }
    return shown;
}

} // namespace crashreport

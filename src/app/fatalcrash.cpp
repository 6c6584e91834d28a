#include "app/fatalcrash.h"

#include "app/crashfolder.h"
#include "app/crashsymbolize.h"
#include "platform/crashsignals.h"
#include "platform/platform.h"
#include "platform/safefile.h"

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

namespace {

// Creates a new "bugreport-<stamp>.txt" in a folder, readable by its user
// alone (a report lists the processes and may quote their data), never
// through a link of that name; the file stays open in *file.
QString createReportFile(const QString &folder, QFile *file)
{
    if (folder.isEmpty())
        return {};
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    const QDir dir(folder);
    for (int n = 0; n < 100; ++n) {
        const QString path =
            dir.filePath(QStringLiteral("bugreport-%1%2.txt").arg(stamp, n ? QStringLiteral("-%1").arg(n) : QString()));
        if (platform::createNewNoFollow(*file, path, 0600))
            return path;
        if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink())
            return {}; // the folder does not take files
    }
    return {};
}

// A new report file holding the text; its path, or empty when it could not
// be written (nothing is left behind then).
QString writeNewReport(const QString &folder, const QByteArray &bytes)
{
    QFile f;
    const QString path = createReportFile(folder, &f);
    if (path.isEmpty())
        return {};
    if (f.write(bytes) == bytes.size() && f.flush())
        return path;
    f.close();
    QFile::remove(path);
    return {};
}

} // namespace

QString newReportFile(const QString &folder)
{
    QFile f;
    return createReportFile(folder, &f);
}

QString writeReportFile(const QString &folder, const QString &text) { return writeNewReport(folder, text.toUtf8()); }

void installFatalHandlers()
{
    const QString dir = reportDir();
    // With no writable folder at all the handler still dies by the signal.
    platform::installCrashSignalHandlers(dir.isEmpty() ? QString() : dir + QLatin1String(kSignalReportName),
                                         programName());
    std::set_terminate(onTerminate);
}

QList<PreviousCrash> takePreviousCrashes(const QStringList &folders, const QString &programFile)
{
    const QString ownFile = !programFile.isEmpty() ? programFile
                            : QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                           : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    QList<PreviousCrash> shown;
    for (const QString &folder : folders) {
        const QString rawPath = QDir(folder).filePath(QLatin1String(kSignalReportName));
        // The raw report is read only when it is a regular file of sane size
        // (crash-signal.txt of a folder other users may write could be a
        // link to anybody's file, or a FIFO): a link is removed, anything
        // else refused is left alone.
        QByteArray bytes;
        bool missing = false;
        if (!platform::readSmallFileNoFollow(rawPath, kMaxSignalReportBytes, &bytes, nullptr, &missing)) {
            if (!missing && QFileInfo(rawPath).isSymLink())
                QFile::remove(rawPath);
            continue;
        }
        // Processes and modules as the handler found them at the crash.
        const CrashLists lists = recordedLists(bytes);
        const QString notRecorded = QStringLiteral("(не записаны при сбое)\n");
        const QString body = symbolizeSignalReport(bytes, ownFile) + QStringLiteral("\nОборудование:\n") +
                             platform::hardwareSummary() + QStringLiteral("\nПроцессы:\n") +
                             (lists.recorded ? lists.processes.join(QLatin1Char('\n')) + QLatin1Char('\n') : notRecorded) +
                             QStringLiteral("\nЗагруженные модули:\n") +
                             (lists.recorded ? lists.modules.join(QLatin1Char('\n')) + QLatin1Char('\n') : notRecorded);
        // The readable report is saved first (beside the raw one, else where
        // reports go now), then the raw one goes: a failure never loses both.
        // Its name is known only once it exists, so it is written in two
        // steps through the one open file.
        QFile out;
        QString saved = createReportFile(folder, &out);
        if (saved.isEmpty())
            saved = createReportFile(reportDir(), &out);
        const QString text = QStringLiteral("Предыдущий запуск программы завершился аварийно.\n") +
                             (saved.isEmpty() ? QStringLiteral("Отчёт не удалось сохранить.\n")
                                              : QStringLiteral("Отчёт сохранён в файл %1\n").arg(saved)) +
                             QLatin1Char('\n') + body;
        if (!saved.isEmpty()) {
            const QByteArray utf8 = text.toUtf8();
            if (out.write(utf8) != utf8.size() || !out.flush()) {
                out.close();
                QFile::remove(saved);
                saved.clear();
            }
            out.close();
        }
        // Shown once: the readable copy stays, or the raw one under another name.
        if (saved.isEmpty() || !QFile::remove(rawPath)) {
            const QString shownPath = QDir(folder).filePath(QStringLiteral("crash-signal.shown.txt"));
            platform::renameReplacing(rawPath, shownPath);
        }
        shown.append({text, saved});
    }
    return shown;
}

} // namespace crashreport

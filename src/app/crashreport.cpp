/*
 * Builds, saves and shows reports of exceptions that escape event handlers, and shows reports that
 * a fatal crash of an earlier run left behind. VorenApplication::notify catches the exception and
 * calls report(). report() builds the text, saves it through writeReportFile into reportDir(), and
 * hands the text and saved path to the presenter from setPresenter or to the default dialog.
 * g_reporting stops an error raised while a report is shown from starting another.
 * showPreviousCrash feeds takePreviousCrashes' results to the same presenter.
 */
#include "app/crashreport.h"
#include "app/oplog.h"
#include "db/database.h"
#include "db/sqlitefiles.h"
#include "app/crashfolder.h"
#include "app/crashsymbolize.h"
#include "app/fatalcrash.h"
#include "platform/crashsignals.h"
#include "platform/platform.h"

#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <cstdio>
#include <exception>

namespace crashreport {

namespace {
std::function<void(const QString &, const QString &)> g_presenter;
bool g_reporting = false; // UI thread only: no report about the report dialog itself

void defaultPresenter(const QString &text, const QString &savedPath)
{
    // Test runs of the whole program read reports from stderr instead of a dialog.
    if (qgetenv("VOREN_MESSAGES") == "stderr") {
        // Only sections 0 to 4 go to stderr: the title, the time, a blank line, the message
        // heading and the message's first line.
        std::fprintf(stderr, "Отчёт об ошибке (%s):\n%s\n", savedPath.toUtf8().constData(),
                     text.section(QLatin1Char('\n'), 0, 4).toUtf8().constData());
        return;
    }
    QDialog d;
    d.setWindowTitle(QStringLiteral("ВОРЕН: ошибка программы"));
    auto *lay = new QVBoxLayout(&d);
    // An empty path means save() could not write the file, and the label says so instead of naming
    // one.
    lay->addWidget(new QLabel(savedPath.isEmpty()
                                  ? QStringLiteral("В программе произошла ошибка. Отчёт не удалось сохранить.")
                                  : QStringLiteral("В программе произошла ошибка. Отчёт сохранён в файл\n%1").arg(savedPath)));
    auto *edit = new QPlainTextEdit(text);
    edit->setReadOnly(true);
    edit->setMinimumSize(640, 360);
    lay->addWidget(edit);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    lay->addWidget(buttons);
    // exec() runs a nested event loop, so other events, and exceptions escaping them, are
    // processed while the dialog is open.
    d.exec();
}

} // namespace

QString buildReport(const QString &message)
{
    QString r;
    r += QStringLiteral("ВОРЕН-8: отчёт об ошибке\n");
    r += QStringLiteral("Время: %1\n\n").arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs));
    r += QStringLiteral("Сообщение:\n%1\n\n").arg(message);
    QString stack;
    // Each stack line has its symbol demangled by readableSymbolLine, and empty lines are dropped.
    for (const QString &line : platform::stackTrace().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        stack += readableSymbolLine(line) + QLatin1Char('\n');
    r += QStringLiteral("Программа: %1 %2\n").arg(QCoreApplication::applicationFilePath(),
                                                     QCoreApplication::applicationVersion());
    r += QStringLiteral("Сборка (GNU build id): %1\n\n").arg(QString::fromLatin1(platform::programBuildId()));
    r += QStringLiteral("Стек вызовов:\n%1\n").arg(stack);
    r += QStringLiteral("Оборудование:\n%1\n").arg(platform::hardwareSummary());
    r += QStringLiteral("Процессы:\n%1\n").arg(platform::processList());
    r += QStringLiteral("Загруженные модули:\n%1\n").arg(platform::loadedModules());
    return r;
}

// The result is empty when reportDir() found no writable folder or the write failed.
QString save(const QString &text) { return writeReportFile(reportDir(), text); }

void report(const QString &message)
{
    // An error raised during the presenter's nested loop is dropped without a report or a second
    // dialog.
    if (g_reporting)
        return;
    g_reporting = true;
    const QString text = buildReport(message);
    const QString path = save(text);
    if (g_presenter)
        g_presenter(text, path);
    else
        defaultPresenter(text, path);
    // The flag is cleared only after the presenter returns, so the next error is reported again.
    g_reporting = false;
}

void setPresenter(std::function<void(const QString &, const QString &)> presenter)
{
    g_presenter = std::move(presenter);
}

void installSignalHandlers() { installFatalHandlers(); }

void showPreviousCrash()
{
    // takePreviousCrashes removes or renames each raw report it reads, so each is presented once.
    for (const PreviousCrash &c : takePreviousCrashes(reportFolders())) {
        if (g_presenter)
            g_presenter(c.text, c.savedPath);
        else
            defaultPresenter(c.text, c.savedPath);
    }
}

} // namespace crashreport

VorenApplication::VorenApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool VorenApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const db::DbError &e) {
        // A write refused because the archive file is damaged: the operator
        // has been told that once (with the newest copy named); the action
        // stops here without a report of a program error each time.
        if (db::isDamaged())
            oplog::log(QStringLiteral(" Не записано (файл архива повреждён): ") + QString::fromLocal8Bit(e.what()));
        else
            crashreport::report(QString::fromLocal8Bit(e.what()));
    } catch (const std::exception &e) {
        crashreport::report(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        crashreport::report(QStringLiteral("Неизвестная ошибка"));
    }
    // Any caught exception ends here, and the event counts as not handled while the program goes
    // on.
    return false;
}

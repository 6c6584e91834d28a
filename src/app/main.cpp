// VOREN8: one instance per machine; ends silently without its database; builds
// its forms once, in a fixed order, and runs until the main window closes.
#include "app/crashreport.h"
#include "app/program.h"
#include "app/oplog.h"
#include "app/switches.h"
#include "db/backup.h"
#include "db/database.h"
#include "db/sqlitefiles.h"
#include "link/linkstate.h"
#include "db/settings.h"
#include "ui/main/aboutbox.h"
#include "ui/main/frmmain.h"
#include "platform/platform.h"
#include "platform/safefile.h"
#include "scales/sform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QLibraryInfo>
#include <QTranslator>
#include <QMessageBox>

#include <cstdio>

namespace {

// Test runs set VOREN_MESSAGES=stderr so that start-up messages go to stderr
// instead of waiting for a click.
void startupMessage(const QString &caption, const QString &text, QMessageBox::Icon icon)
{
    if (qgetenv("VOREN_MESSAGES") == "stderr") {
        std::fprintf(stderr, "%s: %s\n", caption.toUtf8().constData(), text.toUtf8().constData());
        return;
    }
    QMessageBox box(icon, caption, text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText); // paths and user names, never markup
    box.exec();
}

} // namespace

int main(int argc, char **argv)
{
    VorenApplication app(argc, argv);

    platform::SingleInstance guard(QStringLiteral("VORENMutex"));
    if (!guard.acquired()) {
        startupMessage(QStringLiteral("ВОРЕН"), guard.refusal(),
                       guard.heldElsewhere() ? QMessageBox::NoIcon : QMessageBox::Warning);
        return guard.heldElsewhere() ? 0 : 1;
    }
    // Glyphs and sounds come with the program; the database and the logs live
    // in its data folder (the program's own folder unless it is installed).
    const QString dir = platform::programDir();
    const QString data = platform::dataDir();
    if (!QFile::exists(data + QStringLiteral("ulma.db"))) {
        // No window, as always without a database; but whoever started it
        // (a newcomer at a terminal, or whoever reads the log) is told which
        // file is missing and how to make it.
        const QString path = data + QStringLiteral("ulma.db");
        const QString text = QStringLiteral("Нет базы данных %1: программа завершена. Создайте её командой "
                                            "«ulma-db create %1» (из папки программы) или переустановите пакет.")
                                 .arg(QDir::toNativeSeparators(path));
        std::fprintf(stderr, "ВОРЕН-8: %s\n", text.toUtf8().constData());
        if (QFileInfo(data).isDir() && !platform::isLinkOrSpecial(data + QStringLiteral("log.txt")) &&
            oplog::open(data + QStringLiteral("log.txt")))
            oplog::log(QStringLiteral(" ") + text);
        return 0;
    }

    QApplication::setApplicationName(QStringLiteral("ВОРЕН-8"));
    QApplication::setApplicationVersion(QString::fromLatin1(Taprog::kVersion));
    // The program speaks Russian whatever the system's language: the standard
    // buttons of message boxes ("Да", "Нет", "Отмена") too.
    QTranslator qtTranslator;
    if (qtTranslator.load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);
    // The screens are laid out for an 11-pixel interface font.
    QFont font = QApplication::font();
    font.setPixelSize(11);
    QApplication::setFont(font);
    crashreport::installSignalHandlers();
    crashreport::showPreviousCrash();

    g_switches = parseSwitches(app.arguments().mid(1));
    oplog::setDebugLog(g_switches.debugLog);
    comlink::serialtrace.store(g_switches.serialtrace ? 1 : 0);

    // The log is not needed to measure: a name another operator spoiled (a
    // link, a FIFO) is removed and the log made anew, and a log that still
    // cannot be opened is done without. Either is said once, without
    // stopping the start.
    QString logNotice;
    {
        const QString logPath = data + QStringLiteral("log.txt");
        QString error;
        if (!oplog::open(logPath, &error)) {
            if (platform::isLinkOrSpecial(logPath) && !QFileInfo(logPath).isDir() && QFile::remove(logPath) &&
                oplog::open(logPath, &error))
                logNotice = QStringLiteral("Журнал %1 был подменён (ссылка или не обычный файл): "
                                           "подмена удалена, журнал начат заново.")
                                .arg(logPath);
            else
                logNotice = QStringLiteral("Не удалось открыть журнал %1: %2\nПрограмма работает без журнала.")
                                .arg(logPath, error);
        }
    }
    db::setDatabasePath(data + QStringLiteral("ulma.db"));

    // Where the copies are, to name the newest one if the file is damaged.
    backup::setConfiguredFolder(backup::read(db::databasePath()).folder);

    std::unique_ptr<Program> program;
    try {
        program = std::make_unique<Program>(dir, g_switches.serviceMode);
        if (qgetenv("VOREN_MESSAGES") == "stderr")
            program->frmMain->showNotice = [](const QString &text) {
                startupMessage(QStringLiteral("ВОРЕН-8"), text, QMessageBox::Warning);
            };
        program->start();
        if (!logNotice.isEmpty())
            program->frmMain->showNotice(logNotice);
    } catch (const std::exception &e) {
        // A file SQLite finds damaged while opening it is no program error:
        // the operator is told what to do instead.
        if (db::isDamaged())
            startupMessage(QStringLiteral("ВОРЕН-8"), db::damageMessage(db::damageDetail()), QMessageBox::Critical);
        else
            crashreport::report(QString::fromLocal8Bit(e.what()));
        return 1;
    }
    program->frmMain->show();
    // A measuring aid for bench/idle_cpu.sh: the weight dialog open as for a
    // bottle's weight, without a click. Not set in normal use.
    if (qgetenv("VOREN_OPEN_WEIGHT_DIALOG") == "1") {
        WeightTarget target;
        target.row = 2;
        target.rowCaption = QStringLiteral("Вес бюксы");
        program->sform->openFor(target);
    }
    const int rc = app.exec();
    program.reset();
    Program::closeDatabase();
    oplog::close();
    return rc;
}

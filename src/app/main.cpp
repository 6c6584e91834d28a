// VOREN8: one instance per machine; ends silently without its database; builds
// its forms once, in a fixed order, and runs until the main window closes.
#include "app/crashreport.h"
#include "app/program.h"
#include "app/oplog.h"
#include "app/switches.h"
#include "db/database.h"
#include "link/linkstate.h"
#include "db/settings.h"
#include "ui/main/aboutbox.h"
#include "ui/main/frmmain.h"
#include "platform/platform.h"
#include "scales/sform.h"

#include <QFile>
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
    if (!QFile::exists(data + QStringLiteral("ulma.db")))
        return 0;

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

    QString error;
    if (!oplog::open(data + QStringLiteral("log.txt"), &error)) {
        crashreport::report(QStringLiteral("Не удалось открыть журнал log.txt: %1").arg(error));
        return 1;
    }
    db::setDatabasePath(data + QStringLiteral("ulma.db"));

    std::unique_ptr<Program> program;
    try {
        program = std::make_unique<Program>(dir, g_switches.serviceMode);
        program->start();
    } catch (const std::exception &e) {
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
    oplog::close();
    return rc;
}

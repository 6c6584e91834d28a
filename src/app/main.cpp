// VOREN8: one instance per machine; ends silently without its database; builds
// its forms once, in a fixed order, and runs until the main window closes.
#include "app/crashreport.h"
#include "app/oplog.h"
#include "app/switches.h"
#include "db/database.h"
#include "link/linkstate.h"
#include "platform/platform.h"

#include <QFile>
#include <QLabel>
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
    box.exec();
}

} // namespace

int main(int argc, char **argv)
{
    VorenApplication app(argc, argv);

    platform::SingleInstance guard(QStringLiteral("VORENMutex"));
    if (!guard.acquired()) {
        startupMessage(QStringLiteral("ВОРЕН"), QStringLiteral("Приложение уже запущено"), QMessageBox::NoIcon);
        return 0;
    }
    const QString dir = platform::programDir();
    if (!QFile::exists(dir + QStringLiteral("ulma.db")))
        return 0;

    QApplication::setApplicationName(QStringLiteral("ВОРЕН-8"));
    crashreport::installSignalHandlers();
    crashreport::showPreviousCrash();

    g_switches = parseSwitches(app.arguments().mid(1));
    oplog::setDebugLog(g_switches.debugLog);
    comlink::serialtrace.store(g_switches.serialtrace ? 1 : 0);

    QString error;
    if (!oplog::open(dir + QStringLiteral("log.txt"), &error)) {
        crashreport::report(QStringLiteral("Не удалось открыть журнал log.txt: %1").arg(error));
        return 1;
    }
    db::setDatabasePath(dir + QStringLiteral("ulma.db"));

    QLabel placeholder(QStringLiteral("ВОРЕН-8"));
    placeholder.show();
    return app.exec();
}

// ulma-db-pdf: the commands of ulma-db that paint, run by ulma-db with its
// own arguments (ulma-db report|protocol ...), so that its other commands
// never load the window libraries:
//   ulma-db report [DB] OUT.pdf [--from YYYY-MM-DD] [--to YYYY-MM-DD]
//   ulma-db protocol [DB] ID OUT.pdf
#include "commandline.h"
#include "outputs.h"

#include <QApplication>

int main(int argc, char **argv)
{
    const QString first = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (first != QLatin1String("report") && first != QLatin1String("protocol"))
        return usage();
    // Painting needs a GUI application but never a screen: without a
    // platform named by the caller, the off-screen one serves.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = withDatabase(app.arguments().mid(2), first == QLatin1String("protocol") ? 2 : 1);
    const int rc = runPdfCommand(first, args);
    return rc == 2 ? usage() : rc;
}

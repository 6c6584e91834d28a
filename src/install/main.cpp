// The distribution menu "install": the window, or one of the command-line
// forms (see commandline.h).
#include "install/commandline.h"
#include "install/form2.h"
#include "install/mediumactions.h"
#include "platform/platform.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTextStream>

#include <cstdio>
#include <exception>
#include <memory>

namespace {

QStringList argumentsOf(int argc, char **argv)
{
    QStringList list;
    for (int i = 1; i < argc; ++i)
        list << QString::fromLocal8Bit(argv[i]);
    return list;
}

bool openWithDefault(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

} // namespace

int main(int argc, char **argv)
{
    const install::CommandLine command = install::parseCommandLine(argumentsOf(argc, argv));
    {
        // The usage and a refused command line need no display.
        QTextStream out(stdout);
        QTextStream err(stderr);
        const int code = install::answerWithoutMedium(command, out, err);
        if (code >= 0)
            return code;
    }
    if (command.isCommand) {
        // Scripts may run without a display; the default application still
        // needs the GUI library for QDesktopServices.
        platform::preferHeadlessGuiWithoutDisplay();
        QGuiApplication app(argc, argv);
        const install::MediumActions actions(
            install::Medium(install::mediumRootFromEnvironment(command.mediumDir)), openWithDefault);
        QTextStream out(stdout);
        QTextStream err(stderr);
        return install::runCommandLine(command, actions, out, err);
    }

    QApplication app(argc, argv);
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Установка"));
    try {
        install::TForm2 form(install::MediumActions(
            install::Medium(install::mediumRootFromEnvironment(command.mediumDir)), openWithDefault));
        form.show();
        return app.exec();
    } catch (const std::exception &e) {
        QMessageBox::critical(nullptr, QStringLiteral("Установка"), QString::fromLocal8Bit(e.what()));
        return 1;
    }
}

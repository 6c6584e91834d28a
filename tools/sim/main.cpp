// voren-sim: plays the drying installation (communication unit, two
// temperature controllers, balance) on a pseudo-terminal. The first line on
// stdout is the slave path to open; --link keeps a symlink to it. Line
// commands come on stdin or the --control socket; "help" lists them.
#include "simulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <csignal>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Simulator of the drying installation on a pseudo-terminal"));
    p.addHelpOption();
    QCommandLineOption linkOpt(QStringLiteral("link"), QStringLiteral("Keep a symlink to the port at PATH."),
                               QStringLiteral("PATH"));
    QCommandLineOption controlOpt(QStringLiteral("control"), QStringLiteral("Take commands on a local socket."),
                                  QStringLiteral("SOCKET"));
    QCommandLineOption speedOpt(QStringLiteral("speed"), QStringLiteral("Device time factor."), QStringLiteral("K"));
    p.addOption(linkOpt);
    p.addOption(controlOpt);
    p.addOption(speedOpt);
    p.process(app);

    std::signal(SIGPIPE, SIG_IGN);
    auto quit = [](int) { QCoreApplication::quit(); };
    std::signal(SIGTERM, quit);
    std::signal(SIGINT, quit);

    Simulator sim(p.value(linkOpt));
    QString error;
    if (!sim.start(&error)) {
        std::fprintf(stderr, "voren-sim: %s\n", qPrintable(error));
        return 1;
    }
    // The control socket listens before the port is announced: whoever
    // waits for the first line may send commands at once.
    if (p.isSet(controlOpt) && !sim.listenControl(p.value(controlOpt), &error)) {
        std::fprintf(stderr, "voren-sim: control socket: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("%s\n", qPrintable(sim.slavePath()));
    std::fflush(stdout);
    if (p.isSet(speedOpt))
        sim.execute(QStringLiteral("speed ") + p.value(speedOpt));
    sim.readStdin();
    return app.exec();
}

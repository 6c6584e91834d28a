#pragma once
// voren-sim started for a test: a pseudo-terminal behind a symlink in a
// temporary folder, commands through its control socket, and what its
// "status" answer says about the unit. The one way the tests start the
// simulator.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include "simcontrol.h"

#include <csignal>
#include <sys/prctl.h>

class SimProcess {
public:
    SimProcess()
    {
        link_ = dir_.path() + QStringLiteral("/port");
        proc_.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/voren-sim"));
        proc_.setArguments({QStringLiteral("--link"), link_, QStringLiteral("--control"), control_.socketPath()});
        // A test process killed outright (the desktop export test kills its
        // child on purpose) takes its simulator with it.
        proc_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        proc_.start();
        proc_.waitForStarted(3000);
        QElapsedTimer t;
        t.start();
        while (!proc_.canReadLine() && t.elapsed() < 5000)
            proc_.waitForReadyRead(100);
        slave_ = QString::fromUtf8(proc_.readLine()).trimmed();
    }
    ~SimProcess()
    {
        command(QStringLiteral("quit"));
        if (!proc_.waitForFinished(2000)) {
            proc_.kill();
            proc_.waitForFinished(2000);
        }
    }
    SimProcess(const SimProcess &) = delete;
    SimProcess &operator=(const SimProcess &) = delete;

    bool started() const { return !slave_.isEmpty(); }
    const QString &linkPath() const { return link_; }

    // The control socket's commands and status readings.
    QString command(const QString &line) { return control_.command(line); }
    QString statusField(const QString &pattern) { return control_.statusField(pattern); }
    int statusNumber(const QString &pattern) { return control_.statusNumber(pattern); }
    int timerDuration(int column) { return control_.timerDuration(column); }
    QString timerState(int column) { return control_.timerState(column); }

private:
    QTemporaryDir dir_;
    QString link_, slave_;
    QProcess proc_;
    SimControl control_{dir_.path() + QStringLiteral("/control")};
};

#pragma once
// voren-sim started for a test: a pseudo-terminal behind a symlink in a
// temporary folder, commands through its control socket, and what its
// "status" answer says about the unit. The one way the tests start the
// simulator.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QTemporaryDir>

class SimProcess {
public:
    SimProcess()
    {
        link_ = dir_.path() + QStringLiteral("/port");
        socket_ = dir_.path() + QStringLiteral("/control");
        proc_.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/voren-sim"));
        proc_.setArguments({QStringLiteral("--link"), link_, QStringLiteral("--control"), socket_});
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

    // Sends one command line and returns the simulator's answer.
    QString command(const QString &line)
    {
        if (sock_.state() != QLocalSocket::ConnectedState) {
            sock_.connectToServer(socket_);
            if (!sock_.waitForConnected(2000))
                return {};
        }
        sock_.write(line.toUtf8() + '\n');
        sock_.flush();
        QElapsedTimer t;
        t.start();
        QByteArray answer;
        while (t.elapsed() < 3000) {
            if (sock_.bytesAvailable() == 0)
                sock_.waitForReadyRead(50);
            answer += sock_.readAll();
            if (answer.endsWith('\n') && (line != QLatin1String("status") || answer.contains("port=")))
                break;
        }
        return QString::fromUtf8(answer).trimmed();
    }

    // The first capture of a pattern in the simulator's status; empty when absent.
    QString statusField(const QString &pattern)
    {
        const auto m = QRegularExpression(pattern).match(command(QStringLiteral("status")));
        return m.hasMatch() ? m.captured(1) : QString();
    }
    // The same as a number; -1 when absent.
    int statusNumber(const QString &pattern)
    {
        bool ok = false;
        const int v = statusField(pattern).toInt(&ok);
        return ok ? v : -1;
    }
    // The unit's own record of a column's (1..4) timer duration, in seconds.
    int timerDuration(int column)
    {
        return statusNumber(QStringLiteral("timer %1: \\S+ value=\\S+ duration=(\\d+)").arg(column));
    }

private:
    QTemporaryDir dir_;
    QString link_, socket_, slave_;
    QProcess proc_;
    QLocalSocket sock_;
};

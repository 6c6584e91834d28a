#pragma once
// voren-sim's control socket: one command line out, one answer line back,
// and what the "status" answer says about the unit. Used by SimProcess for
// the simulator a test starts, and by the kill-run bench for one started by
// its parent.
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QString>

class SimControl {
public:
    explicit SimControl(const QString &socketPath) : path_(socketPath) {}
    SimControl(const SimControl &) = delete;
    SimControl &operator=(const SimControl &) = delete;

    const QString &socketPath() const { return path_; }

    // Sends one command line and returns the simulator's answer; empty when
    // the socket does not answer.
    QString command(const QString &line)
    {
        if (sock_.state() != QLocalSocket::ConnectedState) {
            sock_.connectToServer(path_);
            if (!sock_.waitForConnected(3000))
                return {};
        }
        sock_.write(line.toUtf8() + '\n');
        sock_.flush();
        QElapsedTimer t;
        t.start();
        QByteArray answer;
        while (t.elapsed() < 5000) {
            if (sock_.bytesAvailable() == 0)
                sock_.waitForReadyRead(50);
            answer += sock_.readAll();
            // "status" answers in several lines, the port's the last.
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
    // The state word of a column's timer ("idle", "counting", ...).
    QString timerState(int column) { return statusField(QStringLiteral("timer %1: (\\S+)").arg(column)); }

private:
    QString path_;
    QLocalSocket sock_;
};

#pragma once
// voren-sim's I/O: the pseudo-terminal, the clock of the device, the
// balance's stream, the injected faults and the line commands (from stdin or
// the control socket).
#include "balancelines.h"
#include "devicemodel.h"
#include "pty.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <deque>
#include <random>

class QLocalServer;
class QSocketNotifier;

class Simulator : public QObject {
    Q_OBJECT
public:
    explicit Simulator(QString linkPath, QObject *parent = nullptr);
    ~Simulator() override;

    // Opens the first pseudo-terminal; false with a message on failure.
    bool start(QString *error);
    bool listenControl(const QString &socketPath, QString *error);
    void readStdin();

    // Runs one command line and returns its answer (may be several lines).
    QString execute(const QString &line);
    QString slavePath() const { return pty_.slavePath(); }

private:
    void onReadable();
    void onTick();
    void onBalance();
    void flushOut();
    // delayMs: held back that long after the frames queued before it.
    void queue(const QByteArray &frame, qint64 delayMs = 0);
    void openPort();
    void dropPort(int ms);
    QString help() const;

    QString linkPath_;
    QString socketPath_;
    Pty pty_;
    QSocketNotifier *notifier_ = nullptr;
    QSocketNotifier *stdin_ = nullptr;
    QLocalServer *server_ = nullptr;
    DeviceModel model_;
    QTimer tick_, balanceTimer_, outTimer_;
    QElapsedTimer clock_;
    qint64 lastTickMs_ = 0;
    double speed_ = 1.0;

    int balanceModel_ = 0;   // -1: the balance sends nothing
    BalanceReading reading_;
    bool lineSplit_ = false; // each balance line in two frames, 25 ms apart
    bool stamps_ = false;    // report when a balance line went out whole

    bool split_ = false;
    std::deque<std::pair<qint64, QByteArray>> out_; // due time (clock_ ms), bytes
    std::mt19937 rng_{12345};
    bool portDown_ = false;
};

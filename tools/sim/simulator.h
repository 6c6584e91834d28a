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
#include <QStringList>
#include <deque>
#include <vector>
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
    // With stamps on: reports a timer poll reply that carries a new value.
    void stampTimerReply(const QByteArray &frame);
    // Queues a frame delayMs after the frames queued before it (or now);
    // split and tail faults apply to it.
    void queue(const QByteArray &frame, int delayMs = 0);
    // Queues pieces written at the given offsets (ms) from the first one.
    void queueParts(const std::vector<std::pair<int, QByteArray>> &parts, int delayMs);
    // Commands that inject faults on the line (simfaults.cpp); false when
    // the command is not one of them.
    bool executeFault(const QStringList &w, QString *answer);
    QByteArray garbageBytes(int n, bool withFc);
    QByteArray oddFrames(int n);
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
    QByteArray statusField_; // CAS MWP-300's status field; empty: from the steadiness
    bool lineSplit_ = false; // each balance line in two frames, 25 ms apart
    bool stamps_ = false;    // report when a balance line went out whole
    bool trace_ = false;     // report every command frame received, with its moment
    int lastTimerStamped_[4] = {-1, -1, -1, -1}; // last timer value reported, per index

    bool split_ = false;
    int delayMs_[3] = {0, 0, 0}; // replies of the unit (0) and controllers 1, 2 held this long
    int tailMs_ = 0;             // > 0: every frame's tail (after its 3-byte head) this much later
    int ackLineMs_ = -1;         // >= 0: the acknowledgement carries a balance frame's head, tail later
    enum class BalanceFrames { Normal, Split, Double };
    BalanceFrames balanceFrames_ = BalanceFrames::Normal;
    QByteArray heldLine_;
    long linesSent_ = 0;         // balance lines made (for "status")        // Double: the line waiting for its partner
    std::deque<std::pair<qint64, QByteArray>> out_; // due time (clock_ ms), bytes
    std::mt19937 rng_{12345};
    bool portDown_ = false;
};

#pragma once
// Sends the outbox to the shared archive now and then, without ever holding
// up the window: each pass runs on a thread of its own (its own connections,
// a short connect timeout), and the window learns the outcome through a
// queued signal.
#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <thread>

namespace outbox {

struct PassResult;

class Sender : public QObject {
    Q_OBJECT
public:
    explicit Sender(QObject *parent = nullptr);
    ~Sender() override;

    // Passes every intervalMs while started; a pass also starts on kick().
    void start(int intervalMs = 15000);
    void stop();

    // Starts a pass unless one is running (a result was just archived, or the timer fired).
    void kick();

    // Rows waiting, as last counted (on the window's thread or by a pass).
    int pending() const { return pending_.load(); }
    // Counts the outbox again on the calling (window) thread and tells pendingChanged.
    void recount();
    bool passRunning() const { return busy_.load(); }
    // Why the last pass stopped early; empty when it did not.
    QString lastError() const { return lastError_; }
    // Rows the server refused (set aside, no longer sent) and the reason of
    // the latest, as last counted (window's thread).
    int refused() const { return refused_; }
    QString refusedReason() const { return refusedReason_; }

signals:
    void pendingChanged(int count);
    // A pass ended (sent rows, error text or empty).
    void passDone(int sent, const QString &error);

private:
    void finish(const PassResult &r);

    QTimer timer_;
    std::thread pass_;                 // touched only on the window's thread
    std::atomic<bool> busy_{false};    // a pass is running
    std::atomic<bool> again_{false};   // kicked while a pass ran: one more pass after it
    std::atomic<int> pending_{0};
    QString lastError_;                // window's thread only
    int refused_ = 0;                  // window's thread only
    QString refusedReason_;            // window's thread only
};

} // namespace outbox

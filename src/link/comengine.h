#pragma once
// The controller link's owner: the byte FIFO of the balance and the worker
// thread that runs the dialogue with the installation (LinkWorker).
//
// Created on the user-interface thread with the UI object on whose thread the
// handlers below run; that object must outlive the engine. The worker waits for each handler it runs (the system's
// synchronised call), but stop() never deadlocks with one in flight: stopping
// wakes the worker out of any wait, a handler not yet started is dropped, and
// one already running (for instance a message box whose nested event loop
// led to stop()) is left to finish on its own.
//
// Usage (UI thread):
//   Tcomengine engine(mainWindow);
//   engine.errpotoktemp = [] { ... };   // hooks before start()
//   engine.start();
//   ... engine.input2().Read(&b, 1) in the weight dialog's timer, woken by
//       the balanceArrived() signal ...
//   engine.restart();                    // the port setting changed
//   engine.stop();                       // also done by the destructor
#include "link/fifostream.h"

#include <QObject>
#include <atomic>
#include <functional>
#include <memory>

class QThread;

class Tcomengine : public QObject {
    Q_OBJECT
public:
    static constexpr std::int32_t kFifoSize = 1048576;

    explicit Tcomengine(QObject *uiObject, QObject *parent = nullptr);
    ~Tcomengine() override;

    // Starts the worker thread (a no-op while it runs).
    void start();
    // Ends the worker thread and waits for it; the port is closed.
    void stop();
    // stop() and start(): the new run begins with the start steps again.
    void restart();
    bool isRunning() const;

    // Balance bytes from the unit, read on the UI thread.
    TFIFOStream &input2() { return fifo_; }

    // Handlers run on the UI thread while the worker waits. Set them on the
    // UI thread while the worker is stopped; an empty one does nothing.
    std::function<void()> syncpotok;          // after each (re)opening of the port
    std::function<void()> errpotoktemp;       // a set-point was not confirmed
    std::function<void()> syncreadtime;       // timeset[] was read
    std::function<void()> syncreadsoundlevel; // soundlevel was read
    std::function<void()> syncreadshim;       // shim[] was read
    std::function<void()> syncreadssid;       // ssid was read
    std::function<void()> syncreadNvoren;     // variant was read

    // Runs fn on the UI object's thread and waits for it; false when the
    // worker is being stopped and the call was abandoned.
    bool Synchronize(std::function<void()> fn);

signals:
    // The worker put balance bytes into input2(); emitted on the UI thread.
    // Bytes that arrive before the last emission was delivered share it.
    void balanceArrived();

private:
    struct Waker;
    // Runs the handlers the worker queued, on this object's (the UI) thread.
    Q_INVOKABLE void runPendingSync();
    Q_INVOKABLE void deliverBalanceArrived();
    void postBalanceArrived();
    void potokRun();

    QObject *ui_;
    TFIFOStream fifo_{kFifoSize};
    std::shared_ptr<Waker> waker_;
    QThread *potok_ = nullptr;
    std::atomic<bool> terminated_{false};
    // Set by the worker when it posts balanceArrived, cleared on the UI thread
    // just before the emission: at most one is on its way, and bytes written
    // after the clearing post another, so none go unannounced.
    std::atomic<bool> balancePosted_{false};
};

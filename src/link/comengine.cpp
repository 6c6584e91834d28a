#include "link/comengine.h"

#include "db/database.h"
#include "link/linkworker.h"
#include "platform/crashsignals.h"
#include "platform/inputwait.h"
#include "platform/platform.h"

#include <QMetaObject>
#include <deque>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <mutex>

// Wakes the worker out of a synchronised wait when it is to end.
// Shared with queued handler calls so that one that outlives its wait finds
// valid state.
namespace {
struct SyncCall {
    bool started = false;   // guarded by Waker::m
    bool done = false;      // guarded by Waker::m
    bool abandoned = false; // guarded by Waker::m
};
} // namespace

struct Tcomengine::Waker {
    std::mutex m;               // protects terminate, pending and every SyncCall's flags
    std::condition_variable cv; // signalled on terminate and when a handler has run
    // Written under m (the protocol of the synchronised calls' waits), and
    // atomic, so that a read outside m is sound as well.
    std::atomic<bool> terminate{false};
    // Handlers handed from the worker to the UI thread: they cross under m,
    // never inside the posted event, so the hand-over is a plain mutex pair.
    std::deque<std::pair<std::shared_ptr<SyncCall>, std::function<void()>>> pending;
    // Raised by stop(): ends the worker's waits on the port.
    platform::Wakeup portWakeup;
};

Tcomengine::Tcomengine(QObject *uiObject, QObject *parent)
    : QObject(parent), ui_(uiObject), waker_(std::make_shared<Waker>())
{
}

Tcomengine::~Tcomengine() { stop(); }

bool Tcomengine::isRunning() const { return potok_ && potok_->isRunning(); }

void Tcomengine::start()
{
    if (potok_)
        return;
    {
        std::lock_guard<std::mutex> l(waker_->m);
        waker_->terminate = false;
    }
    waker_->portWakeup.clear();
    terminated_.store(false);
    potok_ = QThread::create([this] {
        // A crash of the worker (even by stack overflow) still leaves a report.
        platform::ThreadSignalStack signalStack("link worker");
        potokRun();
    });
    potok_->start(QThread::HighestPriority);
}

void Tcomengine::stop()
{
    if (!potok_)
        return;
    terminated_.store(true);
    {
        std::lock_guard<std::mutex> l(waker_->m);
        waker_->terminate = true;
    }
    waker_->portWakeup.raise();
    waker_->cv.notify_all();
    potok_->wait();
    delete potok_;
    potok_ = nullptr;
}

void Tcomengine::restart()
{
    stop();
    start();
}

void Tcomengine::runPendingSync()
{
    const std::shared_ptr<Waker> w = waker_;
    for (;;) {
        std::shared_ptr<SyncCall> call;
        std::function<void()> fn;
        {
            std::lock_guard<std::mutex> l(w->m);
            if (w->pending.empty())
                return;
            call = std::move(w->pending.front().first);
            fn = std::move(w->pending.front().second);
            w->pending.pop_front();
            if (call->abandoned)
                continue;
            call->started = true;
        }
        fn();
        {
            std::lock_guard<std::mutex> l(w->m);
            call->done = true;
        }
        w->cv.notify_all();
    }
}

void Tcomengine::postBalanceArrived()
{
    if (!balancePosted_.exchange(true))
        QMetaObject::invokeMethod(this, "deliverBalanceArrived", Qt::QueuedConnection);
}

void Tcomengine::deliverBalanceArrived()
{
    balancePosted_.store(false);
    emit balanceArrived();
}

bool Tcomengine::Synchronize(std::function<void()> fn)
{
    if (!fn)
        return true;
    if (!ui_ || ui_->thread() == QThread::currentThread()) {
        fn();
        return true;
    }
    auto call = std::make_shared<SyncCall>();
    std::shared_ptr<Waker> w = waker_;
    {
        std::lock_guard<std::mutex> l(w->m);
        w->pending.emplace_back(call, std::move(fn));
    }
    QMetaObject::invokeMethod(this, "runPendingSync", Qt::QueuedConnection);
    std::unique_lock<std::mutex> l(w->m);
    w->cv.wait(l, [&] { return call->done || w->terminate.load(); });
    if (!call->done)
        call->abandoned = true;
    return call->done;
}

void Tcomengine::potokRun()
{
    LinkWorkerEnv env;
    env.terminated = [this] { return terminated_.load(); };
    env.wakeup = &waker_->portWakeup;
    env.sync = [this](comlink::SyncHandler h) {
        const std::function<void()> *hook = nullptr;
        switch (h) {
        case comlink::SyncHandler::syncreadtime: hook = &syncreadtime; break;
        case comlink::SyncHandler::syncreadsoundlevel: hook = &syncreadsoundlevel; break;
        case comlink::SyncHandler::syncreadshim: hook = &syncreadshim; break;
        case comlink::SyncHandler::syncreadssid: hook = &syncreadssid; break;
        case comlink::SyncHandler::syncreadNvoren: hook = &syncreadNvoren; break;
        case comlink::SyncHandler::errpotoktemp: hook = &errpotoktemp; break;
        }
        if (hook && *hook)
            Synchronize(*hook);
    };
    env.portOpened = [this] {
        if (syncpotok)
            Synchronize(syncpotok);
    };
    env.fifo = &fifo_;
    env.balanceArrived = [this] { postBalanceArrived(); };
    {
        LinkWorker worker(std::move(env));
        worker.potokRun();
    }
    db::closeThreadConnection();
}

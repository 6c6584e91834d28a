#pragma once
// Waiting in link tests: the UI thread keeps serving the worker's
// synchronised calls while a test waits, and every wait has a deadline.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>

// Processes events until pred() holds or ms pass; returns pred().
inline bool spinUntil(const std::function<bool()> &pred, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > ms)
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

// Processes events for ms.
inline void spinFor(int ms)
{
    spinUntil([] { return false; }, ms);
}

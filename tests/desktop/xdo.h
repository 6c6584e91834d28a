#pragma once
// Real input for the desktop tests: xdotool sends the X server's own test
// events, so the window manager and Qt see what they see of a person: the
// pointer moves, a button press goes to the window under it, a key to the
// window that has the X input focus.
#include "support/runtool.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <QTest>
#include <QWidget>
#include <functional>
#include <memory>

namespace desktop {

// The X session script says whether a window manager runs.
inline bool windowManager()
{
    return !qEnvironmentVariableIsEmpty("VOREN_DESKTOP_WM");
}

inline bool xdo(const QStringList &args)
{
    return runTool(QStringLiteral("xdotool"), args, ToolOptions().timeout(10000)).code == 0;
}

// Lets the X server's events and the window manager's answers arrive.
inline void settle(int ms = 150)
{
    QTest::qWait(ms);
}

// A left click at a point of a widget (its centre by default).
inline bool click(QWidget *w, QPoint at = QPoint(-1, -1))
{
    const QPoint g = w->mapToGlobal(at.x() < 0 ? w->rect().center() : at);
    const bool ok = xdo({QStringLiteral("mousemove"), QString::number(g.x()), QString::number(g.y()),
                         QStringLiteral("sleep"), QStringLiteral("0.05"), QStringLiteral("click"), QStringLiteral("1")});
    settle();
    return ok;
}

// Keys as xdotool names them ("Return", "Escape"), to the focused window.
inline bool key(const QString &name)
{
    const bool ok = xdo({QStringLiteral("key"), name});
    settle();
    return ok;
}

// Text typed key by key into the focused window (ASCII).
inline bool type(const QString &text)
{
    const bool ok = xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
    settle();
    return ok;
}

// Runs fn once, from the event loop, as soon as a modal dialog is up and
// active (a modal dialog runs its own event loop: the test cannot wait for it
// from outside). The flag tells that fn ran.
inline void whenModal(std::function<void(QWidget *)> fn, bool *ran, int timeoutMs = 15000)
{
    *ran = false;
    auto *t = new QTimer(qApp);
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(t, &QTimer::timeout, t, [t, fn = std::move(fn), ran, started, timeoutMs] {
        QWidget *m = QApplication::activeModalWidget();
        if (m && QApplication::activeWindow() == m) {
            t->stop();
            t->deleteLater();
            settle(300); // its first folder listing, its first paint
            fn(m);
            *ran = true;
        } else if (started->elapsed() > timeoutMs) {
            // Never active: the test fails, but the dialog must not stay up
            // and hold the test in its loop.
            t->stop();
            t->deleteLater();
            if (auto *d = qobject_cast<QDialog *>(m))
                d->reject();
        }
    });
    t->start(50);
}

} // namespace desktop

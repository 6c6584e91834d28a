#pragma once
// Windows on small screens (a 1366 by 768 laptop, a 1024 by 768 lab PC):
// every window is made no bigger than the room its screen has for it, and
// stands with its whole frame, title bar first, on that screen, so it can
// always be moved and closed. Contents that need more room than the screen
// has scroll instead of being cut. One rule for every window of the program:
// keepWindowsOnScreen() applies it whenever a window is shown.
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QWidget>

namespace screenfit {

// The frame a window manager puts around a window: the window's own once
// it has one, else that of another shown window of the program, else a
// usual title bar and border (a little more than most window managers draw).
inline QMargins frameOf(const QWidget *w)
{
    const auto margins = [](const QWidget *x) {
        const QRect f = x->frameGeometry(), g = x->geometry();
        return QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
    };
    if (w->isVisible() && w->frameGeometry() != w->geometry())
        return margins(w);
    for (const QWidget *t : QApplication::topLevelWidgets())
        if (t != w && t->isVisible() && !(t->windowFlags() & Qt::FramelessWindowHint) &&
            t->frameGeometry() != t->geometry())
            return margins(t);
    return {4, 30, 4, 4};
}

inline QScreen *screenOf(const QWidget *w, const QWidget *over = nullptr)
{
    if (over && over->screen())
        return over->screen();
    if (QScreen *s = QGuiApplication::screenAt(w->geometry().center()))
        return s;
    return w->screen() ? w->screen() : QGuiApplication::primaryScreen();
}

// Where the client area of w may lie on screen s so that its frame is whole
// on the screen's free area (without task bars and docks).
inline QRect clientRoom(const QWidget *w, const QScreen *s)
{
    return s ? s->availableGeometry().marginsRemoved(frameOf(w)) : QRect();
}

// Makes w no bigger than that room (its minimum size still holds).
inline void shrinkToRoom(QWidget *w, const QWidget *over = nullptr)
{
    const QRect room = clientRoom(w, screenOf(w, over));
    if (!room.isValid())
        return;
    const QSize size = w->size().boundedTo(room.size()).expandedTo(w->minimumSize());
    if (size != w->size())
        w->resize(size);
}

// Moves the frame of w into the screen's free area; where it cannot be
// whole (a window bigger than the screen), its top-left corner, with the
// title bar, stays on the screen.
inline QPoint clampedFrameOrigin(const QWidget *w, QPoint frameOrigin, const QScreen *s)
{
    if (!s)
        return frameOrigin;
    const QRect area = s->availableGeometry();
    const QMargins m = frameOf(w);
    const QSize frame = w->size().grownBy(m);
    return {std::clamp(frameOrigin.x(), area.left(), std::max(area.left(), area.right() + 1 - frame.width())),
            std::clamp(frameOrigin.y(), area.top(), std::max(area.top(), area.bottom() + 1 - frame.height()))};
}

// Puts the frame's top-left corner of w at a point. The client area is
// placed (its frame, drawn later by the window manager, is taken as
// frameOf): a move() of a window whose native window exists but whose frame
// is not known yet would place the client there and its title bar above it.
inline void setFrameOrigin(QWidget *w, QPoint frameOrigin)
{
    const QMargins m = frameOf(w);
    w->setGeometry(QRect(frameOrigin + QPoint(m.left(), m.top()), w->size()));
}

// Places w centred over `over` (over its screen when there is none), made to
// fit and kept on that screen. `avoid` (global coordinates) is a part of the
// screen the window should leave uncovered, such as the cell being worked
// on: the window then goes beside it, where the screen has room for that.
inline void placeOver(QWidget *w, const QWidget *over, QRect avoid = {})
{
    QScreen *s = screenOf(w, over);
    if (!s)
        return;
    shrinkToRoom(w, over);
    const QMargins m = frameOf(w);
    const QSize frame = w->size().grownBy(m);
    const QRect target = over && over->isVisible() ? over->frameGeometry() : s->availableGeometry();
    QRect at(target.center() - QPoint(frame.width() / 2, frame.height() / 2), frame);
    const QRect area = s->availableGeometry();
    if (avoid.isValid() && at.intersects(avoid)) {
        constexpr int gap = 8;
        const QRect beside[] = {
            at.translated(0, avoid.bottom() + 1 + gap - at.top()),   // below
            at.translated(0, avoid.top() - gap - 1 - at.bottom()),   // above
            at.translated(avoid.right() + 1 + gap - at.left(), 0),   // right
            at.translated(avoid.left() - gap - 1 - at.right(), 0),   // left
        };
        for (const QRect &r : beside)
            if (area.contains(r)) {
                at = r;
                break;
            }
    }
    setFrameOrigin(w, clampedFrameOrigin(w, at.topLeft(), s));
}

// Puts the widgets of a window built at fixed positions into a scroll area
// that fills the window: made smaller than its design, the window scrolls.
// Call it once, after the window's widgets are made, with the window at its
// design size. Child windows stay where they are.
inline QWidget *scrollWhenSmall(QWidget *window)
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("scrolledContent"));
    const QSize design = window->size();
    const auto kids = window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *k : kids) {
        if (k->isWindow())
            continue;
        const bool shown = !k->isHidden();
        const QRect g = k->geometry();
        k->setParent(content);
        k->setGeometry(g);
        k->setVisible(shown);
    }
    content->setMinimumSize(design);
    content->resize(design);
    auto *area = new QScrollArea(window);
    area->setObjectName(QStringLiteral("scrollArea"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(content);
    auto *lay = new QVBoxLayout(window);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(area);
    window->setMinimumSize(0, 0);
    window->resize(design);
    return content;
}

// The body of a window laid out by a layout, inside a scroll area that fills
// the window: give the window's layout this body as its parent. The body
// follows the window's size, and scrolls when the window is smaller than
// the body's least size.
inline QWidget *scrollingBody(QWidget *window)
{
    auto *area = new QScrollArea(window);
    area->setObjectName(QStringLiteral("scrollArea"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("scrolledContent"));
    area->setWidget(body);
    auto *lay = new QVBoxLayout(window);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(area);
    return body;
}

namespace detail {
class Keeper : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Show && o->isWidgetType()) {
            auto *w = static_cast<QWidget *>(o);
            const Qt::WindowType type = w->windowType();
            if (w->isWindow() && type != Qt::Popup && type != Qt::ToolTip && type != Qt::Desktop &&
                type != Qt::SplashScreen && !static_cast<QShowEvent *>(e)->spontaneous()) {
                shrinkToRoom(w, w->parentWidget() ? w->parentWidget()->window() : nullptr);
                // A window placed by the program is kept on the screen; one
                // the window manager places is placed whole by it.
                if (w->testAttribute(Qt::WA_Moved))
                    if (QScreen *s = screenOf(w)) {
                        const QMargins m = frameOf(w);
                        const QPoint origin = w->geometry().topLeft() - QPoint(m.left(), m.top());
                        if (const QPoint p = clampedFrameOrigin(w, origin, s); p != origin)
                            setFrameOrigin(w, p);
                    }
            }
        }
        return false;
    }
};
} // namespace detail

// Applies the rule above to every window of the program whenever it is
// shown. Once per application; later calls do nothing.
inline void keepWindowsOnScreen()
{
    if (!qApp || qApp->findChild<detail::Keeper *>(QStringLiteral("screenfitKeeper"), Qt::FindDirectChildrenOnly))
        return;
    auto *k = new detail::Keeper(qApp);
    k->setObjectName(QStringLiteral("screenfitKeeper"));
    qApp->installEventFilter(k);
}

} // namespace screenfit

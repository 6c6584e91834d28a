#pragma once
// Esc closes a window that is not a dialog (dialogs close on Esc by
// themselves): the archive, its journal of deletions, the protocol. Keys
// that a popup or an open editor of the window takes first (a calendar, a
// list) still close only that.
#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

namespace escclose {

inline void install(QWidget *window)
{
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    esc->setContext(Qt::WindowShortcut);
    QObject::connect(esc, &QShortcut::activated, window, &QWidget::close);
}

} // namespace escclose

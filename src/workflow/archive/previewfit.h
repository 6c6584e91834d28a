#pragma once
// A print preview that serves on a small screen too: its print button first
// on the tool bar (a narrow window folds the bar's end behind "»", and print
// is the bar's last button), the window no bigger than the screen, and the
// page's whole width in sight (100 % where the screen has room for it).
#include "ui/screenfit.h"

#include <QAction>
#include <QPageLayout>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QToolBar>

namespace previewfit {

// The print action of the dialog's tool bar (its last button), or null.
inline QAction *printAction(QPrintPreviewDialog &d)
{
    auto *bar = d.findChild<QToolBar *>();
    if (!bar || bar->actions().isEmpty())
        return nullptr;
    QAction *last = bar->actions().last();
    return last->isSeparator() ? nullptr : last;
}

inline void prepare(QPrintPreviewDialog &d)
{
    if (QAction *print = printAction(d)) {
        auto *bar = d.findChild<QToolBar *>();
        bar->insertAction(bar->actions().first(), print); // moved, not copied
    }
    QScreen *s = screenfit::screenOf(&d, d.parentWidget());
    if (!s)
        return;
    const QRect room = screenfit::clientRoom(&d, s);
    d.resize(QSize(1000, 850).boundedTo(room.size()));
    if (auto *view = d.findChild<QPrintPreviewWidget *>()) {
        const double pageMm = d.printer()->pageLayout().fullRect(QPageLayout::Millimeter).width();
        const double pagePx = pageMm / 25.4 * view->logicalDpiX();
        if (pagePx + 80 > d.width()) {
            view->setZoomMode(QPrintPreviewWidget::FitToWidth);
        } else {
            view->setZoomMode(QPrintPreviewWidget::CustomZoom);
            view->setZoomFactor(1.0);
        }
    }
}

} // namespace previewfit

// Layout of the main window: the cell grid of both chambers, the separator,
// the right-hand column, the narrowed grid while cooling slots exist and the
// cooling slots along the left edge.
#include "ui/main/frmmain.h"

#include "ui/cells/coolcell.h"
#include "ui/cells/termocell.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainterPath>
#include <QPushButton>
#include <QRegion>
#include <algorithm>
#include <cmath>

namespace {
// Rounds to the nearest integer, halves to the even neighbour.
int roundEven(double v) { return static_cast<int>(std::nearbyint(v)); }
} // namespace

void TfrmMain::resizeelements()
{
    const int W = width();
    const int H = height();
    clientW = W;
    clientH = H;

    const int h = roundEven(H / 8.0);
    const int w = roundEven(W / 3.0);
    const int a = roundEven(h * 8.0 / 7.0) - (lblCaption2->y() + lblCaption2->height()) - 10;
    for (int c = 0; c < 2; ++c) {
        const int left = roundEven(W / 9.0) + c * (roundEven(W / 3.0) + 5);
        for (int r = 1; r <= 6; ++r) {
            // Rows 1..3: upper chamber, cells 3c+r; rows 4..6: lower, cells 3(c+2)+(r-3).
            const int n = r <= 3 ? 3 * c + r : 3 * (c + 2) + (r - 3);
            TTermoCell *cell = cellAt(n);
            if (!cell)
                continue;
            cell->setGeometry(left, r * h + roundEven(r * h / 8.0 - a), w, h);
            cell->update();
        }
    }
    if (TTermoCell *c1 = cellAt(1); c1 && cellAt(3) && cellAt(4) && cellAt(7)) {
        const int top = cellAt(3)->geometry().bottom() + 1;
        Shape1->setGeometry(c1->x(), top, cellAt(4)->x() + cellAt(4)->width() - c1->x(), cellAt(7)->y() - top);
    }

    const int X = frameGeometry().width() - dbSerNo->width() - 60;
    for (QWidget *wdg : {static_cast<QWidget *>(lblDate), static_cast<QWidget *>(lblTime),
                         static_cast<QWidget *>(lblSerNo), static_cast<QWidget *>(dbSerNo),
                         static_cast<QWidget *>(lblTemperature1), static_cast<QWidget *>(cmbTemperature1),
                         static_cast<QWidget *>(lblTemperature1Red), static_cast<QWidget *>(lblGOST),
                         static_cast<QWidget *>(cmbGOST), panelset, paneltempbottom})
        wdg->move(X, wdg->y());
    placeOutboxNotice();
    panelset->move(X, H - panelset->height() - 10);
    paneltempbottom->move(X, panelset->y() - paneltempbottom->height() - 7);
    const int gostBottom = cmbGOST->y() + cmbGOST->height();
    timepanel->move(X - 20, roundEven((paneltempbottom->y() - gostBottom) / 2.0 + gostBottom - timepanel->height() / 2.0));

    // The unit-variant caption with rounded corners and its text kept inside.
    QPainterPath path;
    path.addRoundedRect(QRectF(3, 3, lblCaption3->width() - 3, lblCaption3->height() - 3), 2.5, 2.5);
    lblCaption3->setMask(QRegion(path.toFillPolygon().toPolygon()));
    lblCaption3->setContentsMargins(4, 4, 4, 4);

    // The service panel: aligned left over the full height, buttons at its bottom.
    Panel1->setGeometry(0, 0, 105, H);
    int bottom = H;
    for (const char *name : {"Button2", "Button3", "Button4"}) {
        if (auto *b = Panel1->findChild<QPushButton *>(QLatin1String(name))) {
            bottom -= b->height();
            b->move(0, bottom);
        }
    }
}

void TfrmMain::SetCellSizes()
{
    if (cl_.isEmpty())
        return;
    const bool withSlots = !lstCool_.isEmpty();
    const int k = withSlots ? 4 : 3;
    const int m = withSlots ? 4 : 9;
    const int w = roundEven(static_cast<double>(clientW) / k);
    for (int n = 1; n <= cl_.size(); ++n) {
        const int column = ((n - 1) / 3) % 2; // 1-3 and 7-9 left, 4-6 and 10-12 right
        TTermoCell *c = cellAt(n);
        c->setGeometry(roundEven(static_cast<double>(clientW) / m) + column * (w + 5), c->y(), w, c->height());
    }
    TTermoCell *c1 = cellAt(1), *c4 = cellAt(4);
    Shape1->setGeometry(c1->x(), Shape1->y(), c4->x() + c4->width() - c1->x(), Shape1->height());
}

void TfrmMain::LayoutCoolCells()
{
    const int top = lblCaption3->y() + lblCaption3->height() + 10;
    const int width = cellAt(1) ? cellAt(1)->width() - 10 : 100;
    for (int k = 0; k < lstCool_.size(); ++k) {
        lstCool_[k]->setGeometry(5, top + 55 * k, width, 50);
        lstCool_[k]->raise();
    }
    if (serviceMode)
        Panel1->raise();
    placeOutboxNotice();
}

void TfrmMain::placeOutboxNotice()
{
    if (!lblOutbox)
        return;
    const QString text = lblOutbox->text();
    // On one line between the caption and the right-hand column when the
    // window is wide enough for it there.
    const QFontMetrics wide(font());
    const int gapLeft = lblCaption->x() + lblCaption->width() + 10;
    const int gapRight = lblSerNo->x() - 10;
    if (gapRight - gapLeft >= wide.horizontalAdvance(text) + 4) {
        lblOutbox->setFont(font());
        lblOutbox->setWordWrap(false);
        // Ending above the second caption line, which reaches further right.
        lblOutbox->setGeometry(gapLeft, lblSerNo->y(), gapRight - gapLeft,
                               std::min(lblSerNo->height(), lblCaption2->y() - lblSerNo->y() - 1));
        lblOutbox->raise();
        return;
    }
    // Otherwise wrapped in the top-left corner, above the variant caption and
    // left of the caption, where no control stands at any window size; a
    // smaller font when the text does not fit there. The service panel, when
    // shown, has only its buttons at its bottom: the notice stays above it.
    const QRect box(2, 0, lblCaption->x() - 6, lblCaption3->y() - 1);
    QFont f = font();
    for (;;) {
        const QRect need = QFontMetrics(f).boundingRect(QRect(0, 0, box.width(), 1000), Qt::TextWordWrap, text);
        if (need.height() <= box.height() && need.width() <= box.width())
            break;
        if (f.pixelSize() > 8)
            f.setPixelSize(f.pixelSize() - 1);
        else if (f.pixelSize() <= 0 && f.pointSizeF() > 6.0)
            f.setPointSizeF(f.pointSizeF() - 0.5);
        else
            break; // as small as it stays readable
    }
    lblOutbox->setFont(f);
    lblOutbox->setWordWrap(true);
    lblOutbox->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lblOutbox->setGeometry(box);
    lblOutbox->raise();
}

void TfrmMain::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    resizeelements();
    SetCellSizes();
    LayoutCoolCells();
}

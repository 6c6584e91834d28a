#include "ui/cells/coolcell.h"

#include "ui/cells/cellpaint.h"

#include <QPaintEvent>
#include <QTime>

using cellpaint::useFont;
using cellpaint::textAt;

QString cellpaint::timeOfDay(qint64 ms)
{
    return QTime(0, 0).addMSecs(static_cast<int>(ms % (24LL * 3600 * 1000))).toString(QStringLiteral("H:mm:ss"));
}

TCoolCell::TCoolCell(QWidget *parent) : TContainerCell(parent) { setObjectName(QStringLiteral("coolCell")); }

void TCoolCell::paintEvent(QPaintEvent *)
{
    if (!analysis)
        return;
    const TAnalysis &a = *analysis;
    QPainter p(this);
    p.setPen(Qt::black);
    p.setBrush(cellpaint::toQColor(sparkling && sparklingStatus ? stage::kYellow : a.curColor));
    useFont(p, 8, true);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    textAt(p, 5, 5, a.strStatus);
    textAt(p, 5, 20, QStringLiteral("Проба ") + a.strNp + QStringLiteral(", № бюксы: ") + a.strNBuks);
    useFont(p, 10, true);
    if (a.Status == 4 && a.remainTime != 0)
        textAt(p, 10, 33, cellpaint::timeOfDay(a.remainTime));
    else if (a.Status == 7)
        textAt(p, 10, 33, cellpaint::timeOfDay(elapsedTime));
}

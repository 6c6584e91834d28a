/*
 * Paints a cooling slot and gives its texts to the accessibility layer. The status is the name,
 * and the sample line plus an optional time line make up the description; these are the same
 * strings the paint draws. Also defines cellpaint::timeOfDay.
 */
#include "ui/cells/coolcell.h"

#include "ui/cells/cellpaint.h"

#include <QPaintEvent>
#include <QTime>

using cellpaint::useFont;
using cellpaint::textAt;

QString cellpaint::timeOfDay(qint64 ms)
{
    // The value is reduced modulo one day before the int cast, so 90 000 000 ms (25 h) shows as
    // "1:00:00".
    return QTime(0, 0).addMSecs(static_cast<int>(ms % (24LL * 3600 * 1000))).toString(QStringLiteral("H:mm:ss"));
}

TCoolCell::TCoolCell(QWidget *parent) : TContainerCell(parent)
{
    setObjectName(QStringLiteral("coolCell"));
    announceState();
}

QString TCoolCell::stateName() const
{
    return analysis ? analysis->strStatus : QString();
}

QString TCoolCell::sampleLine() const
{
    return QStringLiteral("Проба ") + analysis->strNp + QStringLiteral(", № бюксы: ") + analysis->strNBuks;
}

QString TCoolCell::timeLine() const
{
    // A stage-4 slot whose remainTime is zero, and any status other than 4 or 7, gives no time
    // line.
    if (analysis->Status == 4 && analysis->remainTime != 0)
        return cellpaint::timeOfDay(analysis->remainTime);
    if (analysis->Status == 7)
        return cellpaint::timeOfDay(elapsedTime);
    return {};
}

QString TCoolCell::stateDescription() const
{
    if (!analysis)
        return {};
    const QString time = timeLine();
    return time.isEmpty() ? sampleLine() : sampleLine() + QLatin1Char('\n') + time;
}

void TCoolCell::paintEvent(QPaintEvent *)
{
    announceState();
    if (!analysis)
        return;
    const TAnalysis &a = *analysis;
    QPainter p(this);
    p.setPen(Qt::black);
    // While blinking, the "on" phase paints yellow in place of the analysis colour.
    p.setBrush(cellpaint::toQColor(sparkling && sparklingStatus ? stage::kYellow : a.curColor));
    useFont(p, 8, true);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    textAt(p, 5, 5, a.strStatus);
    textAt(p, 5, 20, sampleLine());
    useFont(p, 10, true);
    textAt(p, 10, 33, timeLine());
}

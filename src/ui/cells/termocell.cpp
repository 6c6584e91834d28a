#include "ui/cells/termocell.h"

#include "model/analysishost.h"
#include "ui/cells/cellpaint.h"
#include "ui/cells/thermosection.h"

#include <QComboBox>
#include <QPaintEvent>

using cellpaint::useFont;
using cellpaint::textAt;

TTermoCell::TTermoCell(int number, TThermosection *section, QWidget *parent)
    : TContainerCell(parent), no(number), termosection(section)
{
    setObjectName(QStringLiteral("cl%1").arg(number));
}

int TTermoCell::chamberTemperatureIndex() const
{
    if (!termosection || !termosection->comboTemeratureSet)
        return -1;
    return termosection->comboTemeratureSet->currentIndex();
}

void TTermoCell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(Qt::black);
    if (analysis)
        p.setBrush(cellpaint::toQColor(sparkling && sparklingStatus ? stage::kRed : analysis->curColor));
    else
        p.setBrush(Qt::NoBrush);
    useFont(p, 8, false);
    p.drawRect(rect().adjusted(0, 0, -1, -1));

    if (!analysis) {
        textAt(p, 10, 10, QStringLiteral("Ячейка %1: Свободна").arg(no));
        return;
    }
    const TAnalysis &a = *analysis;
    textAt(p, 10, 10, QStringLiteral("Ячейка %1: %2").arg(no).arg(a.strStatus));
    textAt(p, 10, 30, a.strNp);
    textAt(p, 10, 45, a.strProduct);
    useFont(p, 8, true);
    const QString n3 = a.buksa[3].strNB, n4 = a.buksa[4].strNB;
    if (!(n3 + n4).isEmpty())
        textAt(p, 10, 65, QStringLiteral("Бюксы ") + n3 + QStringLiteral("; ") + n4);
    else
        textAt(p, 10, 65, QStringLiteral("Бюксы ") + a.buksa[1].strNB + QStringLiteral("; ") + a.buksa[2].strNB);
    useFont(p, 8, false);
    if (a.remainTime != 0) {
        const AnalysisHost *host = model::analysisHost();
        const QString text = QStringLiteral("Окончание через: ") + (host ? host->gettimefromcell(no) : QString());
        // 14 points, smaller when a narrow cell would cut the line off.
        int size = 14;
        useFont(p, size, false);
        while (size > 6 && p.fontMetrics().horizontalAdvance(text) + 20 > width())
            useFont(p, --size, false);
        const int tw = p.fontMetrics().horizontalAdvance(text);
        textAt(p, width() - tw - 10, height() - 25, text);
    }
    useFont(p, 8, false);
}

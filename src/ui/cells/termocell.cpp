/*
 * Paints one measuring cell and supplies the texts that both the painting and the accessibility
 * layer use, so what is drawn and what is announced come from the same methods. The countdown text
 * comes from the model's analysis host, looked up by cell number. The chamber's temperature choice
 * is read through the cell's TThermosection.
 */
#include "ui/cells/termocell.h"

#include <algorithm>

#include "model/analysishost.h"
#include "ui/cells/cellpaint.h"
#include "ui/cells/thermosection.h"

#include <QComboBox>
#include <QPaintEvent>
#include <QStringList>

using cellpaint::useFont;
using cellpaint::textAt;

TTermoCell::TTermoCell(int number, TThermosection *section, QWidget *parent)
    : TContainerCell(parent), no(number), termosection(section)
{
    setObjectName(QStringLiteral("cl%1").arg(number));
    announceState();
}

int TTermoCell::chamberTemperatureIndex() const
{
    // Returns -1 when the cell has no chamber or the chamber has no list.
    if (!termosection || !termosection->comboTemeratureSet)
        return -1;
    return termosection->comboTemeratureSet->currentIndex();
}

QString TTermoCell::stateName() const
{
    return analysis ? QStringLiteral("Ячейка %1: %2").arg(no).arg(analysis->strStatus)
                    : QStringLiteral("Ячейка %1: Свободна").arg(no);
}

QString TTermoCell::bottlesLine() const
{
    const TAnalysis &a = *analysis;
    const QString n3 = a.buksa[3].strNB, n4 = a.buksa[4].strNB;
    // Bottles 3 and 4 replace 1 and 2 as soon as either has a number. With n3 empty and n4 "17",
    // the line is still "Бюксы ; 17".
    if (!(n3 + n4).isEmpty())
        return QStringLiteral("Бюксы ") + n3 + QStringLiteral("; ") + n4;
    return QStringLiteral("Бюксы ") + a.buksa[1].strNB + QStringLiteral("; ") + a.buksa[2].strNB;
}

QString TTermoCell::countdownLine() const
{
    // A missing host leaves the label without a time.
    if (!analysis || analysis->remainTime == 0)
        return {};
    const AnalysisHost *host = model::analysisHost();
    return QStringLiteral("Окончание через: ") + (host ? host->gettimefromcell(no) : QString());
}

QString TTermoCell::armedLine() const
{
    if (!analysis || !analysis->armed || (analysis->Status != 1 && analysis->Status != 5))
        return {};
    // Each three cells share a column: cell 5 gives (5-1)/3+1 = 2, and cell 12 gives 4.
    return QStringLiteral("Нажмите кнопку таймера %1 на установке").arg((no - 1) / 3 + 1);
}

QString TTermoCell::stateDescription() const
{
    if (!analysis)
        return {};
    QStringList lines{analysis->strNp, analysis->strProduct, bottlesLine()};
    const QString countdown = countdownLine();
    // The countdown takes precedence; the armed line appears only when there is no countdown.
    if (!countdown.isEmpty())
        lines << countdown;
    else if (const QString armed = armedLine(); !armed.isEmpty())
        lines << armed;
    return lines.join(QLatin1Char('\n'));
}

void TTermoCell::paintEvent(QPaintEvent *)
{
    announceState();
    QPainter p(this);
    p.setPen(Qt::black);
    if (analysis)
        p.setBrush(cellpaint::toQColor(sparkling && sparklingStatus ? stage::kRed : analysis->curColor));
    else
        p.setBrush(Qt::NoBrush);
    useFont(p, 8, false);
    p.drawRect(rect().adjusted(0, 0, -1, -1));

    if (!analysis) {
        textAt(p, 10, 10, stateName());
        return;
    }
    const TAnalysis &a = *analysis;
    textAt(p, 10, 10, stateName());
    textAt(p, 10, 30, a.strNp);
    textAt(p, 10, 45, a.strProduct);
    useFont(p, 8, true);
    textAt(p, 10, 65, bottlesLine());
    // The first pixel row below the bottle numbers.
    const int bottlesEnd = 65 + p.fontMetrics().height();
    useFont(p, 8, false);
    const QString bottom = a.remainTime != 0 ? countdownLine() : armedLine();
    if (!bottom.isEmpty()) {
        const QString &text = bottom;
        // 14 points at the bottom right, smaller when a narrow cell would
        // cut the line off or a low one (a small screen) would put it over
        // the bottle numbers.
        int size = 14;
        // The text fits when its width plus 20 px of margin fits the cell and its top (height - 3
        // - font height) lies at or below bottlesEnd.
        const auto fits = [&] {
            const QFontMetrics fm = p.fontMetrics();
            return fm.horizontalAdvance(text) + 20 <= width() && height() - 3 - fm.height() >= bottlesEnd;
        };
        useFont(p, size, false);
        // The size shrinks one point at a time down to 6. At 6 the text is drawn even if it still
        // does not fit, with its top clamped to bottlesEnd so it never covers the bottle numbers.
        while (size > 6 && !fits())
            useFont(p, --size, false);
        const int tw = p.fontMetrics().horizontalAdvance(text);
        textAt(p, width() - tw - 10, std::max(bottlesEnd, height() - 3 - p.fontMetrics().height()), text);
    }
    useFont(p, 8, false);
}

#pragma once
// Small drawing helpers shared by the cell widgets.
#include "model/analysis.h"

#include <QColor>
#include <QPainter>
#include <QString>

namespace cellpaint {

inline QColor toQColor(TRgb c) { return QColor(c.r, c.g, c.b); }

// Text with its top-left corner at (x, y), as the cells place their lines.
inline void textAt(QPainter &p, int x, int y, const QString &text)
{
    p.drawText(QRect(x, y, 10000, 1000), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

inline void useFont(QPainter &p, int pointSize, bool bold)
{
    QFont f = p.font();
    f.setPointSize(pointSize);
    f.setBold(bold);
    p.setFont(f);
}

// A time of day in milliseconds as the operator reads it.
QString timeOfDay(qint64 ms);

} // namespace cellpaint

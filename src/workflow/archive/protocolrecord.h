#pragma once
// The part of the printed protocol that shows a test's record: the
// installation, the method with its conditions and the verdict on them, the
// bottles with every weight's origin and time, the stages, W1/W2, the
// chamber's temperature chart of each heating stage with its tolerance band,
// and whether (and when) the result went into the archive.
//
// It is laid out once as a list of drawing items in page units; the same
// list paints the window, the printer and the PDF, and tests read it.
#include "model/testrecord.h"

#include <QDateTime>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>

class QPainter;

namespace protocolrecord {

struct Item {
    enum Kind : std::uint8_t {
        Text,  // text in rect (flags: alignment, word wrap)
        Line,  // from rect's top-left to its bottom-right
        Band,  // a chart's tolerance band: rect, hatched and edged with dashes
        Curve, // a chart's temperature curve: points
        Frame, // a chart's plot area: rect
    };
    Kind kind = Text;
    QRectF rect;
    QString text;
    int pixels = 12; // font height
    bool bold = false;
    int flags = 0;
    Qt::PenStyle pen = Qt::SolidLine;
    QPolygonF points;
    int stage = 0; // Band, Curve, Frame: the stage's status
};

struct Layout {
    QVector<Item> items;
    double height = 0;
};

// Lays the record out `width` page units wide. `archived` is when the result
// went into the archive; when invalid the result is not archived yet and
// `printed` is the moment of printing.
Layout layout(const testrecord::Archived &a, const QDateTime &archived, const QDateTime &printed, double width);

// Paints the items at the painter's origin.
void paint(QPainter &p, const QVector<Item> &items);

// The texts of the items, in order.
QStringList texts(const Layout &l);

// The line under the record saying whether the result is in the archive.
QString archiveLine(const QDateTime &archived, const QDateTime &printed);

// A weight in grams as the protocol shows it: four decimals in the weighing
// locale; "—" for a weight not entered.
QString gramsText(double g);

} // namespace protocolrecord

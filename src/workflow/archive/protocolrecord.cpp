/*
 * Builds the test-progress protocol as a list of drawing items, then paints them. layout walks a
 * testrecord::Archived from top to bottom with a Writer that appends Text, Line, Frame, Band and
 * Curve items at a running y. It lays out a heading, the installation and method paragraphs, the
 * bottle table, the stage table, the W line, one temperature chart per heating stage (two to a
 * row), and the archive line. The layout's height is the final y rounded up. paint replays the
 * items onto any QPainter in the same coordinates, and texts collects just the text items.
 */
#include "workflow/archive/protocolrecord.h"

#include "workflow/archive/frmprotokol.h"
#include "workflow/processing/weighttyping.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace protocolrecord {

namespace {

// Pixel sizes: body text, the smaller second line of a cell and axis labels, and the heading.
constexpr int kText = 12, kSmall = 10, kHead = 14;
constexpr double kLine = 16;      // a line of kText
constexpr double kGap = 10;       // between sections
// The whole chart box: title and band lines above, plot, and tick labels below. The plot itself
// gets 240 − 16 − 20 − 30 = 174.
constexpr double kChartHeight = 240;
constexpr double kChartGap = 16;

QFont fontOf(int pixels, bool bold)
{
    QFont f;
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

QString degrees(double t)
{
    return QLocale().toString(t, 'f', 1);
}

QString number(double v)
{
    // Four significant digits in the current locale: 2.5 stays 2.5, and 105 prints as 105.
    return QLocale().toString(v, 'g', 4);
}

QString percent(double v)
{
    // Three decimals in the weight locale; the non-breaking space keeps the % sign from wrapping
    // away from the number.
    return weighttyping::weightLocale().toString(v, 'f', 3) + QStringLiteral("\u00A0%");
}

// A moment: its time alone on the test's day, else its date and time.
QString moment(const QDateTime &t, const QDate &day)
{
    if (!t.isValid())
        return QStringLiteral("—");
    if (t.date() == day)
        return protocolTime(t.time());
    return protocolDate(t.date()) + QLatin1Char(' ') + protocolTime(t.time());
}

QString chamberName(int chamber)
{
    // Only 1 and 2 name a chamber; any other value shows a dash.
    switch (chamber) {
    case 1: return QStringLiteral("верхняя");
    case 2: return QStringLiteral("нижняя");
    default: return QStringLiteral("—");
    }
}

// The method's conditions as one sentence.
QString conditions(const testrecord::Method &m)
{
    QStringList parts;
    // Pre-drying and cooling appear only when the method has a pre-dry time.
    if (m.timePreDry > 0) {
        parts << QStringLiteral("подсушка %1\u00A0°C, %2\u00A0мин").arg(m.tempPreDry).arg(m.timePreDry);
        parts << QStringLiteral("охлаждение %1\u00A0мин").arg(m.timeCool);
    }
    parts << QStringLiteral("сушка %1\u00A0°C, %2\u00A0мин").arg(m.tempDry).arg(m.timeDry);
    parts << QStringLiteral("допуск ±\u00A0%1\u00A0°C").arg(number(m.tolerance));
    return parts.join(QStringLiteral("; "));
}

// A tick step of about range/ticks from 1, 2, 5 times a power of ten.
double niceStep(double range, int ticks)
{
    // The 1e-9 floor keeps log10 finite for a zero range. For a range of 7 with 5 ticks, raw = 1.4
    // and p = 1, giving 2. For 0.36, raw = 0.072 and p = 0.01; 1, 2 and 5 times p fall short,
    // giving 0.1.
    const double raw = std::max(range / ticks, 1e-9);
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * p >= raw)
            return m * p;
    return 10 * p;
}

// Holds the layout it appends to, the content width and the running y. text and line leave y
// alone; paragraph and tableRow move it down.
struct Writer {
    Layout &l;
    double width;
    double y = 0;

    void add(Item it) { l.items.append(std::move(it)); }

    // Text in a box; returns the box's height.
    double text(const QRectF &r, const QString &t, int pixels = kText, bool bold = false,
                int flags = Qt::AlignLeft | Qt::AlignVCenter)
    {
        Item it;
        it.kind = Item::Text;
        it.rect = r;
        it.text = t;
        it.pixels = pixels;
        it.bold = bold;
        it.flags = flags;
        add(it);
        return r.height();
    }

    // A paragraph across the whole width, wrapped; moves y below it.
    void paragraph(const QString &t, bool bold = false, int pixels = kText)
    {
        const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
        // Measures the wrapped text in an effectively unbounded box with the same flags used for
        // drawing.
        const QRectF need = QFontMetricsF(fontOf(pixels, bold)).boundingRect(QRectF(0, 0, width, 1e6), flags, t);
        // Two pixels of slack, and never less than one line.
        const double h = std::max(std::ceil(need.height()) + 2, double(kLine));
        text(QRectF(0, y, width, h), t, pixels, bold, flags);
        y += h;
    }

    void line(QPointF a, QPointF b, Qt::PenStyle pen = Qt::SolidLine, Item::Kind kind = Item::Line)
    {
        Item it;
        it.kind = kind;
        // The rect stores the two ends; paint draws from topLeft to bottomRight, that is from a to
        // b.
        it.rect = QRectF(a, b);
        it.pen = pen;
        add(it);
    }
};

// One row of a table: texts (and for two-line cells a second, smaller text)
// in columns of the given widths.
struct Cell {
    QString main, sub;
};

void tableRow(Writer &w, const QVector<double> &cols, const QVector<Cell> &cells, double height, bool bold)
{
    double x = 0;
    for (qsizetype i = 0; i < cols.size() && i < cells.size(); ++i) {
        const QRectF box(x + 3, w.y, cols[i] - 6, height);
        if (cells[i].sub.isEmpty()) {
            w.text(box, cells[i].main, kText, bold);
        } else {
            w.text(QRectF(box.left(), box.top() + 1, box.width(), kLine), cells[i].main, kText, bold);
            w.text(QRectF(box.left(), box.top() + kLine, box.width(), height - kLine - 1), cells[i].sub, kSmall, false);
        }
        x += cols[i];
    }
    w.y += height;
    w.line(QPointF(0, w.y), QPointF(x, w.y));
}

QVector<double> columns(double width, const QVector<double> &fixed)
{
    // The last column takes what is left.
    QVector<double> out = fixed;
    double used = 0;
    for (double c : fixed)
        used += c;
    // With width 800 and the bottle widths summing to 586, the last column gets 214. It never
    // drops below 40, so a narrow width lets the table run past it.
    out.append(std::max(40.0, width - used));
    return out;
}

Cell weightCell(double grams, const testrecord::Mark &m, const QDate &day)
{
    Cell c{gramsText(grams), {}};
    const QString origin = testrecord::originText(m);
    if (!origin.isEmpty())
        c.sub = m.when.isValid() ? origin + QStringLiteral(", ") + moment(m.when, day) : origin;
    return c;
}

void chart(Writer &w, const testrecord::Archived &a, const testrecord::Stage &s, const QRectF &box)
{
    // Draws one heating stage's chart into box: a title, the tolerance line, the plot frame, the
    // grey tolerance band, axis ticks, the warm-up marker, and the temperature curve.
    const testrecord::Method &m = a.record.method;
    // Without a set-point read and without the method's template there is
    // nothing to hold the chamber to: no band is drawn.
    const bool hasBand = m.known || !s.setpoints.isEmpty();
    // The band's centre comes from testrecord::bandCentre; the caption says whether it is the
    // chamber's set-point or the method's.
    const double ref = testrecord::bandCentre(m, s);
    const double tol = m.tolerance;
    w.text(QRectF(box.left(), box.top(), box.width(), kLine), testrecord::stageName(s.status) +
               QStringLiteral(": температура камеры, °C"), kText, true);
    QString band = !hasBand ? QStringLiteral("допуск не известен")
                            : QStringLiteral("допуск %1\u00A0±\u00A0%2\u00A0°C (%3)")
                                  .arg(number(ref), number(tol),
                                       s.setpoints.isEmpty() ? QStringLiteral("по методу")
                                                             : QStringLiteral("уставка камеры"));
    // More than one set-point in a stage is listed in full.
    if (s.setpoints.size() > 1) {
        QStringList seen;
        for (int sp : s.setpoints)
            seen << QString::number(sp);
        band += QStringLiteral("; уставки: ") + seen.join(QStringLiteral(", "));
    }
    w.text(QRectF(box.left(), box.top() + kLine, box.width(), 14), band, kSmall);

    // 40 px on the left for degree labels and 8 on the right. Above are the title line plus 20;
    // below, 30 for minute labels and the caption.
    const QRectF plot(box.left() + 40, box.top() + kLine + 20, box.width() - 48, box.height() - kLine - 20 - 30);
    Item frame;
    frame.kind = Item::Frame;
    frame.rect = plot;
    frame.stage = s.status;
    w.add(frame);

    // The time span is at least 60 s and covers both the stage's start to end and the last
    // reading.
    const qint64 endSec = std::max<qint64>(
        {60, s.start.isValid() && s.end.isValid() ? s.start.secsTo(s.end) : 0,
         s.readings.isEmpty() ? 0 : qint64(s.readings.last().sec)});
    // The range starts at the band edges, or at opposite sentinels, so readings can only widen it.
    // lo > hi remains only when there is neither a band nor any reading.
    double lo = hasBand ? ref - tol : 1e9, hi = hasBand ? ref + tol : -1e9;
    for (const testrecord::Reading &r : s.readings) {
        lo = std::min(lo, r.t);
        hi = std::max(hi, r.t);
    }
    if (lo > hi) // neither a band nor readings
        lo = hi = 0;
    // Padding is 10 % of the range or at least 1 °C per side. Band 105 ± 2 with readings 102…106
    // gives 102…107, padded to 101…108; the step is niceStep(7, 5) = 2, and rounding out gives
    // 100…108.
    const double pad = std::max(1.0, (hi - lo) * 0.1);
    lo -= pad;
    hi += pad;
    const double yStep = niceStep(hi - lo, 5);
    lo = std::floor(lo / yStep) * yStep;
    hi = std::ceil(hi / yStep) * yStep;
    const auto xAt = [&](double sec) { return plot.left() + plot.width() * sec / double(endSec); };
    // Screen y grows downwards, so higher temperatures map closer to plot.top().
    const auto yAt = [&](double t) { return plot.bottom() - plot.height() * (t - lo) / (hi - lo); };

    if (hasBand) {
        Item bandItem;
        bandItem.kind = Item::Band;
        bandItem.rect = QRectF(QPointF(plot.left(), yAt(ref + tol)), QPointF(plot.right(), yAt(ref - tol)));
        bandItem.stage = s.status;
        w.add(bandItem);
    }

    // Half a step of slack so the tick at hi is still drawn after the additions accumulate
    // rounding.
    for (double t = lo; t <= hi + yStep / 2; t += yStep) {
        const double y = yAt(t);
        w.line(QPointF(plot.left() - 4, y), QPointF(plot.left(), y));
        w.text(QRectF(box.left(), y - 7, 34, 14), QLocale().toString(t, 'g', 6), kSmall, false,
               Qt::AlignRight | Qt::AlignVCenter);
    }
    // Minute ticks: a 3600 s stage gives niceStep(60, 6) = 10, with labels 0, 10, …, 60.
    const double xStepMin = niceStep(endSec / 60.0, 6);
    for (double mnt = 0; mnt * 60 <= endSec + 1e-6; mnt += xStepMin) {
        const double x = xAt(mnt * 60);
        w.line(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + 4));
        w.text(QRectF(x - 20, plot.bottom() + 5, 40, 12), QLocale().toString(mnt, 'g', 6), kSmall, false,
               Qt::AlignHCenter | Qt::AlignTop);
    }
    w.text(QRectF(plot.left(), plot.bottom() + 17, plot.width(), 12), QStringLiteral("мин от начала этапа"), kSmall,
           false, Qt::AlignRight | Qt::AlignTop);

    // Until the end of the warm-up the chamber may be outside the band.
    if (m.known) {
        // Status 2 uses the pre-dry time, other heating stages the drying time. The marker is
        // drawn only when the warm-up ends inside the plotted span.
        const qint64 warm = testrecord::warmUpSeconds(s.status == 2 ? m.timePreDry : m.timeDry);
        if (warm > 0 && warm < endSec) {
            const double x = xAt(double(warm));
            w.line(QPointF(x, plot.top()), QPointF(x, plot.bottom()), Qt::DotLine);
            w.text(QRectF(x + 2, plot.top() + 1, 60, 12), QStringLiteral("прогрев"), kSmall, false,
                   Qt::AlignLeft | Qt::AlignTop);
        }
    }

    if (s.readings.isEmpty()) {
        w.text(plot, QStringLiteral("температура не записана"), kText, false, Qt::AlignCenter);
        return;
    }
    Item curve;
    curve.kind = Item::Curve;
    curve.stage = s.status;
    for (const testrecord::Reading &r : s.readings)
        curve.points << QPointF(xAt(r.sec), yAt(r.t));
    // The last reading held to the stage's end.
    if (s.readings.last().sec < endSec && s.end.isValid())
        curve.points << QPointF(xAt(double(endSec)), yAt(s.readings.last().t));
    w.add(curve);
}

} // namespace

QString gramsText(double g)
{
    // A zero weight is shown as a dash, not as 0,0000.
    if (g == 0)
        return QStringLiteral("—");
    return weighttyping::weightLocale().toString(g, 'f', 4);
}

QString archiveLine(const QDateTime &archived, const QDateTime &printed)
{
    if (archived.isValid())
        return QStringLiteral("Занесено в архив: %1 %2").arg(protocolDate(archived.date()), protocolTime(archived.time()));
    return QStringLiteral("Не занесено в архив; напечатано %1 %2").arg(protocolDate(printed.date()),
                                                                       protocolTime(printed.time()));
}

Layout layout(const testrecord::Archived &a, const QDateTime &archived, const QDateTime &printed, double width)
{
    Layout l;
    Writer w{l, width};
    const testrecord::Record &r = a.record;
    // The test's day: times on it are shown without the date.
    QDate day = archived.isValid() ? archived.date() : printed.date();
    if (!r.stages.isEmpty() && r.stages.first().start.isValid())
        day = r.stages.first().start.date();

    w.text(QRectF(0, w.y, width, 20), QStringLiteral("Ход испытания"), kHead, true);
    w.y += 22;
    QString who = QStringLiteral("Установка: ") +
                  (a.installation.isEmpty() ? QStringLiteral("не записана") : a.installation);
    if (!a.osUser.isEmpty())
        who += QStringLiteral("; пользователь: ") + a.osUser;
    w.paragraph(who);
    w.paragraph(QStringLiteral("Метод «%1»: %2")
                    .arg(r.method.name, r.method.known ? conditions(r.method) : QStringLiteral("шаблон не найден")));
    w.paragraph(QStringLiteral("Проверка: ") + a.verdict.text(), true);
    w.y += kGap;

    // The bottles.
    const QVector<double> bc = columns(width, {28, 108, 150, 150, 150});
    tableRow(w, bc,
             {{QStringLiteral("№"), {}},
              {QStringLiteral("Бюкса"), {}},
              {QStringLiteral("Пустая бюкса, г"), {}},
              {QStringLiteral("До сушки, г"), {}},
              {QStringLiteral("После сушки, г"), {}},
              {QStringLiteral("Этап"), {}}},
             kLine + 4, true);
    // Rows are two lines high to fit a weight cell's origin line.
    for (const testrecord::Bottle &b : a.bottles)
        tableRow(w, bc,
                 {{QString::number(b.no), {}},
                  {b.number.isEmpty() ? QStringLiteral("—") : b.number, {}},
                  weightCell(b.empty, b.mEmpty, day),
                  weightCell(b.before, b.mBefore, day),
                  weightCell(b.after, b.mAfter, day),
                  {testrecord::stageName(b.stage).toLower(), {}}},
                 kLine * 2, false);
    w.y += kGap;

    // The stages.
    const QVector<double> sc = columns(width, {200, 96, 96, 56, 70});
    tableRow(w, sc,
             {{QStringLiteral("Этап"), {}},
              {QStringLiteral("Начало"), {}},
              {QStringLiteral("Конец"), {}},
              {QStringLiteral("Ячейка"), {}},
              {QStringLiteral("Камера"), {}},
              {QStringLiteral("Температура, °C"), {}}},
             kLine + 4, true);
    for (const testrecord::Stage &s : r.stages) {
        QString temps = QStringLiteral("—");
        // Temperatures appear only for heating stages with readings: min…max, then the mean.
        if (s.heating() && !s.readings.isEmpty())
            temps = QStringLiteral("%1…%2, ср. %3").arg(degrees(s.tMin()), degrees(s.tMax()), degrees(s.tMean()));
        tableRow(w, sc,
                 {{testrecord::stageName(s.status), {}},
                  {moment(s.start, day), {}},
                  {moment(s.end, day), {}},
                  {s.cell > 0 ? QString::number(s.cell) : QStringLiteral("—"), {}},
                  {chamberName(s.chamber), {}},
                  {temps, {}}},
                 kLine + 2, false);
    }
    w.y += kGap;
    w.paragraph(QStringLiteral("W1\u00A0=\u00A0%1      W2\u00A0=\u00A0%2      среднее\u00A0=\u00A0%3      ∆W\u00A0=\u00A0%4")
                    .arg(percent(a.W1), percent(a.W2), percent(a.W), percent(a.dW)),
                true);
    w.y += kGap;

    // A chart of each heating stage, two side by side.
    QVector<const testrecord::Stage *> heating;
    // Pointers into r.stages, which lives as long as a does.
    for (const testrecord::Stage &s : r.stages)
        if (s.heating())
            heating << &s;
    const double cw = (width - kChartGap) / 2;
    // Charts alternate between x = 0 and x = cw + gap, and y moves down after each pair or after
    // the last chart. A single heating stage gets the full width. With width 800, cw = 392, and a
    // third chart starts a new row at 0 with width 392.
    for (qsizetype i = 0; i < heating.size(); ++i) {
        const double x = (i % 2) * (cw + kChartGap);
        const double wide = heating.size() == 1 ? width : cw;
        chart(w, a, *heating[i], QRectF(x, w.y, wide, kChartHeight));
        if (i % 2 == 1 || i + 1 == heating.size())
            w.y += kChartHeight + kGap;
    }

    w.paragraph(archiveLine(archived, printed), true);
    // Rounded up so a caller that sizes its page from height does not cut off the last line.
    l.height = std::ceil(w.y);
    return l;
}

void paint(QPainter &p, const QVector<Item> &items)
{
    // save and restore leave the caller's pen, brush, font and hints as they were.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    for (const Item &it : items) {
        switch (it.kind) {
        case Item::Text:
            p.setFont(fontOf(it.pixels, it.bold));
            p.setPen(Qt::black);
            p.drawText(it.rect, it.flags | Qt::TextDontClip, it.text);
            break;
        case Item::Line:
            p.setPen(QPen(Qt::black, 0.8, it.pen));
            p.drawLine(it.rect.topLeft(), it.rect.bottomRight());
            break;
        case Item::Frame:
            p.setPen(QPen(Qt::black, 0.8));
            p.setBrush(Qt::NoBrush);
            p.drawRect(it.rect);
            break;
        case Item::Band: {
            // Light grey with thin hatching and dashed edges: it stays
            // distinct from the curve on a black-and-white printout.
            p.fillRect(it.rect, QColor(225, 225, 225));
            p.save();
            p.setClipRect(it.rect, Qt::IntersectClip);
            p.setPen(QPen(QColor(140, 140, 140), 0.5));
            const QRectF &b = it.rect;
            // Diagonal hatching 7 px apart. It starts one band height to the left so the slanted
            // lines cover the band's left corner, and it is clipped to the band.
            for (double x = b.left() - b.height(); x < b.right(); x += 7)
                p.drawLine(QPointF(x, b.bottom()), QPointF(x + b.height(), b.top()));
            p.restore();
            // The dashed edges are drawn after restoring, so the clip no longer trims them.
            p.setPen(QPen(Qt::black, 0.8, Qt::DashLine));
            p.drawLine(b.topLeft(), b.topRight());
            p.drawLine(b.bottomLeft(), b.bottomRight());
            break;
        }
        case Item::Curve:
            p.setPen(QPen(Qt::black, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(it.points);
            break;
        }
    }
    p.restore();
}

QStringList texts(const Layout &l)
{
    QStringList out;
    // Texts in layout order, top to bottom as written.
    for (const Item &it : l.items)
        if (it.kind == Item::Text)
            out << it.text;
    return out;
}

} // namespace protocolrecord

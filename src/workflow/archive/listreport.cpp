/*
 * Paints the archive list report onto any paged device and writes a painted document to a PDF
 * file. paintListReport sets an A4 portrait page with 20 mm margins and opens a Painter on the
 * device. It draws the title and the column header, then walks the filtered rows through
 * forEachListed. Before a row that would pass the bottom it starts a new page and repeats the
 * header. Painter keeps its vertical position in millimetres from the top of the printable area
 * and scales to device units by the device's vertical logical dpi. writePdf paints through a
 * QSaveFile, so the target file is replaced only when everything succeeded.
 */
#include "workflow/archive/listreport.h"
#include "app/programversion.h"

#include "db/database.h"
#include "sharedarchive/server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QLocale>
#include "workflow/processing/weighttyping.h"
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

namespace archive {

// A fixed pattern, day first with a 24-hour clock and seconds, whatever the system locale.
QString reportDateTime(const QDateTime &t)
{
    return t.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

QString percentText(double value)
{
    // Delegates to weighttyping::shortestDecimal, so the list shows W in the same form as that
    // module does.
    return weighttyping::shortestDecimal(value);
}

namespace {

// A4 is 297 mm high; the top and bottom margins of 20 mm leave 257 mm for bands.
constexpr double kPageHeightMm = 297.0 - 40.0; // inside the margins
// Band heights in mm. The header's 10 mm holds 5 mm of titles and its line at 8 mm. With 21 + 10
// mm above them, the first page takes 28 rows (31 + 28 × 8 = 255 ≤ 257) and each later page takes
// 30 (10 + 30 × 8 = 250).
constexpr double kTitleBand = 21, kHeaderBand = 10, kRowBand = 8;

// A font size given in screen pixels (96 per inch), as points.
QFont font(int pixels, bool bold, const QString &family = QStringLiteral("Arial"))
{
    QFont f(family);
    // 96 pixels and 72 points both make an inch, so 16 px becomes 12 pt and 13 px becomes 9.75 pt.
    f.setPointSizeF(pixels * 72.0 / 96.0);
    f.setBold(bold);
    return f;
}

class Painter {
public:
    explicit Painter(QPagedPaintDevice &d) : device_(d), p_(&d)
    {
        // Device dots per millimetre: at the PDF writer's 300 dpi, 300 / 25.4 ≈ 11.81.
        unit_ = d.logicalDpiY() / 25.4;
    }
    bool ok() const { return p_.isActive(); }
    QRectF mm(double x, double y, double w, double h) const
    {
        // y is measured from the current band's top, so bands can be drawn with local offsets from
        // 0.
        return {x * unit_, (top_ + y) * unit_, w * unit_, h * unit_};
    }
    // Titles are drawn whole; a field longer than its box ends in "…".
    void text(double x, double y, double w, double h, const QString &s, const QFont &f, bool elide = false)
    {
        p_.setFont(f);
        const QRectF r = mm(x, y, w, h);
        // Elision is measured with the device's own metrics, so the cut matches the printed width
        // rather than a screen width.
        const QString shown = elide ? QFontMetricsF(f, &device_).elidedText(s, Qt::ElideRight, r.width()) : s;
        // TextDontClip lets the titles, which are not elided, run past their boxes.
        p_.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, shown);
    }
    void hline(double x, double y, double len)
    {
        p_.setPen(QPen(Qt::black, 0.3 * unit_));
        p_.drawLine(QPointF(x * unit_, (top_ + y) * unit_), QPointF((x + len) * unit_, (top_ + y) * unit_));
    }
    // Moves down by a band; a band that does not fit starts a new page.
    bool fits(double height) const { return top_ + height <= kPageHeightMm + 1e-6; }
    void advance(double height) { top_ += height; }
    void newPage()
    {
        device_.newPage();
        top_ = 0;
        // pages_ starts at 1 because the first page exists as soon as painting begins.
        ++pages_;
    }
    int pages() const { return pages_; }

private:
    QPagedPaintDevice &device_;
    QPainter p_;
    double unit_ = 1;
    double top_ = 0; // mm from the top of the printable area
    int pages_ = 1;
};

void titleBand(Painter &p)
{
    // Not elided, so the title is drawn whole even if wider than its 105 mm box.
    p.text(33, 0, 105, 8, QStringLiteral("Результаты измерений влажности"),
           font(21, true, QStringLiteral("Arial Unicode MS")));
    p.advance(kTitleBand);
}

// The list's columns across the 170 mm between the margins: where each
// starts and how wide it is. A shared archive adds the installation's
// column, the others narrowed to make room for it.
struct Columns {
    double date, product, np, oper, w, gost, ustanovka;
};
// In the local layout the ГОСТ column runs to the right edge; ustanovka = 170 leaves no room after
// it.
constexpr Columns kLocal{0, 39, 67, 87, 123, 139, 170};
// The installation column runs from 146 to 170 mm, 24 mm wide.
constexpr Columns kShared{0, 35, 56, 77, 100, 114, 146};
constexpr double kRight = 170;

void headerBand(Painter &p, const Columns &c, bool shared)
{
    const QFont f = font(15, true);
    const double end = shared ? c.ustanovka : kRight;
    p.text(c.date + 1, 0, c.product - c.date - 1, 5, QStringLiteral("Дата"), f);
    p.text(c.product, 0, c.np - c.product, 5, QStringLiteral("Продукт"), f);
    p.text(c.np, 0, c.oper - c.np, 5, QStringLiteral("№ пробы"), f);
    p.text(c.oper, 0, c.w - c.oper, 5, QStringLiteral("Оператор"), f);
    p.text(c.w + 1, 0, c.gost - c.w - 1, 5, QStringLiteral("W"), f);
    p.text(c.gost, 0, end - c.gost, 5, QStringLiteral("ГОСТ"), f);
    if (shared)
        p.text(c.ustanovka, 0, kRight - c.ustanovka, 5, QStringLiteral("Установка"), f);
    // The header's line runs from 1 to 169 mm, 8 mm below the band's top.
    p.hline(1, 8, 168);
    p.advance(kHeaderBand);
}

void rowBand(Painter &p, const Row &r, const Columns &c, bool shared)
{
    const QFont f = font(13, false);
    struct Cell { double x, w; QString s; };
    const double end = shared ? c.ustanovka : kRight;
    QVector<Cell> cells{
        {c.date, c.product - c.date, reportDateTime(r.Data)}, {c.product, c.np - c.product, r.Pr_name},
        {c.np, c.oper - c.np, r.Np},                          {c.oper, c.w - c.oper, r.Op_name},
        {c.w, c.gost - c.w, percentText(r.Vlaznost)},         {c.gost, end - c.gost, r.nameGost},
    };
    if (shared)
        cells.push_back({c.ustanovka, kRight - c.ustanovka, r.Ustanovka});
    for (const Cell &cell : cells) {
        // The text sits 0.5 mm in from each side and is elided. Each cell's bottom line spans its
        // full width, so the segments join into one line under the row.
        p.text(cell.x + 0.5, 0, cell.w - 1, kRowBand, cell.s, f, true);
        p.hline(cell.x, kRowBand, cell.w);
    }
    p.advance(kRowBand);
}

} // namespace

int paintListReport(QPagedPaintDevice &device, const Filter &filter)
{
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 20, 20, 20),
                                     QPageLayout::Millimeter));
    const bool shared = db::archiveShared();
    const Columns &columns = shared ? kShared : kLocal;
    Painter p(device);
    // Thrown as DbError so that writePdf's catch turns it into its failure text.
    if (!p.ok())
        throw db::DbError(QStringLiteral("Не удалось начать печать отчёта"));
    titleBand(p);
    headerBand(p, columns, shared);
    forEachListed(filter, [&](const Row &r) {
        // Checked before painting, so a row is never split across pages. The callback returns true
        // to keep listing.
        if (!p.fits(kRowBand)) {
            p.newPage();
            headerBand(p, columns, shared);
        }
        rowBand(p, r, columns, shared);
        return true;
    });
    return p.pages();
}

QString writePdf(const QString &path, const QString &title, const std::function<void(QPagedPaintDevice &)> &paint)
{
    QSaveFile file(path);
    // QSaveFile writes to a temporary file; the target is touched only by commit().
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("Не удалось создать файл %1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
    try {
        QPdfWriter pdf(&file);
        // 300 dpi; the Painter derives its millimetre scale from this.
        pdf.setResolution(300);
        pdf.setTitle(title);
        // The program that wrote it, in the document's information.
        pdf.setCreator(QStringLiteral("%1 %2").arg(QLatin1String(program::kName), QLatin1String(program::kVersion)));
        paint(pdf);
    } catch (const db::DbError &e) {
        // Discards the temporary file, so no partial PDF is left when painting threw.
        file.cancelWriting();
        return QString::fromStdString(e.what());
    }
    if (!file.commit())
        return QStringLiteral("Не удалось записать файл %1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
    return {};
}

QString writeListReportPdf(const QString &path, const Filter &filter)
{
    return writePdf(path, QStringLiteral("Результаты измерений влажности"),
                    [&](QPagedPaintDevice &pdf) { paintListReport(pdf, filter); });
}

} // namespace archive

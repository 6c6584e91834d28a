#include "workflow/archive/listreport.h"

#include "db/database.h"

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

QString reportDateTime(const QDateTime &t)
{
    return t.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

QString percentText(double value)
{
    return weighttyping::shortestDecimal(value);
}

namespace {

constexpr double kPageHeightMm = 297.0 - 40.0; // inside the margins
constexpr double kTitleBand = 21, kHeaderBand = 10, kRowBand = 8;

// A font size given in screen pixels (96 per inch), as points.
QFont font(int pixels, bool bold, const QString &family = QStringLiteral("Arial"))
{
    QFont f(family);
    f.setPointSizeF(pixels * 72.0 / 96.0);
    f.setBold(bold);
    return f;
}

class Painter {
public:
    explicit Painter(QPagedPaintDevice &d) : device_(d), p_(&d)
    {
        unit_ = d.logicalDpiY() / 25.4;
    }
    bool ok() const { return p_.isActive(); }
    QRectF mm(double x, double y, double w, double h) const
    {
        return {x * unit_, (top_ + y) * unit_, w * unit_, h * unit_};
    }
    // Titles are drawn whole; a field longer than its box ends in "…".
    void text(double x, double y, double w, double h, const QString &s, const QFont &f, bool elide = false)
    {
        p_.setFont(f);
        const QRectF r = mm(x, y, w, h);
        const QString shown = elide ? QFontMetricsF(f, &device_).elidedText(s, Qt::ElideRight, r.width()) : s;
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
    p.text(33, 0, 105, 8, QStringLiteral("Результаты измерений влажности"),
           font(21, true, QStringLiteral("Arial Unicode MS")));
    p.advance(kTitleBand);
}

void headerBand(Painter &p)
{
    const QFont f = font(15, true);
    p.text(1, 0, 38, 5, QStringLiteral("Дата"), f);
    p.text(39, 0, 22, 5, QStringLiteral("Продукт"), f);
    p.text(67, 0, 20, 5, QStringLiteral("№ пробы"), f);
    p.text(87, 0, 36, 5, QStringLiteral("Оператор"), f);
    p.text(124, 0, 14, 5, QStringLiteral("W"), f);
    p.text(139, 0, 21, 5, QStringLiteral("ГОСТ"), f);
    p.hline(1, 8, 168);
    p.advance(kHeaderBand);
}

void rowBand(Painter &p, const Row &r)
{
    const QFont f = font(13, false);
    struct Cell { double x, w; QString s; };
    const Cell cells[] = {
        {0, 39, reportDateTime(r.Data)}, {39, 28, r.Pr_name}, {67, 20, r.Np},
        {87, 36, r.Op_name},             {123, 16, percentText(r.Vlaznost)}, {139, 31, r.nameGost},
    };
    for (const Cell &c : cells) {
        p.text(c.x + 0.5, 0, c.w - 1, kRowBand, c.s, f, true);
        p.hline(c.x, kRowBand, c.w);
    }
    p.advance(kRowBand);
}

} // namespace

int paintListReport(QPagedPaintDevice &device, const Filter &filter)
{
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 20, 20, 20),
                                     QPageLayout::Millimeter));
    QSqlQuery q = listing(filter);
    Painter p(device);
    if (!p.ok())
        throw db::DbError(QStringLiteral("Не удалось начать печать отчёта"));
    titleBand(p);
    headerBand(p);
    while (q.next()) {
        if (!p.fits(kRowBand)) {
            p.newPage();
            headerBand(p);
        }
        rowBand(p, rowFromQuery(q));
    }
    return p.pages();
}

QString writePdf(const QString &path, const QString &title, const std::function<void(QPagedPaintDevice &)> &paint)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("Не удалось создать файл %1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
    try {
        QPdfWriter pdf(&file);
        pdf.setResolution(300);
        pdf.setTitle(title);
        paint(pdf);
    } catch (const db::DbError &e) {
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

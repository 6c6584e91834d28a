/*
 * Shows, prints and saves a measurement protocol page. The two builders turn an archived row or a
 * live analysis into ProtocolData, and fill() writes its texts into labels at fixed pixel
 * positions. place() then switches the page between two layouts: a plain page, or an A4-wide page
 * with the record's part drawn between the header and the signature. The page sits in a
 * non-resizing scroll area so the window may be smaller than it. Printing and the PDF both go
 * through renderTo, which repaints the labels, the line and the record as drawing scaled to the
 * device.
 */
#include "workflow/archive/frmprotokol.h"
#include "ui/escclose.h"
#include "ui/screenfit.h"

#include "model/analysis.h"
#include "workflow/archive/listreport.h"
#include "workflow/processing/weighttyping.h"

#include <QDir>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

QString protocolDate(const QDate &d)
{
    // The short date of the default locale, so the printed date follows the computer's locale
    // settings.
    return QLocale().toString(d, QLocale::ShortFormat);
}

QString protocolTime(const QTime &t)
{
    return t.toString(QStringLiteral("HH:mm:ss"));
}

ProtocolData protocolFromArchive(const archive::Row &row)
{
    // Field order: date, time, product, sample number, operator, method, moisture text; the record
    // and the archived time are set after.
    ProtocolData d{protocolDate(row.Data.date()), protocolTime(row.Data.time()), row.Pr_name, row.Np, row.Op_name,
                   row.nameGost, QStringLiteral("W=") + archive::percentText(row.Vlaznost) + QLatin1Char('%')};
    d.record = archive::recordOf(row);
    d.archived = row.Data;
    return d;
}

ProtocolData protocolFromAnalysis(TAnalysis &a, const QDateTime &now, const QString &installation,
                                  const QString &osUser)
{
    // The moisture is written by shortestDecimal here, while an archived row uses
    // archive::percentText.
    const QString w = weighttyping::shortestDecimal(a.Wlaznost());
    ProtocolData d{protocolDate(now.date()), protocolTime(now.time()), a.strProduct, a.strNp, a.strOper, a.strMetod,
                   QStringLiteral("W=") + w + QLatin1Char('%')};
    // The record is built as it would be archived, stamped with now; only printed is set, not
    // archived, so the layout gets now as the print time.
    d.record = testrecord::archived(a, installation, osUser, now);
    d.printed = now;
    return d;
}

namespace {
// The minimum width stretches each label to x = 560, so a long value is not cut; left 192 gives a
// minimum width of 368.
QLabel *label(QWidget *parent, int left, int top, int pixels, const QString &text = {})
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText); // names as typed, never markup
    QFont f = l->font();
    f.setPixelSize(pixels);
    l->setFont(f);
    l->move(left, top);
    l->setMinimumWidth(560 - left);
    l->adjustSize();
    return l;
}

// The record's part of the page, painted from its layout.
class RecordView : public QWidget {
public:
    RecordView(const protocolrecord::Layout &l, QWidget *parent) : QWidget(parent), layout_(l) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        protocolrecord::paint(p, layout_.items);
    }

private:
    // A reference to the form's record_, so when fill() replaces record_ and calls update() the
    // view paints the new layout without being rebuilt.
    const protocolrecord::Layout &layout_;
};

// Where the record's part begins on the page with a record, and its margins.
constexpr int kRecordTop = 346, kRecordLeft = 48;
} // namespace

TfrmProtokol::TfrmProtokol(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Отчет"));
    page = new QWidget;
    page->setObjectName(QStringLiteral("protocolPage"));
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    page->setPalette(pal);

    // The append order must match the plainY and recordY tables in place(), which index fixed_ by
    // position; a new fixed label needs an entry in both.
    fixed_ << label(page, 64, 64, 24, QStringLiteral("Протокол измерений"));
    fixed_ << label(page, 64, 144, 19, QStringLiteral("Дата"));
    fixed_ << label(page, 64, 180, 19, QStringLiteral("Время"));
    fixed_ << label(page, 64, 216, 19, QStringLiteral("Продукт"));
    fixed_ << label(page, 64, 252, 19, QStringLiteral("№ пробы"));
    fixed_ << label(page, 64, 288, 19, QStringLiteral("Оператор"));
    lblData = label(page, 192, 144, 19);
    lblTime = label(page, 192, 180, 19);
    lblProduct = label(page, 192, 216, 19);
    lblNp = label(page, 192, 252, 19);
    lblOperator = label(page, 192, 288, 19);
    fixed_ << label(page, 64, 384, 24, QStringLiteral("Результаты измерений влажности"));
    lblGOST = label(page, 64, 432, 19);
    lblUnit = label(page, 64, 468, 19);
    lblW = label(page, 64, 504, 19);
    fixed_ << label(page, 62, 556, 19, QStringLiteral("Оператор"));
    // The smaller word keeps its natural width, so the minimum width label() gave it is reset.
    auto *sign = label(page, 326, 556, 16, QStringLiteral("подпись"));
    sign->setMinimumWidth(0);
    sign->adjustSize();
    fixed_ << sign;
    // The signature line between the two words.
    auto *line = new QFrame(page);
    line->setFrameShape(QFrame::HLine);
    line->setGeometry(160, 574, 160, 2);
    fixed_ << line;

    // Hidden until fill() gets a record; place() shows it and sets its geometry.
    recordView = new RecordView(record_, page);
    recordView->setObjectName(QStringLiteral("protocolRecord"));
    recordView->hide();

    Button1 = new QPushButton(QStringLiteral("Печать"), page);
    // A first position only; place() moves both buttons again by the page width.
    Button1->move(520, 40);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    btnClose = new QPushButton(QStringLiteral("Закрыть"), page);
    btnClose->setGeometry(Button1->x(), Button1->y() + Button1->sizeHint().height() + 8, Button1->sizeHint().width(),
                          Button1->sizeHint().height());
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
    escclose::install(this);

    // The page keeps its size; a window smaller than it scrolls.
    scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("scrollArea"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Not resizable, so the page keeps the fixed size place() gives it and the area scrolls
    // instead.
    scroll->setWidgetResizable(false);
    scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll->setWidget(page);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(scroll);
    // The plain layout first, so the window starts at the plain page's size.
    place(false, 0);
    resize(page->size());

    // The default print dialog; tests can replace it.
    runPrintDialog = [this](QPrinter &printer) {
        QPrintDialog dlg(&printer, this);
        return dlg.exec() == QDialog::Accepted;
    };
}

void TfrmProtokol::place(bool withRecord, int recordHeight)
{
    // Fixed labels: title, five captions, the results' title, the
    // signature's word, "подпись", the line.
    static constexpr int plainY[] = {64, 144, 180, 216, 252, 288, 384, 556, 556, 574};
    // For indices 7 to 9 these are offsets added to signY: recordHeight 200 gives signY 346 + 200
    // + 24 = 570, so both words go to 570 and the line to 588.
    static constexpr int recordY[] = {40, 84, 110, 136, 162, 188, 222, 0, 0, 18};
    const int signY = kRecordTop + recordHeight + 24;
    for (qsizetype i = 0; i < fixed_.size(); ++i) {
        int y = withRecord ? recordY[i] : plainY[i];
        if (withRecord && i >= 7)
            y += signY;
        fixed_[i]->move(fixed_[i]->x(), y);
    }
    QLabel *values[] = {lblData, lblTime, lblProduct, lblNp, lblOperator, lblGOST, lblUnit, lblW};
    static constexpr int valuesPlainY[] = {144, 180, 216, 252, 288, 432, 468, 504};
    // The value labels stay on their captions' rows, and the results' values sit above kRecordTop
    // (346).
    static constexpr int valuesRecordY[] = {84, 110, 136, 162, 188, 256, 282, 308};
    for (int i = 0; i < 8; ++i)
        values[i]->move(values[i]->x(), withRecord ? valuesRecordY[i] : valuesPlainY[i]);
    const int width = withRecord ? kA4Width : kPlainWidth;
    // The buttons keep 136 pixels from the right edge of whichever page width is in use.
    Button1->move(width - 136, 40);
    btnClose->move(Button1->x(), Button1->y() + Button1->sizeHint().height() + 8);
    recordView->setVisible(withRecord);
    if (withRecord) {
        recordView->setGeometry(kRecordLeft, kRecordTop, kA4Width - 2 * kRecordLeft, recordHeight);
        // At least A4 height; the page grows when the signature block plus 60 pixels reaches past
        // it.
        page->setFixedSize(kA4Width, std::max(kA4Height, signY + 60));
    } else {
        page->setFixedSize(kPlainWidth, kPlainHeight);
    }
}

void TfrmProtokol::fill(const ProtocolData &d)
{
    lblData->setText(d.date);
    lblTime->setText(d.time);
    lblProduct->setText(d.product);
    lblNp->setText(d.np);
    lblOperator->setText(d.oper);
    lblGOST->setText(d.gost);
    lblW->setText(d.w);
    lblUnit->setText(QStringLiteral("на ВТУ ВОРЕН-8-2"));
    // Kept so the window is resized only when the layout changed the page.
    const QSize before = page->size();
    if (d.record) {
        // Laid out at the same width place() gives the record view.
        record_ = protocolrecord::layout(*d.record, d.archived, d.printed, kA4Width - 2 * kRecordLeft);
        place(true, int(record_.height));
    } else {
        record_ = {};
        place(false, 0);
    }
    recordView->update();
    // A visible window whose page kept its size keeps the size the user gave it.
    if (page->size() != before || !isVisible()) {
        // The window as big as the page, where the screen has room; the
        // page scrolls in what is left.
        QSize want = page->size();
        if (const QScreen *s = screenfit::screenOf(this, parentWidget())) {
            const QRect room = screenfit::clientRoom(this, s);
            const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
            // A vertical scroll bar takes width, so its width is added; likewise a horizontal one
            // adds height, before both are bounded to the room.
            if (want.height() > room.height())
                want.rwidth() += bar;
            if (want.width() > room.width())
                want.rheight() += bar;
            want = want.boundedTo(room.size());
        }
        resize(want);
    }
}

void TfrmProtokol::showProtocol(const ProtocolData &d)
{
    fill(d);
    // Centred only on the first show of a window with a parent; a visible one stays where it is.
    if (parentWidget() && !isVisible()) {
        screenfit::placeOver(this, nullptr); // the middle of the screen
    }
    show();
    raise();
    activateWindow();
}

void TfrmProtokol::showEvent(QShowEvent *e)
{
    // The unit text is set again on each show, the same text fill() writes.
    lblUnit->setText(QStringLiteral("на ВТУ ВОРЕН-8-2"));
    QWidget::showEvent(e);
}

void TfrmProtokol::renderTo(QPagedPaintDevice &device)
{
    // The page is painted from its labels, line and record rather than
    // grabbed, so the printer gets text and lines, not a picture; the print
    // button is not part of the page.
    QPainter p(&device);
    const QRectF target(0, 0, device.width(), device.height());
    // One factor for both axes keeps the page's shape: a device twice the page's width and three
    // times its height gives s = 2.
    const double s = std::min(target.width() / page->width(), target.height() / page->height());
    p.scale(s, s);
    p.fillRect(page->rect(), Qt::white);
    p.setPen(Qt::black);
    for (const QLabel *l : page->findChildren<QLabel *>()) {
        if (l->isHidden())
            continue;
        p.setFont(l->font());
        p.drawText(QRectF(l->geometry()), int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip),
                   l->text());
    }
    // QLabel is also a QFrame, but its shape is not HLine, so only the signature line is drawn
    // here.
    for (const QFrame *f : page->findChildren<QFrame *>()) {
        if (f->frameShape() == QFrame::HLine && !f->isHidden())
            p.drawLine(QPointF(f->x(), f->y() + f->height() / 2.0),
                       QPointF(f->x() + f->width(), f->y() + f->height() / 2.0));
    }
    if (!recordView->isHidden()) {
        // The record is painted at the view's place on the page, under the same scale.
        p.translate(recordView->pos());
        protocolrecord::paint(p, record_.items);
    }
}

void TfrmProtokol::Button1Click()
{
    QPrinter printer(QPrinter::HighResolution);
    // Nothing is printed when the dialog is unset or cancelled.
    if (runPrintDialog && runPrintDialog(printer))
        renderTo(printer);
    Button1->show();
}

QString TfrmProtokol::savePdf(const QString &path)
{
    // The PDF's title names the sample number when there is one.
    const QString title = lblNp->text().isEmpty() ? QStringLiteral("Протокол измерений")
                                                   : QStringLiteral("Протокол измерений, проба %1").arg(lblNp->text());
    return archive::writePdf(path, title, [this](QPagedPaintDevice &pdf) {
        // A4 is set before renderTo, so the scale is computed for the A4 page.
        pdf.setPageSize(QPageSize(QPageSize::A4));
        renderTo(pdf);
    });
}

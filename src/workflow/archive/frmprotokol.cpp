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

QString protocolDate(const QDate &d)
{
    return QLocale().toString(d, QLocale::ShortFormat);
}

QString protocolTime(const QTime &t)
{
    return t.toString(QStringLiteral("HH:mm:ss"));
}

ProtocolData protocolFromArchive(const archive::Row &row)
{
    return {protocolDate(row.Data.date()), protocolTime(row.Data.time()), row.Pr_name, row.Np, row.Op_name,
            row.nameGost, QStringLiteral("W=") + archive::percentText(row.Vlaznost) + QLatin1Char('%')};
}

ProtocolData protocolFromAnalysis(TAnalysis &a, const QDateTime &now)
{
    const QString w = weighttyping::shortestDecimal(a.Wlaznost());
    return {protocolDate(now.date()), protocolTime(now.time()), a.strProduct, a.strNp, a.strOper, a.strMetod,
            QStringLiteral("W=") + w + QLatin1Char('%')};
}

namespace {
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
} // namespace

TfrmProtokol::TfrmProtokol(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Отчет"));
    setFixedSize(656, 701);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);

    label(this, 64, 64, 24, QStringLiteral("Протокол измерений"));
    label(this, 64, 144, 19, QStringLiteral("Дата"));
    label(this, 64, 180, 19, QStringLiteral("Время"));
    label(this, 64, 216, 19, QStringLiteral("Продукт"));
    label(this, 64, 252, 19, QStringLiteral("№ пробы"));
    label(this, 64, 288, 19, QStringLiteral("Оператор"));
    lblData = label(this, 192, 144, 19);
    lblTime = label(this, 192, 180, 19);
    lblProduct = label(this, 192, 216, 19);
    lblNp = label(this, 192, 252, 19);
    lblOperator = label(this, 192, 288, 19);
    label(this, 64, 384, 24, QStringLiteral("Результаты измерений влажности"));
    lblGOST = label(this, 64, 432, 19);
    lblUnit = label(this, 64, 468, 19);
    lblW = label(this, 64, 504, 19);
    label(this, 62, 556, 19, QStringLiteral("Оператор"));
    auto *sign = label(this, 326, 556, 16, QStringLiteral("подпись"));
    sign->setMinimumWidth(0);
    sign->adjustSize();
    // The signature line between the two words.
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setGeometry(160, 574, 160, 2);

    Button1 = new QPushButton(QStringLiteral("Печать"), this);
    Button1->move(520, 40);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btnClose->setGeometry(Button1->x(), Button1->y() + Button1->sizeHint().height() + 8, Button1->sizeHint().width(),
                          Button1->sizeHint().height());
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
    escclose::install(this);

    runPrintDialog = [this](QPrinter &printer) {
        QPrintDialog dlg(&printer, this);
        return dlg.exec() == QDialog::Accepted;
    };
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
}

void TfrmProtokol::showProtocol(const ProtocolData &d)
{
    fill(d);
    if (parentWidget() && !isVisible()) {
        screenfit::placeOver(this, nullptr); // the middle of the screen
    }
    show();
    raise();
    activateWindow();
}

void TfrmProtokol::showEvent(QShowEvent *e)
{
    lblUnit->setText(QStringLiteral("на ВТУ ВОРЕН-8-2"));
    QWidget::showEvent(e);
}

void TfrmProtokol::renderTo(QPagedPaintDevice &device)
{
    // The page is painted from its labels and line rather than grabbed, so
    // the printer gets text and lines, not a picture; the print button is
    // not part of the page.
    QPainter p(&device);
    const QRectF page(0, 0, device.width(), device.height());
    const double s = std::min(page.width() / width(), page.height() / height());
    p.scale(s, s);
    p.fillRect(rect(), Qt::white);
    p.setPen(Qt::black);
    for (const QLabel *l : findChildren<QLabel *>()) {
        if (l->isHidden())
            continue;
        p.setFont(l->font());
        p.drawText(QRectF(l->geometry()), int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip),
                   l->text());
    }
    for (const QFrame *f : findChildren<QFrame *>()) {
        if (f->frameShape() == QFrame::HLine && !f->isHidden())
            p.drawLine(QPointF(f->x(), f->y() + f->height() / 2.0),
                       QPointF(f->x() + f->width(), f->y() + f->height() / 2.0));
    }
}

void TfrmProtokol::Button1Click()
{
    QPrinter printer(QPrinter::HighResolution);
    if (runPrintDialog && runPrintDialog(printer))
        renderTo(printer);
    Button1->show();
}

QString TfrmProtokol::savePdf(const QString &path)
{
    const QString title = lblNp->text().isEmpty() ? QStringLiteral("Протокол измерений")
                                                   : QStringLiteral("Протокол измерений, проба %1").arg(lblNp->text());
    return archive::writePdf(path, title, [this](QPagedPaintDevice &pdf) {
        pdf.setPageSize(QPageSize(QPageSize::A4));
        renderTo(pdf);
    });
}

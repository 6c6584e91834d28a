// Building the processing screen and what the weight capture dialog needs from it.
#include "workflow/processing/processing.h"

#include "model/analysishost.h"

#include "db/convert.h"
#include "db/settings.h"
#include "workflow/processing/choosecell.h"
#include "workflow/processing/instructions.h"
#include "workflow/processing/weighinggrid.h"
#include "workflow/processing/weighttyping.h"
#include "model/analysis.h"
#include "ui/fitlabel.h"
#include "ui/screenfit.h"

#include <QCheckBox>
#include <QIntValidator>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPainterPath>
#include <QPoint>
#include <QPushButton>
#include <QRegion>
#include <QTextEdit>

namespace {
// A pixelSize of 0 keeps the default size, and the font is touched only when a size or bold is
// asked for. adjustSize fits the label to its text, so callers that need a fixed box call
// setGeometry or resize afterwards.
QLabel *makeLabel(QWidget *parent, const QString &text, int x, int y, int pixelSize = 0, bool bold = false)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText); // names as typed, never markup
    l->move(x, y);
    if (pixelSize || bold) {
        QFont f = l->font();
        if (pixelSize)
            f.setPixelSize(pixelSize);
        f.setBold(bold);
        l->setFont(f);
    }
    l->adjustSize();
    return l;
}

} // namespace

// The mask is taken from the widget's current size, shrunk by 3 pixels at the top and left, with a
// 2.5-pixel corner radius. It must therefore be applied after the final geometry, and a later
// resize keeps the old mask. The 4-pixel margins keep the text clear of the clipped edge.
void RoundCorners(QWidget *w)
{
    const QRect r = w->rect().adjusted(3, 3, 0, 0);
    QPainterPath path;
    path.addRoundedRect(r, 2.5, 2.5);
    w->setMask(QRegion(path.toFillPolygon().toPolygon()));
    if (auto *e = qobject_cast<QTextEdit *>(w))
        e->document()->setDocumentMargin(4);
    else if (auto *l = qobject_cast<QLabel *>(w))
        l->setContentsMargins(4, 4, 4, 4);
    w->update();
}

// The grid is created before the instruction panels and before the final resize, because both read
// grid->otstupMemo.
TfrmProcessing::TfrmProcessing(MainScreenApi *mainScreen, QWidget *parent)
    : QWidget(parent, Qt::Window), main_(mainScreen)
{
    // After adjustSize an empty label would be almost zero wide, so it is widened to 681 pixels
    // for the time text.
    lblTime = makeLabel(this, QString(), 48, 16, 16, true);
    lblTime->resize(681, 20);
    lblProduct = makeLabel(this, QString(), 48, 48, 16, true);
    lblMetod = makeLabel(this, QString(), 49, 75, 16, true);

    grid = new WeighingGrid(this);
    // This runs on every key release in a grid cell: UpdateCell first, then showStatus.
    connect(grid, &WeighingGrid::weightTyped, this, [this] {
        UpdateCell();
        showStatus();
    });
    connect(grid, &WeighingGrid::weightCellEntered, this,
            [this](int row, int bottle) { weightCellEntered(row, bottle); });

    lblPreDry = makeLabel(this, QStringLiteral("Время подсушки, мин."), 21, 448);
    lblCool = makeLabel(this, QStringLiteral("Время охлаждения, мин."), 21, 485);
    lblDry = makeLabel(this, QStringLiteral("Время сушки, мин."), 21, 521);
    // The three time fields are read-only, and their validator allows integers from 0 to 1439.
    const auto timeEdit = [this](int y) {
        auto *e = new QLineEdit(this);
        e->setGeometry(152, y, 65, 21);
        e->setReadOnly(true);
        e->setValidator(new QIntValidator(0, 1439, e));
        return e;
    };
    edPreDryTime = timeEdit(448);
    edCoolTime = timeEdit(482);
    edDryTime = timeEdit(516);
    // textChanged also fires on setText, so filling a field passes through timeEdited with that
    // field's TAnalysis member.
    connect(edPreDryTime, &QLineEdit::textChanged, this, [this] { timeEdited(edPreDryTime, &TAnalysis::preDryTime); });
    connect(edCoolTime, &QLineEdit::textChanged, this, [this] { timeEdited(edCoolTime, &TAnalysis::CoolTime); });
    connect(edDryTime, &QLineEdit::textChanged, this, [this] { timeEdited(edDryTime, &TAnalysis::DryTime); });

    // btnGo is created without a caption.
    btnGo = new QPushButton(this);
    btnGo->setGeometry(223, 448, 145, 21);
    btnToMain = new QPushButton(QStringLiteral("На главную"), this);
    btnToMain->move(35, 561);
    btnReset = new QPushButton(QStringLiteral("Сброс"), this);
    btnReset->move(151, 560);
    btnProtokol = new QPushButton(QStringLiteral("Протокол"), this);
    btnProtokol->move(280, 561);
    connect(btnGo, &QPushButton::clicked, this, [this] { btnGoClick(); });
    connect(btnToMain, &QPushButton::clicked, this, [this] { btnToMainClick(); });
    connect(btnReset, &QPushButton::clicked, this, [this] { btnResetClick(); });
    connect(btnProtokol, &QPushButton::clicked, this, [this] { btnProtokolClick(); });

    QPalette red;
    red.setColor(QPalette::WindowText, Qt::red);
    // The label gets the fixed box below before fitText runs on it, and it stays hidden until it
    // is shown elsewhere.
    lblRepeatWarn = makeLabel(this, QStringLiteral("Рекомендуется повторить измерения"), 21, 592, 19);
    lblRepeatWarn->setGeometry(21, 592, 369, 41);
    fitlabel::fitText(lblRepeatWarn);
    lblRepeatWarn->setAlignment(Qt::AlignCenter);
    lblRepeatWarn->setPalette(red);
    lblRepeatWarn->hide();
    // Why the test did not meet its method, over the weighing table
    // (shown with the result, before it is archived).
    lblConditions = new QLabel(this);
    lblConditions->setTextFormat(Qt::PlainText);
    lblConditions->setWordWrap(true);
    lblConditions->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblConditions->setGeometry(40, 131, 650, 50);
    lblConditions->setPalette(red);
    lblConditions->hide();
    QPalette blue;
    blue.setColor(QPalette::WindowText, Qt::blue);
    // autoFillBackground paints the label's box, so the rounded mask set below outlines a filled
    // panel.
    lblStatus = makeLabel(this, QString(), 544, 504, 19);
    lblStatus->setGeometry(544, 504, 249, 129);
    lblStatus->setAlignment(Qt::AlignCenter);
    lblStatus->setWordWrap(true);
    lblStatus->setPalette(blue);
    lblStatus->setAutoFillBackground(true);

    lblWeightWarning = new QLabel(QStringLiteral("  Точность взвешиваний - до третьего десятичного знака  "), this);
    lblWeightWarning->setGeometry(40, 99, 523, 29);
    // The size starts at 19 pixels and drops one pixel at a time while the sentence is wider than
    // the 523-pixel label, stopping at 12. If 19 pixels needed 560, the loop would try 18, then
    // 17, and so on until the text fits.
    QFont wf(QStringLiteral("Arial Unicode MS"));
    wf.setPixelSize(19);
    wf.setItalic(true);
    // The substitute for the designed font is wider: keep the whole sentence.
    while (wf.pixelSize() > 12 &&
           QFontMetrics(wf).horizontalAdvance(lblWeightWarning->text()) > lblWeightWarning->width())
        wf.setPixelSize(wf.pixelSize() - 1);
    lblWeightWarning->setFont(wf);
    lblWeightWarning->setAutoFillBackground(true);
    QPalette orange = lblWeightWarning->palette();
    orange.setColor(QPalette::Window, QColor(255, 100, 0));
    lblWeightWarning->setPalette(orange);
    lblTab = makeLabel(this, QStringLiteral("Быстрый переход между полями таблицы - клавиша TAB"), 631, 56);

    usescales = new QCheckBox(QStringLiteral("Использовать весы"), this);
    usescales->move(858, 544);
    // The operator's last choice; before any, on when a balance is set up.
    usescales->setChecked(settings::getsettings(QStringLiteral("usescales"),
                                                settings::getsettings(QStringLiteral("canusescale"), QStringLiteral("false"))) !=
                          QLatin1String("false"));
    // A "canusescale" value that textToBool cannot read hides the box, which may still be checked.
    usescales->setVisible(
        textToBool(settings::getsettings(QStringLiteral("canusescale"), QStringLiteral("false"))).value_or(false));
    connect(usescales, &QCheckBox::clicked, this, [this] { usescalesClick(); });

    // The panels are read-only, frameless and never take focus, so Tab skips them. Both sit at x =
    // otstupMemo (615), y 168, in the same place, with heights 255 and 328.
    const auto panel = [this](const QString &text, QColor colour, int height) {
        auto *t = new QTextEdit(this);
        t->setReadOnly(true);
        t->setFrameShape(QFrame::NoFrame);
        t->setFocusPolicy(Qt::NoFocus);
        QFont f(QStringLiteral("Arial Unicode MS"));
        f.setPixelSize(12);
        t->setFont(f);
        t->setPlainText(text);
        QPalette p = t->palette();
        p.setColor(QPalette::Base, colour);
        t->setPalette(p);
        t->setGeometry(grid->otstupMemo, 168, 464, height);
        return t;
    };
    re91p = panel(instructions::preDrying(), QColor(255, 252, 200), 255);
    re91s = panel(instructions::drying(), QColor(255, 204, 0), 328);
    // These calls come after every geometry above is set, because the mask uses the size the
    // widget has now.
    RoundCorners(re91p);
    RoundCorners(re91s);
    RoundCorners(lblStatus);
    RoundCorners(lblWeightWarning);

    frmChooseCell = new TfrmChooseCell(main_, this);
    // The window is 615 + 450 = 1065 by 651 pixels.
    resize(grid->otstupMemo + 450, 651);
    // Wider than a 1024-pixel screen: there the window scrolls.
    screenfit::scrollWhenSmall(this);
}

// For a 21-pixel-high cell, the point is 40 pixels past the cell's right edge and 9 pixels above
// its top (21 − 30), in screen coordinates. row and bottle must name an existing cell, since index
// 0 holds no edit.
QPoint TfrmProcessing::weightDialogPosition(int row, int bottle) const
{
    const QLineEdit *e = grid->edit(row, bottle);
    return e->mapToGlobal(QPoint(e->width() + 40, e->height() - 30));
}

// Row and bottle outside 1..6 and 1..4 are ignored. Turning the mark off restores a default
// palette rather than any earlier custom one.
void TfrmProcessing::markWeightCell(int row, int bottle, bool on)
{
    if (row < 1 || row > 6 || bottle < 1 || bottle > 4)
        return;
    QLineEdit *e = grid->edit(row, bottle);
    QLabel *caption = grid->rowLabel(row);
    if (on) {
        QPalette p = e->palette();
        p.setColor(QPalette::Base, Qt::yellow);
        e->setPalette(p);
        QPalette c = caption->palette();
        c.setColor(QPalette::Window, Qt::yellow);
        caption->setPalette(c);
        caption->setAutoFillBackground(true);
    } else {
        e->setPalette(QPalette());
        caption->setPalette(QPalette());
        caption->setAutoFillBackground(false);
    }
}

// entertoedit holds the row and bottle of the cell being weighed; only the weight rows 2 to 4
// accept a balance reading. EditExit runs first, so the old text is settled before the balance
// value replaces it.
void TfrmProcessing::acceptWeight(double grams, const QString &balanceModel)
{
    const int row = entertoedit[0], bottle = entertoedit[1];
    if (row < 2 || row > 4 || bottle < 1 || bottle > 4)
        return;
    grid->EditExit(row, bottle);
    markWeightCell(row, bottle, false);
    grid->edit(row, bottle)->setText(weighttyping::formatWeight(grams, weighttyping::weightLocale()));
    UpdateCell();
    // Taken from the balance, whatever the grid's write-back marked.
    if (TAnalysis *a = analysis()) {
        // The mark is written after UpdateCell, so it replaces whatever mark was set during that
        // step. The time comes from the analysis host when there is one, otherwise from the wall
        // clock.
        const AnalysisHost *host = model::analysisHost();
        a->buksa[std::size_t(bottle)].marks[std::size_t(row)] = {
            testrecord::Origin::Balance, balanceModel, host ? host->now() : QDateTime::currentDateTime()};
    }
    showStatus();
}

// Only the highlight is removed; the cell's text stays as it is.
void TfrmProcessing::cancelWeight()
{
    markWeightCell(entertoedit[0], entertoedit[1], false);
}


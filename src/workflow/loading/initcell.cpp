/*
 * A window for loading a measuring cell: the operator picks a product and an operator from
 * reference-list combos, types the sample number and chooses a method with or without pre-drying.
 * showFor binds the window to a cell and refreshes it through FormShow. Each start button runs
 * InitCell, which checks the input, attaches a new TAnalysis to the cell and remembers the
 * choices; after that the window either hands the cell to processing or just closes. Reset deletes
 * the cell's analysis instead. The menu opens the same reference lists in a separate editing
 * window.
 */
#include "workflow/loading/initcell.h"

#include "app/oplog.h"
#include "model/analysis.h"
#include "ui/cells/termocell.h"
#include "workflow/dialogs.h"
#include "workflow/loading/lastusedstore.h"
#include "ui/main/mainscreenapi.h"
#include "workflow/loading/mycombo.h"
#include "workflow/processing/processing.h"
#include "workflow/loading/referencelist.h"
#include "workflow/loading/spravochiki.h"
#include "workflow/templates/templatestore.h"
#include "ui/screenfit.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// Writes to the operations log only while its debug logging is on.
void debugLog(const QString &text)
{
    if (oplog::debugLog())
        oplog::log(text);
}

// The parent owns the label, so callers may ignore the returned pointer.
QLabel *label(const QString &text, QWidget *parent, int x, int y)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText); // names as typed, never markup
    l->move(x, y);
    return l;
}
} // namespace

// Lays every widget out at fixed coordinates. At the end it selects the choices remembered by the
// last successful load.
TfrmInitCell::TfrmInitCell(MainScreenApi *mainScreen, QWidget *parent)
    : QWidget(parent, Qt::Window), main_(mainScreen)
{
    setWindowTitle(QStringLiteral("Загрузка ячейки"));
    setFixedSize(560, 300);
    auto *menu = new QMenuBar(this);
    QMenu *lists = menu->addMenu(QStringLiteral("Справочники"));
    connect(lists->addAction(QStringLiteral("Продукты")), &QAction::triggered, this, [this] { mnuProductClick(); });
    connect(lists->addAction(QStringLiteral("Операторы")), &QAction::triggered, this, [this] { mnuOperatorClick(); });
    menu->setGeometry(0, 0, width(), menu->sizeHint().height());

    dsProduct = new ReferenceList(ReferenceList::Kind::Products, this);
    dsOperator = new ReferenceList(ReferenceList::Kind::Operators, this);
    cmb1 = new TMyCombo(this, dsProduct);
    cmb1->move(100, 50);
    cmb2 = new TMyCombo(this, dsOperator);
    cmb2->move(100, 100);
    // Filled here so that the constructor's last lines can select the remembered identifiers in
    // them.
    cmb1->FillList();
    cmb2->FillList();

    label(QStringLiteral("Продукт"), this, 8, 54);
    label(QStringLiteral("Оператор"), this, 8, 104);
    label(QStringLiteral("№ пробы"), this, 8, 154);
    txtNp = new QLineEdit(this);
    txtNp->setGeometry(100, 150, 185, 25);
    // The shared archive keeps the sample number in 50 characters: a longer
    // one could never reach it.
    txtNp->setMaxLength(50);

    lblCellNo = new QLabel(this);
    lblCellNo->setTextFormat(Qt::PlainText);
    QFont big = lblCellNo->font();
    big.setPixelSize(24);
    lblCellNo->setFont(big);
    lblCellNo->setGeometry(8, 20, 340, 28);
    lblizmereniaPoGost = new QLabel(this);
    lblizmereniaPoGost->setTextFormat(Qt::PlainText);
    QFont mid = lblizmereniaPoGost->font();
    mid.setPixelSize(19);
    lblizmereniaPoGost->setFont(mid);
    lblizmereniaPoGost->setGeometry(360, 24, 200, 60);
    lblizmereniaPoGost->setWordWrap(true);

    rgVlaga = new QGroupBox(QStringLiteral("Выбор метода"), this);
    rgVlaga->setGeometry(360, 100, 180, 80);
    vlaga = new QButtonGroup(this);
    auto *v = new QVBoxLayout(rgVlaga);
    auto *without = new QRadioButton(QStringLiteral("Без подсушки"), rgVlaga);
    auto *with = new QRadioButton(QStringLiteral("С подсушкой"), rgVlaga);
    // Ids 0 and 1 are the values that InitCell stores as vl17 and that lastused keeps: 1 means
    // with pre-drying.
    vlaga->addButton(without, 0);
    vlaga->addButton(with, 1);
    v->addWidget(without);
    v->addWidget(with);

    btnToMain = new QPushButton(QStringLiteral("На главную"), this);
    btnToMain->setGeometry(200, 256, 100, 25);
    btnToProc = new QPushButton(QStringLiteral("Начать работу"), this);
    btnToProc->setGeometry(316, 256, 100, 25);
    btnToProc->setDefault(true); // drawn as the default; keyPressEvent makes Enter press it

    btnReset = new QPushButton(QStringLiteral("Сброс"), this);
    btnReset->setGeometry(432, 256, 100, 25);
    // A focused button takes Return itself; the form's handler gets the rest.
    for (QPushButton *b : {btnToMain, btnToProc, btnReset})
        b->setAutoDefault(true);
    connect(btnToMain, &QPushButton::clicked, this, [this] { btnToMainClick(); });
    connect(btnToProc, &QPushButton::clicked, this, [this] { btnToProcClick(); });
    connect(btnReset, &QPushButton::clicked, this, [this] { btnResetClick(); });

    frmSpravochiki = new TfrmSpravochiki(this);
    frmSpravochiki->setWindowFlag(Qt::Window);

    // A remembered method with no matching button leaves both buttons unchecked; FormShow then
    // checks "without".
    const lastused::Choices last = lastused::read();
    cmb1->GetIndex(last.product);
    cmb2->GetIndex(last.oper);
    if (QAbstractButton *b = vlaga->button(last.vlaga))
        b->setChecked(true);
}

// CurCell must be set before FormShow, which reads it. Placement happens only when the window is
// hidden, so a window that is already open stays where it is.
void TfrmInitCell::showFor(TTermoCell *cell)
{
    CurCell = cell;
    FormShow();
    // Over the middle of the main window, beside the cell being loaded.
    if (!isVisible())
        screenfit::placeOver(this, parentWidget(), cell ? QRect(cell->mapToGlobal(QPoint(0, 0)), cell->size()) : QRect());
    show();
    // In front of the main window and with the focus, also when it was
    // already shown behind it.
    raise();
    activateWindow();
}

void TfrmInitCell::FormShow()
{
    // Without a cell, number 0 is shown and logged.
    const int n = CurCell ? CurCell->no : 0;
    debugLog(QStringLiteral(" Загрузка ячейки: %1").arg(n));
    const QString method = main_ ? main_->methodText() : QString();
    lblCellNo->setText(QStringLiteral("Ячейка № %1").arg(n));
    lblizmereniaPoGost->setText(QStringLiteral("Измерения по ") + method);
    // A cell that already has an analysis shows its sample number; otherwise the field is cleared.
    txtNp->setText(CurCell && CurCell->analysis ? CurCell->analysis->strNp : QString());
    vlaga->button(0)->setEnabled(true);
    // Pre-drying can be chosen only for a method that uses it. If it is disabled or nothing is
    // checked, "without" is checked, so InitCell always reads id 0 or 1.
    const bool preDrying = templates::usesPreDrying(method);
    vlaga->button(1)->setEnabled(preDrying);
    if (!preDrying || vlaga->checkedId() < 0)
        vlaga->button(0)->setChecked(true);
}

// Each refusal returns false before anything is created, leaving the cell untouched.
bool TfrmInitCell::InitCell()
{
    debugLog(QStringLiteral(" Загрузка ячейки: инит"));
    if (!CurCell)
        return false;
    if (txtNp->text().isEmpty()) {
        wfdialogs::inform(this, QStringLiteral("Не указан номер пробы"));
        txtNp->setFocus();
        return false;
    }
    // A name typed but not yet confirmed (the click on this button came
    // before the question): it is asked now, and "Отмена" stops here.
    if (!cmb1->CheckText() || !cmb2->CheckText())
        return false;
    // A name shown without a selected item counts when it names an item;
    // otherwise no identifier is invented.
    const int idProduct = cmb1->GetID();
    // An id of 0 means no list item matches the combo.
    if (idProduct == 0) {
        wfdialogs::inform(this, QStringLiteral("Не выбран продукт. Выберите его из списка или внесите в справочник."));
        cmb1->setFocus();
        return false;
    }
    const int idOper = cmb2->GetID();
    if (idOper == 0) {
        wfdialogs::inform(this, QStringLiteral("Не выбран оператор. Выберите его из списка или внесите в справочник."));
        cmb2->setFocus();
        return false;
    }

    // A new analysis is created and attached to the cell on every successful call.
    auto *a = new TAnalysis();
    CurCell->analysis = a;
    a->strProduct = cmb1->currentText();
    a->strNp = txtNp->text();
    a->strOper = cmb2->currentText();
    a->idProduct = idProduct;
    a->idOper = idOper;
    // -1 when there is no main screen.
    const int methodIndex = main_ ? main_->methodIndex() : -1;
    a->gost = methodIndex;
    a->metod = methodIndex;
    a->strMetod = main_ ? main_->methodText() : QString();
    a->vl17 = vlaga->checkedId() == 1 ? 1 : 0;
    // With pre-drying, metod becomes 0 when the installation has two pre-drying bottles and 1
    // otherwise; without pre-drying it keeps the method index. For example, index 3 with
    // pre-drying and two bottles gives gost 3 and metod 0.
    if (a->vl17 == 1)
        a->metod = (main_ && main_->twoPreDryBottles()) ? 0 : 1;
    // Only an analysis still at status 0 is moved: to 1 with pre-drying, to 5 without.
    if (a->Status == 0)
        a->changeStatus(a->vl17 == 1 ? 1 : 5);
    a->containerCell = CurCell;
    CurCell->repaintCell();

    // Saved only after success, so a refused load does not change the next defaults.
    lastused::write({idProduct, idOper, a->vl17, methodIndex});
    return true;
}

void TfrmInitCell::keyPressEvent(QKeyEvent *e)
{
    // Qt honours a default button only inside a dialog; this form is a plain
    // window, so Return and Enter that no field took are handled here.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
        (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && btnToProc->isEnabled()) {
        e->accept();
        btnToProc->click();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TfrmInitCell::btnToProcClick()
{
    debugLog(QStringLiteral(" Загрузка ячейки: старт %1").arg(CurCell ? CurCell->no : 0));
    if (!InitCell())
        return;
    // The window is closed before processing opens for the same cell.
    close();
    // InitCell succeeded, so CurCell and its analysis exist here.
    CurCell->analysis->ncell = CurCell->no;
    if (processing_)
        processing_->showFor(CurCell);
}

// Runs the same checks and keeps the loaded analysis on the cell, but returns to the main screen
// without starting processing.
void TfrmInitCell::btnToMainClick()
{
    debugLog(QStringLiteral(" Загрузка ячейки: на главную"));
    if (!InitCell())
        return;
    CurCell->analysis->ncell = CurCell->no;
    close();
}

// Deletes the cell's analysis and repaints the cell as empty; with no cell it only closes.
void TfrmInitCell::btnResetClick()
{
    debugLog(QStringLiteral(" Загрузка ячейки: сброс"));
    if (CurCell && CurCell->analysis) {
        delete CurCell->analysis;
        CurCell->analysis = nullptr;
    }
    if (CurCell)
        CurCell->repaintCell();
    close();
}

// A reference window already open on a list is closed before the new list is set, then shown in
// front with the focus.
void TfrmInitCell::showList(ReferenceList *list, const QString &caption)
{
    if (frmSpravochiki->isVisible())
        frmSpravochiki->close();
    frmSpravochiki->setList(list, caption);
    frmSpravochiki->show();
    frmSpravochiki->raise();
    frmSpravochiki->activateWindow();
}

void TfrmInitCell::mnuProductClick()
{
    showList(dsProduct, QStringLiteral("Список продуктов"));
}

void TfrmInitCell::mnuOperatorClick()
{
    showList(dsOperator, QStringLiteral("Операторы"));
}

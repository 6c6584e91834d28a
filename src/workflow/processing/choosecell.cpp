/*
 * Builds a modal chooser of twelve radio buttons, cells 1..6 in the upper chamber group and 7..12
 * in the lower, each click going straight to chooseCell(n). Each show the program makes runs
 * FormActivate, which clears cellNumber_ and disables the buttons of cells whose main-screen cell
 * holds an analysis. chooseCell stores the number and accepts, while the close button rejects with
 * cellNumber_ left at 0.
 */
#include "workflow/processing/choosecell.h"

#include "ui/cells/termocell.h"
#include "ui/main/mainscreenapi.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

TfrmChooseCell::TfrmChooseCell(MainScreenApi *mainScreen, QWidget *parent) : QDialog(parent), main_(mainScreen)
{
    setWindowTitle(QStringLiteral("Выбор ячейки"));
    RadioGroup1 = new QGroupBox(QStringLiteral("Верхняя камера"), this);
    RadioGroup2 = new QGroupBox(QStringLiteral("Нижняя камера"), this);
    auto *g1 = new QGridLayout(RadioGroup1);
    auto *g2 = new QGridLayout(RadioGroup2);
    for (int n = 1; n <= 12; ++n) {
        auto *b = new QRadioButton(QStringLiteral("Ячейка %1").arg(n), n <= 6 ? RadioGroup1 : RadioGroup2);
        // Not auto-exclusive, so each button checks on its own; chooseCell and FormActivate
        // uncheck every button by hand.
        b->setAutoExclusive(false);
        // Example: n = 8 gives k = 1, row 1 column 0 of the lower grid; n = 4 gives k = 3, row 0
        // column 1 of the upper grid.
        const int k = (n - 1) % 6; // two columns of three, in order down each column
        (n <= 6 ? g1 : g2)->addWidget(b, k % 3, k / 3);
        // n is captured by value, so each button reports its own cell number.
        connect(b, &QRadioButton::clicked, this, [this, n] { chooseCell(n); });
        items_.push_back(b);
    }
    Button1 = new QPushButton(QStringLiteral("Закрыть"), this);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    auto *v = new QVBoxLayout(this);
    v->addWidget(RadioGroup1);
    v->addWidget(RadioGroup2);
    v->addWidget(Button1, 0, Qt::AlignRight);
}

void TfrmChooseCell::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Only shows the program makes reset the choice; a spontaneous show coming from the window
    // system keeps it.
    if (!e->spontaneous())
        FormActivate();
}

void TfrmChooseCell::FormActivate()
{
    cellNumber_ = 0;
    for (int n = 1; n <= 12; ++n) {
        QRadioButton *b = items_[n - 1];
        // With no main screen or no such cell, the cell counts as free.
        TTermoCell *c = main_ ? main_->cell(n) : nullptr;
        const bool busy = c && c->analysis;
        b->setChecked(false);
        b->setEnabled(!busy);
        b->setText(busy ? QStringLiteral("Ячейка занята") : QStringLiteral("Ячейка %1").arg(n));
    }
    // Re-enables the groups that chooseCell disabled on the previous choice.
    RadioGroup1->setEnabled(true);
    RadioGroup2->setEnabled(true);
    RadioGroup1->setTitle(QStringLiteral("Верхняя камера"));
    RadioGroup2->setTitle(QStringLiteral("Нижняя камера"));
}

void TfrmChooseCell::chooseCell(int n)
{
    // Numbers outside 1..12 and busy cells are ignored, so a stray call changes nothing and the
    // dialog stays open.
    if (n < 1 || n > 12 || !items_[n - 1]->isEnabled())
        return;
    cellNumber_ = n;
    for (QRadioButton *b : items_)
        b->setChecked(false);
    // Both groups stay disabled until the next FormActivate, so no further click changes
    // cellNumber_ after acceptance.
    RadioGroup1->setEnabled(false);
    RadioGroup2->setEnabled(false);
    accept();
}

void TfrmChooseCell::Button1Click()
{
    reject();
}

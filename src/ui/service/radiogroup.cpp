/*
 * Builds a captioned group of radio buttons in a grid, filled row by row across the given column
 * count. Each button's id is its index, and clicks are re-emitted as clicked with that index.
 */
#include "ui/service/radiogroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

TRadioGroup::TRadioGroup(const QString &caption, const QStringList &items, int columns, QWidget *parent)
    : QGroupBox(caption, parent), group_(new QButtonGroup(this))
{
    auto *lay = new QGridLayout(this);
    for (int i = 0; i < items.size(); ++i) {
        auto *b = new QRadioButton(items[i], this);
        group_->addButton(b, i);
        buttons_ << b;
        lay->addWidget(b, i / columns, i % columns);
    }
    connect(group_, &QButtonGroup::idClicked, this, &TRadioGroup::clicked);
}

int TRadioGroup::itemIndex() const { return group_->checkedId(); }

void TRadioGroup::setItemIndex(int i)
{
    // Any index out of range, such as -1, clears the selection.
    if (i >= 0 && i < buttons_.size()) {
        buttons_[i]->setChecked(true);
        return;
    }
    // An exclusive group keeps one button checked: let go of it to clear.
    group_->setExclusive(false);
    for (QRadioButton *b : buttons_)
        b->setChecked(false);
    group_->setExclusive(true);
}

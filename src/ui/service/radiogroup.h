#pragma once
// A titled group of radio buttons addressed by item index, as the dialogs'
// radio groups are: itemIndex() is -1 while none is selected.
#include <QGroupBox>
#include <QList>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TRadioGroup(const QString &caption, const QStringList &items, int columns, QWidget *parent = nullptr);
    int itemIndex() const;
    // Selects item i; -1 (or an index out of range) clears the selection.
    void setItemIndex(int i);
    QRadioButton *item(int i) const { return buttons_.value(i); }

signals:
    // The operator clicked item i.
    void clicked(int i);

private:
    QButtonGroup *group_;
    QList<QRadioButton *> buttons_;
};

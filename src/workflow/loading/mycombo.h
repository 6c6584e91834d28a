#pragma once
// A combo box bound to a reference list (products or operators) that lets the
// operator type a new name and add it to the list on leaving the box.
#include <QComboBox>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QVector>

class QMouseEvent;
class ReferenceList;

class TMyCombo : public QComboBox {
    Q_OBJECT
public:
    TMyCombo(QWidget *owner, ReferenceList *fillData);

    // Reloads the items from the list; nothing selected, empty text.
    void FillList();
    // Identifier of the selected item; an item whose name equals the shown
    // text counts as selected (and becomes so). 0 when none is.
    int GetID();
    // Selects the first item with that identifier and returns its index;
    // -1 (selection unchanged) when there is none.
    int GetIndex(int id);
    // The index of the item the text names, selecting it; -1 when none.
    int selectedIndex();

    // Leaving the box: offers to add a typed name that is not in the list.
    // After "Да" or "Нет" the focus goes on to next (the field the operator
    // was going to), after "Отмена" it stays here. False: "Отмена", or the
    // name could not be added; the caller's action stops.
    bool CheckText(QWidget *next = nullptr);
    // Beginning an edit: remembers the text to restore on Escape.
    void SaveBeforeEdit();

    const QVector<int> &arrayID() const { return arrayID_; }
    const QString &curValue() const { return curValue_; }

protected:
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Left by a click: the question waits until that click is done (the
    // button up, a list it opened closed), so the click acts as clicked.
    void askAfterClick(QWidget *next);
    void askIfClickDone();
    // A press outside the suggestion list closes it and goes on to the
    // widget under the pointer, instead of being spent on the closing.
    bool passPressOn(QMouseEvent *press);

    // Refill after the list changed elsewhere, keeping the selected identifier.
    void followList();

    ReferenceList *myData_;
    QVector<int> arrayID_;
    QString curValue_;
    bool checking_ = false;
    bool filling_ = false;
    QPointer<QWidget> next_;
    QTimer afterClick_;
    QElapsedTimer clickSince_;
};

#pragma once
// The weighing tables of the processing screen: six rows (bottle number,
// bottle weight, bottle with sample before and after, the two sample weights)
// by four bottles, "Таблица 1" (bottles 1, 2) and "Таблица 2" (bottles 3, 4).
// Builds the edits on its form, fills them from an analysis, writes them back
// and applies the typing rules of the weight rows.
#include <QHash>
#include <QObject>
#include <QString>
#include <array>

class QLabel;
class QLineEdit;
class QWidget;
class TAnalysis;

class WeighingGrid : public QObject {
    Q_OBJECT
public:
    explicit WeighingGrid(QWidget *form);

    // Rows 1..6, bottles 1..4.
    QLineEdit *edit(int row, int bottle) const { return arEdits[row][bottle]; }
    QLabel *rowLabel(int row) const { return aRlabels[row]; }

    // Shows the bottles the method variant uses and their values
    // (computed rows as "0.0000").
    void fill(const TAnalysis &a);
    // Editable cells from the bottles' enabledEdits, row captions and the
    // place of the result labels by variant.
    void refresh(const TAnalysis &a);
    // Writes the grid into the bottles (hidden cells too) and shows the
    // computed rows as "0.0000". A weight text that is not a number (pasted)
    // is refused with a message and replaced by the bottle's value.
    void writeBack(TAnalysis &a);

    // Leaving a weight cell: empty becomes 0, shown with four decimals.
    void EditExit(int row, int bottle);
    // Entering a weight cell: a zero value is cleared for typing.
    void EditEnter(int row, int bottle);

    // The row and bottle of a grid edit; {0, 0} when it is none.
    std::pair<int, int> cellOf(const QObject *edit) const;

    QLabel *lblTable1 = nullptr;
    QLabel *lblTable2 = nullptr;
    QLabel *lblW1 = nullptr;
    QLabel *lblW2 = nullptr;
    int otstupMemo = 0; // left edge of the instruction panels

    std::array<QLabel *, 7> aRlabels{};                      // [1..6]
    std::array<std::array<QLineEdit *, 5>, 7> arEdits{};     // [1..6][1..4]

signals:
    // A weight was typed (after the key was released): write back and refresh.
    void weightTyped();
    // A weight cell was entered (the weight dialog may open for it).
    void weightCellEntered(int row, int bottle);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refuseText(QLineEdit *e, const QString &restore);

    QWidget *form_;
    QHash<const QObject *, std::pair<int, int>> where_;
    QHash<const QObject *, QString> lastValid_; // last numeric text of each weight cell
    bool backspacePending_ = false;
    bool refusing_ = false;
    // The cell that had the focus when the window was last deactivated: the
    // focus coming back into it with the window is no entry.
    QObject *awayFrom_ = nullptr;
};

// Message shown when text that is not a number reaches a weight cell.
QString notANumberMessage(const QString &text);

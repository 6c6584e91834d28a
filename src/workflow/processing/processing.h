#pragma once
// The processing screen: carries one analysis through pre-drying, cooling,
// drying and cooling again, and writes the result into the archive. The main
// screen also drives it without showing it when a column's unit timer starts
// or ends (driveCell).
#include <QDateTime>
#include <QWidget>
#include <functional>

class MainScreenApi;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
class TAnalysis;
class TContainerCell;
class TfrmChooseCell;
class WeighingGrid;

class TfrmProcessing : public QWidget {
    Q_OBJECT
public:
    explicit TfrmProcessing(MainScreenApi *mainScreen, QWidget *parent = nullptr);

    // Opens the screen for a measuring cell or cooling slot.
    void showFor(TContainerCell *cell);
    // What the main screen does for a loaded cell of a column whose unit timer
    // started (one step) or ended (one or two steps): with unitDriven set for
    // the column, fill the screen for the cell and step it. If the screen was
    // open for another analysis, it stays open for that one.
    void driveCell(TContainerCell *cell, int steps);

    void FormShow();
    void showStatus();
    void SetMemo();
    // The step button.
    void btnGoClick();
    void btnResetClick();
    void btnToMainClick();
    void btnProtokolClick();
    // Grid and times into the analysis; the container is redrawn.
    void UpdateCell();
    void usescalesClick();

    TAnalysis *analysis() const;

    // For the weight capture dialog: where it stands for a grid cell (global
    // coordinates), the yellow marking of the cell and its row caption while
    // it is open, and what accepting a reading does to the cell.
    QPoint weightDialogPosition(int row, int bottle) const;
    void markWeightCell(int row, int bottle, bool on);
    // Writes the accepted weight into the cell entertoedit names, clears the
    // marking, writes the grid back, marks the weight as taken from that
    // balance model and refreshes the screen.
    void acceptWeight(double grams, const QString &balanceModel = {});
    // Clears the marking only (the dialog was cancelled).
    void cancelWeight();

    TContainerCell *CurCell = nullptr;
    WeighingGrid *grid = nullptr;
    // The cell that the weight capture dialog fills; {0, 0} when none.
    int entertoedit[2] = {0, 0};

    QLabel *lblTime = nullptr, *lblProduct = nullptr, *lblMetod = nullptr;
    QLabel *lblPreDry = nullptr, *lblCool = nullptr, *lblDry = nullptr;
    QLineEdit *edPreDryTime = nullptr, *edCoolTime = nullptr, *edDryTime = nullptr;
    QPushButton *btnGo = nullptr, *btnToMain = nullptr, *btnReset = nullptr, *btnProtokol = nullptr;
    QLabel *lblRepeatWarn = nullptr, *lblStatus = nullptr;
    QLabel *lblConditions = nullptr; // the reasons of a broken or unchecked verdict
    QLabel *lblWeightWarning = nullptr, *lblTab = nullptr;
    QTextEdit *re91p = nullptr, *re91s = nullptr;
    QCheckBox *usescales = nullptr;
    TfrmChooseCell *frmChooseCell = nullptr;

    // The moment stored with an archived result; tests set a fixed clock.
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
    // Opens the weight capture dialog for a grid cell (row 2..4, bottle 1..4);
    // unset: weights are typed only.
    std::function<void(int row, int bottle)> openWeightDialog;
    // Shows the protocol of the current result.
    std::function<void(TAnalysis *)> showProtocol;
    // Whether the weight capture dialog is showing now.
    std::function<bool()> weightDialogShowing;

protected:
    // Becoming the active window is written to the operation log (debuglog).
    void changeEvent(QEvent *e) override;

private:
    void timeEdited(QLineEdit *edit, int TAnalysis::*field);
    void setTime(QLineEdit *edit, int value);
    void weightCellEntered(int row, int bottle);
    // Removes a cooling slot from the main screen and destroys it.
    void dropCoolSlot(TContainerCell *slot);
    void discardAnalysis(TContainerCell *c);
    bool archiveResult(TAnalysis *a);
    void writeArmingLog(const TAnalysis &a);
    // Before a heating stage is armed: a chamber whose controller reads more
    // than the method's tolerance away from the method's temperature for
    // that stage is started only when the operator confirms it.
    bool chamberTemperatureAccepted(const TAnalysis &a);

    MainScreenApi *main_;
    bool presetUnitTimer_ = true; // FormShow presets the column's unit timer
};

// Rounded look of a control (instruction panels, status, weight warning).
void RoundCorners(QWidget *w);

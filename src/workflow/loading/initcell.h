#pragma once
// Loading a free measuring cell: product, operator, sample number and
// whether the sample is pre-dried; creates the cell's analysis.
#include <QWidget>

class MainScreenApi;
class QButtonGroup;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class ReferenceList;
class TMyCombo;
class TTermoCell;
class TfrmProcessing;
class TfrmSpravochiki;

class TfrmInitCell : public QWidget {
    Q_OBJECT
public:
    explicit TfrmInitCell(MainScreenApi *mainScreen, QWidget *parent = nullptr);

    // The screen "Начать работу" continues on.
    void setProcessing(TfrmProcessing *processing) { processing_ = processing; }

    // Shows the form for a cell.
    void showFor(TTermoCell *cell);
    void FormShow();
    // Creates the analysis of CurCell; false (with a message, nothing
    // created) when the sample number, product or operator is missing.
    bool InitCell();
    void btnToProcClick(); // "Начать работу"
    void btnToMainClick(); // "На главную"
    void btnResetClick();  // "Сброс"
    void mnuProductClick();
    void mnuOperatorClick();

    TTermoCell *CurCell = nullptr;
    TMyCombo *cmb1 = nullptr; // product
    TMyCombo *cmb2 = nullptr; // operator
    ReferenceList *dsProduct = nullptr;
    ReferenceList *dsOperator = nullptr;
    QLineEdit *txtNp = nullptr;
    QGroupBox *rgVlaga = nullptr;
    QButtonGroup *vlaga = nullptr; // ids 0 "Без подсушки", 1 "С подсушкой"
    QLabel *lblCellNo = nullptr;
    QLabel *lblizmereniaPoGost = nullptr;
    QPushButton *btnToProc = nullptr, *btnToMain = nullptr, *btnReset = nullptr;
    TfrmSpravochiki *frmSpravochiki = nullptr;

protected:
    // Return and Enter start work, as the default button of a dialog would.
    void keyPressEvent(QKeyEvent *e) override;

private:
    void showList(ReferenceList *list, const QString &caption);

    MainScreenApi *main_;
    TfrmProcessing *processing_ = nullptr;
};

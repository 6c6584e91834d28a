#pragma once
// Chooses a free measuring cell for the drying stage of a pre-dried sample.
// Shown modally; cellNumber() tells the choice (0 when none was made).
#include <QDialog>
#include <QVector>

class MainScreenApi;
class QGroupBox;
class QPushButton;
class QRadioButton;

class TfrmChooseCell : public QDialog {
    Q_OBJECT
public:
    explicit TfrmChooseCell(MainScreenApi *mainScreen, QWidget *parent = nullptr);

    // Offers the free cells; a cell holding an analysis reads "Ячейка занята"
    // and cannot be chosen. Clears the previous choice.
    void FormActivate();
    // Chooses cell n (1..12) and closes.
    void chooseCell(int n);
    void Button1Click(); // "Закрыть": no choice

    int cellNumber() const { return cellNumber_; }
    // Item k (1..12): cells 1..6 in the upper group, 7..12 in the lower.
    QRadioButton *item(int n) const { return items_.value(n - 1); }

    QGroupBox *RadioGroup1 = nullptr; // "Верхняя камера"
    QGroupBox *RadioGroup2 = nullptr; // "Нижняя камера"
    QPushButton *Button1 = nullptr;

protected:
    void showEvent(QShowEvent *e) override;

private:
    MainScreenApi *main_;
    QVector<QRadioButton *> items_;
    int cellNumber_ = 0;
};

#pragma once
// The template wizard: adds method templates and deletes (deactivates) them.
// A template is never edited in place: delete it and add it again.
#include <QDialog>

class MainScreenApi;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QDoubleSpinBox;
class QSpinBox;

class Tmastergost : public QDialog {
    Q_OBJECT
public:
    // mainScreen gives the method chosen there (may be null).
    explicit Tmastergost(MainScreenApi *mainScreen, QWidget *parent = nullptr);

    // Fills the list and selects the main screen's current method.
    void FormShow();
    // Replaces the list with the active templates; selects the first, then
    // the preferred name when it is one of them.
    void FillTemplateList(const QString &preferred);
    // Loads the template named in the combo into the controls.
    void selgostSelect();
    // Enables the pre-drying controls according to the check box.
    void CheckBox1Click();
    void Button1Click(); // "Добавить"
    void Button3Click(); // "Удалить"
    void Button2Click(); // "Закрыть"

    bool templatesChanged() const { return templatesChanged_; }
    // Shows the wizard modally; true when templates were added or deleted
    // (the main screen then reloads its method list).
    bool run();

    QComboBox *selgost = nullptr;
    QSpinBox *SpinEdit1 = nullptr; // pre-drying temperature
    QSpinBox *SpinEdit2 = nullptr; // drying temperature
    QSpinBox *SpinEdit3 = nullptr; // pre-drying time
    QSpinBox *SpinEdit4 = nullptr; // drying time
    QSpinBox *SpinEdit5 = nullptr; // cooling time
    QDoubleSpinBox *spinTolerance = nullptr; // "Допуск температуры, °C"
    QCheckBox *CheckBox1 = nullptr;
    QGroupBox *RadioGroup1 = nullptr;
    QButtonGroup *bottles = nullptr; // ids 0 "1 бюкса", 1 "2 бюксы"
    QPushButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void done(int r) override;

private:
    QSpinBox *spin(int value);
    void finish();


    MainScreenApi *main_;
    bool templatesChanged_ = false;
    bool finished_ = false;
    QLabel *lblPreTemp_ = nullptr, *lblPreTime_ = nullptr, *lblCoolTime_ = nullptr;
};

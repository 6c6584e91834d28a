#pragma once
// The settings dialog "Настройка": the port of the communication unit, the
// three options, the unit's balance port and the balance model (all stored as
// settings), the unit's four timer durations and buzzer volume (read from
// the unit when shown, written to it on "Сохранить" through the link's
// shared values), and the libpq service of the shared archive (the setting
// "sharedarchive", taken at the program's next start) with a check of its
// connection that runs on a thread of its own.
//
// Only values the unit reported during this showing, or the operator changed,
// are written back: a control the unit never answered for says so and is
// left out of the save.
#include <QDialog>
#include <QPointer>
#include <QThread>
#include <array>
#include <cstdint>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class TRadioGroup;

class Tformset : public QDialog {
    Q_OBJECT
public:
    explicit Tformset(QWidget *parent = nullptr);
    ~Tformset() override;

    // --- hooks the program fills ---------------------------------------------
    // The port changed: stop the worker, wait, start it again.
    std::function<void()> restartLink;
    // The options were saved: the main screen's and the processing screen's copies.
    std::function<void(bool usedtemp, bool cansetdtemp, bool canusescale)> optionsSaved;
    // A message to the operator; a modal box unless replaced.
    std::function<void(const QString &)> showMessage;
    // A question to the operator, true for "Да"; a modal box unless replaced.
    std::function<bool(const QString &)> askYesNo;

    // --- handlers ----------------------------------------------------------------
    void FormShow();
    void CheckBox1Click();
    void Button1Click();
    void Button2Click();
    // "Проверить соединение": the service in the field, checked off this
    // thread; the button stays disabled until the answer is shown.
    void checkServerClick();
    bool serverCheckRunning() const { return !checkThread_.isNull(); }
    // The link's answers (run on this thread while the worker waits).
    void syncreadtime();
    void syncreadsoundlevel();

    // Whether a value may be written: read during this showing or changed.
    bool durationKnown(int d) const { return durationKnown_[d]; }
    bool volumeKnown() const { return volumeKnown_; }

    // --- controls ---------------------------------------------------------------
    QLabel *Label1 = nullptr;
    QComboBox *SpinEdit1 = nullptr; // the port: a number 1..99 or a device path
    QCheckBox *CheckBox1 = nullptr;
    QCheckBox *CheckBox2 = nullptr;
    QCheckBox *CheckBox3 = nullptr;
    QComboBox *ComboBox1 = nullptr; // balance speed
    TRadioGroup *RadioGroup1 = nullptr;
    TRadioGroup *RadioGroup2 = nullptr;
    TRadioGroup *RadioGroup3 = nullptr;
    QComboBox *ComboBox2 = nullptr; // balance model
    std::array<QSpinBox *, 4> st{};
    QSlider *tracksoundlevel = nullptr;
    QLabel *lblUnitState = nullptr; // what the unit has not reported yet
    QLineEdit *edSharedService = nullptr; // the shared archive's service; empty: local archive only
    QLineEdit *edBackupFolder = nullptr;  // "Резервные копии": the folder; empty: backup beside ulma.db
    QSpinBox *spBackupKeep = nullptr;     // how many daily copies are kept
    QPushButton *btnCheckServer = nullptr;
    QLabel *lblServerCheck = nullptr; // what the last check found
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;

signals:
    // The check's answer has been shown.
    void serverChecked(bool ok, const QString &text);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void fillPorts(const QString &stored);
    void markDuration(int d);
    void updateUnitState();
    // The port text to store, or an empty text after telling the operator why not.
    QString checkedPort();
    bool save();
    // "Сохранить" once the new service's check has answered: asks when it
    // failed, and when results wait for the shared archive being left.
    void saveAfterCheck(bool ok, const QString &text);
    bool confirmLeavingWaitingResults(const QString &service);
    void message(const QString &text);
    bool ask(const QString &text);

    std::array<bool, 4> durationKnown_{};
    QPointer<QThread> checkThread_; // the running check, until its answer is shown; deletes itself
    bool volumeKnown_ = false;
    std::array<std::uint32_t, 4> readsAtShow_{};
    bool loading_ = false; // the dialog itself is setting controls
    bool saveWaitsForCheck_ = false; // "Сохранить" was pressed; the check's answer decides
};

#pragma once
// The heater service dialog "Настройка": the powers of the top and bottom
// heaters, the unit's WiFi name and its variant "ВОРЕН 8-1" / "ВОРЕН 8-2",
// read from the unit when shown and set with "Установить", all through the
// link's shared values.
//
// Only values the unit reported during this showing, or the operator changed,
// are sent. After sending, the dialog reads the values back without blocking
// and says "Выполнено" only when the unit holds what was sent; otherwise it
// names what was not confirmed.
#include <QDialog>
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class TRadioGroup;

class Tsten : public QDialog {
    Q_OBJECT
public:
    explicit Tsten(QWidget *parent = nullptr);

    // Messages to the operator: information and warning; modal boxes unless replaced.
    std::function<void(const QString &)> showInfo, showWarning;
    // How long the read-back after "Установить" may take.
    int confirmTimeoutMs = 4000;

    void FormShow();
    void topheatChange();
    void bottomheatChange();
    void spintopExit();
    void spinbottomExit();
    void NvorenClick();
    void Button1Click();
    void Button2Click();
    // The link's answers (run on this thread while the worker waits).
    void syncreadshim();
    void syncreadssid();
    void syncreadNvoren();

    bool confirming() const { return confirm_.active; }

    QSlider *topheat = nullptr;
    QSpinBox *spintop = nullptr;
    QLabel *prochi = nullptr;
    QSlider *bottomheat = nullptr;
    QSpinBox *spinbottom = nullptr;
    QLabel *proclo = nullptr;
    QLineEdit *wifiname = nullptr;
    TRadioGroup *Nvoren = nullptr;
    QLabel *lblState = nullptr; // what the unit has not reported, or the confirmation under way
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    enum Item { Heaters, Name, Variant };
    struct Confirmation {
        bool active = false;
        std::array<bool, 3> pending{};   // sent and not yet read back as sent
        std::array<std::uint16_t, 2> shim{};
        QByteArray name;                 // 16 bytes as the unit holds them
        std::uint8_t variant = 0;
        QStringList notSent;
    };

    void build();
    void heaterChanged(QSlider *bar, QSpinBox *spin, QLabel *percent, int d);
    void heaterTyped(QSlider *bar, QSpinBox *spin, QLabel *percent, int d);
    void updateState();
    void checkConfirmation(int item);
    void finishConfirmation(bool timedOut);
    static QString itemName(int item);

    std::array<bool, 2> heaterKnown_{};
    std::array<bool, 2> heaterTyped_{}; // the operator typed into the heater's field since it was last taken
    bool nameKnown_ = false;
    bool variantKnown_ = false;
    std::array<std::uint32_t, 2> shimReadsAtShow_{};
    bool loading_ = false; // the dialog itself is setting controls
    Confirmation confirm_;
    QTimer confirmTimer_;
};

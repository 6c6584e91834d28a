#pragma once
// A heated chamber: its temperature choice and its temperature label.
#include <QList>
#include <QString>
#include <functional>

class QComboBox;
class QLabel;
class TTermoCell;

class TThermosection {
public:
    // chamber: 1 upper (lastused.t105), 2 lower (lastused."t105-2").
    TThermosection(int chamber, QComboBox *cmbTset, QLabel *lblS);

    QComboBox *comboTemeratureSet = nullptr;
    QLabel *lblTemperatureShow = nullptr;
    int chamber = 1;
    TThermosection *sibling = nullptr;        // the other chamber
    const QList<TTermoCell *> *cells = nullptr; // the measuring cells 1..12

    // Shows a message to the operator (a message box unless a test replaces it).
    std::function<void(const QString &)> showMessage;

    // The chamber's choice changed: refused (list restored, message, false)
    // while a cell of this chamber heats at another temperature; otherwise
    // both chambers' choices are stored and the label set. Throws db::DbError
    // when storing fails.
    bool SetTemperature();
    // Stores both chambers' choices and sets the label, without the check.
    void StoreTemperature();

    // "t=" + text + "˚C" for the chamber label.
    static QString labelText(const QString &value);
};

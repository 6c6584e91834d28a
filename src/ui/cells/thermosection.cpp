/*
 * Keeps a chamber's temperature choice consistent with the analyses heating in it. Both chambers'
 * choices are stored together in lastused, the upper one in t105 and the lower one in "t105-2",
 * and the label follows the stored choice.
 */
#include "ui/cells/thermosection.h"
#include "ui/plainbox.h"

#include "db/database.h"
#include "model/analysis.h"
#include "ui/cells/termocell.h"

#include <QComboBox>
#include <QLabel>
#include <QMessageBox>

TThermosection::TThermosection(int chamberNo, QComboBox *cmbTset, QLabel *lblS)
    : comboTemeratureSet(cmbTset), lblTemperatureShow(lblS), chamber(chamberNo)
{
    showMessage = [](const QString &text) {
        plainbox::information(nullptr, QStringLiteral("УЛМА"), text);
    };
}

QString TThermosection::labelText(const QString &value)
{
    return QStringLiteral("t=") + value + QStringLiteral("˚C");
}

bool TThermosection::SetTemperature()
{
    if (cells) {
        for (TTermoCell *c : *cells) {
            // Only cells of this chamber that hold an analysis count, and a t105 of -1 asks for no
            // particular temperature.
            if (!c || !c->analysis || c->termosection != this)
                continue;
            const int need = c->analysis->t105;
            if (need != -1 && comboTemeratureSet->currentIndex() != need) {
                // The list is set back to the first conflicting cell's index, and nothing is
                // stored.
                comboTemeratureSet->setCurrentIndex(need);
                if (showMessage)
                    showMessage(QStringLiteral("Не закончены процессы с другой температурой"));
                return false;
            }
        }
    }
    StoreTemperature();
    return true;
}

void TThermosection::StoreTemperature()
{
    const int mine = comboTemeratureSet->currentIndex();
    // Without a sibling or its list, the other chamber is stored as 0. Chamber 1 is the upper one
    // and any other number counts as lower, so chamber 2 at index 3 with its sibling at 1 writes
    // t105=1, "t105-2"=3.
    const int other = sibling && sibling->comboTemeratureSet ? sibling->comboTemeratureSet->currentIndex() : 0;
    const int upper = chamber == 1 ? mine : other;
    const int lower = chamber == 1 ? other : mine;
    db::exec(QStringLiteral("update lastused set t105=?, \"t105-2\"=?"), {upper, lower});
    if (lblTemperatureShow)
        lblTemperatureShow->setText(labelText(comboTemeratureSet->currentText()));
}

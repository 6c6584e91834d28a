#pragma once
// A measuring cell of one of the two chambers (1..6 upper, 7..12 lower).
#include "ui/cells/containercell.h"

class TThermosection;

class TTermoCell : public TContainerCell {
    Q_OBJECT
public:
    TTermoCell(int number, TThermosection *section, QWidget *parent = nullptr);

    int no = 0;                            // 1..12
    TThermosection *termosection = nullptr; // its chamber

    int chamberTemperatureIndex() const override;
    QString stateName() const override;
    QString stateDescription() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString bottlesLine() const;   // "Бюксы 1; 2"
    QString countdownLine() const; // "Окончание через: ..."; empty without a countdown
    // Armed and waiting for the unit: which column's timer button to press.
    QString armedLine() const;
};

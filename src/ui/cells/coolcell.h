#pragma once
// A cooling slot: exists only while it holds an analysis in stage 4 or 7.
#include "ui/cells/containercell.h"

class TCoolCell : public TContainerCell {
    Q_OBJECT
public:
    explicit TCoolCell(QWidget *parent = nullptr);

    bool isCoolSlot() const override { return true; }
    QString stateName() const override;
    QString stateDescription() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString sampleLine() const; // "Проба ..., № бюксы: ..."
    QString timeLine() const;   // the countdown of stage 4 or the time cooled in stage 7
};

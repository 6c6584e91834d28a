#pragma once
// A painted cell on the main window: a measuring cell or a cooling slot.
#include "model/cellbase.h"

#include <QWidget>

class TContainerCell : public QWidget, public TContainerCellBase {
    Q_OBJECT
public:
    explicit TContainerCell(QWidget *parent = nullptr);

    // Repaints and tells assistive technology when the shown state changed.
    void repaintCell() override;

    // What the cell shows, for assistive technology: the headline as its
    // name ("Ячейка 5: Свободна") and the further painted lines (sample,
    // product, bottles, countdown), one per line, as its description.
    virtual QString stateName() const = 0;
    virtual QString stateDescription() const = 0;

signals:
    // Left mouse button on the cell.
    void clicked(TContainerCell *cell);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    // Sends NameChanged / DescriptionChanged when the texts differ from those
    // last announced; the painting calls it too, so timer-driven text follows.
    void announceState();

private:
    QString announcedName_, announcedDescription_;
};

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

    // Repaints the cell only when what it would paint (its texts, colour and
    // blink phase) differs from what it painted last. The main screen's clock
    // calls it every second for every cell instead of repainting the window.
    void refreshIfChanged();

signals:
    // Left mouse button on the cell.
    void clicked(TContainerCell *cell);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    // Sends NameChanged / DescriptionChanged when the texts differ from those
    // last announced; the painting calls it too, so timer-driven text follows.
    void announceState();

private:
    // Texts, colour and blink phase in one string: what the cell paints.
    QString paintedState() const;

    QString announcedName_, announcedDescription_;
    QString paintedState_; // as of the last paint or requested repaint
};

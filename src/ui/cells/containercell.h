#pragma once
// A painted cell on the main window: a measuring cell or a cooling slot.
#include "model/cellbase.h"

#include <QWidget>

class TContainerCell : public QWidget, public TContainerCellBase {
    Q_OBJECT
public:
    explicit TContainerCell(QWidget *parent = nullptr);

    void repaintCell() override { update(); }

signals:
    // Left mouse button on the cell.
    void clicked(TContainerCell *cell);

protected:
    void mousePressEvent(QMouseEvent *event) override;
};

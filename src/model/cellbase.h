#pragma once
// The part of a cell (measuring cell or cooling slot) that the model needs,
// without any widget: the widgets in cells/ derive from it.
#include <QtGlobal>

class TAnalysis;

class TContainerCellBase {
public:
    virtual ~TContainerCellBase() = default;

    bool sparkling = false;       // the cell blinks (a countdown of stage 2, 4 or 6 ran out)
    bool sparklingStatus = false; // current blink phase: true = alarm colour
    TAnalysis *analysis = nullptr; // the analysis shown; not owned; null = free
    qint64 elapsedTime = 0;       // cooling slots: ms spent in stage 7, counted up

    // Redraws the cell.
    virtual void repaintCell() {}
    // Item index of the temperature list of the cell's chamber; -1 for a
    // cooling slot (no chamber).
    virtual int chamberTemperatureIndex() const { return -1; }
    virtual bool isCoolSlot() const { return false; }
};

#pragma once
// How the main screen reaches the processing screen: the unit timers advance
// the cells of a column through the processing screen's step, the clock writes
// its header line, an analysis whose time ran out shows its step button, and
// activating the main window closes the workflow forms. The workflow installs
// the real one; DirectDriver stands in until then (and in tests).
#include <QString>

class TContainerCell;

class ProcessingDriver {
public:
    virtual ~ProcessingDriver() = default;

    // Makes the cell the processing screen's current cell, prepares the screen
    // without showing it and runs its step `steps` times.
    virtual void drive(TContainerCell *cell, int steps) = 0;

    // The processing screen is shown, and the container it shows.
    virtual bool processingVisible() const { return false; }
    virtual TContainerCell *processingCell() const { return nullptr; }
    // Sets the processing screen's header line.
    virtual void setProcessingHeader(const QString &text) { (void)text; }
    // Shows the processing screen's step button (if the screen is visible).
    virtual void showStepButton() {}
    // The main window became active: close the processing, loading and
    // cell-choosing forms if they are visible, in that order.
    virtual void closeWorkflowForms() {}
};

#pragma once
// Connects the main screen to the workflow screens: the unit timers step the
// processing screen, the clock writes its header, clicks on cells open the
// loading or processing screen, and activating the main window closes them.
#include "ui/main/processingdriver.h"

class TContainerCell;
class TfrmInitCell;
class TfrmProcessing;

class WorkflowDriver : public ProcessingDriver {
public:
    WorkflowDriver(TfrmProcessing &processing, TfrmInitCell &loading);

    void drive(TContainerCell *cell, int steps) override;
    bool processingVisible() const override;
    TContainerCell *processingCell() const override;
    void setProcessingHeader(const QString &text) override;
    void showStepButton() override;
    void closeWorkflowForms() override;

    // A click on a cell: a loaded measuring cell or a cooling slot opens the
    // processing screen, a free measuring cell the loading form.
    void cellClicked(TContainerCell *cell);

private:
    TfrmProcessing &processing_;
    TfrmInitCell &loading_;
};

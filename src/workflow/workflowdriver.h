#pragma once
// Connects the main screen to the workflow screens: the unit timers step the
// processing screen, the clock writes its header, clicks on cells open the
// loading or processing screen, and activating the main window closes them.
#include "ui/main/processingdriver.h"

#include <QtGlobal>
#include <functional>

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

    // Milliseconds of a monotonic clock; tests replace it.
    std::function<qint64()> msClock;

private:
    // The click that opened a form may itself activate the main window (the
    // window system can report the activation after the click): such an
    // activation must not close the form it just opened.
    static constexpr qint64 kClickActivationMs = 500;
    qint64 lastClickMs_ = -1;
    TfrmProcessing &processing_;
    TfrmInitCell &loading_;
};

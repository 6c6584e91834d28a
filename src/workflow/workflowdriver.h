#pragma once
// Connects the main screen to the workflow screens: the unit timers step the
// processing screen, the clock writes its header, clicks on cells open the
// loading or processing screen, and activating the main window closes them.
#include "ui/main/processingdriver.h"

#include <QtGlobal>
#include <functional>
#include <memory>

class QObject;

class TContainerCell;
class TfrmInitCell;
class TfrmProcessing;

class WorkflowDriver : public ProcessingDriver {
public:
    WorkflowDriver(TfrmProcessing &processing, TfrmInitCell &loading);
    ~WorkflowDriver() override;
    WorkflowDriver(const WorkflowDriver &) = delete;
    WorkflowDriver &operator=(const WorkflowDriver &) = delete;

    void drive(TContainerCell *cell, int steps) override;
    bool processingVisible() const override;
    TContainerCell *processingCell() const override;
    void setProcessingHeader(const QString &text) override;
    void showStepButton() override;
    // Closes the forms, unless the activation is the window system's answer
    // to the program's own doing: the click that opened a form, or a window
    // of the program that was just closed (a window manager gives the focus
    // to another window, often the main one). Then the form still shown is
    // brought back to the front with the focus instead.
    void closeWorkflowForms() override;

    // A window of the program other than the processing screen was hidden:
    // the focus passes on. Called by the driver's own watch of the windows.
    void windowHidden();
    // A window of the program other than the main one became active: the
    // window manager has placed the focus, the hand-over is over.
    void focusTaken();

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
    // How long after a window of the program closed an activation of the main
    // window is taken for the window manager passing the focus on.
    static constexpr qint64 kHandOverMs = 1000;
    void bringBackShownForm();
    qint64 lastClickMs_ = -1;
    qint64 lastHandOverMs_ = -1;
    std::unique_ptr<QObject> watch_; // sees the program's windows hide
    TfrmProcessing &processing_;
    TfrmInitCell &loading_;
};

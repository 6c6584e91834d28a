#include "workflow/workflowdriver.h"

#include "ui/cells/termocell.h"
#include "workflow/choosecell.h"
#include "workflow/initcell.h"
#include "workflow/processing.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>

WorkflowDriver::WorkflowDriver(TfrmProcessing &processing, TfrmInitCell &loading)
    : processing_(processing), loading_(loading)
{
    msClock = [] {
        static QElapsedTimer t = [] {
            QElapsedTimer e;
            e.start();
            return e;
        }();
        return t.elapsed();
    };
}

void WorkflowDriver::drive(TContainerCell *cell, int steps)
{
    processing_.driveCell(cell, steps);
}

bool WorkflowDriver::processingVisible() const
{
    return processing_.isVisible();
}

TContainerCell *WorkflowDriver::processingCell() const
{
    return processing_.CurCell;
}

void WorkflowDriver::setProcessingHeader(const QString &text)
{
    processing_.lblTime->setText(text);
}

void WorkflowDriver::showStepButton()
{
    if (processing_.isVisible())
        processing_.btnGo->show();
}

void WorkflowDriver::closeWorkflowForms()
{
    if (lastClickMs_ >= 0 && msClock() - lastClickMs_ < kClickActivationMs)
        return;
    if (processing_.isVisible())
        processing_.close();
    if (loading_.isVisible())
        loading_.close();
    if (processing_.frmChooseCell->isVisible())
        processing_.frmChooseCell->reject();
}

void WorkflowDriver::cellClicked(TContainerCell *cell)
{
    if (!cell)
        return;
    lastClickMs_ = msClock();
    if (cell->analysis) {
        processing_.showFor(cell);
    } else if (auto *termo = qobject_cast<TTermoCell *>(cell)) {
        loading_.showFor(termo);
    }
}

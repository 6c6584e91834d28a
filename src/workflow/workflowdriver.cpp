#include "workflow/workflowdriver.h"

#include "ui/cells/termocell.h"
#include "workflow/processing/choosecell.h"
#include "workflow/loading/initcell.h"
#include "workflow/processing/processing.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QPushButton>

namespace {
// Tells the driver when a top-level window of the program other than the
// processing screen is hidden (a dialog accepted, the loading form closed on
// its way to the processing screen, a message box answered), and when one of
// the program's windows other than the main one becomes active.
class HideWatch : public QObject {
public:
    HideWatch(WorkflowDriver &driver, QWidget &processing) : driver_(driver), processing_(processing)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if ((event->type() == QEvent::Hide || event->type() == QEvent::WindowActivate) && watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            if (!w->isWindow() || w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip)
                return false;
            if (event->type() == QEvent::Hide && w != &processing_)
                driver_.windowHidden();
            // A window of its own (they all have the main window above them)
            // took the focus: the hand-over is done.
            if (event->type() == QEvent::WindowActivate && w->parentWidget())
                driver_.focusTaken();
        }
        return false;
    }

private:
    WorkflowDriver &driver_;
    QWidget &processing_;
};
} // namespace

WorkflowDriver::WorkflowDriver(TfrmProcessing &processing, TfrmInitCell &loading)
    : processing_(processing), loading_(loading)
{
    watch_ = std::make_unique<HideWatch>(*this, processing);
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

WorkflowDriver::~WorkflowDriver() = default;

void WorkflowDriver::windowHidden()
{
    lastHandOverMs_ = msClock();
}

void WorkflowDriver::focusTaken()
{
    lastHandOverMs_ = -1;
}

void WorkflowDriver::bringBackShownForm()
{
    QWidget *shown = processing_.isVisible() ? static_cast<QWidget *>(&processing_)
                     : loading_.isVisible()  ? static_cast<QWidget *>(&loading_)
                                             : nullptr;
    if (!shown)
        return;
    shown->raise();
    shown->activateWindow();
}

void WorkflowDriver::closeWorkflowForms()
{
    const qint64 now = msClock();
    if (lastClickMs_ >= 0 && now - lastClickMs_ < kClickActivationMs)
        return;
    if (lastHandOverMs_ >= 0 && now - lastHandOverMs_ < kHandOverMs) {
        lastHandOverMs_ = -1; // one hand-over, one activation
        bringBackShownForm();
        return;
    }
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

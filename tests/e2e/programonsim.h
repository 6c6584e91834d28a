#pragma once
// The program's pieces wired as the application wires them (main window,
// loading and processing screens, workflow driver, template wizard, weight
// dialog and the link's owner) on a fresh database, talking to voren-sim on a
// pseudo-terminal. The window's own timers are stopped: the test runs the
// 100 ms unit-timer handling while it waits for the link, and the 1000 ms
// clock by hand for countdowns. Message boxes are answered through the
// workflow's test hooks.
#include "support/simprocess.h"
#include "support/asklog.h"
#include "support/operator.h"
#include "support/tempdb.h"

#include "workflow/archive/frmarxiv.h"
#include "workflow/archive/frmprotokol.h"
#include "app/program.h"
#include "scales/sform.h"
#include "db/database.h"
#include "db/settings.h"
#include "link/comengine.h"
#include "link/linkstate.h"
#include "model/analysis.h"
#include "ui/cells/coolcell.h"
#include "ui/cells/termocell.h"
#include "ui/main/frmmain.h"
#include "ui/main/soundoutput.h"
#include "workflow/processing/choosecell.h"
#include "workflow/loading/initcell.h"
#include "workflow/templates/mastergost.h"
#include "workflow/loading/mycombo.h"
#include "workflow/processing/processing.h"
#include "workflow/loading/referencelist.h"
#include "workflow/templates/templatestore.h"
#include "workflow/processing/weighinggrid.h"
#include "workflow/workflowdriver.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace e2e {

constexpr int kLinkWaitMs = 8000; // bound on every wait for the link or the unit

struct SilentSound : SoundOutput {
    void playTones(std::function<void()> done) override { done(); }
    void playAlarm() override {}
};

struct ProgramOnSim : ::testing::Test {
    TempDb tdb;
    AskLog asks;
    SimProcess sim;
    // The program as main() builds it; the names below are its forms.
    std::unique_ptr<Program> program;
    TfrmMain *frmMain = nullptr;
    TfrmInitCell *frmInitCell = nullptr;
    TfrmProcessing *frmProcessing = nullptr;
    Tsform *sform = nullptr;
    Tcomengine *comengine = nullptr;
    Tmastergost *mastergost = nullptr;
    WorkflowDriver *driver = nullptr;
    QStringList errors;
    QStringList mainMessages;
    int durationsRead = 0;
    const QString productName = QStringLiteral("Пшеница 'твёрдая'");
    const QString operatorName = QStringLiteral("O'Brien");
    int product = 0, oper = 0;

    void SetUp() override
    {
        ASSERT_TRUE(sim.started());
        settings::setsettings(QStringLiteral("com"), sim.linkPath());
        startProgram();
        product = frmInitCell->dsProduct->addName(productName);
        oper = frmInitCell->dsOperator->addName(operatorName);
    }

    // The program as at start-up (it restores the analyses in progress of the
    // database), its seams set, its link running; returns once the link read
    // the unit's timers. A test ends a program with program.reset(), as a
    // crash would end it, and starts the next with this.
    void startProgram()
    {
        comlink::resetShared();
        durationsRead = 0;
        program = std::make_unique<Program>(QStringLiteral(VOREN_BIN_DIR), false);
        frmMain = program->frmMain.get();
        frmInitCell = program->frmInitCell.get();
        frmProcessing = program->frmProcessing.get();
        sform = program->sform.get();
        comengine = program->comengine.get();
        mastergost = program->mastergost.get();
        driver = program->driver.get();
        // The seams a test replaces: the clocks (the window's timers are run
        // by hand), the sound, and every message box.
        frmMain->setTimersRunning(false);
        frmMain->setSoundOutput(std::make_unique<SilentSound>());
        frmMain->showMessage = [this](const QString &m) { mainMessages << m; };
        frmMain->showNotice = [this](const QString &m) { mainMessages << m; };
        frmMain->confirm = [](const QString &) { return false; };
        program->showError = [this](const QString &m) { errors << m; };
        auto readTime = comengine->syncreadtime;
        comengine->syncreadtime = [this, readTime] {
            if (readTime)
                readTime();
            ++durationsRead;
        };
        program->start();
        frmMain->show();
        frmMain->setTimersRunning(false);

        // The link reads the unit's timer durations back first; presets are
        // made only after those answers, and every column shows its state.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                frmMain->timtempTimer();
                for (int v : frmMain->shownTimer)
                    if (v == -1)
                        return false;
                return durationsRead >= 4;
            },
            kLinkWaitMs))
            << durationsRead;
    }

    void TearDown() override
    {
        program.reset();
        comlink::resetShared();
    }

    // Timer polls the unit has received: one more means the worker went
    // through a whole pass, which carries every write it had to send and
    // reads every byte the port had for it.
    int timerPolls() { return sim.command(QStringLiteral("count 0401")).toInt(); }
    // The positive sign that stands for "nothing more happened": the link
    // went through two more whole passes.
    void waitForTwoMorePasses()
    {
        const int polls = timerPolls();
        ASSERT_TRUE(QTest::qWaitFor([&] { return timerPolls() >= polls + 2; }, kLinkWaitMs))
            << "the link stopped polling the unit";
    }

    // The operator picks a method on the main screen; both chambers at their
    // first temperature, so the bottle data are checked at every step.
    void chooseMethod(const QString &name)
    {
        const int i = frmMain->cmbGOST->findText(name);
        ASSERT_GE(i, 0) << name.toStdString();
        frmMain->cmbGOST->setCurrentIndex(i);
        frmMain->cmbGOSTClick();
        ASSERT_TRUE(frmMain->cmbGOSTSelect());
        frmMain->cmbTemperature1->setCurrentIndex(0);
        frmMain->cmbTemperature2->setCurrentIndex(0);
    }

    // A click on a free cell and the loading form filled as the operator does.
    TAnalysis *loadCell(int n, const QString &np, bool preDry)
    {
        QTest::mouseClick(frmMain->cell(n), Qt::LeftButton);
        EXPECT_TRUE(frmInitCell->isVisible());
        frmInitCell->cmb1->setCurrentIndex(frmInitCell->cmb1->findText(productName));
        frmInitCell->cmb2->setCurrentIndex(frmInitCell->cmb2->findText(operatorName));
        frmInitCell->txtNp->setText(np);
        frmInitCell->vlaga->button(preDry ? 1 : 0)->click();
        QTest::mouseClick(frmInitCell->btnToProc, Qt::LeftButton);
        EXPECT_FALSE(frmInitCell->isVisible());
        EXPECT_TRUE(frmProcessing->isVisible());
        return frmMain->cell(n)->analysis;
    }

    void type(int row, int bottle, const char *keys)
    {
        operate::type(*frmProcessing, row, bottle, QString::fromUtf8(keys));
    }
    void bottle(int b, const char *number, const char *empty, const char *full)
    {
        operate::bottle(*frmProcessing, b, number, empty, full);
    }

    // The step button of the processing screen, as the operator clicks it.
    void step()
    {
        ASSERT_TRUE(frmProcessing->isVisible());
        ASSERT_TRUE(frmProcessing->btnGo->isVisible()) << frmProcessing->btnGo->text().toStdString();
        QTest::mouseClick(frmProcessing->btnGo, Qt::LeftButton);
    }

    // Waits until the unit acknowledged the preset of a column (1..4) and holds it.
    void expectPreset(int column, int minutes)
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return comlink::zaprostimewrite[column].count.load() == 0 && sim.timerDuration(column) == minutes * 60;
            },
            kLinkWaitMs))
            << "column " << column << ": unit holds " << sim.timerDuration(column) << " s, expected " << minutes * 60;
    }

    // A command to the unit (press / stop a column), then the 100 ms handling
    // runs until the analysis reached the stage.
    void unitAndWait(const QString &command, TAnalysis *a, int status)
    {
        ASSERT_EQ(sim.command(command), QStringLiteral("ok"));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                frmMain->timtempTimer();
                return a->Status == status;
            },
            kLinkWaitMs))
            << command.toStdString() << ": stage " << a->Status << ", expected " << status;
    }

    // The 1000 ms clock, n ticks.
    void seconds(int n)
    {
        for (int i = 0; i < n; ++i)
            frmMain->Timer1Timer();
    }

    // Opens a cooling slot and runs its countdown of the given minutes: the
    // step button shows only after the last second has passed.
    void coolDown(TCoolCell *slot, int minutes)
    {
        QTest::mouseClick(slot, Qt::LeftButton);
        ASSERT_TRUE(frmProcessing->isVisible());
        ASSERT_EQ(frmProcessing->CurCell, slot);
        EXPECT_FALSE(frmProcessing->btnGo->isVisible());
        seconds(minutes * 60);
        EXPECT_FALSE(frmProcessing->btnGo->isVisible());
        seconds(1);
        EXPECT_TRUE(frmProcessing->btnGo->isVisible());
    }

    // The chooser after pre-drying cooling picks cell n.
    void chooseCellOnExec(int n) { operate::chooseCellOnExec(asks, n); }

    static int templateId(const QString &name) { return operate::templateId(name); }
    static QList<operate::ArchiveRow> archiveRows() { return operate::archiveRows(); }
};

} // namespace e2e

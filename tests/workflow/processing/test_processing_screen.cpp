// The processing screen's state display, the weight dialog hook and a failed
// archive write.
#include "support/rig.h"

#include "db/database.h"
#include "db/settings.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>

namespace {
using Screen = Rig;
}

// Each case sets a status and the stop flag, calls showStatus, then checks the step button's
// visibility, caption and height and which of the two panels is shown.
TEST_F(Screen, StepButtonAndPanelsFollowTheStatus)
{
    // Every later step dereferences this analysis, so the test stops here if load returned null.
    TAnalysis *a = load(1, "ГОСТ 29143-91", 1, true);
    ASSERT_NE(a, nullptr);
    struct Case {
        int status;
        bool letStop;
        bool visible;
        const char *caption;
        // A pointer to the TfrmProcessing time field the button must line up with, read through
        // proc.*anchor in the loop.
        QLineEdit *TfrmProcessing::*anchor;
        bool dryingPanel;
    };
    // The rows follow one pattern. Statuses 1, 3, 5 and 7 always show the button. Statuses 2, 4
    // and 6 show it only when letStopProcess is set. The button sits level with the pre-drying
    // field for 1–2, the cooling field for 3–4 and the drying field from 5 on. The re91s panel
    // appears from status 5 on.
    const Case cases[] = {
        {1, false, true, "Начать подсушку", &TfrmProcessing::edPreDryTime, false},
        {2, false, false, "Закончить подсушку", &TfrmProcessing::edPreDryTime, false},
        {2, true, true, "Закончить подсушку", &TfrmProcessing::edPreDryTime, false},
        {3, false, true, "Начать охлаждение", &TfrmProcessing::edCoolTime, false},
        {4, false, false, "Закончить охлаждение", &TfrmProcessing::edCoolTime, false},
        {4, true, true, "Закончить охлаждение", &TfrmProcessing::edCoolTime, false},
        {5, false, true, "Начать cушку", &TfrmProcessing::edDryTime, true},
        {6, false, false, "Закончить сушку", &TfrmProcessing::edDryTime, true},
        {6, true, true, "Закончить сушку", &TfrmProcessing::edDryTime, true},
        {7, false, true, "Закончить измерения", &TfrmProcessing::edDryTime, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        a->Status = c.status;
        a->letStopProcess = c.letStop;
        proc.showStatus();
        // isVisibleTo(&proc) asks whether the button would be visible once the screen is, so the
        // check does not depend on the screen being shown.
        EXPECT_EQ(proc.btnGo->isVisibleTo(&proc), c.visible);
        EXPECT_EQ(proc.btnGo->text(), QString::fromUtf8(c.caption));
        EXPECT_EQ(proc.btnGo->y(), (proc.*c.anchor)->y());
        EXPECT_EQ(proc.re91s->isVisibleTo(&proc), c.dryingPanel);
        // EXPECT_NE against the same flag means re91p is shown exactly when re91s is hidden.
        EXPECT_NE(proc.re91p->isVisibleTo(&proc), c.dryingPanel);
    }
    a->Status = 1;
    proc.showStatus();
    // The expected status text has a line break between its heading and the state, and the method
    // caption ends in a space, so both comparisons are exact to those characters.
    EXPECT_EQ(proc.lblStatus->text(), QStringLiteral("Текущее состояние:\nПодготовка к подсушке"));
    EXPECT_EQ(proc.lblMetod->text(), QStringLiteral("ГОСТ 29143-91 с подсушиванием "));
}

// Five settings combinations decide whether focusing a weight cell calls the weight-dialog hook;
// only a true canusescale together with a true or missing usescales opens it.
TEST_F(Screen, WeightDialogOpensOnlyWithTheBalanceInUse)
{
    struct Case {
        const char *canUse, *use;
        bool opens;
    };
    // use null: the operator never chose; a balance set up counts as "on".
    const Case cases[] = {{"true", "true", true},
                          {"true", "false", false},
                          {"false", "true", false},
                          {"true", nullptr, true},
                          {"false", nullptr, false}};
    TAnalysis *a = load(1, "ГОСТ 9404-88", 2, false);
    ASSERT_NE(a, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.canUse) + " " + (c.use ? c.use : "never chosen"));
        // canusescale is written every round. usescales is either written or has its perefset row
        // deleted, so the null cases read no stored value at all.
        settings::setsettings(QStringLiteral("canusescale"), QString::fromLatin1(c.canUse));
        if (c.use)
            settings::setsettings(QStringLiteral("usescales"), QString::fromLatin1(c.use));
        else
            db::exec(QStringLiteral("delete from perefset where paramname=?"), {QStringLiteral("usescales")});
        // A new screen each round reads the settings just written and starts with an empty hook
        // log.
        TfrmProcessing screen(&main);
        QList<std::pair<int, int>> opened;
        // The hook only records row and bottle, so no real dialog blocks the test.
        screen.openWeightDialog = [&](int row, int bottle) { opened.push_back({row, bottle}); };
        screen.CurCell = main.cell(1);
        screen.FormShow();
        QLineEdit *e = screen.grid->edit(3, 2);
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        // Sending FocusIn straight to the cell at row 3, bottle 2 is what triggers the hook.
        QCoreApplication::sendEvent(e, &in);
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0);
        if (c.opens) {
            EXPECT_EQ(opened[0], (std::pair<int, int>{3, 2}));
            // entertoedit keeps the cell the pending weight belongs to; acceptWeight writes there
            // later.
            EXPECT_EQ(screen.entertoedit[0], 3);
            EXPECT_EQ(screen.entertoedit[1], 2);
        }
        if (c.opens) {
            // While the dialog is pending the cell is yellow. acceptWeight(17.25) writes "17.2500"
            // with the locale's separator, sets vesFullDo of buksa[2] to 17.25 and clears the
            // yellow.
            EXPECT_EQ(e->palette().color(QPalette::Base), QColor(Qt::yellow));
            screen.acceptWeight(17.25);
            EXPECT_EQ(e->text(), sep(QStringLiteral("17.2500")));
            EXPECT_FLOAT_EQ(a->buksa[2].vesFullDo, 17.25f);
            EXPECT_NE(e->palette().color(QPalette::Base), QColor(Qt::yellow));
        }
        // Ticking the box stores the choice.
        screen.usescales->click();
        EXPECT_EQ(settings::getsettings(QStringLiteral("usescales"), QString()),
                  screen.usescales->isChecked() ? QStringLiteral("true") : QStringLiteral("false"));
    }
}

TEST_F(Screen, FailedArchiveWriteKeepsTheMeasurement)
{
    TAnalysis *a = load(2, "ГОСТ 9404-88", 2, false);
    ASSERT_NE(a, nullptr);
    bottle(1, "1", "10", "15");
    bottle(2, "2", "10", "15");
    proc.btnGoClick();
    drive(main.cell(2), 1);
    drive(main.cell(2), 1);
    // Two drive calls on cell 2 after the step button must leave exactly one cooling slot, which
    // is what the failed write is then tried on.
    ASSERT_EQ(main.lstCool().size(), 1);
    // The product went from the reference list meanwhile (no result used it yet).
    init.dsProduct->remove(product);

    proc.showFor(main.lstCool().first());
    type(4, 1, "14.5");
    type(4, 2, "14.5");
    proc.btnGoClick();
    // The failure shows the archive message and writes no row. The analysis stays at status 7 in
    // the same cooling slot, so its weights are not lost.
    EXPECT_TRUE(asks.texts.last().startsWith(QStringLiteral("Не удалось записать результат в архив.")));
    EXPECT_TRUE(operate::archiveRows().isEmpty());
    EXPECT_EQ(a->Status, 7);
    ASSERT_EQ(main.lstCool().size(), 1);
    EXPECT_EQ(main.lstCool().first()->analysis, a);
}

TEST_F(Screen, DefaultTimesComeFromTheSamplesOwnMethod)
{
    TAnalysis *a = load(3, "ГОСТ 29143-91", 1, true);
    ASSERT_NE(a, nullptr);
    proc.close();
    // With all three times zeroed, showFor has to fill them in from a template.
    a->preDryTime = a->CoolTime = a->DryTime = 0;
    main.method = QStringLiteral("ГОСТ 13586.5-93"); // another method chosen meanwhile
    // Clearing the log means only times sent during showFor are counted.
    main.timesWritten.clear();
    proc.showFor(main.cell(3));
    EXPECT_EQ(proc.edPreDryTime->text(), QStringLiteral("30"));
    EXPECT_EQ(proc.edCoolTime->text(), QStringLiteral("30"));
    // 30, 30 and 120 are the standard values of the sample's own method; main.method now names a
    // different one.
    EXPECT_EQ(proc.edDryTime->text(), QStringLiteral("120"));
    EXPECT_EQ(a->DryTime, 120); // shown once, kept by the analysis
    EXPECT_EQ(a->CoolTime, 30);
    EXPECT_EQ(main.timesWritten, QList<int>{30}); // status 1: the pre-drying time goes to the unit
}

// The balance end to end: voren-sim's balance, in the unit's frames through
// the link and the FIFO, into the weight dialog opened from a weight cell of
// a running measurement with "Использовать весы" on; "Принять" fills the
// cell, the measurement runs to its archive row.
#include "programonsim.h"

#include "scales/balancemodels.h"
#include "workflow/archive/archivestore.h"

#include "db/percent4.h"
#include "scales/balanceparsers.h"
#include "workflow/processing/weighttyping.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

struct BalanceCase {
    const char *name;
    int model;
    bool splitLines; // every line in two frames, across the dialog's ticks
};

void PrintTo(const BalanceCase &c, std::ostream *os) { *os << c.name; }

const BalanceCase kBalances[] = {
    {"Cas", 0, false},
    {"AandD", 7, true},
    {"Ohaus5202", 12, false},
    {"CasMwp300", 10, true},
};

struct BalanceOnSim : e2e::ProgramOnSim {
    int model = 0;
    QTemporaryDir logs;

    void SetUp() override
    {
        settings::setsettings(QStringLiteral("canusescale"), QStringLiteral("true"));
        settings::setsettings(QStringLiteral("usescales"), QStringLiteral("true"));
        settings::setsettings(QStringLiteral("numscales"), QString::number(model));
        ProgramOnSim::SetUp();
        sform->setLogFolder(logs.path());
        ASSERT_EQ(sim.command(QStringLiteral("model %1").arg(model == 255 ? 0 : model)), QStringLiteral("ok"));
        ASSERT_EQ(sim.command(QStringLiteral("interval 40")), QStringLiteral("ok"));
    }

    // The weight dialog has closed and the processing screen is the active
    // window again, its events handled.
    bool waitForTheScreenAgain()
    {
        const bool back = QTest::qWaitFor([&] { return QApplication::activeWindow() == frmProcessing; }, 2000);
        QCoreApplication::processEvents();
        return back;
    }

    QLineEdit *enter(int row, int bottle)
    {
        QLineEdit *e = frmProcessing->grid->edit(row, bottle);
        frmProcessing->activateWindow();
        QTest::mouseClick(e, Qt::LeftButton);
        if (!sform->isVisible() && !e->hasFocus())
            e->setFocus(Qt::MouseFocusReason);
        return e;
    }

    // The balance shows `grams`; the operator enters the cell and presses
    // Enter once the dialog offers that reading.
    void weigh(int row, int bottle, double grams)
    {
        ASSERT_EQ(sim.command(QStringLiteral("weight %1").arg(grams, 0, 'f', 4)), QStringLiteral("ok"));
        QLineEdit *e = enter(row, bottle);
        ASSERT_TRUE(QTest::qWaitFor([&] { return sform->isVisible(); }, 2000)) << "row " << row;
        EXPECT_EQ(sform->Label2->isVisible(), row != 2);
        const auto w = [&] { return sform->ticker().acceptableWeight(); };
        ASSERT_TRUE(QTest::qWaitFor([&] { return w() && std::abs(*w() - grams) < 1e-9; }, e2e::kLinkWaitMs))
            << "row " << row << " shows " << sform->currw->text().toStdString();
        EXPECT_TRUE(sform->Button1->isEnabled());
        QTest::keyClick(sform, Qt::Key_Return);
        EXPECT_FALSE(sform->isVisible());
        EXPECT_EQ(e->text(), weighttyping::formatWeight(grams, weighttyping::weightLocale()));
        // The processing screen is active again and its cell got the focus
        // back: that is when the dialog could reopen, and it stays closed.
        ASSERT_TRUE(waitForTheScreenAgain()) << "row " << row;
        EXPECT_FALSE(sform->isVisible()) << "reopened after row " << row;
    }
};

struct Weighing : BalanceOnSim, ::testing::WithParamInterface<BalanceCase> {
    void SetUp() override
    {
        model = GetParam().model;
        BalanceOnSim::SetUp();
        if (GetParam().splitLines) {
            ASSERT_EQ(sim.command(QStringLiteral("linesplit on")), QStringLiteral("ok"));
        }
    }
};

} // namespace

// Without pre-drying: bottle 1 10 -> 20 -> 18.75 g, bottle 2 12 -> 22 ->
// 20.76 g; moisture (12.5 + 12.4) / 2 = 12.45 %, difference 0.1 %.
TEST_P(Weighing, BalanceReadingsReachTheTableAndTheArchiveRow)
{
    chooseMethod(QStringLiteral("ГОСТ 13586.5-93"));
    TAnalysis *a = loadCell(8, QStringLiteral("В-1"), false);
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(frmProcessing->usescales->isVisible());
    ASSERT_TRUE(frmProcessing->usescales->isChecked());
    type(1, 1, "11");
    type(1, 2, "12");
    weigh(2, 1, 10.0);
    weigh(3, 1, 20.0);
    weigh(2, 2, 12.0);
    weigh(3, 2, 22.0);
    EXPECT_EQ(frmProcessing->grid->edit(5, 1)->text(), weighttyping::formatWeight(10.0, weighttyping::weightLocale()));
    step();
    unitAndWait(QStringLiteral("press 3"), a, 6);
    unitAndWait(QStringLiteral("stop 3"), a, 7);
    ASSERT_EQ(frmMain->lstCool().size(), 1);
    TCoolCell *slot = frmMain->lstCool().first();
    seconds(60);
    QTest::mouseClick(slot, Qt::LeftButton);
    ASSERT_EQ(frmProcessing->CurCell, slot);
    weigh(4, 1, 18.75);
    weigh(4, 2, 20.76);
    step();
    const auto rows = archiveRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_DOUBLE_EQ(rows[0].vlaznost, percent4::round4(12.45));
    EXPECT_DOUBLE_EQ(rows[0].dW, percent4::round4(0.1));
    // The test's record says every weight came from the balance, and which.
    const QVector<archive::Row> listed = archive::rows();
    ASSERT_EQ(listed.size(), 1);
    const auto record = archive::recordOf(listed[0]);
    ASSERT_TRUE(record);
    ASSERT_EQ(record->bottles.size(), 2);
    for (const testrecord::Bottle &b : record->bottles)
        for (const testrecord::Mark *m : {&b.mEmpty, &b.mBefore, &b.mAfter}) {
            EXPECT_EQ(m->origin, testrecord::Origin::Balance) << b.no;
            EXPECT_EQ(m->balance, scales::namefromid(model)) << b.no;
            EXPECT_TRUE(m->when.isValid()) << b.no;
        }
    EXPECT_NEAR(record->bottles[1].after, 20.76, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Models, Weighing, ::testing::ValuesIn(kBalances),
                         [](const ::testing::TestParamInfo<BalanceCase> &i) { return std::string(i.param.name); });

TEST_F(BalanceOnSim, EscapeLeavesTheCellAndAStaleReadingIsNotOffered)
{
    chooseMethod(QStringLiteral("ГОСТ 13586.5-93"));
    ASSERT_NE(loadCell(8, QStringLiteral("В-2"), false), nullptr);
    weigh(2, 1, 10.0);
    ASSERT_EQ(sim.command(QStringLiteral("model off")), QStringLiteral("ok")); // the balance stops sending
    // Lines already on their way are drained while the dialog is closed.
    waitForTwoMorePasses();
    QLineEdit *e = enter(3, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sform->isVisible(); }, 2000));
    // The dialog has had every chance to show a stale reading: its ticks run
    // while the link goes through two more passes.
    waitForTwoMorePasses();
    // As the cell shows it with the dialog up (it left the cell's typing
    // when the dialog took the focus from the screen).
    const QString before = e->text();
    EXPECT_EQ(sform->currw->text(), QStringLiteral("Ожидайте"));
    EXPECT_FALSE(sform->Button1->isEnabled());
    QTest::keyClick(sform, Qt::Key_Return); // nothing to accept
    EXPECT_TRUE(sform->isVisible());
    QTest::keyClick(sform, Qt::Key_Escape);
    EXPECT_FALSE(sform->isVisible());
    EXPECT_EQ(e->text(), before);
    EXPECT_NE(e->palette().color(QPalette::Base), QColor(Qt::yellow));
    ASSERT_TRUE(waitForTheScreenAgain());
    EXPECT_FALSE(sform->isVisible());
}

// A reading the balance marks unsteady: the dialog says so, Enter asks
// once, "Нет" keeps the dialog up, "Да" takes the reading; with the balance
// steady again Enter takes it without a question.
TEST_F(BalanceOnSim, UnsteadyReadingIsTakenOnlyWhenConfirmed)
{
    chooseMethod(QStringLiteral("ГОСТ 13586.5-93"));
    ASSERT_NE(loadCell(8, QStringLiteral("В-3"), false), nullptr);
    QList<bool> answers;
    int asked = 0;
    sform->confirmUnsteady = [&] {
        ++asked;
        return !answers.isEmpty() && answers.takeFirst();
    };
    ASSERT_EQ(sim.command(QStringLiteral("steady off")), QStringLiteral("ok"));
    ASSERT_EQ(sim.command(QStringLiteral("weight 10.0000")), QStringLiteral("ok"));
    QLineEdit *e = enter(2, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sform->isVisible(); }, 2000));
    const auto shows = [&](double g) {
        const auto w = sform->ticker().acceptableWeight();
        return w && std::abs(*w - g) < 1e-9;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(10.0); }, e2e::kLinkWaitMs));
    EXPECT_EQ(sform->lblState->text(), QStringLiteral("Показание нестабильно"));
    answers = {false, true};
    QTest::keyClick(sform, Qt::Key_Return);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(sform->isVisible());
    QTest::keyClick(sform, Qt::Key_Return);
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(sform->isVisible());
    EXPECT_EQ(e->text(), weighttyping::formatWeight(10.0, weighttyping::weightLocale()));
    ASSERT_TRUE(waitForTheScreenAgain());

    ASSERT_EQ(sim.command(QStringLiteral("steady on")), QStringLiteral("ok"));
    weigh(2, 2, 12.0); // steady: Enter takes it at once
    EXPECT_EQ(asked, 2);
}

struct TeachingOnSim : BalanceOnSim {
    void SetUp() override
    {
        model = 255;
        BalanceOnSim::SetUp();
    }
};

TEST_F(TeachingOnSim, CaptureFileHoldsTheBalanceOutput)
{
    chooseMethod(QStringLiteral("ГОСТ 13586.5-93"));
    ASSERT_NE(loadCell(8, QStringLiteral("В-3"), false), nullptr);
    ASSERT_EQ(sim.command(QStringLiteral("weight 12.5")), QStringLiteral("ok"));
    enter(2, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sform->isVisible(); }, 2000));
    const QString path = logs.filePath(QStringLiteral("log.log"));
    const auto captured = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return captured().count("ST,GS  12.500 g S \r\n") >= 2; }, e2e::kLinkWaitMs))
        << captured().toStdString();
    EXPECT_EQ(sform->currw->text(), QString::fromUtf8(scales::kTeachingText));
    EXPECT_FALSE(sform->Button1->isEnabled());
    QTest::keyClick(sform, Qt::Key_Escape);
    EXPECT_FALSE(QFile::exists(logs.filePath(QStringLiteral("linelog.log"))));
}

struct CasMwpOnSim : BalanceOnSim {
    void SetUp() override
    {
        model = 10;
        BalanceOnSim::SetUp();
    }
};

// CAS MWP-300 lines from the simulator: the status field alone decides the
// steadiness colour, the number field with its sign alone is the weight.
TEST_F(CasMwpOnSim, StatusFieldAndNumberFieldDecideWhatIsShown)
{
    chooseMethod(QStringLiteral("ГОСТ 13586.5-93"));
    ASSERT_NE(loadCell(8, QStringLiteral("В-4"), false), nullptr);
    ASSERT_EQ(sim.command(QStringLiteral("weight 12.345")), QStringLiteral("ok"));
    enter(2, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sform->isVisible(); }, 2000));
    const QColor steadyColour = QGuiApplication::palette().color(QPalette::Button);
    const auto shows = [&](const QString &text, bool steady) {
        return QTest::qWaitFor(
            [&] {
                return sform->currw->text() == text &&
                       (sform->Panel1->palette().color(QPalette::Window) == steadyColour) == steady;
            },
            e2e::kLinkWaitMs);
    };
    const QString reading = weighttyping::formatWeight(12.345, weighttyping::weightLocale());
    const struct {
        const char *field;
        bool steady;
    } statuses[] = {{"US", false}, {"ST", true}, {"GS", false}, {"S", true}, {"U", false}};
    for (const auto &s : statuses) {
        ASSERT_EQ(sim.command(QStringLiteral("statusfield %1").arg(QLatin1String(s.field))), QStringLiteral("ok"));
        EXPECT_TRUE(shows(reading, s.steady)) << s.field << " shows " << sform->currw->text().toStdString();
        EXPECT_TRUE(sform->Button1->isEnabled()) << s.field; // an unsteady reading may be taken too
    }

    ASSERT_EQ(sim.command(QStringLiteral("model off")), QStringLiteral("ok"));
    const struct {
        const char *line;
        QString shown;
        bool steady;
        bool acceptable;
    } lines[] = {
        {"S,-  S5.221 g", QString::fromUtf8(scales::kConvertError), true, false},
        {"US,+  17.000 g-", weighttyping::formatWeight(17.0, weighttyping::weightLocale()), false, true},
        {"ST,-   5.221 g", QString::fromUtf8(scales::kNegativeText), true, false},
    };
    for (const auto &l : lines) {
        ASSERT_EQ(sim.command(QStringLiteral("rawline %1").arg(QLatin1String(l.line))), QStringLiteral("ok"));
        EXPECT_TRUE(shows(l.shown, l.steady)) << l.line << " shows " << sform->currw->text().toStdString();
        EXPECT_EQ(sform->Button1->isEnabled(), l.acceptable) << l.line;
    }
    QTest::keyClick(sform, Qt::Key_Escape);
    EXPECT_FALSE(sform->isVisible());
}

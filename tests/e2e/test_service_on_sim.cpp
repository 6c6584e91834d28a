// The settings dialog, the heater service dialog and the service views on the
// program as main() builds it, talking to voren-sim: what the unit receives,
// and what it must not receive.
#include "programonsim.h"

#include "ui/service/ctemp.h"
#include "ui/service/form8.h"
#include "ui/service/formset.h"
#include "ui/service/radiogroup.h"
#include "ui/service/sten.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QSlider>
#include <QSpinBox>

namespace {

// Hooks are swapped in SetUp so that dialogs and link restarts are recorded rather than shown. The
// messages, infos and warnings lists collect every text the dialogs would display. A test can
// therefore count them without a modal box blocking it.
struct ServiceOnSim : e2e::ProgramOnSim {
    Tformset *formset = nullptr;
    Tsten *sten = nullptr;
    int restarts = 0;
    QStringList messages, infos, warnings;

    void SetUp() override
    {
        e2e::ProgramOnSim::SetUp();
        // A fatal failure in the base SetUp leaves the program unusable, so the hooks are not
        // installed.
        if (HasFatalFailure())
            return;
        formset = program->formset.get();
        sten = program->sten.get();
        // The original restartLink is copied before it is replaced. The wrapper can then count the
        // call and still restart the link, which the changed-port test needs so the second unit
        // gets connected.
        auto restart = formset->restartLink;
        formset->restartLink = [this, restart] {
            ++restarts;
            restart();
        };
        formset->showMessage = [this](const QString &m) { messages << m; };
        sten->showInfo = [this](const QString &m) { infos << m; };
        sten->showWarning = [this](const QString &m) { warnings << m; };
    }

    // Reads one write counter from the simulator's status. "writes", then anything, then the kind
    // at a word start, then "=digits". For "volume" this matches "volume=2" and not "xvolume=2".
    static int writes(SimProcess &s, const char *kind)
    {
        return s.statusNumber(QStringLiteral("writes .*\\b%1=(\\d+)").arg(QLatin1String(kind)));
    }
    static int portSetups(SimProcess &s) { return s.statusNumber(QStringLiteral("port-setups=(\\d+)")); }
    // Durations and volume are only sent when known, so the dialog is usable only once all four
    // durations and the volume have been reported. The ASSERT ends this helper only, not the
    // calling test.
    void showFormsetAndWaitForTheUnit()
    {
        formset->show();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (int d = 0; d < 4; ++d)
                    if (!formset->durationKnown(d))
                        return false;
                return formset->volumeKnown();
            },
            e2e::kLinkWaitMs));
    }
    // selectAll makes the typed digits replace the shown value instead of being appended to it.
    void typeMinutes(int d, int minutes)
    {
        QSpinBox *s = formset->st[static_cast<std::size_t>(d)];
        s->setFocus();
        s->selectAll();
        QTest::keyClicks(s, QString::number(minutes));
    }
    // The state label is empty and the Wi-Fi name is filled once the unit's values have arrived.
    // On timeout the label's text explains why.
    void showStenAndWaitForTheUnit()
    {
        sten->show();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return sten->lblState->text().isEmpty() && !sten->wifiname->text().isEmpty();
            },
            e2e::kLinkWaitMs))
            << sten->lblState->text().toStdString();
    }
};

} // namespace

TEST_F(ServiceOnSim, SaveWithTheSamePortSendsVolumeDurationsAndPortSetup)
{
    const int setupsBefore = portSetups(sim);
    showFormsetAndWaitForTheUnit();
    // 2460 s is shown in minutes: 2460 / 60 = 41.
    EXPECT_EQ(formset->st[0]->value(), 41); // the unit's 2460 s
    EXPECT_EQ(formset->tracksoundlevel->value(), 128);
    // Minutes become seconds for the unit: 1000 gives 60000 s, 5 gives 300 s.
    typeMinutes(0, 1000);
    typeMinutes(1, 5);
    formset->tracksoundlevel->setValue(77);
    QTest::mouseClick(formset->Button1, Qt::LeftButton);
    EXPECT_FALSE(formset->isVisible());
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();

    // Simulator timers are numbered from 1, so dialog field 0 is timer 1. The port-setup counter
    // must rise as well, since saving with the same port still sends a port setup.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return sim.timerDuration(1) == 60000 && sim.timerDuration(2) == 300 &&
                   sim.statusNumber(QStringLiteral("volume=(\\d+)")) == 77 && portSetups(sim) > setupsBefore;
        },
        e2e::kLinkWaitMs))
        << sim.command(QStringLiteral("status")).toStdString();
    // Timer 3 was not edited and keeps the unit's own value.
    EXPECT_EQ(sim.timerDuration(3), 2460);
    EXPECT_EQ(restarts, 0);
    // The stored device path is kept as it stands.
    EXPECT_EQ(settings::getsettings(QStringLiteral("com"), QString()), sim.linkPath());
}

// Pointing SpinEdit1 at a second simulator must restart the link exactly once and store the new
// path. The new unit then receives the typed durations: 420, 480, 540 and 600 s.
TEST_F(ServiceOnSim, ChangedPortRestartsTheLinkAndTheNewUnitGetsTheUserDurations)
{
    SimProcess sim2;
    ASSERT_TRUE(sim2.started());
    showFormsetAndWaitForTheUnit();
    for (int d = 0; d < 4; ++d)
        typeMinutes(d, 7 + d);
    formset->SpinEdit1->setEditText(sim2.linkPath());
    QTest::mouseClick(formset->Button1, Qt::LeftButton);
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(settings::getsettings(QStringLiteral("com"), QString()), sim2.linkPath());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (int d = 0; d < 4; ++d)
                if (sim2.timerDuration(d + 1) != (7 + d) * 60)
                    return false;
            return portSetups(sim2) >= 1;
        },
        e2e::kLinkWaitMs))
        << sim2.command(QStringLiteral("status")).toStdString();
    // The restart's start value never replaced them.
    for (int d = 0; d < 4; ++d)
        EXPECT_EQ(comlink::timeset[d].load(), (7 + d) * 60);
}

// With the unit silent, durations, volume and heater values are never known. Both dialogs refuse
// with exactly one text each, and no write of any kind may reach the unit.
TEST_F(ServiceOnSim, NothingIsWrittenForValuesTheUnitNeverReported)
{
    ASSERT_EQ(sim.command(QStringLiteral("silent unit on")), QStringLiteral("ok"));
    const int setupsBefore = portSetups(sim);
    formset->show();
    QTest::mouseClick(formset->Button1, Qt::LeftButton);
    ASSERT_EQ(messages.size(), 1);
    sten->show();
    QTest::mouseClick(sten->Button1, Qt::LeftButton);
    ASSERT_EQ(warnings.size(), 1);
    // The port-setup packet goes; the writes would follow it in the same pass.
    ASSERT_TRUE(QTest::qWaitFor([&] { return portSetups(sim) > setupsBefore; }, e2e::kLinkWaitMs));
    // Two more link passes give any write queued after the port setup time to appear before the
    // counters are read.
    waitForTwoMorePasses();
    for (const char *kind : {"durations", "volume", "heater", "ssid", "variant"})
        EXPECT_EQ(writes(sim, kind), 0) << kind;
}

TEST_F(ServiceOnSim, HeatersAndWifiNameReachTheUnitAndAreConfirmed)
{
    showStenAndWaitForTheUnit();
    EXPECT_EQ(sten->wifiname->text(), QStringLiteral("VOREN8-SIM"));
    EXPECT_EQ(sten->Nvoren->itemIndex(), 0);
    const struct {
        int top, bottom;
        const char *raw;
    } rows[] = {{8000, 0, "250,8250"}, {4000, 4000, "4250,4250"}};
    for (const auto &r : rows) {
        infos.clear();
        sten->topheat->setValue(r.top);
        sten->bottomheat->setValue(r.bottom);
        sten->wifiname->setText(QStringLiteral("VOREN_LAB"));
        QTest::mouseClick(sten->Button1, Qt::LeftButton);
        // The loop waits for the confirmation to end before checking that the single success text
        // arrived.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sten->confirming(); }, e2e::kLinkWaitMs));
        EXPECT_EQ(infos, QStringList{QStringLiteral("Выполнено")}) << warnings.join('|').toStdString();
        EXPECT_EQ(sim.statusField(QStringLiteral("heater=(\\S+)")), QString::fromLatin1(r.raw));
    }
    // On the wire the name is padded to 16 bytes.
    EXPECT_EQ(sim.statusField(QStringLiteral("ssid-hex=(\\S+)")),
              QStringLiteral("564f52454e5f4c4142") + QStringLiteral("00").repeated(7));

    // Seventeen characters: refused, nothing sent.
    const int sent = writes(sim, "ssid") + writes(sim, "heater") + writes(sim, "variant");
    sten->wifiname->setText(QStringLiteral("VOREN_12345678901"));
    QTest::mouseClick(sten->Button1, Qt::LeftButton);
    ASSERT_EQ(warnings.size(), 1);
    waitForTwoMorePasses();
    EXPECT_EQ(writes(sim, "ssid") + writes(sim, "heater") + writes(sim, "variant"), sent);
}

// Service mode and usedtemp must be on for the main-screen ticks to log and chart. chartclear
// false keeps earlier chart points.
TEST_F(ServiceOnSim, MainScreenClocksFeedTheChartAndTheHeatUpLog)
{
    frmMain->serviceMode = true;
    frmMain->usedtemp = true;
    program->ctemp->pages().chartclear = false;
    ASSERT_EQ(sim.command(QStringLiteral("temp 1 55.5")), QStringLiteral("ok"));
    ASSERT_EQ(sim.command(QStringLiteral("temp 2 44.4")), QStringLiteral("ok"));
    // The ticks read comlink::temperature, so the test waits until both simulated values have
    // arrived.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return comlink::temperature[1].load() > 55 && comlink::temperature[2].load() > 44; },
        e2e::kLinkWaitMs));
    frmMain->timtempTimer();
    EXPECT_TRUE(program->Form8->Memo1->toPlainText().contains(QStringLiteral("; Контроллер №1 ")));
    EXPECT_TRUE(program->Form8->Memo1->toPlainText().contains(QStringLiteral("; Контроллер №2 ")));
    const std::size_t afterChange = program->ctemp->pages().points().size();
    EXPECT_GE(afterChange, 1u);
    // One Timer1Timer tick adds exactly one chart point after those from timtempTimer.
    frmMain->Timer1Timer();
    EXPECT_EQ(program->ctemp->pages().points().size(), afterChange + 1);
}

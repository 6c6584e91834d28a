// The clock (1000 ms), the unit-timer handling (100 ms), timer presets and
// the sounds of the main screen.
#include "ui/main/frmmain.h"

#include "link/linkstate.h"
#include "link/rdtsc.h"
#include "model/analysis.h"
#include "ui/cells/coolcell.h"
#include "ui/cells/termocell.h"
#include "model/tick.h"
#include "ui/main/timetext.h"

#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <QTimer>
#include <QToolButton>
#include <QtDebug>

namespace {
constexpr int kAlarmCycle = 19;   // ticks of 100 ms: the alarm rings every 1.9 s
constexpr int kBlinkRed = 9;
constexpr int kMaxPresetMinutes = 1092; // 16-bit seconds below the unit's state values

// Sets a flag for as long as the scope lives, even when a step throws.
class DrivenScope {
public:
    explicit DrivenScope(int &flag) : flag_(flag) { flag_ = -1; }
    ~DrivenScope() { flag_ = 0; }
    DrivenScope(const DrivenScope &) = delete;
    DrivenScope &operator=(const DrivenScope &) = delete;

private:
    int &flag_;
};
} // namespace

QString TfrmMain::gettimetimer(std::uint16_t time) { return timetext::gettimetimer(time); }

QString TfrmMain::gettimefromcell(int nocell) const
{
    if (nocell < 1 || nocell > 12)
        return QString();
    const auto v = static_cast<std::uint16_t>(comlink::timerleft[(nocell - 1) / 3].load());
    return timetext::cellTimerText(v);
}

void TfrmMain::setzapros(Trepzapros &z, int countrepeat, int delayMs) { z.arm(countrepeat, delayMs, ReadTimeStamp()); }

void TfrmMain::writetimecell(TContainerCell *c, int minutes) { writetimecell(static_cast<TContainerCellBase *>(c), minutes); }

void TfrmMain::writetimecell(TContainerCellBase *c, int minutes)
{
    if (!c || !c->analysis)
        return;
    const int n = c->analysis->ncell;
    if (n < 1 || n > 12)
        return;
    if (minutes > kMaxPresetMinutes || minutes < 0) {
        qWarning("writetimecell: %d minutes do not fit the unit timer; %d sent", minutes, kMaxPresetMinutes);
        minutes = minutes < 0 ? 0 : kMaxPresetMinutes;
    }
    const int d = (n - 1) / 3;
    comlink::timesetHeld[d].store(1);
    comlink::timeset[d].store(static_cast<std::uint16_t>(minutes * 60));
    comlink::needtimewrite.store(1);
    for (int i = 1; i <= 4; ++i)
        setzapros(comlink::zaprostimewrite[i], 7, 100);
}

void TfrmMain::showProcessingStepButton()
{
    if (driver_ && driver_->processingVisible())
        driver_->showStepButton();
}

void TfrmMain::Ring()
{
    if (!sound_)
        return;
    // Several cells may ring in the same tick while a sequence still plays:
    // each gets its own sequence, one after another. The wait is bounded so
    // twelve cells ringing every second cannot pile up minutes of sound.
    if (beeping) {
        if (queuedRings_ < kMaxQueuedRings)
            ++queuedRings_;
        return;
    }
    beeping = true;
    sound_->playTones([this] { ringFinished(); });
}

void TfrmMain::ringFinished()
{
    beeping = false;
    if (queuedRings_ > 0) {
        --queuedRings_;
        Ring();
    }
}

void TfrmMain::btnSoundClick()
{
    // Three sequences with a pause of 200 ms between them, without holding
    // up the window.
    Ring();
    QTimer::singleShot(400, this, [this] { Ring(); });
    QTimer::singleShot(800, this, [this] { Ring(); });
}

void TfrmMain::Timer1Timer()
{
    const QDateTime now = clock();
    const QLocale locale;
    lblDate->setText(locale.toString(now.date(), QLocale::ShortFormat));
    lblTime->setText(now.time().toString(QStringLiteral("hh:mm")));

    if (driver_ && driver_->processingVisible()) {
        const QString stamp = locale.toString(now.date(), QLocale::ShortFormat) + QStringLiteral("  ")
            + now.time().toString(QStringLiteral("hh:mm:ss"));
        TContainerCell *current = driver_->processingCell();
        if (auto *tc = dynamic_cast<TTermoCell *>(current))
            driver_->setProcessingHeader(QStringLiteral("Ячейка %1\t").arg(tc->no) + stamp + QStringLiteral("\tt = ")
                                         + chamberTemperatureText(tc->no) + QStringLiteral(" °C"));
        else if (current)
            driver_->setProcessingHeader(QStringLiteral("Охлаждение\t") + stamp);
    }

    for (int n = 1; n <= cellCount; ++n) {
        TTermoCell *c = cellAt(n);
        if (c && c->analysis) {
            // The chamber through a heating stage, for the test's record.
            if (testrecord::Stage *s = c->analysis->record.running(); s && s->heating())
                s->observe(now, chamberReading(n), chamberSetpoint(n));
            model::containerTimerCheck(c);
        }
        if (c)
            c->refreshIfChanged();
    }
    // A copy: a tick never changes the list, but the slots are owned elsewhere.
    const QList<TCoolCell *> coolSlots = lstCool_;
    for (TCoolCell *s : coolSlots) {
        model::containerTimerCheck(s);
        s->refreshIfChanged();
    }

    const QString err = comlink::serialerror();
    const QString caption = err.isEmpty() ? QStringLiteral("ВОРЕН") : QStringLiteral("ВОРЕН: ошибка блока коммуникации ") + err;
    if (caption != shownCaption_) {
        setWindowTitle(caption);
        shownCaption_ = caption;
    }
    // Only the cells whose painting changed are repainted (above); labels
    // and buttons repaint themselves when their text changes.
    if (usedtemp && serviceMode && chartFeed)
        chartFeed();
}

void TfrmMain::setTimerGlyph(int d, const QString &file)
{
    QToolButton *b = timerButtons[static_cast<std::size_t>(d)];
    b->setIcon(file.isEmpty() ? QIcon() : QIcon(glyphs_.get(file)));
}

void TfrmMain::driveColumn(int d, bool idle)
{
    DrivenScope driven(unitDriven_[static_cast<std::size_t>(d)]);
    for (int n = 3 * d + 1; n <= 3 * d + 3; ++n) {
        TTermoCell *c = cellAt(n);
        if (!c || !c->analysis || !c->analysis->checkData())
            continue;
        if (!idle) {
            driver_->drive(c, 1);
            logEntry(QStringLiteral(" timtempTimer: 5 кнопка +%1").arg(d));
        } else if (c->analysis->Status == 2) {
            logEntry(QStringLiteral(" timtempTimer: 2 кнопка +%1").arg(d));
            driver_->drive(c, 2);
        } else if (c->analysis->Status == 6) {
            logEntry(QStringLiteral(" timtempTimer: 3 кнопка +%1").arg(d));
            driver_->drive(c, 1);
        }
    }
}

void TfrmMain::timtempTimer()
{
    alarmTick = (alarmTick + 1) % kAlarmCycle;

    bool alarm = false;
    for (int d = 0; d < 4; ++d)
        alarm = alarm || (shownTimer[static_cast<std::size_t>(d)] == 0 && alarmTick == 0);
    if (alarm && sound_)
        sound_->playAlarm(); // one start per cycle, however many timers finished

    for (int d = 0; d < 4; ++d) {
        if (heldUntilRead_[static_cast<std::size_t>(d)]) {
            if (!comlink::timerread[d].load())
                continue;
            heldUntilRead_[static_cast<std::size_t>(d)] = false;
        }
        int &shown = shownTimer[static_cast<std::size_t>(d)];
        QToolButton *button = timerButtons[static_cast<std::size_t>(d)];
        const int v = static_cast<std::uint16_t>(comlink::timerleft[d].load());
        if (v == 0 || v == timetext::kSilent) {
            if (shown != v) {
                shown = v;
                logEntry(QStringLiteral(" timtempTimer: 1 кнопка +%1").arg(d));
            }
        } else if (v == timetext::kIdle) {
            if (shown != v) {
                shown = v;
                setTimerGlyph(d, QStringLiteral("clockidle.bmp"));
                button->setText(QString());
                driveColumn(d, true);
            }
        } else if (shown != v) {
            if (shown != timetext::kCounting) {
                shown = timetext::kCounting;
                setTimerGlyph(d, QString());
                driveColumn(d, false);
            }
            button->setText(gettimetimer(static_cast<std::uint16_t>(v)));
        }
        if (shown == 0 || v == timetext::kSilent) {
            if (alarmTick == 0) {
                setTimerGlyph(d, QStringLiteral("clockblack.bmp"));
                button->setText(QString());
            } else if (alarmTick == kBlinkRed) {
                setTimerGlyph(d, QStringLiteral("clockred.bmp"));
                button->setText(QString());
            }
        }
    }

    if (isVisible() && usedtemp) {
        if (heatFeed)
            heatFeed();
        updateChamberLabels();
    }
    // Whatever this tick or the operator changed reaches the journal of
    // analyses in progress within one tick.
    if (persistAnalyses)
        persistAnalyses();
}

void TfrmMain::updateChamberLabels()
{
    const QLocale locale;
    QLabel *labels[3] = {nullptr, lblTemperature1Red, lblTemperature2red};
    for (int n = 1; n <= 2; ++n) {
        QString text;
        if (!comlink::online[n].load()) {
            text = QStringLiteral("t= Ошибка");
        } else {
            const double t = comlink::temperature[n].load();
            if (t != -555.0)
                text = QStringLiteral("t=") + locale.toString(t, 'f', 1) + QStringLiteral("˚C");
        }
        if (labels[n]->text() != text)
            labels[n]->setText(text);
    }
}

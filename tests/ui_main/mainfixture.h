#pragma once
// A main window on a fresh database with its timers stopped, sounds counted,
// messages collected and every analysis loaded with complete data.
#include "support/methodvariant.h"
#include "support/tempdb.h"
#include "link/linkstate.h"
#include "model/analysis.h"
#include "ui/cells/coolcell.h"
#include "ui/cells/termocell.h"
#include "ui/main/frmmain.h"

#include <QComboBox>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <memory>

struct CountingSound : SoundOutput {
    int *tones;
    int *alarms;
    CountingSound(int *t, int *a) : tones(t), alarms(a) {}
    void playTones(std::function<void()> done) override
    {
        ++*tones;
        done();
    }
    void playAlarm() override { ++*alarms; }
};

struct MainFixture : testing::Test {
    TempDb tempdb;
    std::unique_ptr<TfrmMain> w;
    int tones = 0, alarms = 0;
    QStringList messages, notices;
    int confirms = 0;
    bool confirmAnswer = false;

    void SetUp() override
    {
        comlink::resetShared();
        w = std::make_unique<TfrmMain>(QStringLiteral(VOREN_BIN_DIR), false);
        w->setTimersRunning(false);
        w->setSoundOutput(std::make_unique<CountingSound>(&tones, &alarms));
        w->showMessage = [this](const QString &m) { messages.append(m); };
        w->showNotice = [this](const QString &m) { notices.append(m); };
        w->confirm = [this](const QString &) {
            ++confirms;
            return confirmAnswer;
        };
    }
    void TearDown() override
    {
        w.reset();
        comlink::resetShared();
    }

    // Shows the window (runs its show handler: templates, lastused, method choice).
    void show()
    {
        w->show();
        w->setTimersRunning(false);
    }

    // An analysis in measuring cell n at the given stage, with complete data.
    TAnalysis *load(int n, int status, int variant = 1)
    {
        auto *a = new TAnalysis;
        setVariant(*a, variant);
        a->strNp = QStringLiteral("П-%1").arg(n);
        a->preDryTime = 30;
        a->CoolTime = 20;
        a->DryTime = 40;
        for (int k = 1; k <= 4; ++k) {
            a->buksa[k].strNB = QString::number(10 * n + k);
            a->buksa[k].ves = 10;
            a->buksa[k].vesFullDo = 15;
            a->buksa[k].vesFullPosle = 14.5f;
        }
        a->gost = w->methodIndex() < 0 ? 0 : w->methodIndex();
        a->strMetod = w->methodText();
        a->ncell = n;
        TTermoCell *c = w->cell(n);
        c->analysis = a;
        a->containerCell = c;
        a->Status = status;
        a->changeStatus(status);
        return a;
    }

    // Sets unit timer d and runs the 100 ms handler once.
    void unitTimer(int d, int value)
    {
        comlink::timerleft[d].store(static_cast<std::int16_t>(value));
        w->timtempTimer();
    }
    void ticks100(int n)
    {
        for (int i = 0; i < n; ++i)
            w->timtempTimer();
    }
};

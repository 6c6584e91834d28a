#pragma once
// The link's owner against voren-sim: a fresh database naming the
// simulator's port, the shared state reset, errors of the set-point check
// counted, and helpers to drive the simulator and drain the balance FIFO.
#include "db/settings.h"
#include "link/comengine.h"
#include "link/linkstate.h"
#include "linktesthelpers.h"
#include "support/simprocess.h"
#include "support/tempdb.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace comlink;

namespace {

class WithSim : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetShared();
        ASSERT_TRUE(sim_.started());
        settings::setsettings(QStringLiteral("com"), sim_.linkPath());
        engine_ = std::make_unique<Tcomengine>(&ui_);
        engine_->errpotoktemp = [this] { errors_.fetch_add(1); };
    }
    void TearDown() override
    {
        engine_.reset();
        resetShared();
    }
    void ok(const QString &cmd) { EXPECT_EQ(sim_.command(cmd), QStringLiteral("ok")) << cmd.toStdString(); }

    // The simulator's answer to "count PAIRS": commands of that beginning received.
    int received(const QString &pairs) { return sim_.command(QStringLiteral("count ") + pairs).toInt(); }
    // Balance lines the simulator has made so far.
    int linesMade() { return sim_.statusNumber(QStringLiteral(" lines=(\\d+)")); }

    QString drainFifo()
    {
        TFIFOStream &f = engine_->input2();
        const int n = f.BufferReadSize();
        QByteArray b(n, '\0');
        f.Read(b.data(), n);
        return QString::fromLatin1(b);
    }

    TempDb db_;
    SimProcess sim_;
    QObject ui_;
    std::unique_ptr<Tcomengine> engine_;
    std::atomic<int> errors_{0};
};

} // namespace

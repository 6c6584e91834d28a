// The cost of the journal of analyses in progress on a real ulma.db file in a
// temporary folder: one Recorder::sync that writes one changed analysis (a
// weight changed since the last tick), and a sync with nothing changed over
// twelve loaded analyses (what most 100 ms ticks do). The file has the
// journal's own settings: write-ahead log, synchronous=FULL (every commit
// flushed to the disk). The same write with synchronous=NORMAL (no flush at
// commit) is measured too, only for comparison: the difference is the flush.
// The program commits without waiting for the disk and forces the log to the
// disk on a thread of its own: the UI thread's share is measured on its own.
//
//   bench_journal --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include "../tests/support/fakemainscreen.h"
#include "../tests/support/tempdb.h"

#include "db/database.h"
#include "model/analysis.h"
#include "ui/main/journalscreen.h"
#include "recovery/journalflusher.h"
#include "workflow/loading/referencelist.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

// Twelve analyses with their weights typed, one in each cell, written once.
struct Loaded {
    TempDb tdb;
    FakeMainScreen main;
    journal::Recorder recorder;
    std::vector<std::unique_ptr<TAnalysis>> analyses;

    explicit Loaded(const char *synchronous)
    {
        journal::ensureTable();
        QSqlDatabase c = db::connection();
        db::exec(c, QStringLiteral("PRAGMA synchronous=%1").arg(QLatin1String(synchronous)));
        ReferenceList products(ReferenceList::Kind::Products);
        ReferenceList operators(ReferenceList::Kind::Operators);
        const int product = products.addName(QStringLiteral("Пшеница"));
        const int oper = operators.addName(QStringLiteral("Иванов"));
        for (int n = 1; n <= 12; ++n) {
            auto a = std::make_unique<TAnalysis>();
            a->idProduct = product;
            a->idOper = oper;
            a->strProduct = QStringLiteral("Пшеница");
            a->strOper = QStringLiteral("Иванов");
            a->strNp = QStringLiteral("П-%1").arg(n);
            a->strMetod = QStringLiteral("ГОСТ 13586.5-93");
            a->gost = 1;
            a->ncell = n;
            a->DryTime = 40;
            for (int b = 1; b <= 2; ++b) {
                a->buksa[b].strNB = QString::number(n * 10 + b);
                a->buksa[b].ves = 10.0f + float(b);
                a->buksa[b].vesFullDo = 20.0f + float(b);
            }
            a->changeStatus(5);
            main.cell(n)->analysis = a.get();
            a->containerCell = main.cell(n);
            analyses.push_back(std::move(a));
        }
        if (!recorder.sync(journal::entriesOf(main)))
            throw db::DbError(QStringLiteral("first write failed"));
    }
};

// One weight changes between two ticks: one row is rewritten and committed.
void oneChangedAnalysis(benchmark::State &state, const char *synchronous)
{
    Loaded l(synchronous);
    TAnalysis &a = *l.analyses[4];
    float w = 20.0f;
    for (auto _ : state) {
        state.PauseTiming();
        w = w >= 30.0f ? 20.0f : w + 0.01f;
        a.buksa[1].vesFullDo = w;
        state.ResumeTiming();
        if (!l.recorder.sync(journal::entriesOf(l.main)))
            state.SkipWithError("sync failed");
    }
    state.counters["writes"] = l.recorder.writes();
}

// The same change as the program commits it: without waiting for the disk,
// the flusher's thread forcing it there. What the UI thread pays; each change
// is on the disk before the next one (outside the timing).
void oneChangedAnalysisFlushedByItsThread(benchmark::State &state)
{
    Loaded l("FULL");
    journal::Flusher flusher(db::databasePath());
    l.recorder.useFlusher(&flusher);
    TAnalysis &a = *l.analyses[4];
    float w = 20.0f;
    for (auto _ : state) {
        state.PauseTiming();
        if (!l.recorder.flush())
            state.SkipWithError("flush failed");
        w = w >= 30.0f ? 20.0f : w + 0.01f;
        a.buksa[1].vesFullDo = w;
        state.ResumeTiming();
        if (!l.recorder.sync(journal::entriesOf(l.main)))
            state.SkipWithError("sync failed");
    }
    l.recorder.flush();
    state.counters["forced"] = flusher.forced();
}

// Nothing changed since the last tick: twelve analyses encoded and compared.
void nothingChanged(benchmark::State &state)
{
    Loaded l("FULL");
    const int before = l.recorder.writes();
    for (auto _ : state)
        if (!l.recorder.sync(journal::entriesOf(l.main)))
            state.SkipWithError("sync failed");
    if (l.recorder.writes() != before)
        state.SkipWithError("an unchanged analysis was written");
}

BENCHMARK_CAPTURE(oneChangedAnalysis, synchronous_full, "FULL")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(oneChangedAnalysis, synchronous_normal_for_comparison, "NORMAL")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(oneChangedAnalysisFlushedByItsThread)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(nothingChanged)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

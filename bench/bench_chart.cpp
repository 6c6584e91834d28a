// The heat-up chart's cost per second of a long run: one point added and the
// page shown refilled, as the main screen's clock does it, with the run
// already holding N points. The cost follows the page shown (at most 7000
// points), not the length of the run. Run offscreen.
#include "ui/service/ctemp.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

void BM_FeedOneSecond(benchmark::State &state)
{
    Tctemp chart;
    chart.show();
    const int held = static_cast<int>(state.range(0));
    for (int i = 0; i < held; ++i)
        chart.addPoint(50 + i % 13, 60 + i % 7, QStringLiteral("10:00:00"));
    QCoreApplication::processEvents();
    int i = held;
    for (auto _ : state) {
        chart.addPoint(50 + i % 13, 60 + i % 7, QStringLiteral("10:00:01"));
        QCoreApplication::processEvents();
        ++i;
    }
    state.counters["page_points"] = chart.shownPoints(1);
}
// 100 points; a page nearly full; a run of about a day (86400 s) on its last page.
BENCHMARK(BM_FeedOneSecond)->Arg(100)->Arg(6900)->Arg(86400)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

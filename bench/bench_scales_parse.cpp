// Balance lines through the weight dialog's tick cycle (byte by byte, one
// line per tick, the model's parser), per model. Reported: lines per second.
#include "balancelines.h"
#include "scales/scaletick.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <vector>

namespace {

void BM_ParseLines(benchmark::State &state)
{
    const int model = static_cast<int>(state.range(0));
    constexpr int kLines = 1000;
    QByteArray stream;
    std::vector<qsizetype> ends; // each line arrives in its own ticks, as from a balance
    for (int i = 0; i < kLines; ++i) {
        stream += balancelines::line(model, {10.0 + (i % 97) * 0.125, i % 3 != 0, false});
        ends.push_back(stream.size());
    }
    std::int64_t now = 0;
    scales::ScaleTicker ticker([&now] { return now; });
    ticker.open(model, true, QStringLiteral("5"));
    qsizetype at = 0, end = 0;
    const auto next = [&](std::uint8_t &b) {
        if (at >= end)
            return false;
        b = static_cast<std::uint8_t>(stream[at++]);
        return true;
    };
    for (auto _ : state) {
        at = 0;
        for (qsizetype e : ends) {
            end = e;
            while (at < end) {
                ticker.tick(next);
                now += 10;
            }
        }
        benchmark::DoNotOptimize(ticker.curWeight());
    }
    state.SetItemsProcessed(state.iterations() * kLines);
    state.SetLabel(std::to_string(model));
}

} // namespace

BENCHMARK(BM_ParseLines)->DenseRange(0, 12);
BENCHMARK_MAIN();

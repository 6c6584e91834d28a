// The balance FIFO: the worker writes frames' payloads, the dialog reads one
// byte at a time (as its timer does) or in blocks. Reported: bytes per second.
#include "link/fifostream.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

void BM_WriteThenReadBytewise(benchmark::State &state)
{
    // The capacity of 1048576 bytes is above the largest chunk (65536), and each iteration reads
    // back all it wrote, so the FIFO never holds more than one chunk.
    TFIFOStream fifo(1048576);
    const int chunk = static_cast<int>(state.range(0));
    std::vector<char> data(static_cast<std::size_t>(chunk), 'x');
    for (auto _ : state) {
        fifo.Write(data.data(), chunk);
        char c;
        // One Read call per byte, as the dialog's timer reads. The per-call cost is what separates
        // this from the block benchmark below.
        for (int i = 0; i < chunk; ++i)
            fifo.Read(&c, 1);
        benchmark::DoNotOptimize(c);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * chunk);
}
BENCHMARK(BM_WriteThenReadBytewise)->Arg(16)->Arg(253);

void BM_WriteThenReadBlocks(benchmark::State &state)
{
    TFIFOStream fifo(1048576);
    const int chunk = static_cast<int>(state.range(0));
    std::vector<char> in(static_cast<std::size_t>(chunk), 'x'), out(static_cast<std::size_t>(chunk));
    for (auto _ : state) {
        fifo.Write(in.data(), chunk);
        fifo.Read(out.data(), chunk);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * chunk);
}
BENCHMARK(BM_WriteThenReadBlocks)->Arg(253)->Arg(65536);

// One writer thread and one reader thread, as in the program.
void BM_TwoThreads(benchmark::State &state)
{
    constexpr std::int64_t total = 16 * 1048576;
    for (auto _ : state) {
        // A new FIFO for each iteration, so each run starts empty and the reader's byte count
        // starts from zero.
        TFIFOStream fifo(1048576);
        std::thread writer([&] {
            char buf[253] = {};
            std::int64_t sent = 0;
            while (sent < total) {
                const int n = static_cast<int>(std::min<std::int64_t>(253, total - sent));
                // The writer asks only for what BufferWriteSize reports as free, and adds what
                // WriteDropping returns. The loop ends once all 16 MiB have been accepted. When
                // the FIFO is full, n is 0 and the writer keeps spinning.
                sent += fifo.WriteDropping(buf, std::min(n, fifo.BufferWriteSize()));
            }
        });
        char buf[4096];
        std::int64_t got = 0;
        while (got < total) {
            // The reader polls without sleeping and takes at most 4096 bytes per Read.
            const int n = std::min<int>(fifo.BufferReadSize(), sizeof buf);
            if (n > 0) {
                fifo.Read(buf, n);
                got += n;
            }
        }
        writer.join();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * total);
}
// Real time, because the work is split over two threads and the main thread's CPU time would leave
// out the writer.
BENCHMARK(BM_TwoThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

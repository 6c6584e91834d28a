// The receive path on a long byte stream as the unit sends it during a
// session: timer and controller replies, balance lines, a little noise,
// frames cut at arbitrary points. Reported: lines handled per second.
#include "link/framecodec.h"
#include "link/linkstate.h"
#include "link/replyhandler.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <random>
#include <vector>

namespace {

// Decodes the hex pairs and sums their bytes. It appends the two's complement of the sum's low
// byte as two uppercase hex digits, e.g. 01 03 04 01 F4 05 14 sums to 278 = 0x116, and 0x100 -
// 0x16 = 0xEA gives "EA".
QByteArray textFrame(const QByteArray &pairs)
{
    const QByteArray raw = QByteArray::fromHex(pairs);
    unsigned sum = 0;
    for (char c : raw)
        sum += static_cast<std::uint8_t>(c);
    const QByteArray text = ":" + pairs +
                            QByteArray::number((0x100 - (sum & 0xFF)) & 0xFF, 16).rightJustified(2, '0').toUpper() +
                            "\r\n";
    // Wrapped as 0xFC, a length byte of text.size() + 2, and type 0x03. A char holds the length,
    // so the text must stay short.
    return QByteArray(1, char(0xFC)) + char(text.size() + 2) + char(0x03) + text;
}

struct Recording {
    QByteArray bytes;
    std::vector<int> chunks; // sizes of the reads that deliver it
    long lines = 0;
};

const Recording &recording()
{
    // Built once, on the first call, and shared by every run. The fixed seed 7 makes the chunk
    // cuts the same each time.
    static const Recording r = [] {
        Recording rec;
        std::mt19937 rng(7);
        for (int pass = 0; pass < 4000; ++pass) {
            for (int d = 0; d < 4; ++d) {
                // Four timer replies per pass, d = 0..3. The value is 1000 + pass % 1000 in four
                // uppercase hex digits, e.g. pass 5 gives 1005 = "03ED".
                rec.bytes += textFrame("04010" + QByteArray::number(d) + QByteArray::number(1000 + pass % 1000, 16).rightJustified(4, '0').toUpper());
                ++rec.lines;
            }
            rec.bytes += textFrame(pass % 2 ? "01030401F40514" : "020304027105DC");
            ++rec.lines;
            const QByteArray line = "  " + QByteArray::number(12.345 + pass % 10, 'f', 3) + " g S \r\n";
            // Balance lines use type 0x02 and go to onBalance, so they are not counted in lines.
            rec.bytes += QByteArray(1, char(0xFC)) + char(line.size() + 2) + char(0x02) + line;
            if (pass % 50 == 0)
                rec.bytes += QByteArray("\x11\x22\x33noise", 8);
        }
        for (int at = 0; at < rec.bytes.size();) {
            const int n = std::uniform_int_distribution<int>(1, 64)(rng);
            // The last chunk is clipped to the bytes left, so the chunks add up to exactly
            // bytes.size().
            rec.chunks.push_back(std::min<int>(n, static_cast<int>(rec.bytes.size()) - at));
            at += n;
        }
        return rec;
    }();
    return r;
}

void BM_ReaderAndHandleReply(benchmark::State &state)
{
    const Recording &rec = recording();
    comlink::ControllerDialogue dialogue;
    long handled = 0;
    long balanceBytes = 0;
    framecodec::UnitFrameReader reader;
    reader.onLine = [&](const std::vector<std::uint8_t> &b) {
        comlink::HandleReply(b, dialogue, 1, {});
        ++handled;
    };
    reader.onBalance = [&](const std::uint8_t *, int n) { balanceBytes += n; };
    for (auto _ : state) {
        const auto *p = reinterpret_cast<const std::uint8_t *>(rec.bytes.constData());
        for (int n : rec.chunks) {
            reader.feed(p, n, 1);
            p += n;
        }
    }
    benchmark::DoNotOptimize(balanceBytes);
    // kIsRate divides the total by the elapsed time, giving lines per second.
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(handled), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * rec.bytes.size());
    // handled adds up over all iterations, so it is compared with 20000 lines per pass (4000
    // passes of 5 frames) times the iterations.
    if (handled != rec.lines * static_cast<long>(state.iterations()))
        state.SkipWithError("lines lost");
}
BENCHMARK(BM_ReaderAndHandleReply)->Unit(benchmark::kMillisecond);

void BM_LrcAndCommandFrame(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(framecodec::controllerCommandFrame("010647010514"));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LrcAndCommandFrame);

} // namespace

BENCHMARK_MAIN();

// The delay from a balance line's last byte written to the pseudo-terminal
// (voren-sim plays the unit and its balance, and says on stdout when each
// line went out, on the system's monotonic clock) to the reading on the
// weight dialog's label: the real worker thread, FIFO and 10 ms timer.
// Each line carries a new weight. Reported: median and worst, in ms; also
// the delay from a timer reply to the cells' countdown text. Everything it
// makes lies in one temporary folder, removed at the end.
#include "../tests/support/tempdb.h"

#include "db/database.h"
#include "db/schema.h"
#include "db/settings.h"
#include "link/comengine.h"
#include "link/fifostream.h"
#include "link/linkstate.h"
#include "scales/sform.h"
#include "ui/main/timetext.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <random>
#include <thread>
#include <chrono>
#include <QHash>
#include <QProcess>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Median, 99th percentile and worst of a list of delays, as counters.
void report(benchmark::State &state, std::vector<double> ms, const char *prefix)
{
    std::sort(ms.begin(), ms.end());
    const std::string p(prefix);
    if (!ms.empty()) {
        state.counters[p + "median_ms"] = ms[ms.size() / 2];
        state.counters[p + "p99_ms"] = ms[ms.size() * 99 / 100];
        state.counters[p + "worst_ms"] = ms.back();
    }
    state.counters[p + "count"] = static_cast<double>(ms.size());
}

// The link under the traffic of a working installation: the worker polls the
// four timers (all four counting, so their replies change every second) and
// the two controllers, a set-point goes to a controller every 2.5 s, and the
// balance sends 10 lines a second.
//
// Balance: the weight changes with every line; the delay is from the line's
// last byte written to the pseudo-terminal to the new reading on the label.
// Timers: from a timer reply with a new value written to that value's text
// as the cells show it, read on the window's thread every 100 ms as the main
// screen's unit-timer handling does (the floor is that tick: about 50 ms).
void BM_LineToLabel(benchmark::State &state)
{
    std::vector<double> ms, timerMs;
    int lost = 0;
    int setpointErrors = 0;
    {
        TempDb tdb; // a fresh ulma.db, made the program's database; removed with its folder
        const QString link = tdb.dir() + QStringLiteral("/port");
        QProcess sim;
        sim.start(QCoreApplication::applicationDirPath() + QStringLiteral("/voren-sim"),
                  {QStringLiteral("--link"), link});
        if (!sim.waitForReadyRead(5000)) {
            state.SkipWithError("voren-sim did not start");
            return;
        }
        sim.readLine();
        sim.write("model 0\ninterval 100\nstamps on\nweight 1\n");
        for (int n = 1; n <= 4; ++n)
            sim.write(QStringLiteral("duration %1 3000\npress %1\n").arg(n).toLatin1());
        settings::setsettings(QStringLiteral("com"), link);
        settings::setsettings(QStringLiteral("numscales"), QStringLiteral("0"));
        const int lines = static_cast<int>(state.range(0));
        // First time each weight text went out whole, and each timer value
        // (index * 65536 + value), from voren-sim's stdout.
        QHash<QString, std::int64_t> written;
        QHash<int, std::int64_t> timerWritten;
        QObject::connect(&sim, &QProcess::readyReadStandardOutput, [&] {
            while (sim.canReadLine()) {
                const QString l = QString::fromUtf8(sim.readLine()).trimmed();
                const QStringList w = l.split(QLatin1Char(' '), Qt::SkipEmptyParts);
                // "balance-written NS ST,GS  12.345 g S": the number is the third word
                if (w.size() >= 4 && w[0] == QLatin1String("balance-written")) {
                    if (!written.contains(w[3]))
                        written.insert(w[3], w[1].toLongLong());
                } else if (w.size() == 4 && w[0] == QLatin1String("timer-written")) {
                    const int key = w[2].toInt() * 65536 + w[3].toInt();
                    if (!timerWritten.contains(key))
                        timerWritten.insert(key, w[1].toLongLong());
                }
            }
        });
        for (auto _ : state) {
            comlink::resetShared();
            QObject ui;
            Tcomengine engine(&ui);
            engine.errpotoktemp = [&] { ++setpointErrors; };
            Tsform dlg;
            dlg.FormCreate();
            dlg.attachFifo(&engine.input2());
            engine.start();
            dlg.Timer1.start();
            WeightTarget t;
            t.row = 2;
            t.rowCaption = QStringLiteral("Вес бюксы");
            dlg.openFor(t);
            // Measured from the first timer reply on: lines the unit sent
            // while the port was being opened wait for the opening, which is
            // not the delay this measures.
            QElapsedTimer up;
            up.start();
            while (!comlink::timerread[0].load() && up.elapsed() < 5000) {
                QCoreApplication::processEvents();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }

            // A set-point now and then, to each controller in turn.
            QTimer setpoints;
            int written_setpoints = 0;
            QObject::connect(&setpoints, &QTimer::timeout, [&] {
                const int a = 1 + written_setpoints % 2;
                comlink::setpoint[a].store(60 + written_setpoints % 40);
                comlink::needsettemp[a].store(1);
                ++written_setpoints;
            });
            setpoints.start(2500);

            // The cells' countdown texts, read every 100 ms.
            QString shown[4];
            QHash<int, std::int64_t> timerShown;
            QTimer unitTimers;
            QObject::connect(&unitTimers, &QTimer::timeout, [&] {
                for (int d = 0; d < 4; ++d) {
                    const auto v = static_cast<std::uint16_t>(comlink::timerleft[d].load());
                    const QString text = timetext::cellTimerText(v);
                    if (text == shown[d])
                        continue;
                    shown[d] = text;
                    const int key = d * 65536 + v;
                    if (!timerShown.contains(key))
                        timerShown.insert(key, monotonicNs());
                }
            });
            unitTimers.start(100);

            QString expected;
            std::int64_t shownAt = 0;
            QEventLoop loop;
            QObject::connect(&dlg, &Tsform::currwChanged, &loop, [&](const QString &text) {
                if (text == expected) {
                    shownAt = monotonicNs();
                    loop.quit();
                }
            });
            bool timedOut = false;
            QTimer guard;
            guard.setSingleShot(true);
            QObject::connect(&guard, &QTimer::timeout, &loop, [&] {
                timedOut = true;
                loop.quit();
            });
            for (int i = 0; i < lines; ++i) {
                const double grams = 10.0 + i * 0.001;
                const QString sent = QString::number(grams, 'f', 3);
                expected = QString::number(grams, 'f', 4);
                sim.write("weight " + sent.toLatin1() + "\n");
                timedOut = false;
                guard.start(3000);
                loop.exec();
                guard.stop();
                QCoreApplication::processEvents(); // the stamp line may still be on its way
                if (timedOut || !written.contains(sent)) {
                    ++lost;
                    continue;
                }
                const double d = (shownAt - written.value(sent)) / 1e6;
                if (d >= 0)
                    ms.push_back(d);
                else
                    ++lost; // the stamped line was not the first to carry the weight
            }
            setpoints.stop();
            unitTimers.stop();
            dlg.Timer1.stop();
            engine.stop();
            QCoreApplication::processEvents();
            for (auto it = timerShown.cbegin(); it != timerShown.cend(); ++it) {
                if (!timerWritten.contains(it.key()))
                    continue; // the first value seen, or one the unit reported before the stamps
                const double d = (it.value() - timerWritten.value(it.key())) / 1e6;
                if (d >= 0)
                    timerMs.push_back(d);
            }
            state.counters["setpoints"] = written_setpoints;
        }
        sim.write("quit\n");
        if (!sim.waitForFinished(2000)) {
            sim.kill();
            sim.waitForFinished(2000);
        }
    }
    report(state, ms, "");
    report(state, timerMs, "timer_");
    state.counters["lost"] = lost;
    state.counters["setpoint_errors"] = setpointErrors;
}

// The dialog's own share: a line written into the FIFO by another thread (as
// the worker does) at a random phase against the 10 ms tick, to the label.
void BM_FifoToLabel(benchmark::State &state)
{
    TempDb tdb;
    settings::setsettings(QStringLiteral("numscales"), QStringLiteral("0"));
    const int lines = static_cast<int>(state.range(0));
    std::vector<double> ms;
    int lost = 0;
    for (auto _ : state) {
        TFIFOStream fifo(1 << 20);
        Tsform dlg;
        dlg.FormCreate();
        dlg.attachFifo(&fifo);
        dlg.Timer1.start();
        WeightTarget t;
        t.row = 2;
        dlg.openFor(t);
        QString expected;
        std::atomic<std::int64_t> writtenAt{0};
        std::int64_t shownAt = 0;
        QEventLoop loop;
        QObject::connect(&dlg, &Tsform::currwChanged, &loop, [&](const QString &text) {
            if (text == expected) {
                shownAt = monotonicNs();
                loop.quit();
            }
        });
        bool timedOut = false;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop, [&] {
            timedOut = true;
            loop.quit();
        });
        std::mt19937 rng(5);
        for (int i = 0; i < lines; ++i) {
            const double grams = 10.0 + i * 0.001;
            expected = QString::number(grams, 'f', 4);
            const QByteArray line = "ST,GS" + QByteArray::number(grams, 'f', 3).rightJustified(8, ' ') + " g S \r\n";
            const int delayUs = std::uniform_int_distribution<int>(0, 10000)(rng);
            std::thread writer([&fifo, &writtenAt, line, delayUs] {
                std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
                fifo.Write(line.constData(), static_cast<std::int32_t>(line.size()));
                writtenAt.store(monotonicNs());
            });
            timedOut = false;
            guard.start(3000);
            loop.exec();
            guard.stop();
            writer.join();
            if (timedOut) {
                ++lost;
                continue;
            }
            ms.push_back(std::max<std::int64_t>(0, shownAt - writtenAt.load()) / 1e6);
        }
        dlg.Timer1.stop();
    }
    std::sort(ms.begin(), ms.end());
    if (!ms.empty()) {
        state.counters["median_ms"] = ms[ms.size() / 2];
        state.counters["p99_ms"] = ms[ms.size() * 99 / 100];
        state.counters["worst_ms"] = ms.back();
    }
    state.counters["lost"] = lost;
}

} // namespace

BENCHMARK(BM_FifoToLabel)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_LineToLabel)->Arg(50)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt asks for a runtime folder; without one it makes /tmp/runtime-USER
    // and leaves it there. A temporary one goes away with the run.
    QTemporaryDir runtimeDir;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtimeDir.isValid())
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir.path()));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

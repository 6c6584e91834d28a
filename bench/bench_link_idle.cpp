// CPU taken by the worker thread in its normal idle dialogue (timer poll
// every 250 ms, a controller poll every 500 ms, nothing else to send), with
// voren-sim on the other end of the port. Reported: percent of one core for
// the whole process (the UI thread only waits in its event loop).
#include "../tests/support/tempdb.h"

#include "db/database.h"
#include "db/schema.h"
#include "db/settings.h"
#include "link/comengine.h"
#include "link/linkstate.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <sys/resource.h>

namespace {

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

void BM_IdleWorkerWithSimulator(benchmark::State &state)
{
    TempDb tdb; // a fresh ulma.db, made the program's database
    const QString link = tdb.dir() + QStringLiteral("/port");
    QProcess sim;
    sim.start(QCoreApplication::applicationDirPath() + QStringLiteral("/voren-sim"),
              {QStringLiteral("--link"), link});
    sim.waitForReadyRead(5000);
    sim.write("model off\n");
    settings::setsettings(QStringLiteral("com"), link);
    const int seconds = static_cast<int>(state.range(0));
    for (auto _ : state) {
        comlink::resetShared();
        QObject ui;
        Tcomengine engine(&ui);
        engine.start();
        // Let the start-up reads settle, then measure.
        QTimer::singleShot(1000, [] { QCoreApplication::exit(); });
        QCoreApplication::exec();
        const double c0 = cpuSeconds();
        QElapsedTimer t;
        t.start();
        QTimer::singleShot(seconds * 1000, [] { QCoreApplication::exit(); });
        QCoreApplication::exec();
        const double used = cpuSeconds() - c0;
        state.counters["cpu_percent"] = 100.0 * used / (t.elapsed() / 1000.0);
        state.counters["timer_reads_ok"] = comlink::timerleft[0].load() == -1 ? 1 : 0;
        engine.stop();
    }
    sim.write("quit\n");
    sim.waitForFinished(2000);
    db::closeThreadConnection();
}
BENCHMARK(BM_IdleWorkerWithSimulator)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The archive at 200,000 rows: opening the form to its first painted page,
// reading the next page 100,000 rows down, applying a one-month filter, exporting 100,000 rows to a workbook, and
// "Статистика" over all of them (the table and both charts, painted); the
// start's check of the file and its daily copy.
// The database is generated once in a temporary folder. Each figure is
// taken twice: /0 on the local file (SQLite), /1 on the shared archive of a
// PostgreSQL server, when VOREN_BENCH_PGSERVICE names a libpq service whose
// archive may be replaced (ulma-db create --server --force is run on it).
#include "db/backup.h"
#include "db/database.h"
#include "db/sqlitefiles.h"
#include "db/schema.h"
#include "sharedarchive/server.h"
#include "sharedarchive/serverschema.h"
#include "workflow/archive/archivestats.h"
#include "workflow/archive/frmstats.h"
#include "workflow/archive/archiveexport.h"
#include "workflow/archive/arxivmodel.h"
#include "workflow/archive/frmarxiv.h"

#include <QApplication>
#include <QChartView>
#include <QDateEdit>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kRows = 200000;
const QDateTime kStart(QDate(2024, 1, 1), QTime(0, 0));
constexpr int kStepSecs = 300; // one row every five minutes: about 694 days

QTemporaryDir *g_dir = nullptr;
QString g_service; // the server's service; empty: no server figures

// The same rows on the server, made there in one statement.
void generateOnServer()
{
    g_service = qEnvironmentVariable("VOREN_BENCH_PGSERVICE");
    if (g_service.isEmpty())
        return;
    QSqlDatabase c = db::openServer(g_service, QStringLiteral("bench-fill"));
    db::createServerSchema(c, true);
    db::exec(c, QStringLiteral("insert into product (Pr_name) select 'Продукт ' || i from generate_series(1, 20) i"));
    db::exec(c, QStringLiteral("insert into operator (Op_name) select 'Оператор ' || i from generate_series(1, 20) i"));
    db::exec(c, QStringLiteral(
                    "insert into Analizy (Np, Data, Product, Gost, Operator, Vlaznost, dW, ukey, Ustanovka)"
                    " select i::text, to_char(timestamp '2024-01-01' + i * interval '%1 seconds', 'YYYY-MM-DD HH24:MI:SS'),"
                    " 1 + i % 20, 1 + i % 3, 1 + i % 20, 10 + (i % 1000) / 100.0, (i % 30) / 100.0, 'bench-' || i, 'A'"
                    " from generate_series(0, %2) i")
                    .arg(kStepSecs)
                    .arg(kRows - 1));
    db::exec(c, QStringLiteral("analyze"));
    c.close();
}

// Points the archive at the local file (0) or the server (1); false when
// there is no server to measure.
bool useArchive(benchmark::State &state)
{
    if (state.range(0) == 1 && g_service.isEmpty()) {
        state.SkipWithError("no server: set VOREN_BENCH_PGSERVICE");
        return false;
    }
    db::setSharedService(state.range(0) == 1 ? g_service : QString());
    return true;
}

void generate()
{
    g_dir = new QTemporaryDir;
    const QString path = g_dir->filePath(QStringLiteral("ulma.db"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.close();
    db::setDatabasePath(path);
    QSqlDatabase c = db::connection();
    db::createSchema(c);
    db::inTransaction([&] {
        for (int i = 1; i <= 20; ++i) {
            db::exec(QStringLiteral("insert into product (Pr_name) values (?)"), {QStringLiteral("Продукт %1").arg(i)});
            db::exec(QStringLiteral("insert into operator (Op_name) values (?)"), {QStringLiteral("Оператор %1").arg(i)});
        }
        QSqlQuery q(c);
        q.prepare(QStringLiteral("insert into Analizy (Np, Data, Product, Gost, Operator, Vlaznost, dW)"
                                 " values (?, ?, ?, ?, ?, ?, ?)"));
        for (int i = 0; i < kRows; ++i) {
            q.bindValue(0, QString::number(i));
            q.bindValue(1, kStart.addSecs(qint64(i) * kStepSecs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            q.bindValue(2, 1 + i % 20);
            q.bindValue(3, 1 + i % 3);
            q.bindValue(4, 1 + i % 20);
            q.bindValue(5, 10 + (i % 1000) / 100.0);
            q.bindValue(6, (i % 30) / 100.0);
            if (!q.exec())
                throw db::DbError(QStringLiteral("generating the archive failed"));
        }
    });
}

void BM_OpenArchiveToFirstPaintedPage(benchmark::State &state)
{
    if (!useArchive(state))
        return;
    TfrmArxiv form;
    form.resize(966, 769);
    for (auto _ : state) {
        form.show(); // the pickers reset, the whole archive listed
        form.DBGrid1->viewport()->repaint();
        benchmark::DoNotOptimize(form.model->rowCount());
        state.PauseTiming();
        form.hide();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenArchiveToFirstPaintedPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

// Scrolling: the next page of the grid read 100,000 rows down the list
// (each iteration one page further).
void BM_FetchNextPageDeepInTheList(benchmark::State &state)
{
    if (!useArchive(state))
        return;
    TfrmArxiv form;
    form.show();
    form.model->fetchTo(100000);
    for (auto _ : state) {
        form.model->fetchMore();
        benchmark::DoNotOptimize(form.model->rowCount());
    }
}
BENCHMARK(BM_FetchNextPageDeepInTheList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5)->ReportAggregatesOnly();

void BM_ApplyOneMonthFilter(benchmark::State &state)
{
    if (!useArchive(state))
        return;
    TfrmArxiv form;
    form.show();
    form.Picker1->setDate(QDate(2024, 6, 1));
    form.Picker2->setDate(QDate(2024, 6, 30));
    for (auto _ : state) {
        form.Picker1CloseUp();
        form.DBGrid1->viewport()->repaint();
        benchmark::DoNotOptimize(form.model->rowCount());
    }
}
BENCHMARK(BM_ApplyOneMonthFilter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

void BM_Export100kRows(benchmark::State &state)
{
    // 100,000 rows of five minutes: the first 347 days and 5 hours.
    if (!useArchive(state))
        return;
    const archive::Filter f{true, QDate(2024, 1, 1), QDate(2024, 12, 11)};
    const QString out = g_dir->filePath(QStringLiteral("export.xlsx"));
    qint64 rows = 0;
    for (auto _ : state) {
        const auto r = archive::exportXlsx(out, f);
        if (!r.ok)
            state.SkipWithError(r.error.toUtf8().constData());
        rows = r.rows;
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_Export100kRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly();

// From the click on "Статистика" to both charts painted: on the local file
// every result read, the table computed and the points thinned by the
// program; on the server the choice lists, the table and the thinned points
// computed there ("results" counts the points' results).
void BM_StatisticsAndChartsAllRows(benchmark::State &state)
{
    if (!useArchive(state))
        return;
    TfrmArxiv form;
    form.show();
    for (auto _ : state) {
        form.btnStatsClick();
        form.stats->wView->viewport()->repaint();
        form.stats->dwView->viewport()->repaint();
        benchmark::DoNotOptimize(form.stats->shown().size());
        state.PauseTiming();
        form.stats->hide();
        state.ResumeTiming();
    }
    state.counters["results"] = double(form.stats->shown().size());
}
BENCHMARK(BM_StatisticsAndChartsAllRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

// The parts of it without widgets: reading the rows, computing the table.
void BM_StatisticsReadAndTable(benchmark::State &state)
{
    if (!useArchive(state))
        return;
    for (auto _ : state) {
        const auto rows = archive::stats::read({});
        benchmark::DoNotOptimize(archive::stats::table(rows).size());
    }
}
BENCHMARK(BM_StatisticsReadAndTable)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

} // namespace

// The start's check of the file (SQLite's quick_check) and the daily copy
// (VACUUM INTO, then the copy's own check), local file only: both run on a
// thread of their own in the program; these say what they cost there.
void BM_QuickCheckAtStart(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(db::quickCheckFile(db::databasePath()).size());
}
BENCHMARK(BM_QuickCheckAtStart)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

void BM_DailyCopy(benchmark::State &state)
{
    int n = 0;
    for (auto _ : state) {
        const QString out = g_dir->filePath(QStringLiteral("copy-%1.db").arg(n++));
        QString error;
        if (!backup::copyDatabase(db::databasePath(), out, &error))
            state.SkipWithError(error.toUtf8().constData());
        state.PauseTiming();
        QFile::remove(out);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DailyCopy)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly();

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    generate();
    generateOnServer();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    db::setSharedService(QString());
    db::closeThreadConnection();
    delete g_dir;
    return 0;
}

// The archive at 200,000 rows: opening the form to its first painted page,
// reading the next page 100,000 rows down, applying a one-month filter, exporting 100,000 rows to a workbook, and
// "Статистика" over all of them (the table and both charts, painted); the
// start's check of the file and its daily copy.
// Every result of the local file has the record of its test (4 bottles, a
// pre-drying and a drying stage of 40 minutes with a reading every 10 s, the
// coolings; one in ten with broken conditions), unless VOREN_BENCH_RECORDS=0:
// also the verdict filter, and archiving one result with its record; the
// record's bytes per result and the file's growth are printed at the start.
// The database is generated once in a temporary folder. Each figure is
// taken twice: /0 on the local file (SQLite), /1 on the shared archive of a
// PostgreSQL server, when VOREN_BENCH_PGSERVICE names a libpq service whose
// archive may be replaced (ulma-db create --server --force is run on it).
#include "db/backup.h"
#include "db/database.h"
#include "db/sqlitefiles.h"
#include "db/schema.h"
#include "model/testrecord.h"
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
#include <QFileInfo>
#include <cstdio>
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

// A realistic record: what an archived test of two heating stages keeps.
testrecord::Archived realisticRecord()
{
    testrecord::Archived a;
    a.record.method = {QStringLiteral("ГОСТ 13586.5-93"), 105, 130, 40, 20, 40, 2, true};
    QDateTime t = kStart.addSecs(8 * 3600);
    const int statuses[] = {2, 4, 6, 7};
    for (int status : statuses) {
        testrecord::Stage s;
        s.status = status;
        s.start = t;
        s.end = t.addSecs(status == 2 || status == 6 ? 40 * 60 : 20 * 60);
        t = s.end;
        if (s.heating()) {
            s.cell = 3;
            s.chamber = status == 2 ? 1 : 2;
            const int sp = status == 2 ? 105 : 130;
            s.setpoints = {sp};
            for (int i = 0; i < 240; ++i)
                s.readings.append({i * 10, sp + (i % 7) * 0.13 - 0.4});
        }
        a.record.stages.append(s);
    }
    for (int k = 1; k <= 4; ++k) {
        testrecord::Bottle b;
        b.no = k;
        b.number = QString::number(100 + k);
        b.empty = 20.1234 + k;
        b.before = 25.4321 + k;
        b.after = 24.8765 + k;
        b.mEmpty = {testrecord::Origin::Typed, {}, kStart.addSecs(7 * 3600)};
        b.mBefore = {testrecord::Origin::Balance, QStringLiteral("CAS MWP"), kStart.addSecs(7 * 3600 + 60)};
        b.mAfter = {testrecord::Origin::Balance, QStringLiteral("CAS MWP"), t.addSecs(300)};
        b.stage = k <= 2 ? 2 : 6;
        a.bottles.append(b);
    }
    a.W1 = 12.345678;
    a.W2 = 12.398765;
    a.W = (a.W1 + a.W2) / 2;
    a.dW = a.W2 - a.W1;
    a.installation = QStringLiteral("Лаборатория 1");
    a.osUser = QStringLiteral("lab");
    a.verdict = testrecord::check(a.record);
    return a;
}

bool g_records = true;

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
    g_records = qEnvironmentVariable("VOREN_BENCH_RECORDS") != QLatin1String("0");
    if (!g_records)
        return;
    const qint64 before = QFileInfo(path).size();
    const QByteArray text = realisticRecord().toText();
    const QByteArray doc = testrecord::toStored(text);
    db::inTransaction([&] {
        QSqlQuery q(c);
        q.prepare(QStringLiteral("insert into zapis (analiz, usloviya, prichina, doc) values (?, ?, ?, ?)"));
        for (int i = 1; i <= kRows; ++i) {
            const bool broken = i % 10 == 0;
            q.bindValue(0, i);
            q.bindValue(1, broken ? 0 : 1);
            q.bindValue(2, broken ? QVariant(QStringLiteral("сушка длилась 35 мин 0 с, метод требует 40 мин"))
                                  : QVariant(QMetaType(QMetaType::QString)));
            q.bindValue(3, doc);
            if (!q.exec())
                throw db::DbError(QStringLiteral("generating the records failed"));
        }
    });
    QSqlQuery avg = db::exec(QStringLiteral("select avg(length(cast(doc as blob))) from zapis"));
    avg.next();
    const qint64 after = QFileInfo(path).size();
    std::printf("record of one result: %lld bytes of JSON, %.0f bytes as kept; the file grew by %.0f bytes a result"
                " (%lld -> %lld bytes for %d results)\n",
                qlonglong(text.size()), avg.value(0).toDouble(), double(after - before) / kRows, qlonglong(before),
                qlonglong(after), kRows);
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

// The archive form's verdict filter: only the results with broken
// conditions, over the whole archive and over one month.
void BM_ApplyVerdictFilter(benchmark::State &state)
{
    if (!useArchive(state))
        return;
    TfrmArxiv form;
    form.show();
    archive::Filter f;
    f.usloviya = 0;
    if (state.range(1) == 1)
        f = {true, QDate(2024, 6, 1), QDate(2024, 6, 30), 0};
    for (auto _ : state) {
        form.model->requery(f);
        form.DBGrid1->viewport()->repaint();
        benchmark::DoNotOptimize(form.model->rowCount());
    }
}
BENCHMARK(BM_ApplyVerdictFilter)->Args({0, 0})->Args({0, 1})->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

// Archiving one result with its record: the row of Analizy and its record
// in one transaction, as the program does when a test ends.
void BM_ArchiveOneResultWithRecord(benchmark::State &state)
{
    db::setSharedService(QString());
    archive::Result r{QStringLiteral("bench"), 1, 1, 1, 12.3722, 0.0531, kStart.addSecs(qint64(kRows) * kStepSecs)};
    r.record = realisticRecord();
    QSqlDatabase c = db::connection();
    for (auto _ : state)
        db::inTransaction(c, [&] { benchmark::DoNotOptimize(archive::append(r)); });
}
BENCHMARK(BM_ArchiveOneResultWithRecord)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5)->ReportAggregatesOnly();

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

// The archive at 200,000 rows: opening the form to its first painted page,
// applying a one-month filter, exporting 100,000 rows to a workbook.
// The database is generated once in a temporary folder.
#include "db/database.h"
#include "db/schema.h"
#include "workflow/archiveexport.h"
#include "workflow/arxivmodel.h"
#include "workflow/frmarxiv.h"

#include <QApplication>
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
BENCHMARK(BM_OpenArchiveToFirstPaintedPage)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

void BM_ApplyOneMonthFilter(benchmark::State &state)
{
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
BENCHMARK(BM_ApplyOneMonthFilter)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

void BM_Export100kRows(benchmark::State &state)
{
    // 100,000 rows of five minutes: the first 347 days and 5 hours.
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
BENCHMARK(BM_Export100kRows)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly();

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    generate();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    db::closeThreadConnection();
    delete g_dir;
    return 0;
}

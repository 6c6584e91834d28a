// The archive's statistics in the archive form and from ulma-db stats, on a
// temporary archive.
#include "support/archivefixture.h"

#include "model/testrecord.h"
#include "workflow/archive/archivestats.h"
#include "workflow/archive/frmstats.h"
#include "workflow/archive/archiveexport.h"
#include "workflow/archive/frmarxiv.h"
#include "workflow/processing/weighttyping.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMouseEvent>
#include <QChartView>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineSeries>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScatterSeries>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <cmath>
#include <cstdio>

namespace {

struct Statistics : ArchiveFixture {
    int rye = 0;
    void SetUp() override
    {
        ArchiveFixture::SetUp();
        rye = db::exec(QStringLiteral("insert into product (Pr_name) values ('Рожь')")).lastInsertId().toInt();
    }
    qint64 putRye(const QString &np, const QString &when, double w, double dw)
    {
        return archive::append({np, 1, oper, rye, w, dw, QDateTime::fromString(when, Qt::ISODate)});
    }
    QString method1() const
    {
        QSqlQuery q = db::exec(QStringLiteral("select namegost from gost where idgost = 1"));
        return q.next() ? q.value(0).toString() : QString();
    }
};

} // namespace

TEST_F(Statistics, UlmaDbStatsPrintsTheTableOfTheSelection)
{
    putRye("r1", "2026-03-10T08:00:00", 12.0, 0.1);
    putRye("r2", "2026-03-10T09:00:00", 14.0, 0.2);
    putRye("r3", "2026-03-12T09:00:00", 20.0, 0.3); // outside the range below
    put("x1", "2026-03-10T10:00:00", 11.0, 0.05);
    put("x2", "2026-03-10T11:00:00", 11.0, 0.05, 424242); // no such template: "Ошибка"
    const QString gost = method1();
    ASSERT_FALSE(gost.isEmpty());
    db::closeThreadConnection();
    const QString tool = QStringLiteral(ULMA_DB_TOOL);

    QString err;
    QByteArray out;
    ASSERT_EQ(run(tool, {"stats", "--from", "2026-03-10", "--to", "2026-03-11", tdb.path()}, &err, &out), 0)
        << err.toStdString();
    QStringList lines = QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << out.toStdString();
    EXPECT_EQ(lines[0], archive::stats::tableTitles().join('\t'));
    // Products in name order: the formula-like name sorts before letters.
    // One result has no spread: its column is empty.
    EXPECT_EQ(lines[1], QStringLiteral("=HYPERLINK(\"http://x\")\t%1\t1\t11.0000\t\t11.0000\t11.0000\t0.0500\t0").arg(gost));
    EXPECT_EQ(lines[2], QStringLiteral("=HYPERLINK(\"http://x\")\tОшибка\t1\t11.0000\t\t11.0000\t11.0000\t0.0500\t0"));
    EXPECT_EQ(lines[3], QStringLiteral("Рожь\t%1\t2\t13.0000\t1.4142\t12.0000\t14.0000\t0.1500\t1").arg(gost));

    ASSERT_EQ(run(tool, {"stats", tdb.path(), "--product", "Рожь", "--method", gost}, &err, &out), 0) << err.toStdString();
    lines = QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Рожь\t%1\t3\t15.3333\t").arg(gost))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("\t2")));

    ASSERT_EQ(run(tool, {"stats", tdb.path(), "--product", "Овёс"}, &err, &out), 0);
    EXPECT_EQ(QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts).size(), 1); // the header only

    QTemporaryDir dir;
    const QList<QStringList> failures = {
        {"stats", dir.filePath("missing.db")},
        {"stats", tdb.path(), "--from", "2026-13-01"},
        {"stats", tdb.path(), "--from", "2026-03-02", "--to", "2026-03-01"},
        {"stats", tdb.path(), "--product"},
        {"stats", tdb.path(), "--colour", "red"},
        {"stats", tdb.path(), tdb.path()},
    };
    for (const QStringList &f : failures) {
        err.clear();
        EXPECT_NE(run(tool, f, &err, &out), 0) << f.join(' ').toStdString();
        EXPECT_FALSE(err.isEmpty()) << f.join(' ').toStdString();
        EXPECT_TRUE(out.isEmpty()) << f.join(' ').toStdString();
    }
}

namespace {

struct StatisticsForm : Statistics {
    TfrmArxiv form;
    void SetUp() override
    {
        Statistics::SetUp();
        form.now = [] { return QDateTime(QDate(2026, 3, 20), QTime(9, 0)); };
    }
    TfrmStats *openStats()
    {
        form.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
        QTest::mouseClick(form.btnStats, Qt::LeftButton);
        TfrmStats *s = form.stats;
        EXPECT_NE(s, nullptr);
        if (s) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(s));
            QCoreApplication::processEvents(); // the charts lay out
        }
        return s;
    }
    static double lineY(QLineSeries *s) { return s->count() ? s->at(0).y() : qQNaN(); }
    static QString num4(double v) { return weighttyping::weightLocale().toString(v, 'f', 4); }
};

} // namespace

TEST_F(StatisticsForm, ShowsTableAndChartsFollowsChoicesAndSelectsClickedRow)
{
    const qint64 r1 = putRye("r1", "2026-03-01T08:00:00", 12.0, 0.1);
    const qint64 r2 = putRye("r2", "2026-03-05T08:00:00", 14.0, 0.2);
    putRye("r3", "2026-03-09T08:00:00", 13.0, 0.25);
    put("x1", "2026-03-07T10:00:00", 11.0, 0.05);

    TfrmStats *s = openStats();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->cmbProduct->currentText(), QStringLiteral("Все"));
    EXPECT_FALSE(s->cmbInstallation->isVisible()); // a local archive has one installation
    ASSERT_EQ(s->table->rowCount(), 2);
    const auto cell = [&](int r, int c) { return s->table->item(r, c)->text(); };
    EXPECT_EQ(cell(1, 0), QStringLiteral("Рожь"));
    EXPECT_EQ(cell(1, 2), QStringLiteral("3"));
    EXPECT_EQ(cell(1, 3), num4(13.0));
    EXPECT_EQ(cell(1, 4), num4(1.0));
    EXPECT_EQ(cell(1, 8), QStringLiteral("2"));
    EXPECT_EQ(s->wPoints->count(), 4);
    EXPECT_EQ(s->dwPoints->count(), 2);
    EXPECT_EQ(s->dwOver->count(), 2); // 0.2 itself and 0.25
    EXPECT_DOUBLE_EQ(lineY(s->dwLimit), 0.2);
    EXPECT_DOUBLE_EQ(lineY(s->wLines[0]), 12.5);

    // One product: its own mean and control lines (sd 1).
    s->cmbProduct->setCurrentText(QStringLiteral("Рожь"));
    QCoreApplication::processEvents();
    ASSERT_EQ(s->table->rowCount(), 1);
    EXPECT_EQ(s->wPoints->count(), 3);
    const double levels[5] = {13, 15, 11, 16, 10};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(lineY(s->wLines[i]), levels[i], 1e-9) << i;

    // Hovering a point tells its result; clicking selects it in the archive grid.
    // A pointer move over the chart as the window system delivers it.
    const QPoint over = s->pointOf(s->wView, r2);
    QMouseEvent move(QEvent::MouseMove, QPointF(over), QPointF(s->wView->viewport()->mapToGlobal(over)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(s->wView->viewport(), &move);
    EXPECT_TRUE(s->lblPoint->text().contains(QStringLiteral("проба r2"))) << s->lblPoint->text().toStdString();
    EXPECT_TRUE(s->lblPoint->text().contains(QStringLiteral("O'Brien"))) << s->lblPoint->text().toStdString();
    EXPECT_TRUE(s->lblPoint->text().contains(QStringLiteral("05.03.2026 08:00:00")));
    form.DBGrid1->selectRow(0);
    QTest::mouseClick(s->dwView->viewport(), Qt::LeftButton, {}, s->pointOf(s->dwView, r1));
    EXPECT_EQ(form.selectedId(), std::optional<qint64>(r1));
    EXPECT_EQ(form.DBGrid1->currentIndex().row(), 3); // the oldest row is listed last
    // Away from every point nothing is picked.
    EXPECT_EQ(s->sampleAt(s->wView, QPoint(2, 2)), nullptr);

    // The archive's date range narrows the statistics; the product choice stays.
    form.Picker1->setDate(QDate(2026, 3, 4));
    form.Picker2->setDate(QDate(2026, 3, 20));
    form.Picker1CloseUp();
    EXPECT_EQ(s->cmbProduct->currentText(), QStringLiteral("Рожь"));
    EXPECT_EQ(s->wPoints->count(), 2);
    EXPECT_EQ(s->table->item(0, 2)->text(), QStringLiteral("2"));
    // r1 is outside the range now: clicking where it was finds nothing to select.
    EXPECT_FALSE(form.selectId(r1));
    EXPECT_TRUE(form.selectId(r2));
}

// "Без результатов с нарушенными условиями" leaves out the results whose
// record says the conditions were broken, from the table, the spread and
// both charts; results with met conditions and without a record stay. The
// archive form's choice of one verdict is not the statistics'.
TEST_F(StatisticsForm, WithoutBrokenConditionsLeavesOutOnlyTheBrokenResults)
{
    const auto withVerdict = [&](const QString &np, const QString &when, double w, double dw, bool broken) {
        archive::Result r{np, 1, oper, rye, w, dw, QDateTime::fromString(when, Qt::ISODate)};
        r.record = testrecord::Archived{};
        if (broken)
            r.record->verdict.reasons = {QStringLiteral("сушка длилась 30 мин 0 с, метод требует 40 мин")};
        archive::append(r);
    };
    withVerdict("met", "2026-03-01T08:00:00", 12.0, 0.1, false);
    withVerdict("broken", "2026-03-02T08:00:00", 20.0, 0.3, true);
    putRye("none", "2026-03-03T08:00:00", 14.0, 0.1);

    archive::Filter f;
    EXPECT_EQ(archive::stats::read(f).size(), 3);
    f.withoutBroken = true;
    EXPECT_EQ(archive::stats::read(f).size(), 2);
    f.usloviya = 0; // only the broken ones in the archive form: the statistics read the range as before
    EXPECT_EQ(archive::stats::read(f).size(), 2);

    TfrmStats *s = openStats();
    ASSERT_NE(s, nullptr);
    const struct {
        bool without;
        int count;
        double mean;
        int over;
    } cases[] = {{false, 3, 46.0 / 3, 1}, {true, 2, 13.0, 0}, {false, 3, 46.0 / 3, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.without);
        s->chkWithoutBroken->setChecked(c.without);
        QCoreApplication::processEvents();
        ASSERT_EQ(s->groups().size(), 1);
        EXPECT_EQ(s->groups()[0].count, c.count);
        EXPECT_NEAR(s->groups()[0].mean, c.mean, 1e-9);
        EXPECT_EQ(s->groups()[0].overLimit, c.over);
        EXPECT_EQ(s->table->item(0, 2)->text(), QString::number(c.count));
        EXPECT_EQ(s->spread().count, c.count);
        EXPECT_NEAR(s->spread().mean, c.mean, 1e-9);
        EXPECT_EQ(s->wPoints->count(), c.count);
        EXPECT_EQ(s->dwPoints->count() + s->dwOver->count(), c.count);
    }
    // The option stays when the archive form gives a new range.
    s->chkWithoutBroken->setChecked(true);
    s->setRange({true, QDate(2026, 3, 2), QDate(2026, 3, 3)});
    ASSERT_EQ(s->groups().size(), 1);
    EXPECT_EQ(s->groups()[0].count, 1);
    EXPECT_NEAR(s->groups()[0].mean, 14.0, 1e-9);
    s->hide();
}

TEST_F(StatisticsForm, PrintsAndSavesThePage)
{
    putRye("r1", "2026-03-01T08:00:00", 12.0, 0.1);
    putRye("r2", "2026-03-05T08:00:00", 14.0, 0.3);
    TfrmStats *s = openStats();
    ASSERT_NE(s, nullptr);

    QTemporaryDir dir;
    s->choosePdfPath = [&](const QString &suggested) {
        EXPECT_TRUE(suggested.endsWith(QStringLiteral(".pdf")));
        return dir.filePath(QStringLiteral("stats")); // the extension is added
    };
    QStringList told;
    s->report = [&](const QString &t) { told << t; };
    QTest::mouseClick(s->btnPdf, Qt::LeftButton);
    EXPECT_TRUE(told.isEmpty()) << told.join(' ').toStdString();
    const QString text = pdfText(dir.filePath(QStringLiteral("stats.pdf")));
    EXPECT_TRUE(text.contains(QStringLiteral("Статистика результатов измерений влажности")));
    EXPECT_TRUE(text.contains(QStringLiteral("Рожь")));
    EXPECT_TRUE(text.contains(num4(13.0))) << text.toStdString();

    // "Печать" opens the preview of the same page.
    int previews = 0, pages = 0;
    form.runPreview = [&](QPrintPreviewDialog &d) {
        ++previews;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("print.pdf")));
        emit d.paintRequested(&printer);
        pages = 1;
    };
    QTest::mouseClick(s->btnPrint, Qt::LeftButton);
    EXPECT_EQ(previews, 1);
    EXPECT_EQ(pages, 1);
    EXPECT_TRUE(pdfText(dir.filePath(QStringLiteral("print.pdf"))).contains(QStringLiteral("Рожь")));

    // A folder that does not exist: a message, no file.
    EXPECT_FALSE(s->savePdf(dir.filePath(QStringLiteral("none/x.pdf"))).isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("none/x.pdf"))));
}

TEST_F(Statistics, WorkbookHasTheStatisticsSheetOfTheSameRows)
{
    putRye("r1", "2026-03-10T08:00:00", 12.0, 0.1);
    putRye("r2", "2026-03-10T09:00:00", 14.0, 0.2);
    putRye("r3", "2026-03-12T09:00:00", 20.0, 0.3); // outside the range
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.xlsx"));
    const auto outcome = archive::exportXlsx(file, {true, QDate(2026, 3, 10), QDate(2026, 3, 10)});
    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
    QByteArray book, sheet;
    run(QStringLiteral("unzip"), {QStringLiteral("-p"), file, QStringLiteral("xl/workbook.xml")}, nullptr, &book);
    EXPECT_TRUE(QString::fromUtf8(book).contains(QStringLiteral("name=\"Статистика\""))) << book.toStdString();
    run(QStringLiteral("unzip"), {QStringLiteral("-p"), file, QStringLiteral("xl/worksheets/sheet2.xml")}, nullptr, &sheet);
    const QString xml = QString::fromUtf8(sheet);
    EXPECT_TRUE(xml.contains(QStringLiteral("Среднее W")));
    // Row 2: Рожь, the method, 2 results, mean 13, sd sqrt(2), 12, 14, mean dW 0.15, one at the limit.
    QRegularExpression row2(QStringLiteral("<row r=\"2\".*?</row>"));
    const QString r2 = row2.match(xml).captured(0);
    EXPECT_TRUE(r2.contains(QStringLiteral("Рожь"))) << r2.toStdString();
    QStringList values;
    QRegularExpression v(QStringLiteral("<v>([^<]*)</v>"));
    for (auto it = v.globalMatch(r2); it.hasNext();)
        values << it.next().captured(1);
    ASSERT_EQ(values.size(), 7) << r2.toStdString();
    EXPECT_EQ(values[0], QStringLiteral("2"));
    EXPECT_DOUBLE_EQ(values[1].toDouble(), 13.0);
    EXPECT_NEAR(values[2].toDouble(), std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(values[5].toDouble(), 0.15, 1e-12);
    EXPECT_EQ(values[6], QStringLiteral("1"));
    EXPECT_FALSE(xml.contains(QStringLiteral("<row r=\"3\"")));
}

// The statistics sheet is gathered while the first sheet's rows are read,
// newest first; its figures must be those of the statistics table of the
// same rows to the last bit (the running mean depends on the order the
// results are added in), the groups by the names of product and method
// (two products of one name are one group; a missing method is "Ошибка").
TEST_F(Statistics, WorkbookStatisticsAreTheTableOfTheSameRowsToTheLastBit)
{
    const int rye2 = db::exec(QStringLiteral("insert into product (Pr_name) values ('Рожь')")).lastInsertId().toInt();
    const QDateTime start(QDate(2026, 3, 1), QTime(8, 0));
    for (int i = 0; i < 60; ++i) {
        const double w = 10 + std::fmod(i * 7.31, 5.0) + 1e-4 * i;
        const std::optional<int> method = i % 7 == 0 ? std::nullopt : std::optional<int>(1 + i % 2);
        archive::append({QString::number(i), method, oper, i % 3 == 0 ? rye : i % 3 == 1 ? rye2 : product, w,
                         std::fmod(i * 0.037, 0.3), start.addSecs(qint64(i % 20) * 3600)}); // equal moments too
    }
    const archive::Filter range{true, QDate(2026, 3, 1), QDate(2026, 3, 1)};
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.xlsx"));
    const auto outcome = archive::exportXlsx(file, range);
    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
    QByteArray sheet;
    run(QStringLiteral("unzip"), {QStringLiteral("-p"), file, QStringLiteral("xl/worksheets/sheet2.xml")}, nullptr, &sheet);
    const QString xml = QString::fromUtf8(sheet);

    const QVector<archive::stats::Group> groups = archive::stats::table(archive::stats::read(range));
    ASSERT_EQ(groups.size(), 6); // two product names, each with two methods and "Ошибка"
    const auto number = [](double x) { // as the workbook writes a number (always with a point)
        char text[32];
        std::snprintf(text, sizeof text, "%.16G", x);
        return QString::fromLatin1(text).replace(QLatin1Char(','), QLatin1Char('.'));
    };
    QRegularExpression rowRe(QStringLiteral("<row r=\"(\\d+)\".*?</row>"));
    QRegularExpression v(QStringLiteral("<v>([^<]*)</v>"));
    int rows = 0;
    for (auto it = rowRe.globalMatch(xml); it.hasNext();) {
        const auto m = it.next();
        const int r = m.captured(1).toInt();
        if (r == 1)
            continue;
        ASSERT_LE(r - 2, groups.size() - 1);
        const archive::stats::Group &g = groups[r - 2];
        QStringList values;
        for (auto vi = v.globalMatch(m.captured(0)); vi.hasNext();)
            values << vi.next().captured(1);
        QStringList expected{number(g.count), number(g.mean)};
        if (g.count > 1)
            expected << number(g.sd);
        expected << number(g.min) << number(g.max) << number(g.meanDw) << number(g.overLimit);
        EXPECT_EQ(values, expected) << "row " << r;
        EXPECT_TRUE(m.captured(0).contains(QStringLiteral(">%1</t>").arg(g.method))) << m.captured(0).toStdString();
        ++rows;
    }
    EXPECT_EQ(rows, groups.size());
}

// The archive form, its date filter and the workbook reading the shared
// archive on the tests' PostgreSQL server: rows of two installations, the
// installation's column, the other installation's new rows on reopening;
// the listing read a page at a time; the results waiting in the outbox
// listed and marked until they are sent; the printed list's column.
#include "support/archivefixture.h"
#include "support/pgtestdb.h"

#include "db/installation.h"
#include "model/testrecord.h"
#include "sharedarchive/outbox.h"
#include "sharedarchive/outboxsender.h"
#include "sharedarchive/serverschema.h"
#include "workflow/archive/archivestats.h"
#include "workflow/archive/frmstats.h"
#include "workflow/archive/archiveexport.h"
#include "workflow/archive/arxivmodel.h"
#include "workflow/archive/frmarxiv.h"
#include "workflow/archive/listreport.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QLineSeries>
#include <QTableWidget>
#include <QLabel>
#include <QDateEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <map>

namespace {

struct SharedArchiveForm : ArchiveFixture {
    PgTestDb pg;
    TfrmArxiv form;

    void SetUp() override
    {
        SKIP_WITHOUT_PG(pg);
        db::setSharedService(pg.service());
        QSqlDatabase c = db::serverConnection();
        ASSERT_EQ(db::createServerSchema(c, false), db::ServerSchemaResult::Created);
        db::exec(c, QStringLiteral("insert into product (Pr_name) values (?)"), {QStringLiteral("O'Brien")});
        db::exec(c, QStringLiteral("insert into operator (Op_name) values (?)"), {QStringLiteral("Иванов")});
        form.now = [] { return QDateTime(QDate(2026, 3, 20), QTime(9, 0)); };
    }
    void TearDown() override { form.hide(); }

    // A row as an installation's sender writes it.
    static void serverRow(const QString &np, const QString &data, const QString &installation, double w = 12.5,
                          double dw = 0.25)
    {
        QSqlDatabase c = db::serverConnection();
        db::exec(c,
                 QStringLiteral("insert into Analizy (Np, Data, Product, Gost, Operator, Vlaznost, dW, ukey, Ustanovka)"
                                " values (?, ?, 1, 1, 1, ?, ?, ?, ?)"),
                 {np, data, w, dw, installation + np, installation});
    }
    QString cell(int row, int column) const { return form.model->index(row, column).data().toString(); }
};

} // namespace

TEST_F(SharedArchiveForm, ListsFiltersAndExportsTheRowsOfEveryInstallation)
{
    serverRow(QStringLiteral("a1"), QStringLiteral("2026-03-09 10:00:00"), QStringLiteral("A"));
    serverRow(QStringLiteral("b1"), QStringLiteral("2026-03-10 23:59:59"), QStringLiteral("B"));
    serverRow(QStringLiteral("a2"), QStringLiteral("2026-03-11 08:00:00"), QStringLiteral("A"));

    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_EQ(form.model->rowCount(), 3);
    ASSERT_EQ(form.model->columnCount(), 10);
    EXPECT_EQ(form.model->headerData(8, Qt::Horizontal).toString(), QStringLiteral("Установка"));
    EXPECT_EQ(form.model->headerData(9, Qt::Horizontal).toString(), QStringLiteral("Условия"));
    const struct {
        const char *np, *installation;
    } expected[] = {{"a2", "A"}, {"b1", "B"}, {"a1", "A"}};
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(cell(r, archive::colNp), QString::fromUtf8(expected[r].np));
        EXPECT_EQ(cell(r, 8), QString::fromUtf8(expected[r].installation));
    }
    EXPECT_EQ(cell(1, archive::colPrName), QStringLiteral("O'Brien"));
    EXPECT_EQ(cell(1, archive::colNameGost), QStringLiteral("ГОСТ 13586.5-93"));
    EXPECT_EQ(cell(1, archive::colVlaznost), archive::percentText(12.5));

    // The date filter, by the picker's drop-down as the operator uses it.
    form.Picker1->setDate(QDate(2026, 3, 10));
    form.Picker2->setDate(QDate(2026, 3, 10));
    QTest::mouseClick(form.Picker2, Qt::LeftButton, {}, QPoint(form.Picker2->width() - 6, form.Picker2->height() / 2));
    QWidget *popup = form.Picker2->calendarWidget()->window();
    ASSERT_TRUE(popup->isVisible());
    QTest::keyClick(popup, Qt::Key_Escape);
    ASSERT_EQ(form.model->rowCount(), 1);
    EXPECT_EQ(cell(0, archive::colNp), QStringLiteral("b1"));

    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("a.xlsx"));
    const auto r = archive::exportXlsx(file, form.filter());
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.rows, 1);
    const QString xml = sheetXml(file);
    EXPECT_TRUE(xml.contains(QLatin1String("<c r=\"I1\""))) << xml.toStdString();
    EXPECT_TRUE(xml.contains(QLatin1String("<c r=\"I2\"")));
    EXPECT_FALSE(xml.contains(QLatin1String("<c r=\"A3\"")));

    // Another installation's new row shows when the form is opened again.
    serverRow(QStringLiteral("b2"), QStringLiteral("2026-03-12 09:00:00"), QStringLiteral("B"));
    form.hide();
    form.show();
    ASSERT_EQ(form.model->rowCount(), 4);
    EXPECT_EQ(cell(0, archive::colNp), QStringLiteral("b2"));
}

// The workbook of a shared archive: the verdict and its reasons after the
// installation; on "Данные измерений" the bottles of the server's result
// with a record and of one still waiting in the outbox with its record,
// none of the result without one.
TEST_F(SharedArchiveForm, WorkbookHasTheVerdictsAndMeasurementsOfServerAndWaitingResults)
{
    const auto oneBottle = [](const QString &number, bool broken) {
        testrecord::Archived a;
        a.record.method.name = QStringLiteral("ГОСТ 13586.5-93");
        testrecord::Bottle b;
        b.no = 1;
        b.number = number;
        b.empty = 20.5;
        b.stage = 6;
        a.bottles = {b};
        a.W1 = 12.25;
        if (broken)
            a.verdict.reasons = {QStringLiteral("сушка длилась 30 мин 0 с, метод требует 40 мин")};
        return a;
    };
    serverRow(QStringLiteral("plain"), QStringLiteral("2026-03-09 10:00:00"), QStringLiteral("A"));
    const testrecord::Archived onServer = oneBottle(QStringLiteral("S-1"), true);
    QSqlDatabase c = db::serverConnection();
    db::exec(c,
             QStringLiteral("insert into Analizy (Np, Data, Product, Gost, Operator, Vlaznost, dW, ukey, Ustanovka,"
                            " usloviya, prichina, zapis) values ('kept', '2026-03-10 10:00:00', 1, 1, 1, 12.5, 0.1,"
                            " 'Akept', 'A', 0, ?, cast(? as jsonb))"),
             {onServer.verdict.lines(), QString::fromUtf8(onServer.toText())});
    archive::Result waiting{QStringLiteral("waiting"), 1, 1, 1, 12.0, 0.1, QDateTime(QDate(2026, 3, 11), QTime(9, 0))};
    waiting.record = oneBottle(QStringLiteral("W-1"), false);
    ASSERT_EQ(archive::append(waiting), 0); // into the outbox: no sender runs here

    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("records.xlsx"));
    const auto r = archive::exportXlsx(file, {});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.rows, 3);
    // Newest first: waiting, kept, plain; I the installation, J the verdict, K the reasons.
    const QString main = sheetXml(file);
    EXPECT_EQ(rowCells(main, 1).value("J"), QStringLiteral("Условия"));
    EXPECT_EQ(rowCells(main, 2).value("C"), QStringLiteral("waiting"));
    EXPECT_EQ(rowCells(main, 2).value("J"), QStringLiteral("соблюдены"));
    EXPECT_FALSE(rowCells(main, 2).contains("K"));
    EXPECT_EQ(rowCells(main, 3).value("J"), QStringLiteral("нарушены"));
    EXPECT_EQ(rowCells(main, 3).value("K"), onServer.verdict.lines());
    EXPECT_FALSE(rowCells(main, 4).contains("J"));

    const QString data = readWith(QStringLiteral("unzip"), {QStringLiteral("-p"), file, QStringLiteral("xl/worksheets/sheet3.xml")});
    EXPECT_EQ(rowCells(data, 2).value("A"), QStringLiteral("waiting"));
    EXPECT_EQ(rowCells(data, 2).value("E"), QStringLiteral("W-1"));
    EXPECT_EQ(rowCells(data, 2).value("V"), QStringLiteral("соблюдены"));
    EXPECT_EQ(rowCells(data, 3).value("A"), QStringLiteral("kept"));
    EXPECT_EQ(rowCells(data, 3).value("E"), QStringLiteral("S-1"));
    EXPECT_EQ(rowCells(data, 3).value("F"), QStringLiteral("20.5"));
    EXPECT_EQ(rowCells(data, 3).value("T"), QStringLiteral("12.25"));
    EXPECT_EQ(rowCells(data, 3).value("V"), QStringLiteral("нарушены"));
    EXPECT_FALSE(data.contains(QStringLiteral("<row r=\"4\"")));
}

// Results the server refused stay on this computer and the archive window
// lists them with the server's reason, as plain text.
TEST_F(SharedArchiveForm, ListsTheResultsTheServerRefused)
{
    db::exec(QStringLiteral("insert into outbox (ukey, Np, Data, Product, Operator, Vlaznost, dW, Ustanovka, refused)"
                            " values ('k1', '<b>77</b>', '2026-03-01 08:00:00', 1, 1, 1, 0, 'x',"
                            " 'value too long for type character varying(50) (SQLSTATE 22001)')"));
    form.show();
    ASSERT_TRUE(form.lblRefused->isVisible());
    EXPECT_EQ(form.lblRefused->textFormat(), Qt::PlainText);
    EXPECT_TRUE(form.lblRefused->text().contains(QStringLiteral("отклонил результатов: 1")));
    EXPECT_TRUE(form.lblRefused->text().contains(QStringLiteral("«<b>77</b>»")));
    EXPECT_TRUE(form.lblRefused->text().contains(QStringLiteral("SQLSTATE 22001")));
}

// A thousand rows, three to a moment, so that pages end inside a moment: the
// form reads the first page only; scrolling reads on to the end, every row
// once, in order; the filter, the workbook, the statistics and the printed
// list take the whole filtered set, not the rows read so far.
TEST_F(SharedArchiveForm, ReadsThePagesAsTheListScrollsAndFiltersTheWholeSet)
{
    constexpr int kTotal = 1000;
    QSqlDatabase c = db::serverConnection();
    // Every ten minutes from 2026-01-01 00:00: 432 rows fall on the first day.
    db::exec(c, QStringLiteral("insert into Analizy (Np, Data, Product, Gost, Operator, Vlaznost, dW, ukey, Ustanovka)"
                               " select 'n' || i, to_char(timestamp '2026-01-01' + (i / 3) * interval '10 minutes',"
                               " 'YYYY-MM-DD HH24:MI:SS'), 1, 1, 1, 12.5, 0.25, 'k' || i, 'A'"
                               " from generate_series(0, ?) i"),
             {kTotal - 1});
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_EQ(form.model->rowCount(), ArxivModel::kPageRows);
    ASSERT_TRUE(form.model->canFetchMore());
    // Scrolled to the end, as the operator does.
    for (int guard = 0; form.model->canFetchMore() && guard < kTotal; ++guard) {
        form.DBGrid1->scrollToBottom();
        QCoreApplication::processEvents();
        if (form.model->canFetchMore())
            form.model->fetchMore();
    }
    ASSERT_EQ(form.model->rowCount(), kTotal);
    QSet<qint64> ids;
    for (int r = 0; r < kTotal; ++r) {
        const archive::Row &row = form.model->rowAt(r);
        ids.insert(row.id);
        EXPECT_EQ(cell(r, archive::colId).toInt(), r + 1);
        if (r > 0) {
            const archive::Row &prev = form.model->rowAt(r - 1);
            EXPECT_TRUE(prev.dataText > row.dataText || (prev.dataText == row.dataText && prev.id > row.id))
                << "row " << r;
        }
    }
    EXPECT_EQ(ids.size(), kTotal);

    form.Picker1->setDate(QDate(2026, 1, 1));
    form.Picker2->setDate(QDate(2026, 1, 1));
    form.Picker1CloseUp();
    constexpr int kDay = 432;
    ASSERT_EQ(form.model->rowCount(), ArxivModel::kPageRows);
    EXPECT_EQ(form.model->rowAt(0).dataText, QStringLiteral("2026-01-01 23:50:00"));
    form.model->fetchTo(kTotal);
    EXPECT_EQ(form.model->rowCount(), kDay);
    EXPECT_EQ(form.model->rowAt(kDay - 1).dataText, QStringLiteral("2026-01-01 00:00:00"));
    form.Picker1CloseUp(); // back to the first page

    QTemporaryDir out;
    const auto book = archive::exportXlsx(out.filePath(QStringLiteral("a.xlsx")), form.filter());
    ASSERT_TRUE(book.ok) << book.error.toStdString();
    EXPECT_EQ(book.rows, kDay);
    form.btnStatsClick();
    EXPECT_EQ(form.stats->shown().size(), kDay);
    form.stats->hide();
    const QString pdf = out.filePath(QStringLiteral("list.pdf"));
    ASSERT_EQ(archive::writeListReportPdf(pdf, form.filter()), QString());
    const QRegularExpression rowLine(QStringLiteral("^ *01\\.01\\.2026 \\d\\d:\\d\\d:\\d\\d .*\\bn\\d+\\b"));
    int printed = 0;
    for (const QString &line : pdfText(pdf).split(QLatin1Char('\n')))
        printed += line.contains(rowLine) ? 1 : 0;
    EXPECT_EQ(printed, kDay);
    // A key beyond the rows read so far is still found: the list reads down to it.
    const qint64 oldest = form.model->rowAt(0).id - (kDay - 1);
    ASSERT_TRUE(form.selectId(oldest));
    EXPECT_EQ(form.DBGrid1->currentIndex().row(), kDay - 1);
}

// Results archived while the server is stopped wait in the outbox: the form
// lists them, tinted and marked "не отправлен на сервер", says why the other
// rows are missing, and once the server is back lists them among the rows of
// every installation in time order; when the sender has delivered them the
// mark is gone.
TEST_F(SharedArchiveForm, ListsTheWaitingResultsMarkedUntilTheyAreSent)
{
    serverRow(QStringLiteral("a1"), QStringLiteral("2026-03-09 10:00:00"), QStringLiteral("A"));
    serverRow(QStringLiteral("b1"), QStringLiteral("2026-03-10 23:59:59"), QStringLiteral("B"));
    serverRow(QStringLiteral("a2"), QStringLiteral("2026-03-11 08:00:00"), QStringLiteral("A"));
    QSqlDatabase local = db::connection();
    const QString here = db::installationName(local);
    form.show();
    ASSERT_EQ(form.model->rowCount(), 3);
    EXPECT_FALSE(form.lblPending->isVisible());
    form.hide();

    ASSERT_TRUE(PgTestDb::server("stop"));
    const auto archiveOne = [](const QString &np, const QDateTime &when) {
        db::inTransaction([&] {
            archive::append({np, 1, 1, 1, 11.25, 0.5, when, QStringLiteral("ГОСТ 13586.5-93"), QStringLiteral("O'Brien"),
                             QStringLiteral("Иванов")});
        });
    };
    archiveOne(QStringLiteral("p1"), QDateTime(QDate(2026, 3, 10), QTime(12, 0)));
    archiveOne(QStringLiteral("p2"), QDateTime(QDate(2026, 3, 12), QTime(9, 0)));
    form.show();
    ASSERT_EQ(form.model->rowCount(), 2);
    EXPECT_TRUE(form.lblServer->isVisible());
    EXPECT_TRUE(form.lblServer->text().contains(QStringLiteral("ещё не отправленные на сервер")));
    ASSERT_TRUE(form.lblPending->isVisible());
    EXPECT_TRUE(form.lblPending->text().contains(QStringLiteral("не отправлены на сервер общего архива (2)")));
    EXPECT_EQ(cell(0, archive::colNp), QStringLiteral("p2"));
    EXPECT_EQ(cell(0, archive::colPrName), QStringLiteral("O'Brien"));
    EXPECT_EQ(cell(0, archive::colOpName), QStringLiteral("Иванов"));
    EXPECT_EQ(cell(0, archive::colNameGost), QStringLiteral("ГОСТ 13586.5-93"));
    for (int column = 0; column < form.model->columnCount(); ++column) {
        const QModelIndex at = form.model->index(1, column);
        EXPECT_EQ(at.data(Qt::ToolTipRole).toString(), QStringLiteral("не отправлен на сервер"));
        EXPECT_EQ(at.data(Qt::BackgroundRole).value<QColor>(), ArxivModel::pendingTint());
    }
    // Not deleted from a list the server has not seen.
    form.DBGrid1->selectRow(0);
    EXPECT_EQ(form.selectedId(), std::nullopt);

    ASSERT_TRUE(PgTestDb::server("start"));
    form.hide();
    form.show();
    EXPECT_FALSE(form.lblServer->isVisible());
    const QStringList merged{QStringLiteral("p2"), QStringLiteral("a2"), QStringLiteral("b1"), QStringLiteral("p1"),
                             QStringLiteral("a1")};
    ASSERT_EQ(form.model->rowCount(), 5);
    for (int r = 0; r < 5; ++r) {
        EXPECT_EQ(cell(r, archive::colNp), merged[r]);
        EXPECT_EQ(form.model->pendingAt(r), r == 0 || r == 3) << r;
        EXPECT_EQ(form.model->index(r, 0).data(Qt::ToolTipRole).isValid(), r == 0 || r == 3) << r;
    }
    EXPECT_EQ(cell(3, 8), here);
    // Filtered to a day, the waiting result of that day only.
    form.Picker1->setDate(QDate(2026, 3, 10));
    form.Picker2->setDate(QDate(2026, 3, 10));
    form.Picker1CloseUp();
    ASSERT_EQ(form.model->rowCount(), 2);
    EXPECT_EQ(cell(0, archive::colNp), QStringLiteral("b1"));
    EXPECT_TRUE(form.model->pendingAt(1));
    EXPECT_TRUE(form.lblPending->text().contains(QStringLiteral("(1)")));

    outbox::Sender sender;
    form.watchSender(&sender);
    QSignalSpy done(&sender, &outbox::Sender::passDone);
    form.hide();
    form.show();
    sender.kick();
    ASSERT_TRUE(done.wait(30000));
    EXPECT_EQ(done.at(0).at(0).toInt(), 2);
    ASSERT_EQ(form.model->rowCount(), 5);
    for (int r = 0; r < 5; ++r) {
        EXPECT_EQ(cell(r, archive::colNp), merged[r]);
        EXPECT_FALSE(form.model->pendingAt(r)) << r;
        EXPECT_FALSE(form.model->index(r, 0).data(Qt::ToolTipRole).isValid()) << r;
    }
    EXPECT_FALSE(form.lblPending->isVisible());
    EXPECT_EQ(cell(0, 8), here);
}

// The printed list of a shared archive names each row's installation in a
// column of its own, after the method.
TEST_F(SharedArchiveForm, PrintedListHasTheInstallationColumn)
{
    serverRow(QStringLiteral("a1"), QStringLiteral("2026-03-09 10:00:00"), QStringLiteral("Цех-1"));
    serverRow(QStringLiteral("b1"), QStringLiteral("2026-03-10 23:59:59"), QStringLiteral("Цех-2"));
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("list.pdf"));
    ASSERT_EQ(archive::writeListReportPdf(pdf, {}), QString());
    const QStringList lines = pdfText(pdf).split(QLatin1Char('\n'));
    const auto line = [&](const QString &needle) {
        for (const QString &l : lines)
            if (l.contains(needle))
                return l;
        return QString();
    };
    const QString header = line(QStringLiteral("Оператор"));
    EXPECT_GT(header.indexOf(QStringLiteral("Установка")), header.indexOf(QStringLiteral("ГОСТ"))) << header.toStdString();
    // The narrower columns still keep their titles apart.
    EXPECT_TRUE(header.contains(QRegularExpression(QStringLiteral("Дата +Продукт +№ пробы +Оператор +W +ГОСТ +Установка"))))
        << header.toStdString();
    for (const auto &[np, installation] : {std::pair{"a1", "Цех-1"}, std::pair{"b1", "Цех-2"}}) {
        const QString row = line(QStringLiteral(" %1 ").arg(QLatin1String(np)));
        // The whole method name, then the installation's.
        EXPECT_GT(row.indexOf(QString::fromUtf8(installation)), row.indexOf(QStringLiteral("ГОСТ 13586.5-93")))
            << row.toStdString();
        EXPECT_GE(row.indexOf(QStringLiteral("ГОСТ 13586.5-93")), 0) << row.toStdString();
    }
}

// The statistics of a shared archive: every installation's results, or one
// installation's, chosen like the product and the method.
TEST_F(SharedArchiveForm, StatisticsOfAllInstallationsOrOne)
{
    serverRow(QStringLiteral("a1"), QStringLiteral("2026-03-09 10:00:00"), QStringLiteral("A"), 12.0, 0.1);
    serverRow(QStringLiteral("b1"), QStringLiteral("2026-03-10 11:00:00"), QStringLiteral("B"), 16.0, 0.3);
    serverRow(QStringLiteral("a2"), QStringLiteral("2026-03-11 08:00:00"), QStringLiteral("A"), 14.0, 0.2);

    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.btnStatsClick();
    TfrmStats *s = form.stats;
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->cmbInstallation->isVisible());
    QStringList items;
    for (int i = 0; i < s->cmbInstallation->count(); ++i)
        items << s->cmbInstallation->itemText(i);
    EXPECT_EQ(items, (QStringList{QStringLiteral("Все"), QStringLiteral("A"), QStringLiteral("B")}));

    // Columns: product, method, count, mean, sd, min, max, mean dW, at or over the limit.
    const auto cell = [&](int c) { return s->table->item(0, c)->text(); };
    const struct {
        const char *installation;
        int count;
        double mean, min, max;
        int over;
    } cases[] = {{"Все", 3, 14.0, 12.0, 16.0, 2}, {"A", 2, 13.0, 12.0, 14.0, 1}, {"B", 1, 16.0, 16.0, 16.0, 1}};
    for (const auto &c : cases) {
        s->cmbInstallation->setCurrentText(QString::fromUtf8(c.installation));
        QCoreApplication::processEvents();
        SCOPED_TRACE(c.installation);
        ASSERT_EQ(s->table->rowCount(), 1);
        EXPECT_EQ(s->shown().size(), c.count);
        EXPECT_EQ(cell(2), QString::number(c.count));
        ASSERT_EQ(s->groups().size(), 1);
        EXPECT_NEAR(s->groups()[0].mean, c.mean, 1e-9);
        EXPECT_NEAR(s->groups()[0].min, c.min, 1e-9);
        EXPECT_NEAR(s->groups()[0].max, c.max, 1e-9);
        EXPECT_EQ(s->groups()[0].overLimit, c.over);
        EXPECT_EQ(s->wPoints->count(), c.count);
    }
    s->hide();
}

namespace {

// Three results of one product and method on the server: met (W 12), broken
// (W 20), without a record (W 14); with `oldServer` the server has no
// columns for records (dropped before anything asks).
void verdictRows(bool oldServer)
{
    QSqlDatabase c = db::serverConnection();
    if (oldServer)
        db::exec(c, QStringLiteral("alter table Analizy drop column usloviya, drop column prichina, drop column zapis"));
    SharedArchiveForm::serverRow(QStringLiteral("none"), QStringLiteral("2026-03-11 10:00:00"), QStringLiteral("B"), 14.0, 0.1);
    if (oldServer) {
        SharedArchiveForm::serverRow(QStringLiteral("met"), QStringLiteral("2026-03-09 10:00:00"), QStringLiteral("A"), 12.0, 0.1);
        SharedArchiveForm::serverRow(QStringLiteral("broken"), QStringLiteral("2026-03-10 10:00:00"), QStringLiteral("A"), 20.0, 0.3);
        return;
    }
    // As a sender writes a result with its record (the rows are never updated).
    db::exec(c,
             QStringLiteral("insert into Analizy (Np, Data, Product, Gost, Operator, Vlaznost, dW, ukey, Ustanovka, usloviya, prichina)"
                            " values ('met', '2026-03-09 10:00:00', 1, 1, 1, 12.0, 0.1, 'Amet', 'A', 1, null),"
                            " ('broken', '2026-03-10 10:00:00', 1, 1, 1, 20.0, 0.3, 'Abroken', 'A', 0, ?)"),
             {QStringLiteral("сушка длилась 30 мин 0 с, метод требует 40 мин")});
}

// The server's figures and points of the whole range, and the form's, with
// and without the option: {count, mean} each.
void expectWithoutBroken(SharedArchiveForm &t, int countWithout, double meanWithout)
{
    namespace st = archive::stats;
    const QRectF w(QPointF(QDateTime(QDate(2026, 3, 1), QTime()).toMSecsSinceEpoch(), 0),
                   QPointF(QDateTime(QDate(2026, 3, 20), QTime()).toMSecsSinceEpoch(), 30));
    const struct {
        bool without;
        int count;
        double mean;
    } cases[] = {{false, 3, 46.0 / 3}, {true, countWithout, meanWithout}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.without);
        st::Selection sel;
        sel.range.withoutBroken = c.without;
        const st::Summary sum = st::serverSummary(sel);
        ASSERT_EQ(sum.groups.size(), 1);
        EXPECT_EQ(sum.groups[0].count, c.count);
        EXPECT_NEAR(sum.groups[0].mean, c.mean, 1e-9);
        EXPECT_EQ(sum.spread.count, c.count);
        const st::ChartPoints p = st::serverPoints(sel, {w, QSize(300, 200), false}, {w, QSize(300, 200), false}, false);
        EXPECT_EQ(p.results.size(), c.count);
        EXPECT_EQ(p.w.size(), c.count);
        EXPECT_EQ(p.dw.size() + p.over.size(), c.count);
    }

    t.form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t.form));
    t.form.btnStatsClick();
    TfrmStats *s = t.form.stats;
    ASSERT_NE(s, nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.without);
        s->chkWithoutBroken->setChecked(c.without);
        QCoreApplication::processEvents();
        ASSERT_EQ(s->groups().size(), 1);
        EXPECT_EQ(s->groups()[0].count, c.count);
        EXPECT_NEAR(s->groups()[0].mean, c.mean, 1e-9);
        EXPECT_EQ(s->table->item(0, 2)->text(), QString::number(c.count));
    }
    s->hide();
}

} // namespace

// On the server, as on the local file: the option leaves the broken result
// out of the table, the spread and the points; met and unrecorded stay.
TEST_F(SharedArchiveForm, StatisticsWithoutBrokenConditionsOnTheServer)
{
    verdictRows(false);
    expectWithoutBroken(*this, 2, 13.0);
}

// A server whose archive keeps no records knows no verdicts: the option
// leaves every result in and nothing fails.
TEST_F(SharedArchiveForm, StatisticsWithoutBrokenConditionsOnAServerWithoutRecords)
{
    verdictRows(true);
    ASSERT_FALSE(db::archiveKeepsTestRecords());
    expectWithoutBroken(*this, 3, 46.0 / 3);
}

// The server's statistics against the program's over the same rows (read()
// and the computation of the local file): the choice lists, the table, the
// spread and the axes' bounds for each selection, and the charts' points
// thinned by the server exactly as onePerPixel() thins the rows read, so at
// most one per cell of the plot.
TEST_F(SharedArchiveForm, ServerStatisticsMatchTheProgramsOnTheSameRows)
{
    namespace st = archive::stats;
    QSqlDatabase c = db::serverConnection();
    db::exec(c, QStringLiteral("insert into product (Pr_name) values (?)"), {QStringLiteral("Рожь")});
    // Every seven minutes from 5 January: two products, a method without a
    // template ("Ошибка"), two installations, dW on both sides of the limit.
    db::exec(c, QStringLiteral("insert into Analizy (Np, Data, Product, Gost, Operator, Vlaznost, dW, ukey, Ustanovka)"
                               " select 'n' || i, to_char(timestamp '2026-01-05' + i * interval '7 minutes',"
                               " 'YYYY-MM-DD HH24:MI:SS'), 1 + i % 2, case when i % 3 = 0 then 424242 else 1 end, 1,"
                               " 10 + (i * 37 % 500) / 100.0, (i * 13 % 40) / 100.0, 'k' || i,"
                               " case when i % 5 < 2 then 'A' else 'B' end from generate_series(0, ?) i"),
             {2999});
    const archive::Filter all{}, days{true, QDate(2026, 1, 6), QDate(2026, 1, 7)}, none{true, QDate(2025, 1, 1), QDate(2025, 1, 2)};
    EXPECT_EQ(st::serverChoices(all).products, st::choices(st::read(all)).products);
    const st::Choices days2 = st::serverChoices(days), local2 = st::choices(st::read(days));
    EXPECT_EQ(days2.methods, local2.methods);
    EXPECT_EQ(days2.installations, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_TRUE(days2.methods.contains(QStringLiteral("Ошибка")));

    const struct {
        const char *name;
        st::Selection sel;
    } cases[] = {
        {"all", {all, {}, {}, {}}},
        {"a product", {all, QStringLiteral("Рожь"), {}, {}}},
        {"the method without a template", {all, {}, QStringLiteral("Ошибка"), {}}},
        {"an installation and two days", {days, {}, {}, QStringLiteral("B")}},
        {"nothing", {none, {}, {}, {}}},
    };
    for (const auto &cs : cases) {
        SCOPED_TRACE(cs.name);
        const QVector<st::Sample> rows = st::load(cs.sel);
        const st::Summary local = st::summary(rows), server = st::serverSummary(cs.sel);
        ASSERT_EQ(server.groups.size(), local.groups.size());
        std::map<std::pair<QString, QString>, st::Group> byName;
        for (const st::Group &g : local.groups)
            byName[{g.product, g.method}] = g;
        for (const st::Group &g : server.groups) {
            SCOPED_TRACE((g.product + QLatin1Char('/') + g.method).toStdString());
            ASSERT_EQ(byName.count({g.product, g.method}), 1u);
            const st::Group &e = byName.at({g.product, g.method});
            EXPECT_EQ(g.count, e.count);
            EXPECT_EQ(g.overLimit, e.overLimit);
            EXPECT_NEAR(g.mean, e.mean, 1e-9);
            EXPECT_NEAR(g.sd, e.sd, 1e-9);
            EXPECT_DOUBLE_EQ(g.min, e.min);
            EXPECT_DOUBLE_EQ(g.max, e.max);
            EXPECT_NEAR(g.meanDw, e.meanDw, 1e-9);
        }
        EXPECT_EQ(server.spread.count, int(rows.size()));
        EXPECT_NEAR(server.spread.mean, local.spread.mean, 1e-9);
        EXPECT_NEAR(server.spread.sd, local.spread.sd, 1e-9);
        EXPECT_EQ(server.bounds.first, local.bounds.first);
        EXPECT_EQ(server.bounds.last, local.bounds.last);
        EXPECT_DOUBLE_EQ(server.bounds.wMin, local.bounds.wMin);
        EXPECT_DOUBLE_EQ(server.bounds.wMax, local.bounds.wMax);
        EXPECT_DOUBLE_EQ(server.bounds.dwMin, local.bounds.dwMin);
        EXPECT_DOUBLE_EQ(server.bounds.dwMax, local.bounds.dwMax);
        if (rows.isEmpty())
            continue;

        // Plots over the whole bounds, and one narrower than the rows (the
        // points beyond its edges go to the edge cells).
        const st::Bounds &b = local.bounds;
        const qreal t0 = qreal(b.first), t1 = qreal(b.last), quarter = (t1 - t0) / 4;
        const QRectF whole(QPointF(t0, b.wMin), QPointF(t1 + 1, b.wMax + 0.01));
        const QRectF half(QPointF(t0 + quarter, b.wMin + 1), QPointF(t1 - quarter, b.wMax - 1));
        const QRectF dwWhole(QPointF(t0, 0), QPointF(t1 + 1, b.dwMax + 0.01));
        for (const auto &[wRect, cells] : {std::pair{whole, QSize(60, 40)}, std::pair{half, QSize(25, 10)}}) {
            QList<QPointF> w, dw, over;
            for (const st::Sample &s : rows) {
                w.append({qreal(s.msecs), s.w});
                (s.dw >= st::kDiffLimit ? over : dw).append({qreal(s.msecs), s.dw});
            }
            const auto thin = [&](const QList<QPointF> &l) { return l.size() > 2 * cells.width(); };
            const st::ChartPoints p = st::serverPoints(cs.sel, {wRect, cells, thin(w)}, {dwWhole, cells, thin(dw)}, thin(over));
            const auto pointsOf = [](const QVector<st::Sample> &v, bool isW) {
                QList<QPointF> out;
                for (const st::Sample &s : v)
                    out.append({qreal(s.msecs), isW ? s.w : s.dw});
                return out;
            };
            const QList<QPointF> sw = pointsOf(p.w, true), sdw = pointsOf(p.dw, false), sover = pointsOf(p.over, false);
            EXPECT_EQ(sw, st::onePerPixel(w, wRect, cells));
            EXPECT_EQ(sdw, st::onePerPixel(dw, dwWhole, cells));
            EXPECT_EQ(sover, st::onePerPixel(over, dwWhole, cells));
            for (const auto &[kept, rect] : {std::pair{sw, wRect}, std::pair{sdw, dwWhole}, std::pair{sover, dwWhole}}) {
                if (kept.size() <= 2 * cells.width())
                    continue; // a few points are kept as they are
                QSet<int> taken;
                for (const QPointF &pt : kept) {
                    const int col = std::clamp(int((pt.x() - rect.left()) * (cells.width() / rect.width())), 0, cells.width() - 1);
                    const int row = std::clamp(int((pt.y() - rect.top()) * (cells.height() / rect.height())), 0, cells.height() - 1);
                    EXPECT_FALSE(taken.contains(row * cells.width() + col)) << "two points in one cell";
                    taken.insert(row * cells.width() + col);
                }
            }
            // Hovering and clicking look at these: each result once, in time order.
            for (int i = 1; i < p.results.size(); ++i)
                EXPECT_LT(std::pair(p.results[i - 1].msecs, p.results[i - 1].id), std::pair(p.results[i].msecs, p.results[i].id));
        }
    }
}

// The archive form, its date filter and the workbook reading the shared
// archive on the tests' PostgreSQL server: rows of two installations, the
// installation's column, the other installation's new rows on reopening.
#include "support/archivefixture.h"
#include "support/pgtestdb.h"

#include "sharedarchive/serverschema.h"
#include "workflow/archive/archiveexport.h"
#include "workflow/archive/arxivmodel.h"
#include "workflow/archive/frmarxiv.h"
#include "workflow/archive/listreport.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QDateEdit>
#include <QTableView>
#include <QTest>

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
    static void serverRow(const QString &np, const QString &data, const QString &installation)
    {
        QSqlDatabase c = db::serverConnection();
        db::exec(c,
                 QStringLiteral("insert into Analizy (Np, Data, Product, Gost, Operator, Vlaznost, dW, ukey, Ustanovka)"
                                " values (?, ?, 1, 1, 1, 12.5, 0.25, ?, ?)"),
                 {np, data, installation + np, installation});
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
    ASSERT_EQ(form.model->columnCount(), 9);
    EXPECT_EQ(form.model->headerData(8, Qt::Horizontal).toString(), QStringLiteral("Установка"));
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

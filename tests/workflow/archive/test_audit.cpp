// The audit trail of the local file: a deleted result and a deleted template
// leave their rows in the same transaction, the rows cannot be changed or
// removed, an older file gains the trail, ulma-db audit lists it by date and
// the archive form's "Журнал удалений" shows it.
#include "support/archivefixture.h"
#include "support/asklog.h"

#include "db/schema.h"
#include "platform/platform.h"
#include "sharedarchive/audit.h"
#include "workflow/archive/frmarxiv.h"
#include "workflow/archive/frmaudit.h"
#include "workflow/templates/templatestore.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

struct LocalAudit : ArchiveFixture {
    QDateTime clock = QDateTime(QDate(2026, 3, 10), QTime(14, 5, 6));
    void SetUp() override
    {
        ArchiveFixture::SetUp();
        audit::setClock([this] { return clock; });
        db::exec(QStringLiteral("update lastused set serNo = ?"), {QStringLiteral("УЛМА-7 'лаб'")});
    }
    void TearDown() override { audit::setClock({}); }
    static QVector<audit::Entry> trail()
    {
        QSqlDatabase c = db::connection();
        return audit::list(c);
    }
};

} // namespace

TEST_F(LocalAudit, DeletionsLeaveAnAppendOnlyTrailInTheirOwnTransaction)
{
    const qint64 id = put(QStringLiteral("O'Brien-1"), QStringLiteral("2026-03-09T08:00:00"), 12.5, 0.25);
    put(QStringLiteral("keep"), QStringLiteral("2026-03-09T09:00:00"));
    ASSERT_TRUE(archive::remove(id));
    EXPECT_FALSE(archive::remove(id)); // gone: no second trail row
    templates::deactivate(QStringLiteral("ГОСТ 9404-88"));
    templates::deactivate(QStringLiteral("ГОСТ 9404-88")); // nothing active left to deactivate

    const QVector<audit::Entry> rows = trail();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].at, clock);
    EXPECT_EQ(rows[0].osUser, platform::osUserName());
    EXPECT_EQ(rows[0].installation, QStringLiteral("УЛМА-7 'лаб'"));
    EXPECT_EQ(rows[0].action, QStringLiteral("delete-result"));
    const QJsonObject row = QJsonDocument::fromJson(rows[0].data.toUtf8()).object();
    EXPECT_EQ(row.value("id").toInteger(), id);
    EXPECT_EQ(row.value("np").toString(), QStringLiteral("O'Brien-1"));
    EXPECT_EQ(row.value("data").toString(), QStringLiteral("2026-03-09 08:00:00"));
    EXPECT_EQ(row.value("op_name").toString(), QStringLiteral("O'Brien \"Старший\""));
    EXPECT_EQ(row.value("namegost").toString(), QStringLiteral("ГОСТ 13586.5-93"));
    EXPECT_DOUBLE_EQ(row.value("vlaznost").toDouble(), 12.5);
    EXPECT_EQ(rows[1].action, QStringLiteral("deactivate-template"));
    const QJsonObject tpl = QJsonDocument::fromJson(rows[1].data.toUtf8()).object();
    EXPECT_EQ(tpl.value("namegost").toString(), QStringLiteral("ГОСТ 9404-88"));
    EXPECT_EQ(tpl.value("tempsushki").toInt(), 130);

    // Only appended to.
    EXPECT_THROW(db::exec(QStringLiteral("update audit set data = 'x'")), db::DbError);
    EXPECT_THROW(db::exec(QStringLiteral("delete from audit")), db::DbError);
    EXPECT_EQ(trail().size(), 2);

    // A deletion whose trail row cannot be written deletes nothing.
    const qint64 kept = archive::rows().first().id;
    db::exec(QStringLiteral("create trigger audit_full before insert on audit begin select raise(abort, 'full'); end"));
    EXPECT_THROW(archive::remove(kept), db::DbError);
    EXPECT_TRUE(archive::rowById(kept).has_value());
}

TEST_F(LocalAudit, AnOlderFileGainsTheTrailAndUlmaDbListsItByDate)
{
    // A file of the version before the trail.
    db::exec(QStringLiteral("drop trigger audit_no_update"));
    db::exec(QStringLiteral("drop trigger audit_no_delete"));
    db::exec(QStringLiteral("drop table audit"));
    db::closeThreadConnection();

    const qint64 a = put(QStringLiteral("a"), QStringLiteral("2026-03-01T08:00:00"));
    const qint64 b = put(QStringLiteral("b\tc"), QStringLiteral("2026-03-01T09:00:00"));
    ASSERT_TRUE(archive::remove(a));
    clock = QDateTime(QDate(2026, 3, 11), QTime(0, 0, 0));
    ASSERT_TRUE(archive::remove(b));
    db::closeThreadConnection();

    const auto lines = [&](const QStringList &extra) {
        return readWith(QStringLiteral(ULMA_DB_TOOL), QStringList{QStringLiteral("audit")} + extra + QStringList{tdb.path()})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    const QStringList all = lines({});
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[0], QStringLiteral("at\tos_user\tinstallation\taction\tdata"));
    const QStringList first = all[1].split(QLatin1Char('\t'));
    ASSERT_EQ(first.size(), 5) << all[1].toStdString();
    EXPECT_EQ(first[0], QStringLiteral("2026-03-10 14:05:06"));
    EXPECT_EQ(first[2], QStringLiteral("УЛМА-7 'лаб'"));
    EXPECT_EQ(first[3], QStringLiteral("delete-result"));
    EXPECT_EQ(all[2].split(QLatin1Char('\t')).size(), 5) << "a tab inside the row's JSON stays escaped";
    EXPECT_EQ(lines({"--to", "2026-03-10"}).size(), 2);
    EXPECT_EQ(lines({"--from", "2026-03-11", "--to", "2026-03-11"}).size(), 2);
    EXPECT_EQ(lines({"--from", "2026-03-12"}).size(), 1);
}

TEST_F(LocalAudit, TheArchiveFormShowsTheTrailReadOnly)
{
    AskLog asks;
    TfrmArxiv form;
    form.now = [] { return QDateTime(QDate(2026, 3, 20), QTime(9, 0)); };
    put(QStringLiteral("to-delete"), QStringLiteral("2026-03-09T08:00:00"));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    asks.answers = {QMessageBox::Yes};
    form.btnDel->click();
    templates::deactivate(QStringLiteral("ГОСТ 29143-91"));

    form.btnAudit->click();
    ASSERT_NE(form.auditForm, nullptr);
    ASSERT_TRUE(form.auditForm->isVisible());
    EXPECT_EQ(form.auditForm->windowTitle(), QStringLiteral("Журнал удалений"));
    QTableWidget *grid = form.auditForm->grid;
    ASSERT_EQ(grid->rowCount(), 2);
    // Newest first; the template's row was written after the result's.
    EXPECT_EQ(grid->item(0, 3)->text(), QStringLiteral("Удалён шаблон"));
    EXPECT_TRUE(grid->item(0, 4)->text().contains(QStringLiteral("ГОСТ 29143-91")));
    EXPECT_EQ(grid->item(1, 0)->text(), QStringLiteral("10.03.2026 14:05:06"));
    EXPECT_EQ(grid->item(1, 1)->text(), platform::osUserName());
    EXPECT_EQ(grid->item(1, 2)->text(), QStringLiteral("УЛМА-7 'лаб'"));
    EXPECT_EQ(grid->item(1, 3)->text(), QStringLiteral("Удалён результат"));
    EXPECT_TRUE(grid->item(1, 4)->text().startsWith(QStringLiteral("№ пробы: to-delete; дата: 2026-03-09 08:00:00;")))
        << grid->item(1, 4)->text().toStdString();
    EXPECT_TRUE(grid->item(1, 4)->toolTip().contains(QStringLiteral("\"np\":\"to-delete\"")));
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(grid->item(1, 4)->flags() & Qt::ItemIsEditable);
    form.auditForm->close();
    form.hide();
}

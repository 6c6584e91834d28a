// The audit trail of the local file: a deleted result and a deleted template
// leave their rows in the same transaction, the rows cannot be changed or
// removed, an older file gains the trail, ulma-db audit lists it by date and
// the archive form's "Журнал удалений" shows it.
#include "support/archivefixture.h"
#include "support/asklog.h"

#include "db/schema.h"
#include "platform/platform.h"
#include "trail/audit.h"
#include "workflow/archive/deletereason.h"
#include "workflow/archive/frmarxiv.h"
#include "workflow/archive/frmaudit.h"
#include "workflow/templates/templatestore.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

// Fixture for the audit trail tests. It stamps every trail row with a clock the test controls and
// sets the installation name to text with an apostrophe and Cyrillic letters, which the tests
// later compare exactly.
struct LocalAudit : ArchiveFixture {
    // Each trail row takes its time from this field. Tests may reassign it, and the lambda set in
    // SetUp reads it anew on each call, so later rows get the new value.
    QDateTime clock = QDateTime(QDate(2026, 3, 10), QTime(14, 5, 6));
    void SetUp() override
    {
        ArchiveFixture::SetUp();
        // The lambda captures this, so it always returns the current clock. TearDown replaces it
        // with an empty function once the fixture ends.
        audit::setClock([this] { return clock; });
        // The value is bound as a parameter, so the apostrophe needs no quoting. The tests expect
        // it back as each row's installation.
        db::exec(QStringLiteral("update lastused set serNo = ?"), {QStringLiteral("УЛМА-7 'лаб'")});
    }
    void TearDown() override { audit::setClock({}); }
    // Reads the trail through the thread's connection. The tests index the result in write order:
    // the deleted result first, then the template.
    static QVector<audit::Entry> trail()
    {
        QSqlDatabase c = db::connection();
        return audit::list(c);
    }
};

} // namespace

TEST_F(LocalAudit, DeletionsLeaveAnAppendOnlyTrailInTheirOwnTransaction)
{
    // The returned id is matched against the row's JSON. The 12.5 comes back as vlaznost.
    const qint64 id = put(QStringLiteral("O'Brien-1"), QStringLiteral("2026-03-09T08:00:00"), 12.5, 0.25);
    put(QStringLiteral("keep"), QStringLiteral("2026-03-09T09:00:00"));
    ASSERT_TRUE(archive::remove(id, QStringLiteral("проба перепутана")));
    // The row is already deleted, so remove returns false and must add no second trail row.
    EXPECT_FALSE(archive::remove(id, QStringLiteral("ещё раз"))); // gone: no second trail row
    templates::deactivate(QStringLiteral("ГОСТ 9404-88"));
    // The repeated deactivation finds nothing active; the count of two below shows it wrote
    // nothing.
    templates::deactivate(QStringLiteral("ГОСТ 9404-88")); // nothing active left to deactivate

    const QVector<audit::Entry> rows = trail();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].at, clock);
    EXPECT_EQ(rows[0].osUser, platform::osUserName());
    EXPECT_EQ(rows[0].installation, QStringLiteral("УЛМА-7 'лаб'"));
    EXPECT_EQ(rows[0].action, QStringLiteral("delete-result"));
    EXPECT_EQ(rows[0].reason, QStringLiteral("проба перепутана"));
    // data holds the deleted row as JSON text; its fields are checked one by one.
    const QJsonObject row = QJsonDocument::fromJson(rows[0].data.toUtf8()).object();
    EXPECT_EQ(row.value("id").toInteger(), id);
    EXPECT_EQ(row.value("np").toString(), QStringLiteral("O'Brien-1"));
    // The time given to put as 2026-03-09T08:00:00 is stored with a space instead of the T.
    EXPECT_EQ(row.value("data").toString(), QStringLiteral("2026-03-09 08:00:00"));
    EXPECT_EQ(row.value("op_name").toString(), QStringLiteral("O'Brien \"Старший\""));
    EXPECT_EQ(row.value("namegost").toString(), QStringLiteral("ГОСТ 13586.5-93"));
    EXPECT_DOUBLE_EQ(row.value("vlaznost").toDouble(), 12.5);
    EXPECT_EQ(rows[1].action, QStringLiteral("deactivate-template"));
    const QJsonObject tpl = QJsonDocument::fromJson(rows[1].data.toUtf8()).object();
    EXPECT_EQ(tpl.value("namegost").toString(), QStringLiteral("ГОСТ 9404-88"));
    // The template's row keeps its settings, here a drying temperature of 130.
    EXPECT_EQ(tpl.value("tempsushki").toInt(), 130);

    // Only appended to: a replacing insert, which would remove the row
    // without the delete trigger, is refused like a change.
    for (const char *sql : {"update audit set data = 'x'", "delete from audit",
                            "insert or replace into audit (id, at, os_user, installation, action, data, reason)"
                            " select id, at, os_user, 'Лаб-2', action, '{}', '' from audit",
                            "replace into audit (id, at, os_user, installation, action, data)"
                            " select id, at, 'x', installation, action, data from audit"})
        EXPECT_THROW(db::exec(QString::fromLatin1(sql)), db::DbError) << sql;
    // After all four statements are refused, the trail still has two rows, with installation and
    // data unchanged. None of the statements was partly applied.
    EXPECT_EQ(trail().size(), 2);
    EXPECT_EQ(trail()[0].installation, QStringLiteral("УЛМА-7 'лаб'"));
    EXPECT_EQ(trail()[0].data, rows[0].data);

    // A deletion whose trail row cannot be written deletes nothing.
    const qint64 kept = archive::rows().first().id;
    // This trigger aborts every insert into audit, standing in for a trail row that cannot be
    // written.
    db::exec(QStringLiteral("create trigger audit_full before insert on audit begin select raise(abort, 'full'); end"));
    EXPECT_THROW(archive::remove(kept, QStringLiteral("причина")), db::DbError);
    // The result survives, because its deletion and its trail row succeed or fail together.
    EXPECT_TRUE(archive::rowById(kept).has_value());
}

TEST_F(LocalAudit, AnOlderFileGainsTheTrailAndUlmaDbListsItByDate)
{
    // A file of the version before the trail.
    db::exec(QStringLiteral("drop trigger audit_no_update"));
    db::exec(QStringLiteral("drop trigger audit_no_delete"));
    db::exec(QStringLiteral("drop table audit"));
    // Closing the thread's connection makes the next call open the file anew, and that file must
    // gain the trail.
    db::closeThreadConnection();

    const qint64 a = put(QStringLiteral("a"), QStringLiteral("2026-03-01T08:00:00"));
    const qint64 b = put(QStringLiteral("b\tc"), QStringLiteral("2026-03-01T09:00:00"));
    ASSERT_TRUE(archive::remove(a, QStringLiteral("причина\tс табуляцией")));
    // The second deletion is stamped 2026-03-11 00:00. With the first at 2026-03-10, a --to of
    // 2026-03-10 keeps the header plus the first row. A --from and --to of 2026-03-11 keeps the
    // header plus the second. A --from of 2026-03-12 leaves only the header.
    clock = QDateTime(QDate(2026, 3, 11), QTime(0, 0, 0));
    ASSERT_TRUE(archive::remove(b, QStringLiteral("вторая")));
    db::closeThreadConnection();

    // Runs the tool as: audit, then any options, then the file path. The output is split into
    // non-empty lines.
    const auto lines = [&](const QStringList &extra) {
        return readWith(QStringLiteral(ULMA_DB_TOOL), QStringList{QStringLiteral("audit")} + extra + QStringList{tdb.path()})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    const QStringList all = lines({});
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[0], QStringLiteral("at\tos_user\tinstallation\tdb_user\taction\treason\tdata"));
    const QStringList first = all[1].split(QLatin1Char('\t'));
    ASSERT_EQ(first.size(), 7) << all[1].toStdString();
    EXPECT_EQ(first[0], QStringLiteral("2026-03-10 14:05:06"));
    EXPECT_EQ(first[2], QStringLiteral("УЛМА-7 'лаб'"));
    // The db_user column is empty for every row of the local file.
    EXPECT_EQ(first[3], QString()); // no server login in the local file
    EXPECT_EQ(first[4], QStringLiteral("delete-result"));
    // The tab in the reason comes out as a space, so the line still splits into seven columns.
    EXPECT_EQ(first[5], QStringLiteral("причина с табуляцией"));
    EXPECT_EQ(all[2].split(QLatin1Char('\t')).size(), 7) << "a tab inside the row's JSON stays escaped";
    EXPECT_EQ(lines({"--to", "2026-03-10"}).size(), 2);
    EXPECT_EQ(lines({"--from", "2026-03-11", "--to", "2026-03-11"}).size(), 2);
    EXPECT_EQ(lines({"--from", "2026-03-12"}).size(), 1);
}

TEST_F(LocalAudit, TheArchiveFormShowsTheTrailReadOnlyInTheOperatorsWords)
{
    AskLog asks;
    // Only the delete-reason dialog is accepted, with a reason that contains markup. Every other
    // dialog is rejected.
    asks.exec = [](QDialog *d) {
        auto *q = qobject_cast<DeleteReasonDialog *>(d);
        if (!q)
            return int(QDialog::Rejected);
        q->reasonEdit()->setText(QStringLiteral("<b>ошибка</b> ввода"));
        return int(QDialog::Accepted);
    };
    TfrmArxiv form;
    form.now = [] { return QDateTime(QDate(2026, 3, 20), QTime(9, 0)); };
    put(QStringLiteral("<font size=7>to-delete</font>"), QStringLiteral("2026-03-09T08:00:00"), 12.5);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Deleting goes through the accepted dialog and writes a delete-result row with the markup
    // reason.
    form.btnDel->click();
    // The template is deactivated after the deletion, so with newest first its row comes first.
    templates::deactivate(QStringLiteral("ГОСТ 29143-91"));

    form.btnAudit->click();
    ASSERT_NE(form.auditForm, nullptr);
    ASSERT_TRUE(form.auditForm->isVisible());
    EXPECT_EQ(form.auditForm->windowTitle(), QStringLiteral("Журнал удалений"));
    QTableWidget *grid = form.auditForm->grid;
    ASSERT_EQ(grid->rowCount(), 2);
    // Newest first; the template's row was written after the result's.
    EXPECT_EQ(grid->item(0, 3)->text(), QStringLiteral("Удалён шаблон"));
    EXPECT_TRUE(grid->item(0, 5)->text().contains(QStringLiteral("метод: ГОСТ 29143-91")));
    EXPECT_EQ(grid->item(1, 0)->text(), QStringLiteral("10.03.2026 14:05:06"));
    EXPECT_EQ(grid->item(1, 1)->text(), platform::osUserName());
    EXPECT_EQ(grid->item(1, 2)->text(), QStringLiteral("УЛМА-7 'лаб'"));
    EXPECT_EQ(grid->item(1, 3)->text(), QStringLiteral("Удалён результат"));
    EXPECT_EQ(grid->item(1, 4)->text(), QStringLiteral("<b>ошибка</b> ввода"));
    // Labels, dates as the archive shows them, W in the operator's locale;
    // never the JSON, and markup from the data only as text.
    const QString row = grid->item(1, 5)->text();
    EXPECT_TRUE(row.startsWith(QStringLiteral("№ пробы: <font size=7>to-delete</font>; дата: 09.03.2026 08:00:00;")))
        << row.toStdString();
    // W is formatted with the default locale, using the shortest form of 12.5.
    EXPECT_TRUE(row.contains(QStringLiteral("W, %: ") + QLocale().toString(12.5, 'f', QLocale::FloatingPointShortest)))
        << row.toStdString();
    EXPECT_FALSE(row.contains(QLatin1Char('{')) || row.contains(QStringLiteral("\"np\"")));
    // Columns 4 and 5 hold the reason and the data. Their tooltips carry the HTML-escaped text, so
    // the markup is shown as characters and never rendered.
    for (int c : {4, 5}) {
        const QString tip = grid->item(1, c)->toolTip();
        EXPECT_FALSE(tip.contains(QStringLiteral("<b>")) || tip.contains(QStringLiteral("<font"))) << tip.toStdString();
        EXPECT_TRUE(tip.contains(grid->item(1, c)->text().toHtmlEscaped())) << tip.toStdString();
    }
    // The grid takes no edit triggers, and the data cell is not editable either.
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(grid->item(1, 5)->flags() & Qt::ItemIsEditable);
    form.auditForm->close();
    form.hide();
}

TEST_F(LocalAudit, ATrailOfTheVersionBeforeReasonsGainsThemAndKeepsItsRows)
{
    // The trail as the version before wrote it: no reason, no refusal of a
    // replacing insert.
    db::exec(QStringLiteral("drop trigger audit_no_replace"));
    db::exec(QStringLiteral("drop trigger audit_no_update"));
    db::exec(QStringLiteral("drop trigger audit_no_delete"));
    db::exec(QStringLiteral("drop table audit"));
    db::exec(QStringLiteral("create table audit (id integer primary key autoincrement, at text not null, os_user text not"
                            " null, installation text not null, action text not null, data text not null)"));
    db::exec(QStringLiteral("insert into audit (at, os_user, installation, action, data)"
                            " values ('2026-01-02 03:04:05', 'u', 'i', 'delete-result', '{\"np\":\"old\"}')"));
    // The next call reopens the file, which now has to gain the reason column and keep the old
    // row.
    db::closeThreadConnection();

    const qint64 id = put(QStringLiteral("new"), QStringLiteral("2026-03-01T08:00:00"));
    ASSERT_TRUE(archive::remove(id, QStringLiteral("новая причина")));
    const QVector<audit::Entry> rows = trail();
    ASSERT_EQ(rows.size(), 2);
    // describe turns the old row's JSON into the operator's words, and works without a reason
    // present.
    EXPECT_EQ(audit::describe(rows[0].data), QStringLiteral("№ пробы: old"));
    // The old row gains the reason column with empty text.
    EXPECT_EQ(rows[0].reason, QString());
    EXPECT_EQ(rows[1].reason, QStringLiteral("новая причина"));
    // After the upgrade, a replacing insert over id 1 is refused again.
    EXPECT_THROW(db::exec(QStringLiteral("insert or replace into audit (id, at, os_user, installation, action, data)"
                                         " values (1, 'x', 'x', 'x', 'x', 'x')")),
                 db::DbError);
}

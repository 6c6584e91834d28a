// The journal of analyses in progress: every stage of every method variant
// written and rebuilt on a second main screen over the same database, the
// time that passed meanwhile, rows that cannot be rebuilt, and archiving or
// resetting ending the row.
#include "support/methodvariant.h"
#include "support/fakemainscreen.h"
#include "support/tempdb.h"

#include "db/database.h"
#include "model/analysis.h"
#include "ui/main/journalscreen.h"
#include "recovery/journalflusher.h"
#include "workflow/loading/referencelist.h"

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <memory>

namespace {

// The fields of two analyses that a restore must keep, side by side.
void expectSame(const TAnalysis &x, const TAnalysis &y)
{
    EXPECT_EQ(x.ncell, y.ncell);
    EXPECT_EQ(x.idProduct, y.idProduct);
    EXPECT_EQ(x.idOper, y.idOper);
    EXPECT_EQ(x.vl17, y.vl17);
    EXPECT_EQ(x.metod, y.metod);
    EXPECT_EQ(x.gost, y.gost);
    EXPECT_EQ(x.strProduct, y.strProduct);
    EXPECT_EQ(x.strNp, y.strNp);
    EXPECT_EQ(x.strOper, y.strOper);
    EXPECT_EQ(x.strMetod, y.strMetod);
    EXPECT_EQ(x.strNBuks, y.strNBuks);
    EXPECT_EQ(x.strStatus, y.strStatus);
    EXPECT_EQ(x.preDryTime, y.preDryTime);
    EXPECT_EQ(x.CoolTime, y.CoolTime);
    EXPECT_EQ(x.DryTime, y.DryTime);
    EXPECT_EQ(x.Status, y.Status);
    EXPECT_EQ(x.t105, y.t105);
    EXPECT_EQ(x.curColor, y.curColor);
    EXPECT_EQ(x.remainTime, y.remainTime);
    EXPECT_EQ(x.longBeep, y.longBeep);
    for (int b = 1; b <= 4; ++b) {
        EXPECT_EQ(x.buksa[b].strNB, y.buksa[b].strNB) << b;
        EXPECT_EQ(x.buksa[b].ves, y.buksa[b].ves) << b;
        EXPECT_EQ(x.buksa[b].vesFullDo, y.buksa[b].vesFullDo) << b;
        EXPECT_EQ(x.buksa[b].vesFullPosle, y.buksa[b].vesFullPosle) << b;
        EXPECT_EQ(x.buksa[b].enabledEdits, y.buksa[b].enabledEdits) << b;
        EXPECT_EQ(x.buksa[b].marks, y.buksa[b].marks) << b;
    }
    EXPECT_EQ(x.record, y.record);
}

struct Journal : ::testing::Test {
    TempDb tdb;
    QDateTime t0 = QDateTime(QDate(2026, 12, 12), QTime(10, 0, 0));
    int product = 0, oper = 0;

    void SetUp() override
    {
        journal::ensureTable();
        ReferenceList products(ReferenceList::Kind::Products);
        ReferenceList operators(ReferenceList::Kind::Operators);
        product = products.addName(QStringLiteral("Пшеница 'твёрдая'"));
        oper = operators.addName(QStringLiteral("O'Brien"));
    }

    // An analysis of the variant with every weight typed, stepped to the stage.
    std::unique_ptr<TAnalysis> analysis(int variant, int status, int ncell)
    {
        auto a = std::make_unique<TAnalysis>();
        setVariant(*a, variant);
        a->idProduct = product;
        a->idOper = oper;
        a->strProduct = QStringLiteral("Пшеница 'твёрдая'");
        a->strOper = QStringLiteral("O'Brien");
        a->strNp = QStringLiteral("18/%1-%2").arg(variant).arg(status);
        a->strMetod = QStringLiteral("ГОСТ 13586.5-93");
        a->gost = 1;
        a->ncell = ncell;
        a->preDryTime = 30;
        a->CoolTime = 20;
        a->DryTime = 40;
        a->t105 = 0;
        for (int b = 1; b <= 4; ++b) {
            a->buksa[b].strNB = QString::number(b * 11);
            a->buksa[b].ves = 10.125f + float(b);
            a->buksa[b].vesFullDo = 15.3333f + float(b);
            a->buksa[b].vesFullPosle = 14.8765f + float(b);
        }
        // Weights typed and taken from the balance; the record of the
        // stages so far, with readings in the one that runs.
        for (int b = 1; b <= 4; ++b) {
            a->buksa[b].marks[2] = {testrecord::Origin::Typed, {}, t0.addSecs(b)};
            a->buksa[b].marks[3] = {testrecord::Origin::Balance, QStringLiteral("Ohaus"), t0.addSecs(10 + b)};
        }
        a->record.method.name = a->strMetod;
        a->record.method.tempDry = 130;
        a->record.method.known = true;
        const int first = a->withPreDrying() ? 1 : 5;
        if (status >= first)
            for (int s = first; s <= status; ++s) {
                a->changeStatus(s);
                a->record.changeStage(s, t0.addSecs(60 * s), s == 2 || s == 6 ? ncell : 0, 1, 130);
                if (testrecord::Stage *st = a->record.running())
                    for (int sec = 0; sec < 30; sec += 3)
                        st->observe(st->start.addSecs(sec), 128.5 + 0.25 * sec, 130);
            }
        return a;
    }

    // Puts an analysis where the processing screen keeps it at its stage.
    static TContainerCellBase *place(FakeMainScreen &m, TAnalysis *a)
    {
        TContainerCell *c = nullptr;
        if (a->Status == 4 || a->Status == 7) {
            TCoolCell *s = m.createCoolCell();
            m.lstCool().append(s);
            c = s;
        } else {
            c = m.cell(a->ncell);
        }
        c->analysis = a;
        a->containerCell = c;
        return c;
    }
};

TEST_F(Journal, EveryStageOfEveryVariantComesBackAsItWasAndGivesTheSameResult)
{
    struct Case {
        int variant, status;
    };
    QList<Case> cases;
    for (int variant = 1; variant <= 4; ++variant)
        for (int status = variant >= 3 ? 1 : 5; status <= 7; ++status)
            cases.append({variant, status});
    cases.append({1, 0}); // loaded, nothing checked yet

    FakeMainScreen first;
    journal::Recorder recorder;
    recorder.clock = [&] { return t0; };
    std::vector<std::unique_ptr<TAnalysis>> originals;
    int n = 0;
    for (const Case &c : cases) {
        // Twelve cases a batch, each in a cell of its own.
        auto a = analysis(c.variant, c.status, n % 12 + 1);
        place(first, a.get());
        originals.push_back(std::move(a));
        ++n;
        if (n % 12 == 0 || &c == &cases.last()) {
            // A batch at a time: twelve measuring cells hold at most twelve.
            ASSERT_TRUE(recorder.sync(journal::entriesOf(first)));
            FakeMainScreen second;
            journal::Recorder again;
            const auto result = journal::restore(second, again, t0);
            EXPECT_TRUE(result.skipped.isEmpty()) << result.skipped.value(0).why.toStdString();
            int found = 0;
            for (auto &o : originals) {
                TAnalysis *r = nullptr;
                if (o->Status == 4 || o->Status == 7) {
                    for (TCoolCell *s : second.lstCool())
                        if (s->analysis && s->analysis->strNp == o->strNp)
                            r = s->analysis;
                } else {
                    r = second.cell(o->ncell)->analysis;
                }
                ASSERT_NE(r, nullptr) << o->strNp.toStdString();
                SCOPED_TRACE(o->strNp.toStdString());
                expectSame(*o, *r);
                EXPECT_EQ(r->containerCell->analysis, r);
                EXPECT_EQ(r->Wlaznost(), o->Wlaznost());
                EXPECT_EQ(r->dW, o->dW);
                ++found;
            }
            EXPECT_EQ(found, result.restored);
            for (int k = 1; k <= 12; ++k) {
                delete second.cell(k)->analysis;
                second.cell(k)->analysis = nullptr;
            }
            for (TCoolCell *s : second.lstCool())
                delete s->analysis;
            // The next batch starts from an empty journal and empty screens.
            db::exec(QStringLiteral("delete from journal"));
            for (int k = 1; k <= 12; ++k)
                first.cell(k)->analysis = nullptr;
            for (TCoolCell *s : first.lstCool())
                s->analysis = nullptr;
            first.lstCool().clear();
            originals.clear();
            recorder = journal::Recorder();
            recorder.clock = [&] { return t0; };
        }
    }
}

TEST_F(Journal, TimeThatPassedCountsAndARunOutStageIsInItsTimeIsUpState)
{
    FakeMainScreen first;
    journal::Recorder recorder;
    recorder.clock = [&] { return t0; };
    auto drying = analysis(1, 6, 4);   // 40 minutes of drying
    auto cooling = analysis(3, 7, 1);  // cooling after drying, in a slot
    auto preDry = analysis(4, 2, 10);  // 30 minutes of pre-drying
    place(first, drying.get());
    place(first, cooling.get());
    place(first, preDry.get());
    first.lstCool().first()->elapsedTime = 5000;
    ASSERT_TRUE(recorder.sync(journal::entriesOf(first)));

    struct Row {
        qint64 downMs;
        qint64 dryingRemain, preDryRemain;
        int preDryBeeps;
    } rows[] = {
        {0, 40 * 60000, 30 * 60000, preDry->longBeep},
        {10 * 60000, 30 * 60000, 20 * 60000, preDry->longBeep},
        {30 * 60000 + 2000, 10 * 60000 - 2000, 0, std::max(0, preDry->longBeep - 2)},
        {5 * 3600000LL, 0, 0, 0},
        {-3600000, 40 * 60000, 30 * 60000, preDry->longBeep}, // a clock set back: never negative
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.downMs);
        FakeMainScreen second;
        journal::Recorder again;
        const auto result = journal::restore(second, again, t0.addMSecs(r.downMs));
        ASSERT_EQ(result.restored, 3);
        EXPECT_EQ(second.cell(4)->analysis->remainTime, r.dryingRemain);
        EXPECT_EQ(second.cell(10)->analysis->remainTime, r.preDryRemain);
        EXPECT_EQ(second.cell(10)->analysis->longBeep, r.preDryBeeps);
        ASSERT_EQ(second.lstCool().size(), 1);
        EXPECT_EQ(second.lstCool().first()->elapsedTime, 5000 + std::max<qint64>(0, r.downMs));
        EXPECT_EQ(result.heatingColumns, (QList<int>{1, 3}));
        for (int k : {4, 10})
            delete second.cell(k)->analysis;
        delete second.lstCool().first()->analysis;
    }
}

TEST_F(Journal, OnlyChangesAreWrittenAndGoneAnalysesLoseTheirRows)
{
    FakeMainScreen m;
    journal::Recorder recorder;
    recorder.clock = [&] { return t0; };
    auto a = analysis(1, 5, 2);
    place(m, a.get());
    ASSERT_TRUE(recorder.sync(journal::entriesOf(m)));
    EXPECT_EQ(recorder.writes(), 1);
    a->changeStatus(6);
    a->remainTime -= 1000; // a tick of the clock alone is no change
    ASSERT_TRUE(recorder.sync(journal::entriesOf(m)));
    ASSERT_TRUE(recorder.sync(journal::entriesOf(m)));
    EXPECT_EQ(recorder.writes(), 2);
    a->remainTime -= 5000;
    ASSERT_TRUE(recorder.sync(journal::entriesOf(m)));
    EXPECT_EQ(recorder.writes(), 2);
    a->buksa[1].vesFullPosle = 13.5f; // a weight typed
    ASSERT_TRUE(recorder.sync(journal::entriesOf(m)));
    EXPECT_EQ(recorder.writes(), 3);

    m.cell(2)->analysis = nullptr; // freed by a path that did not end the row
    ASSERT_TRUE(recorder.sync(journal::entriesOf(m)));
    QSqlQuery q = db::exec(QStringLiteral("select count(*) from journal"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 0);
}

// What the row of an analysis holds now, and how many rows there are.
QString rowData(qint64 id)
{
    QSqlQuery q = db::exec(QStringLiteral("select data from journal where id = ?"), {id});
    return q.next() ? q.value(0).toString() : QString();
}

int rowCount()
{
    QSqlQuery q = db::exec(QStringLiteral("select count(*) from journal"));
    return q.next() ? q.value(0).toInt() : -1;
}

int synchronousMode()
{
    QSqlQuery q = db::exec(QStringLiteral("PRAGMA synchronous"));
    return q.next() ? q.value(0).toInt() : -1;
}

TEST_F(Journal, CommitsReachTheDiskOnTheFlusherThreadAndOtherCommitsStillWaitForIt)
{
    FakeMainScreen m;
    journal::Flusher flusher(tdb.path());
    journal::Recorder recorder;
    recorder.useFlusher(&flusher);
    auto a = analysis(1, 5, 2);
    place(m, a.get());
    // A read left open on the connection (as the archive list fetches as it
    // scrolls) does not hinder the journal or the archive transaction.
    QSqlQuery open = db::exec(QStringLiteral("select Pr_code from product"));
    ASSERT_TRUE(open.next());
    ASSERT_TRUE(recorder.sync(journal::entriesOf(m)));
    ASSERT_TRUE(recorder.flush());
    EXPECT_GE(flusher.forced(), 1);
    EXPECT_EQ(synchronousMode(), 2); // FULL again for every other commit
    EXPECT_TRUE(rowData(a->journalId).contains(a->strNp));
    a->buksa[1].vesFullDo = 31.25f;
    ASSERT_TRUE(recorder.sync(journal::entriesOf(m)));
    db::inTransaction([&] { journal::forget(*a); });
    ASSERT_TRUE(recorder.flush());
    EXPECT_EQ(rowCount(), 0);
}

// Another operator of the data folder puts a FIFO or a link where the log
// is: the flusher's thread neither waits on it nor follows it, and says the
// commit is not known to be on the disk.
TEST_F(Journal, AFifoOrALinkInPlaceOfTheLogIsNeitherWaitedOnNorFollowed)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("ulma.db"));
    const QString target = dir.filePath(QStringLiteral("elsewhere"));
    QFile(target).open(QIODevice::WriteOnly);
    const struct {
        const char *kind;
        std::function<bool()> plant;
    } cases[] = {
        {"fifo", [&] { return ::mkfifo(QFile::encodeName(db + QStringLiteral("-wal")).constData(), 0600) == 0; }},
        {"link", [&] { return QFile::link(target, db + QStringLiteral("-wal")); }},
    };
    for (const auto &c : cases) {
        QFile::remove(db + QStringLiteral("-wal"));
        ASSERT_TRUE(c.plant()) << c.kind;
        journal::Flusher flusher(db);
        flusher.committed();
        EXPECT_FALSE(flusher.flush()) << c.kind;
    }
}

TEST_F(Journal, ARefusedCommitIsWrittenAgainWithTheNewestData)
{
    FakeMainScreen m;
    journal::Flusher flusher(tdb.path());
    journal::Recorder recorder;
    recorder.useFlusher(&flusher);
    auto a = analysis(3, 2, 4);
    place(m, a.get());
    ASSERT_TRUE(recorder.sync(journal::entriesOf(m)));

    db::exec(QStringLiteral("alter table journal rename to journal_away"));
    a->buksa[2].vesFullDo = 27.5f;
    EXPECT_FALSE(recorder.sync(journal::entriesOf(m)));
    EXPECT_EQ(synchronousMode(), 2);
    db::exec(QStringLiteral("alter table journal_away rename to journal"));
    a->buksa[2].vesFullPosle = 26.75f;
    ASSERT_TRUE(recorder.sync(journal::entriesOf(m)));
    ASSERT_TRUE(recorder.flush());

    FakeMainScreen second;
    journal::Recorder again;
    ASSERT_EQ(journal::restore(second, again, t0).restored, 1);
    TAnalysis *r = second.cell(4)->analysis;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->buksa[2].vesFullDo, 27.5f);
    EXPECT_EQ(r->buksa[2].vesFullPosle, 26.75f);
    delete r;
}

TEST_F(Journal, RowsThatCannotBeRebuiltAreKeptUntilMendedOrDiscarded)
{
    FakeMainScreen first;
    journal::Recorder recorder;
    auto a = analysis(1, 6, 3);
    auto b = analysis(2, 6, 5);
    place(first, a.get());
    place(first, b.get());
    ASSERT_TRUE(recorder.sync(journal::entriesOf(first)));
    // The product of the second is gone meanwhile (no archive row holds it).
    ReferenceList products(ReferenceList::Kind::Products);
    const int other = products.addName(QStringLiteral("Рожь"));
    b->idProduct = other;
    b->strProduct = QStringLiteral("Рожь");
    ASSERT_TRUE(recorder.sync(journal::entriesOf(first)));
    db::exec(QStringLiteral("delete from product where Pr_code = ?"), {other});
    db::exec(QStringLiteral("insert into journal (data, saved) values ('{not json', '2026')"));
    const auto journalRows = [] {
        QSqlQuery q = db::exec(QStringLiteral("select count(*) from journal"));
        return q.next() ? q.value(0).toInt() : -1;
    };

    FakeMainScreen second;
    journal::Recorder again;
    const auto result = journal::restore(second, again, t0);
    EXPECT_EQ(result.restored, 1);
    ASSERT_EQ(result.skipped.size(), 2);
    EXPECT_TRUE(result.skipped[0].why.contains(b->strNp)) << result.skipped[0].why.toStdString();
    EXPECT_TRUE(result.skipped[0].why.contains(QStringLiteral("продукта «Рожь» нет"))) << result.skipped[0].why.toStdString();
    EXPECT_EQ(second.cell(5)->analysis, nullptr);
    ASSERT_NE(second.cell(3)->analysis, nullptr);
    delete second.cell(3)->analysis;
    EXPECT_EQ(journalRows(), 3); // nothing dropped

    // Mended: a product of that name is in the list again (a new code); the
    // next start restores the row under it.
    const int back = products.addName(QStringLiteral("Рожь"));
    ASSERT_NE(back, other);
    FakeMainScreen third;
    journal::Recorder once;
    const auto mended = journal::restore(third, once, t0);
    EXPECT_EQ(mended.restored, 2);
    ASSERT_EQ(mended.skipped.size(), 1);
    ASSERT_NE(third.cell(5)->analysis, nullptr);
    EXPECT_EQ(third.cell(5)->analysis->idProduct, back);
    delete third.cell(3)->analysis;
    delete third.cell(5)->analysis;

    // Discarded by the operator: gone from the journal, kept whole in the trail.
    journal::discard(mended.skipped, QStringLiteral("удалено оператором"));
    EXPECT_EQ(journalRows(), 2);
    QSqlQuery trail = db::exec(QStringLiteral("select action, data, reason from audit"));
    ASSERT_TRUE(trail.next());
    EXPECT_EQ(trail.value(0).toString(), QStringLiteral("discard-measurement"));
    EXPECT_EQ(trail.value(1).toString(), QStringLiteral("{not json"));
    EXPECT_TRUE(trail.value(2).toString().contains(QStringLiteral("данные не читаются")));
    EXPECT_TRUE(trail.value(2).toString().contains(QStringLiteral("удалено оператором")));
    EXPECT_FALSE(trail.next());
}

} // namespace

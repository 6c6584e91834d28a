// The protocol of a result with the record of its test: what the page
// shows (installation, method, verdict, bottles with their weights' origin,
// stages, W1/W2, the charts with their tolerance band, the archive line),
// the page's size on screen and on paper, and the PDF of ulma-db.
#include "support/archivefixture.h"

#include "model/analysis.h"
#include "workflow/archive/frmprotokol.h"
#include "workflow/archive/protocolrecord.h"
#include "workflow/processing/weighttyping.h"

#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

using testrecord::Archived;
using testrecord::Mark;
using testrecord::Origin;
using testrecord::Stage;

const QDate kDay(2026, 3, 10);
QDateTime at(int h, int m, int s = 0)
{
    return QDateTime(kDay, QTime(h, m, s));
}

// A heating stage with readings {sec, °C}.
Stage heating(int status, const QDateTime &start, int minutes, QVector<int> setpoints,
              std::initializer_list<testrecord::Reading> readings)
{
    Stage s;
    s.status = status;
    s.start = start;
    s.end = start.addSecs(qint64(minutes) * 60);
    s.cell = 5;
    s.chamber = 2;
    s.setpoints = std::move(setpoints);
    s.readings = readings;
    return s;
}

// A test by a method with pre-drying at 105 °C (the chamber's set-point
// not read: the band is the method's) and drying at 130 °C (set-point
// read). Broken: the drying chamber ran at 134 °C for five minutes.
Archived fixture(bool broken)
{
    Archived a;
    a.installation = QStringLiteral("Лаборатория №3");
    a.osUser = QStringLiteral("lab");
    a.record.method = {QStringLiteral("ГОСТ 13586.5-93"), 105, 130, 40, 20, 60, 2.0, true};
    Stage cool;
    cool.status = 4;
    cool.start = at(8, 40);
    cool.end = at(9, 0);
    Stage cool2 = cool;
    cool2.status = 7;
    cool2.start = at(10, 0);
    cool2.end = at(10, 20);
    a.record.stages = {heating(2, at(8, 0), 40, {}, {{0, 60.0}, {300, 104.0}, {900, 105.6}, {2000, 104.9}}), cool,
                       heating(6, at(9, 0), 60, {130},
                               broken ? std::initializer_list<testrecord::Reading>{{0, 90.0}, {550, 129.8}, {1800, 134.0},
                                                                                   {2100, 130.2}}
                                      : std::initializer_list<testrecord::Reading>{{0, 90.0}, {550, 129.8}, {1800, 131.0},
                                                                                   {2100, 130.2}}),
                       cool2};
    const Mark typed{Origin::Typed, {}, at(7, 55, 10)};
    const Mark cas{Origin::Balance, QStringLiteral("CAS"), at(7, 58, 30)};
    const Mark late{Origin::Balance, QStringLiteral("CAS"), at(10, 21, 5)};
    a.bottles = {{1, QStringLiteral("Б-15"), 20.1234, 30.5, 29.8765, typed, cas, late, 2},
                 {3, QStringLiteral("Б-16"), 19.5, 29.5, 28.25, typed, cas, late, 6},
                 {4, QStringLiteral("Б-17"), 19.75, 29.75, 0, typed, cas, {}, 6}};
    a.W1 = 12.3456;
    a.W2 = 12.4012;
    a.W = (a.W1 + a.W2) / 2;
    a.dW = a.W2 - a.W1;
    a.verdict = testrecord::check(a.record);
    return a;
}

bool containsAll(const QStringList &texts, const QStringList &wanted, std::string *missing)
{
    const QString all = texts.join(QLatin1Char('\n'));
    for (const QString &w : wanted)
        if (!all.contains(w)) {
            *missing = w.toStdString() + " not in:\n" + all.toStdString();
            return false;
        }
    return true;
}

} // namespace

TEST(ProtocolRecord, ShowsTheWholeRecordAndItsVerdict)
{
    const QString point = weighttyping::weightLocale().decimalPoint();
    const struct {
        bool broken;
        testrecord::Verdict::State state;
        QString verdict;
    } cases[] = {{false, testrecord::Verdict::Met, QStringLiteral("условия соблюдены")},
                 {true, testrecord::Verdict::Broken, QStringLiteral("условия нарушены: ")}};
    for (const auto &c : cases) {
        const Archived a = fixture(c.broken);
        ASSERT_EQ(a.verdict.state(), c.state) << a.verdict.text().toStdString();
        const auto l = protocolrecord::layout(a, at(10, 20, 30), {}, 698);
        const QStringList t = protocolrecord::texts(l);
        std::string missing;
        EXPECT_TRUE(containsAll(
            t,
            {QStringLiteral("Установка: Лаборатория №3; пользователь: lab"),
             QStringLiteral("Метод «ГОСТ 13586.5-93»: подсушка 105\u00A0°C, 40\u00A0мин; охлаждение 20\u00A0мин; "
                            "сушка 130\u00A0°C, 60\u00A0мин; допуск ±\u00A02\u00A0°C"),
             QStringLiteral("Проверка: ") + a.verdict.text(), c.verdict,
             // Bottles: weights with four decimals, where they came from and when.
             QStringLiteral("Б-15"), QStringLiteral("Б-16"), QStringLiteral("Б-17"), "20" + point + "1234",
             "30" + point + "5000", "29" + point + "8765", QStringLiteral("вручную, 07:55:10"),
             QStringLiteral("весы CAS, 07:58:30"), QStringLiteral("весы CAS, 10:21:05"), QStringLiteral("подсушка"),
             QStringLiteral("сушка"),
             // Stages: start, end, cell, chamber, temperatures.
             QStringLiteral("Охлаждение после подсушки"), QStringLiteral("08:40:00"), QStringLiteral("09:00:00"),
             QStringLiteral("нижняя"),
             // W1, W2, their mean and difference.
             "12" + point + "346", "12" + point + "401", "12" + point + "373", "0" + point + "056",
             QStringLiteral("Подсушка: температура камеры, °C"), QStringLiteral("Сушка: температура камеры, °C"),
             QStringLiteral("допуск 105\u00A0±\u00A02\u00A0°C (по методу)"),
             QStringLiteral("допуск 130\u00A0±\u00A02\u00A0°C (уставка камеры)"),
             QStringLiteral("Занесено в архив: ") + protocolDate(kDay) + QStringLiteral(" 10:20:30")},
            &missing))
            << missing;
        // The weight not entered is not made up.
        EXPECT_EQ(t.count(QStringLiteral("—")) >= 1, true);
        EXPECT_FALSE(t.join('\n').contains(QStringLiteral("Не занесено")));
    }
}

// The band is drawn where the verdict puts it: a reading inside the
// tolerance lies in it, one outside does not; each stage has its own.
TEST(ProtocolRecord, ChartsBandHoldsTheReadingsWithinTolerance)
{
    const Archived a = fixture(true);
    const auto l = protocolrecord::layout(a, at(10, 20, 30), {}, 698);
    QMap<int, QRectF> band, frame;
    QMap<int, QPolygonF> curve;
    for (const auto &it : l.items) {
        if (it.kind == protocolrecord::Item::Band)
            band[it.stage] = it.rect;
        if (it.kind == protocolrecord::Item::Frame)
            frame[it.stage] = it.rect;
        if (it.kind == protocolrecord::Item::Curve)
            curve[it.stage] = it.points;
    }
    ASSERT_EQ(band.keys(), (QList<int>{2, 6}));
    ASSERT_EQ(curve.keys(), (QList<int>{2, 6}));
    const auto inBand = [&](int stage, int i) {
        const QPointF p = curve[stage][i];
        return p.y() >= band[stage].top() - 1e-6 && p.y() <= band[stage].bottom() + 1e-6;
    };
    const struct {
        int stage, reading;
        bool inside;
    } cases[] = {{2, 0, false}, {2, 1, true}, {2, 2, true}, {2, 3, true}, // 60, 104, 105.6, 104.9 against 105 ± 2
                 {6, 0, false}, {6, 1, true}, {6, 2, false}, {6, 3, true}}; // 90, 129.8, 134, 130.2 against 130 ± 2
    for (const auto &c : cases)
        EXPECT_EQ(inBand(c.stage, c.reading), c.inside) << c.stage << " " << c.reading;
    for (int stage : {2, 6}) {
        EXPECT_TRUE(frame[stage].contains(band[stage])) << stage;
        // The curve spans the stage: its start at the left edge, its end (the
        // last reading held to the stage's end) at the right.
        EXPECT_DOUBLE_EQ(curve[stage].first().x(), frame[stage].left());
        EXPECT_DOUBLE_EQ(curve[stage].last().x(), frame[stage].right());
        for (const QPointF &p : curve[stage])
            EXPECT_TRUE(frame[stage].adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(p)) << stage;
    }
    // A method whose template was not found gives a band only where the
    // chamber's set-point was read.
    Archived unknown = a;
    unknown.record.method.known = false;
    int bands = 0;
    for (const auto &it : protocolrecord::layout(unknown, at(10, 20, 30), {}, 698).items)
        if (it.kind == protocolrecord::Item::Band) {
            ++bands;
            EXPECT_EQ(it.stage, 6);
        }
    EXPECT_EQ(bands, 1);
    // Everything lies within the width given.
    for (const auto &it : l.items) {
        if (it.kind != protocolrecord::Item::Text) {
            EXPECT_LE(it.rect.right(), 698 + 1e-6) << it.kind;
        }
    }
}

// A protocol printed before the result is archived says so, with the
// moment of printing; from the processing screen's analysis the record is
// the one archiving would store.
TEST(ProtocolRecord, APageNotArchivedYetDoesNotPoseAsArchived)
{
    TAnalysis an;
    an.strNp = QStringLiteral("П-5");
    an.strMetod = QStringLiteral("ГОСТ 13586.5-93");
    an.record = fixture(false).record;
    const QDateTime now = at(10, 25, 1);
    const ProtocolData d = protocolFromAnalysis(an, now, QStringLiteral("Лаборатория №3"), QStringLiteral("lab"));
    ASSERT_TRUE(d.record.has_value());
    EXPECT_FALSE(d.archived.isValid());
    EXPECT_EQ(d.record->installation, QStringLiteral("Лаборатория №3"));
    TfrmProtokol form;
    form.fill(d);
    const QString all = protocolrecord::texts(form.recordLayout()).join('\n');
    EXPECT_TRUE(all.contains(QStringLiteral("Не занесено в архив; напечатано ") + protocolDate(kDay) +
                             QStringLiteral(" 10:25:01")))
        << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("Занесено в архив:")));
}

// With a record the page has A4's proportions and holds an ordinary record
// whole, the old labels above it; without one it is the page it always was.
// Either way the window is no bigger than the screen and scrolls to every
// part of the page.
TEST(ProtocolRecord, PageIsA4WithARecordAndAsBeforeWithout)
{
    TfrmProtokol form;
    ProtocolData d{protocolDate(kDay), QStringLiteral("10:20:30"), QStringLiteral("Пшеница"), QStringLiteral("7"),
                   QStringLiteral("Иванов"), QStringLiteral("ГОСТ 13586.5-93"), QStringLiteral("W=12,37%")};
    const ProtocolData plain = d;
    d.record = fixture(true);
    d.archived = at(10, 20, 30);
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    for (int round = 0; round < 2; ++round) {
        form.showProtocol(d);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        EXPECT_EQ(form.page->size(), QSize(TfrmProtokol::kA4Width, TfrmProtokol::kA4Height));
        EXPECT_TRUE(form.recordView->isVisible());
        EXPECT_GT(form.recordView->y(), form.lblW->geometry().bottom());
        // The signature below the record, on the page.
        const QList<QLabel *> labels = form.page->findChildren<QLabel *>();
        for (QLabel *l : labels)
            EXPECT_LE(l->geometry().bottom(), form.page->height()) << l->text().toStdString();
        EXPECT_LE(form.width(), room.width());
        EXPECT_LE(form.height(), room.height());
        QScrollBar *v = form.scroll->verticalScrollBar();
        EXPECT_GE(v->maximum() + form.scroll->viewport()->height(), form.page->height());

        form.showProtocol(plain);
        EXPECT_EQ(form.page->size(), QSize(TfrmProtokol::kPlainWidth, TfrmProtokol::kPlainHeight));
        EXPECT_FALSE(form.recordView->isVisible());
        EXPECT_EQ(form.lblData->pos(), QPoint(192, 144));
        EXPECT_EQ(form.lblW->pos(), QPoint(64, 504));
        EXPECT_TRUE(protocolrecord::texts(form.recordLayout()).isEmpty());
    }
}

// ulma-db's PDF of a result with a record: one page with the bottles, the
// verdict and the archive time; a result without a record prints as before.
TEST_F(ArchiveFixture, UlmaDbProtocolPrintsTheRecord)
{
    archive::Result r{QStringLiteral("С-1"), 1, oper, product, 12.37, 0.06, at(10, 20, 30)};
    r.record = fixture(true);
    const QString withRecord = QString::number(archive::append(r));
    const QString without = QString::number(put(QStringLiteral("old-1"), QStringLiteral("2026-03-09T11:00:00")));
    db::closeThreadConnection();
    QTemporaryDir out;
    const QString point = weighttyping::weightLocale().decimalPoint();
    QString err;
    ASSERT_EQ(run(QStringLiteral(ULMA_DB_TOOL), {"protocol", tdb.path(), withRecord, out.filePath("r.pdf")}, &err), 0)
        << err.toStdString();
    const QString text = pdfText(out.filePath("r.pdf"));
    for (const QString &w : {QStringLiteral("С-1"), QStringLiteral("Б-15"), QStringLiteral("Б-17"), "29" + point + "8765",
                             QStringLiteral("весы CAS"), QStringLiteral("условия нарушены"),
                             QStringLiteral("Занесено в архив: ") + protocolDate(kDay) + QStringLiteral(" 10:20:30"),
                             QStringLiteral("Лаборатория №3"), QStringLiteral("Сушка: температура камеры")})
        EXPECT_TRUE(text.contains(w)) << w.toStdString() << " not in:\n" << text.toStdString();
    EXPECT_EQ(text.count(QLatin1Char('\f')), 1) << "one page";

    ASSERT_EQ(run(QStringLiteral(ULMA_DB_TOOL), {"protocol", tdb.path(), without, out.filePath("o.pdf")}, &err), 0)
        << err.toStdString();
    const QString old = pdfText(out.filePath("o.pdf"));
    EXPECT_TRUE(old.contains(QStringLiteral("old-1"))) << old.toStdString();
    EXPECT_TRUE(old.contains(QStringLiteral("Протокол измерений")));
    EXPECT_FALSE(old.contains(QStringLiteral("архив"))) << old.toStdString();
    EXPECT_FALSE(old.contains(QStringLiteral("Установка")));
}

// The record of a test: which chamber readings are kept, how a stage's
// times and the method's conditions make the verdict, and the archived
// document read back as written.
#include "fakes.h"
#include "model/analysis.h"
#include "model/testrecord.h"

#include <gtest/gtest.h>

using namespace testrecord;

namespace {

const QDateTime kStart(QDate(2026, 3, 2), QTime(9, 0, 0));

Method grainMethod()
{
    Method m;
    m.name = QStringLiteral("ГОСТ 13586.5-93");
    m.tempPreDry = 105;
    m.tempDry = 130;
    m.timePreDry = 30;
    m.timeCool = 20;
    m.timeDry = 40;
    m.tolerance = 2;
    m.known = true;
    return m;
}

// A drying stage of `seconds` whose chamber reads temp(second) every second.
Stage drying(int seconds, const std::function<double(int)> &temp, int setpoint = 130)
{
    Stage s;
    s.status = 6;
    s.start = kStart;
    s.cell = 8;
    s.chamber = 2;
    s.setpoints = {setpoint};
    for (int sec = 0; sec <= seconds; ++sec)
        s.observe(kStart.addSecs(sec), temp(sec), setpoint);
    s.end = kStart.addSecs(seconds);
    return s;
}

} // namespace

// A reading is kept every 10 s, and at once when it moved 0.1 °C from the
// last kept one; min, max and the time-weighted mean come from the kept ones.
TEST(TestRecord, ReadingsKeptEveryTenSecondsOrOnATenthOfADegree)
{
    Stage s;
    s.status = 6;
    s.start = kStart;
    const double temps[] = {130.0, 130.05, 130.05, 130.1, 130.1, 130.1, 130.1, 130.1, 130.1, 130.1,
                            130.1, 130.1, 130.1, 130.1, 130.1, 130.1, 129.0};
    for (int i = 0; i < int(std::size(temps)); ++i)
        s.observe(kStart.addSecs(i), temps[i], 130);
    s.observe(kStart.addSecs(17), std::nullopt, 130); // a silent controller keeps nothing
    s.end = kStart.addSecs(20);
    ASSERT_EQ(s.readings.size(), 4);
    EXPECT_EQ(s.readings[0], (Reading{0, 130.0}));
    EXPECT_EQ(s.readings[1], (Reading{3, 130.1}));  // moved 0.1 °C
    EXPECT_EQ(s.readings[2], (Reading{13, 130.1})); // 10 s after the last kept
    EXPECT_EQ(s.readings[3], (Reading{16, 129.0}));
    EXPECT_DOUBLE_EQ(s.tMin(), 129.0);
    EXPECT_DOUBLE_EQ(s.tMax(), 130.1);
    // 130.0 for 3 s, 130.1 for 13 s, 129.0 for 4 s (to the end at 20 s).
    EXPECT_NEAR(s.tMean(), (130.0 * 3 + 130.1 * 13 + 129.0 * 4) / 20, 1e-9);
}

// The verdict of a 40-minute drying at 130 ± 2 °C (warm-up allowance 10 min).
TEST(TestRecord, VerdictOnTheMethodsConditions)
{
    struct Case {
        const char *name;
        int seconds;
        std::function<double(int)> temp;
        int setpoint;
        Verdict::State state;
        const char *reason; // a part of the one reason given
    };
    const auto steady = [](int) { return 129.5; };
    const Case cases[] = {
        {"within the band", 2400, steady, 130, Verdict::Met, ""},
        {"cold start within the warm-up", 2400, [](int s) { return s < 590 ? 110.0 : 130.0; }, 130, Verdict::Met, ""},
        {"a sag of a minute is allowed", 2400, [](int s) { return s >= 1200 && s < 1260 ? 120.0 : 130.0; }, 130,
         Verdict::Met, ""},
        {"a sag of two minutes mid-stage", 2400, [](int s) { return s >= 1200 && s < 1320 ? 121.5 : 130.0; }, 130,
         Verdict::Broken, "вне 130\u00A0±\u00A02\u00A0°C 2 мин 0 с подряд"},
        {"still cold after the warm-up", 2400, [](int s) { return s < 700 ? 110.0 : 130.0; }, 130, Verdict::Broken,
         "1 мин 40 с подряд"},
        {"the wrong set-point", 2400, [](int) { return 105.0; }, 105, Verdict::Broken,
         "уставка камеры при этапе «сушка» 105 °C, метод требует 130 °C"},
        {"cut short", 1800, steady, 130, Verdict::Broken, "Сушка длилась 30 мин 0 с, метод требует 40 мин"},
        {"five seconds short is whole", 2395, steady, 130, Verdict::Met, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Record r;
        r.method = grainMethod();
        r.stages = {drying(c.seconds, c.temp, c.setpoint)};
        const Verdict v = check(r);
        EXPECT_EQ(v.state(), c.state) << v.text().toStdString();
        if (c.state == Verdict::Broken) {
            ASSERT_EQ(v.reasons.size(), 1) << v.text().toStdString();
            EXPECT_TRUE(v.reasons[0].contains(QString::fromUtf8(c.reason))) << v.reasons[0].toStdString();
        }
    }
}

TEST(TestRecord, WhatCannotBeCheckedIsSaidSo)
{
    Record r;
    r.method = grainMethod();
    Stage s = drying(2400, [](int) { return 130.0; });
    s.readings.clear(); // the controllers were not read
    r.stages = {s};
    Verdict v = check(r);
    EXPECT_EQ(v.state(), Verdict::Unchecked);
    EXPECT_EQ(v.text(), QStringLiteral("условия не проверены: температура камеры при этапе «сушка» не записана"));

    r.method.known = false; // no template of that name
    EXPECT_EQ(check(r).state(), Verdict::Unchecked);
}

// The stages follow the analysis through its stage changes with the host's
// clock, cell, chamber and set-point; the archived document reads back as
// written, marks and all.
TEST(TestRecord, StagesFollowTheAnalysisAndTheDocumentReadsBack)
{
    struct Host : FakeHost {
        QDateTime at = kStart;
        QDateTime now() const override { return at; }
        int chamberOf(int cell) const override { return cell <= 6 ? 1 : 2; }
        int chamberSetpoint(int) const override { return 130; }
        std::optional<Method> methodAsUsed(const QString &) const override { return grainMethod(); }
    } host;
    HostScope scope(&host);
    TAnalysis a;
    a.strMetod = QStringLiteral("ГОСТ 13586.5-93");
    a.strNp = QStringLiteral("П-1");
    a.ncell = 8;
    a.changeStatus(5);
    for (int k : {1, 2}) {
        a.buksa[k].strNB = QString::number(10 + k);
        a.buksa[k].ves = 10;
        a.buksa[k].vesFullDo = 20;
        a.buksa[k].marks[2] = {Origin::Typed, {}, kStart};
        a.buksa[k].marks[3] = {Origin::Balance, QStringLiteral("CAS"), kStart.addSecs(30)};
    }
    a.changeStatus(6);
    for (int sec = 0; sec <= 2400; sec += 5)
        a.record.running()->observe(kStart.addSecs(sec), 130.0, 130);
    host.at = kStart.addSecs(2400);
    a.changeStatus(7);
    a.buksa[1].vesFullPosle = 18.75f;
    a.buksa[2].vesFullPosle = 18.76f;
    a.buksa[1].marks[4] = a.buksa[2].marks[4] = {Origin::Typed, {}, kStart.addSecs(4000)};
    a.Wlaznost();

    ASSERT_EQ(a.record.stages.size(), 2);
    EXPECT_EQ(a.record.stages[0].status, 6);
    EXPECT_EQ(a.record.stages[0].start, kStart);
    EXPECT_EQ(a.record.stages[0].end, kStart.addSecs(2400));
    EXPECT_EQ(a.record.stages[0].cell, 8);
    EXPECT_EQ(a.record.stages[0].chamber, 2);
    EXPECT_EQ(a.record.stages[1].status, 7);
    EXPECT_EQ(a.record.stages[1].cell, 0);
    EXPECT_TRUE(a.record.method.known);

    const QDateTime archivedAt = kStart.addSecs(4100);
    const Archived doc = archived(a, QStringLiteral("Лаб-1"), QStringLiteral("lab"), archivedAt);
    EXPECT_EQ(doc.record.stages[1].end, archivedAt); // the final cooling ends with the archiving
    EXPECT_EQ(doc.verdict.state(), Verdict::Met) << doc.verdict.text().toStdString();
    ASSERT_EQ(doc.bottles.size(), 2);
    EXPECT_EQ(doc.bottles[0].number, QStringLiteral("11"));
    EXPECT_EQ(doc.bottles[0].stage, 6);
    EXPECT_EQ(doc.bottles[0].mBefore.balance, QStringLiteral("CAS"));
    EXPECT_NEAR(doc.W1, 12.5, 1e-4);
    EXPECT_NEAR(doc.W2, 12.4, 1e-4);

    const auto back = Archived::fromText(doc.toText());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->record, doc.record);
    EXPECT_EQ(back->bottles.size(), 2);
    EXPECT_EQ(back->bottles[1].mBefore, doc.bottles[1].mBefore);
    EXPECT_EQ(back->bottles[1].mAfter, doc.bottles[1].mAfter);
    EXPECT_FLOAT_EQ(float(back->bottles[1].after), 18.76f);
    EXPECT_EQ(back->W1, doc.W1);
    EXPECT_EQ(back->installation, QStringLiteral("Лаб-1"));
    EXPECT_EQ(back->verdict.text(), doc.verdict.text());
    EXPECT_FALSE(Archived::fromText("{\"no\": 1}"));
    EXPECT_FALSE(Archived::fromText("not json"));
}

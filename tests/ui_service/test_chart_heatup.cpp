// The heat-up chart and the heat-up log as the main screen's timers feed them.
#include "link/linkstate.h"
#include "ui/service/ctemp.h"
#include "ui/service/form8.h"
#include "ui/service/servicefeeds.h"

#include <QCoreApplication>
#include <QLineSeries>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace comlink;

struct ChartHeatUp : testing::Test {
    std::int64_t monotonicMs = 5000000;
    Tctemp chart;
    TForm8 log{nullptr, [this] { return monotonicMs; }};
    QDateTime wall{QDate(2026, 3, 1), QTime(9, 0, 0)};

    void SetUp() override
    {
        resetShared();
        chart.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    }
    void TearDown() override { resetShared(); }
    // One tick of the 100 ms timer in service mode, the clocks moved first.
    void heatTick(double t1, double t2, int advanceSeconds = 0)
    {
        monotonicMs += advanceSeconds * 1000LL;
        wall = wall.addSecs(advanceSeconds);
        temperature[1].store(t1);
        temperature[2].store(t2);
        servicefeeds::heatFeed(log, chart, true, wall);
        QCoreApplication::processEvents();
    }
};

// When pages open and where paging goes is ChartPages' rule (its table is in
// test_service_core); here, what the window adds: its series holds the page
// shown and nothing else, a page held by the operator is not redrawn by new
// points, and the buttons page and clear.
TEST_F(ChartHeatUp, TheSeriesHoldsThePageShownAndTheButtonsPageAndClear)
{
    for (int i = 0; i < 7000; ++i)
        chart.addPoint(50 + i % 7, 60, QStringLiteral("t%1").arg(i));
    QCoreApplication::processEvents(); // the window draws
    EXPECT_EQ(chart.shownPoints(1), 7000);
    chart.addPoint(70, 60, QStringLiteral("t7000")); // the second page opens
    QCoreApplication::processEvents();
    EXPECT_EQ(chart.shownPoints(1), 1); // only the page shown is in the series

    QTest::mouseClick(chart.Button2, Qt::LeftButton); // "Предыдущая"
    EXPECT_EQ(chart.pages().page(), 0);
    EXPECT_EQ(chart.shownPoints(1), 7000);
    for (int i = 0; i < 7000; ++i)
        chart.addPoint(80, 60, QStringLiteral("u%1").arg(i));
    QCoreApplication::processEvents();
    EXPECT_EQ(chart.pages().page(), 0);
    EXPECT_EQ(chart.Series1->at(6999).y(), 50 + 6999 % 7);

    QTest::mouseClick(chart.Button4, Qt::LeftButton); // "Текущая"
    EXPECT_EQ(chart.pages().page(), 2);
    EXPECT_EQ(chart.shownPoints(2), 1);

    QTest::mouseClick(chart.bclear, Qt::LeftButton); // "Обнулить"
    EXPECT_EQ(chart.pages().points().size(), 0u);
    EXPECT_EQ(chart.shownPoints(1), 0);
}

TEST_F(ChartHeatUp, ChartFeedNeedsBothInRangeAndClearsOnItsFirstTick)
{
    temperature[1].store(-555);
    temperature[2].store(40);
    servicefeeds::chartFeed(chart, wall);
    EXPECT_TRUE(chart.pages().chartclear);
    EXPECT_EQ(chart.pages().points().size(), 0u);

    temperature[1].store(41);
    servicefeeds::chartFeed(chart, wall); // the first feed after start clears
    EXPECT_FALSE(chart.pages().chartclear);
    EXPECT_EQ(chart.pages().points().size(), 0u);
    servicefeeds::chartFeed(chart, wall);
    QCoreApplication::processEvents();
    ASSERT_EQ(chart.pages().points().size(), 1u);
    EXPECT_EQ(chart.pages().points()[0].label, QStringLiteral("09:00:00"));
    EXPECT_EQ(chart.shownPoints(1), 1);
}

TEST_F(ChartHeatUp, SentinelIsNeverPlottedByTheChangeFeed)
{
    chart.pages().chartclear = false;
    heatTick(-555, 30); // controller 1 has no reading yet; controller 2 changed
    EXPECT_EQ(chart.shownPoints(1), 0);
    EXPECT_EQ(chart.shownPoints(2), 1);
    heatTick(-555, -555);
    EXPECT_EQ(chart.pages().points().size(), 1u);
}

TEST_F(ChartHeatUp, HeatUpLineWithTheMinutesTo130)
{
    heatTick(-555, -555);
    EXPECT_TRUE(log.Memo1->toPlainText().isEmpty());
    heatTick(25.0, -555);
    double t = 25.0;
    for (int minute = 1; minute <= 40; ++minute) {
        t = minute < 40 ? 25.0 + minute * 2.6 : 131.2; // 129.4 at minute 39
        heatTick(t, -555, 60);
    }
    const QStringList lines = log.Memo1->toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 2) << log.Memo1->toPlainText().toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("09:00:00; Контроллер №1 ") + QLocale().toString(25.0, 'f', 1));
    EXPECT_EQ(lines[1], QStringLiteral("09:40:00; Контроллер №1 ") + QLocale().toString(131.2, 'f', 1) +
                            QStringLiteral("; время выхода 40 минут"));
    // Each change put one point on the chart.
    EXPECT_EQ(chart.pages().points().size(), 41u);

    log.show();
    QTest::mouseClick(log.Button1, Qt::LeftButton); // "Обнулить": the log and the state
    EXPECT_TRUE(log.Memo1->toPlainText().isEmpty());
    EXPECT_EQ(log.heat.heatstate[1], 0);
    heatTick(131.5, -555, 1);
    EXPECT_EQ(log.Memo1->toPlainText().split('\n').size(), 2);
}

// The cell widgets offscreen and the chambers' temperature choice.
#include "support/tempdb.h"
#include "model/analysis.h"
#include "ui/cells/coolcell.h"
#include "ui/cells/termocell.h"
#include "ui/cells/thermosection.h"

#include <QAccessible>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The widget is grabbed afresh on every call, so each state change made between calls is painted
// before the colour is read.
QColor pixel(QWidget &w, int x, int y) { return w.grab().toImage().pixelColor(x, y); }

// Two chambers, 1 and 2, are set up as each other's sibling and share one list of twelve cells:
// cells 1 to 6 belong to the upper chamber and 7 to 12 to the lower. A fresh TempDb holds the
// lastused table that SetTemperature writes.
struct Chambers : testing::Test {
    TempDb tempdb;
    QComboBox cmb1, cmb2;
    QLabel lbl1, lbl2;
    TThermosection upper{1, &cmb1, &lbl1};
    TThermosection lower{2, &cmb2, &lbl2};
    QList<TTermoCell *> cells;
    std::vector<std::unique_ptr<TTermoCell>> owned;
    QStringList messages;
    TAnalysis heating;

    void SetUp() override
    {
        // Both boxes offer the same two temperatures and start at index 0, which is what stored()
        // reports for an unchanged chamber.
        for (QComboBox *c : {&cmb1, &cmb2}) {
            c->addItems({QStringLiteral("105"), QStringLiteral("130")});
            c->setCurrentIndex(0);
        }
        upper.sibling = &lower;
        lower.sibling = &upper;
        for (int n = 1; n <= 12; ++n) {
            owned.push_back(std::make_unique<TTermoCell>(n, n <= 6 ? &upper : &lower));
            cells.append(owned.back().get());
        }
        // The message callback collects the text in messages so the tests can check it.
        upper.cells = lower.cells = &cells;
        upper.showMessage = lower.showMessage = [this](const QString &m) { messages.append(m); };
    }
    // There is only one analysis, heating, so each call to load moves it to cell n, counted from
    // 1, with the given t105.
    void load(int n, int t105)
    {
        heating.t105 = t105;
        cells[n - 1]->analysis = &heating;
        heating.containerCell = cells[n - 1];
    }
    // Returns the first row of lastused as a pair: the upper chamber's index, then the lower's.
    std::pair<int, int> stored()
    {
        QSqlQuery q = db::exec(QStringLiteral("select t105, \"t105-2\" from lastused"));
        EXPECT_TRUE(q.next());
        return {q.value(0).toInt(), q.value(1).toInt()};
    }
};

} // namespace

// Setting one chamber stores both chambers' indexes. The lower chamber alone at 130 gives (0, 1),
// and the upper one then moves the pair to (1, 1).
TEST_F(Chambers, aChoiceIsStoredForBothChambersAndLabelled)
{
    cmb2.setCurrentIndex(1);
    EXPECT_TRUE(lower.SetTemperature());
    EXPECT_EQ(stored(), std::make_pair(0, 1));
    EXPECT_EQ(lbl2.text(), QStringLiteral("t=130˚C"));
    cmb1.setCurrentIndex(1);
    EXPECT_TRUE(upper.SetTemperature());
    EXPECT_EQ(stored(), std::make_pair(1, 1));
    EXPECT_EQ(lbl1.text(), QStringLiteral("t=130˚C"));
    EXPECT_TRUE(messages.isEmpty());
}

// Cell 2 belongs to the upper chamber and heats at index 0, so switching to index 1 is refused.
// The combo box goes back to 0, one message is added, nothing is stored and the label keeps its
// text.
TEST_F(Chambers, aHeatingCellOfTheChamberRefusesAnotherTemperature)
{
    load(2, 0);
    lbl1.setText(QStringLiteral("before"));
    cmb1.setCurrentIndex(1);
    EXPECT_FALSE(upper.SetTemperature());
    EXPECT_EQ(cmb1.currentIndex(), 0);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Не закончены процессы с другой температурой")});
    EXPECT_EQ(stored(), std::make_pair(0, 0));
    EXPECT_EQ(lbl1.text(), QStringLiteral("before"));
}

// None of these rows blocks the change. Cell 8 belongs to the lower chamber, t105 -1 carries no
// requirement, and t105 1 already equals the new index. Every cell is emptied first because load
// moves the one analysis.
TEST_F(Chambers, onlyCellsOfTheSameChamberWithARequirementBlock)
{
    struct Row {
        int cell, t105;
    } rows[] = {{8, 0}, {2, -1}, {2, 1}};
    for (const Row &r : rows) {
        for (TTermoCell *c : cells)
            c->analysis = nullptr;
        load(r.cell, r.t105);
        cmb1.setCurrentIndex(1);
        EXPECT_TRUE(upper.SetTemperature()) << r.cell << "/" << r.t105;
        EXPECT_EQ(stored().first, 1);
    }
    EXPECT_TRUE(messages.isEmpty());
}

// At stage 6 the fill is orange. The blink shows red only while both sparkling and sparklingStatus
// are set, and the corner pixel stays black as the outline. A cool slot at stage 4 is light blue
// and blinks yellow.
TEST(CellPaint, fillFollowsTheStageAndTheBlinkPhase)
{
    TTermoCell cell(5, nullptr);
    cell.resize(200, 90);
    TAnalysis a;
    a.strNp = QStringLiteral("O'Brien");
    a.DryTime = 10;
    a.changeStatus(6);
    cell.analysis = &a;
    EXPECT_EQ(pixel(cell, 3, 3), QColor(0xFF, 0x78, 0x00));
    cell.sparkling = cell.sparklingStatus = true;
    EXPECT_EQ(pixel(cell, 3, 3), QColor(0xFF, 0x00, 0x00));
    cell.sparklingStatus = false;
    EXPECT_EQ(pixel(cell, 3, 3), QColor(0xFF, 0x78, 0x00));
    EXPECT_EQ(pixel(cell, 0, 0), QColor(Qt::black)); // outline

    TCoolCell slot;
    slot.resize(200, 50);
    a.CoolTime = 5;
    a.changeStatus(4);
    slot.analysis = &a;
    EXPECT_EQ(pixel(slot, 3, 3), QColor(0x96, 0xC8, 0xFF));
    slot.sparkling = slot.sparklingStatus = true;
    EXPECT_EQ(pixel(slot, 3, 3), QColor(0xFF, 0xFF, 0x00));
}

// The right click adds nothing to the spy, so the one signal comes from the left click and carries
// the cell itself.
TEST(CellPaint, aLeftClickOnACellIsReported)
{
    TTermoCell cell(3, nullptr);
    cell.resize(100, 50);
    QSignalSpy spy(&cell, &TContainerCell::clicked);
    QTest::mouseClick(&cell, Qt::RightButton);
    QTest::mouseClick(&cell, Qt::LeftButton);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<TContainerCell *>(), &cell);
}

// An empty cell's name is its number plus the free-state text, with an empty description.
TEST(CellAccess, screenReadersReadWhatTheCellsPaint)
{
    TTermoCell cell(5, nullptr);
    cell.resize(200, 90);
    QAccessibleInterface *ai = QAccessible::queryAccessibleInterface(&cell);
    ASSERT_NE(ai, nullptr);
    EXPECT_EQ(ai->role(), QAccessible::Button);
    EXPECT_EQ(ai->text(QAccessible::Name), QStringLiteral("Ячейка 5: Свободна"));
    EXPECT_EQ(ai->text(QAccessible::Description), QString());

    TAnalysis a;
    a.strNp = QStringLiteral("O'Brien-17");
    a.strProduct = QStringLiteral("Пшеница");
    a.buksa[1].strNB = QStringLiteral("11");
    a.buksa[2].strNB = QStringLiteral("12");
    a.DryTime = 10;
    a.changeStatus(6);
    // These guards make sure the checks that follow compare a real status text and a running
    // countdown, not empty values.
    ASSERT_FALSE(a.strStatus.isEmpty());
    ASSERT_NE(a.remainTime, 0);
    cell.analysis = &a;
    cell.repaintCell();
    EXPECT_EQ(ai->text(QAccessible::Name), QStringLiteral("Ячейка 5: ") + a.strStatus);
    // The description lists the sample, the product, the numbers of bottles 1 and 2 joined by ";
    // ", and the countdown line.
    EXPECT_EQ(ai->text(QAccessible::Description),
              QStringLiteral("O'Brien-17\nПшеница\nБюксы 11; 12\nОкончание через: "));
    // The stage and the countdown follow the analysis.
    a.remainTime = 0;
    // remainTime is zeroed again after changeStatus(7), because entering a stage can set it. With
    // no time left, the countdown line disappears.
    a.changeStatus(7);
    a.remainTime = 0;
    EXPECT_EQ(ai->text(QAccessible::Name), QStringLiteral("Ячейка 5: ") + a.strStatus);
    EXPECT_EQ(ai->text(QAccessible::Description), QStringLiteral("O'Brien-17\nПшеница\nБюксы 11; 12"));
    cell.analysis = nullptr;
    EXPECT_EQ(ai->text(QAccessible::Name), QStringLiteral("Ячейка 5: Свободна"));

    TCoolCell slot;
    slot.resize(200, 50);
    a.strNBuks = QStringLiteral("11");
    slot.analysis = &a;
    // The cool slot's name is the status alone. An elapsed time of 65000 ms is shown as 0:01:05,
    // after the sample and strNBuks.
    slot.elapsedTime = 65 * 1000;
    QAccessibleInterface *si = QAccessible::queryAccessibleInterface(&slot);
    ASSERT_NE(si, nullptr);
    EXPECT_EQ(si->text(QAccessible::Name), a.strStatus);
    EXPECT_EQ(si->text(QAccessible::Description), QStringLiteral("Проба O'Brien-17, № бюксы: 11\n0:01:05"));
}

// The countdown at the bottom of a cell never covers the bottle numbers,
// however low the cell (a small screen makes them low), and is drawn.
TEST(CellPaint, countdownStaysClearOfTheBottleNumbers)
{
    QFont bold;
    bold.setPointSize(8);
    bold.setBold(true);
    // The bottle numbers are drawn in bold 8-point text from y = 65, so the band they fill ends
    // one font height lower.
    const int bottlesTop = 65, bottlesEnd = bottlesTop + QFontMetrics(bold).height();
    for (const QSize size : {QSize(307, 92), QSize(200, 90), QSize(400, 130), QSize(300, 100)}) {
        TTermoCell cell(5, nullptr);
        cell.resize(size);
        TAnalysis a;
        a.strNp = QStringLiteral("S-1");
        a.strProduct = QStringLiteral("Пшеница");
        a.buksa[1].strNB = QStringLiteral("5");
        a.buksa[2].strNB = QStringLiteral("6");
        a.DryTime = 40;
        a.changeStatus(6);
        cell.analysis = &a;
        a.remainTime = 0;
        // The two grabs differ only in remainTime, 0 against 2316. The images must differ
        // somewhere but not at any pixel inside the bottle band.
        const QImage without = cell.grab().toImage();
        a.remainTime = 2316;
        const QImage with = cell.grab().toImage();
        EXPECT_NE(with, without) << size.width() << "x" << size.height() << ": no countdown drawn";
        for (int y = bottlesTop; y < bottlesEnd; ++y)
            for (int x = 0; x < size.width(); ++x)
                if (with.pixel(x, y) != without.pixel(x, y)) {
                    ADD_FAILURE() << size.width() << "x" << size.height() << ": countdown over the bottle numbers at " << x
                                  << "," << y;
                    // Moving y to the band's end and then breaking leaves both loops, so each size
                    // reports at most one failure.
                    y = bottlesEnd;
                    break;
                }
    }
}

// An armed cell paints the hint where the countdown will be, clear of the
// bottle numbers, and only while it waits for the unit.
TEST(CellPaint, armedCellPaintsWhichTimerButtonToPress)
{
    TTermoCell cell(8, nullptr);
    cell.resize(307, 92);
    TAnalysis a;
    a.buksa[1].strNB = QStringLiteral("5");
    a.buksa[2].strNB = QStringLiteral("6");
    a.changeStatus(5);
    cell.analysis = &a;
    // The unarmed stage-5 image is the baseline. Arming must change both the description and the
    // painted image.
    const QImage waiting = cell.grab().toImage();
    a.armed = true;
    EXPECT_TRUE(cell.stateDescription().endsWith(QStringLiteral("Нажмите кнопку таймера 3 на установке")));
    EXPECT_NE(cell.grab().toImage(), waiting);
    a.DryTime = 40;
    // Entering stage 6 clears armed, and with it the hint disappears from the description.
    a.changeStatus(6);
    EXPECT_FALSE(a.armed);
    EXPECT_FALSE(cell.stateDescription().contains(QStringLiteral("Нажмите")));
}

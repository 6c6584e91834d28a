// The main window: method and temperature choice, layout, clock, chamber
// labels, timer presets, closing.
#include "mainfixture.h"
#include "ui/main/aboutbox.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QRegularExpression>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// Reads one column of the first lastused row, or -999 when there is none, a value no checked index
// or flag takes. The column name goes into the SQL text as given, so a name such as t105-2 must be
// passed already in double quotes.
int lastusedInt(const char *column)
{
    QSqlQuery q = db::exec(QStringLiteral("select %1 from lastused").arg(QLatin1String(column)));
    return q.next() ? q.value(0).toInt() : -999;
}

// The texts of every entry of a combo box, in list order, so whole lists compare in one check.
QStringList items(QComboBox *c)
{
    QStringList l;
    for (int i = 0; i < c->count(); ++i)
        l << c->itemText(i);
    return l;
}

// std::nearbyint uses the current rounding mode; under the default mode halves go to the even
// neighbour: 2.5 gives 2 and 3.5 gives 4.
int roundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

} // namespace

// The stored values equal the two combo indices: the upper list stands at 1 (130) and the lower at
// 0 (105), and lastused holds the same 1 and 0.
TEST_F(MainFixture, showingLoadsTheMethodsAndBuildsTheTemperatureLists)
{
    show();
    EXPECT_EQ(items(w->cmbGOST), (QStringList{QStringLiteral("ГОСТ 13586.5-93"), QStringLiteral("ГОСТ 29143-91"),
                                             QStringLiteral("ГОСТ 9404-88")}));
    EXPECT_EQ(w->cmbGOST->currentIndex(), 0);
    EXPECT_EQ(items(w->cmbTemperature1), (QStringList{QStringLiteral("105"), QStringLiteral("130")}));
    EXPECT_EQ(w->cmbTemperature1->currentIndex(), 1); // upper: the higher
    EXPECT_EQ(w->cmbTemperature2->currentIndex(), 0); // lower: the lower
    EXPECT_EQ(w->lblTemperature1Red->text(), QStringLiteral("t=130˚C"));
    EXPECT_EQ(w->lblTemperature2red->text(), QStringLiteral("t=105˚C"));
    EXPECT_EQ(lastusedInt("t105"), 1);
    EXPECT_EQ(lastusedInt("\"t105-2\""), 0);
}

TEST_F(MainFixture, methodChoiceTakesTemperaturesAndBottleCountFromTheTemplate)
{
    // A template with a temppodsushki of 'abc' and an empty tempsushki; its row below expects both
    // lists to read 0, 0.
    db::exec(QStringLiteral("insert into gost (idgost, namegost, temppodsushki, tempsushki, active, usedopsushka,"
                            " buksacount) values (9, ?, 'abc', '', 1, '1', '1')"),
             {QStringLiteral("Д'Артаньян")});
    show();
    struct Row {
        const char *name;
        QStringList upper;
        int upperIndex, lowerIndex;
        bool two;
    } rows[] = {
        {"ГОСТ 29143-91", {QStringLiteral("105"), QStringLiteral("130")}, 1, 0, true},
        {"ГОСТ 9404-88", {QStringLiteral("130")}, 0, 0, false},
        {"Д'Артаньян", {QStringLiteral("0"), QStringLiteral("0")}, 0, 0, true}, // non-numbers read as 0
    };
    // Each method is picked by its name and then selected as the operator would. Its index i is
    // what lastused.Metod must then hold.
    for (const Row &r : rows) {
        const int i = w->cmbGOST->findText(QString::fromUtf8(r.name));
        ASSERT_GE(i, 0) << r.name;
        w->cmbGOST->setCurrentIndex(i);
        w->cmbGOSTClick();
        EXPECT_TRUE(w->cmbGOSTSelect());
        EXPECT_EQ(items(w->cmbTemperature1), r.upper) << r.name;
        EXPECT_EQ(items(w->cmbTemperature2), r.upper);
        EXPECT_EQ(w->cmbTemperature1->currentIndex(), r.upperIndex);
        EXPECT_EQ(w->cmbTemperature2->currentIndex(), r.lowerIndex);
        EXPECT_EQ(w->twoPreDryBottles(), r.two);
        EXPECT_EQ(lastusedInt("Metod"), i);
    }
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(MainFixture, anotherMethodIsRefusedWhileACellHoldsAnAnalysisOfTheCurrentOne)
{
    show();
    // A stage-5 analysis in cell 3 under method 0 blocks the change. The combo goes back to 0, one
    // message appears, and lastused keeps 0.
    load(3, 5); // method 0
    w->cmbGOST->setCurrentIndex(2);
    w->cmbGOSTClick();
    EXPECT_FALSE(w->cmbGOSTSelect());
    EXPECT_EQ(w->cmbGOST->currentIndex(), 0);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Невозможно изменить методику.")));
    EXPECT_EQ(lastusedInt("Metod"), 0);
    EXPECT_EQ(items(w->cmbTemperature1).size(), 2); // lists untouched

    // An analysis in a cooling slot does not block the change.
    TTermoCell *c = w->cell(3);
    // Moves the analysis into a cooling slot. The slot takes the pointer, the analysis'
    // containerCell points to the slot, and the cell lets go, so no measuring cell holds an
    // analysis any more.
    TCoolCell *slot = w->createCoolCell();
    slot->analysis = c->analysis;
    c->analysis->containerCell = slot;
    c->analysis = nullptr;
    w->lstCool().append(slot);
    w->cmbGOST->setCurrentIndex(2);
    EXPECT_TRUE(w->cmbGOSTSelect());
    EXPECT_EQ(items(w->cmbTemperature1), QStringList{QStringLiteral("130")});
}

TEST_F(MainFixture, methodGuardFollowsTheNameWhenTheListShifts)
{
    show();
    load(2, 5);
    const QString own = w->methodText();
    // A template sorting before every other one shifts the positions.
    db::exec(QStringLiteral("insert into gost (idgost, namegost, tempsushki, active, usedopsushka)"
                            " values (99, ?, 105, 1, 0)"),
             {QStringLiteral("А-метод")});
    // A new name sorted first moves the loaded method from index 0 to 1; the reload must keep the
    // same method text selected.
    w->reloadTemplatesKeeping(own);
    EXPECT_EQ(w->methodText(), own);
    EXPECT_TRUE(messages.isEmpty());
    // Index 0 is now the new template. The guard compares names, not positions, so it refuses and
    // the old method stays.
    w->cmbGOST->setCurrentIndex(0); // the new template now stands where the analysis' method stood
    EXPECT_FALSE(w->cmbGOSTSelect());
    EXPECT_EQ(w->methodText(), own);
}

TEST_F(MainFixture, temperatureChoiceSendsSetPointsOnlyWithBothOptionsAndAfterARefusal)
{
    show();
    struct Row {
        bool used, canSet;
        bool sent;
    } rows[] = {{true, true, true}, {true, false, false}, {false, true, false}};
    // Set points go out only when both usedtemp and cansetdtemp are true. Index 0 is 105, so
    // needsettemp[1] becomes 1 and setpoint[1] becomes 105. The other two rows leave both at 0.
    for (const Row &r : rows) {
        comlink::needsettemp[1].store(0);
        comlink::setpoint[1].store(0);
        w->usedtemp = r.used;
        w->cansetdtemp = r.canSet;
        w->cmbTemperature1->setCurrentIndex(0);
        w->cmbTemperatureSelect(1);
        EXPECT_EQ(comlink::needsettemp[1].load(), r.sent ? 1 : 0);
        EXPECT_EQ(comlink::setpoint[1].load(), r.sent ? 105 : 0);
    }
    // Refused while cell 2 heats at index 1: the restored 130 is sent.
    w->usedtemp = w->cansetdtemp = true;
    w->cmbTemperature1->setCurrentIndex(1);
    // load leaves t105 at 0. Setting 1 makes cell 2 heat at the upper list's index 1 (130), so
    // choosing index 0 is refused, index 1 comes back, and 130 is sent again.
    TAnalysis *a = load(2, 6);
    ASSERT_EQ(a->t105, 0);
    a->t105 = 1;
    w->cmbTemperature1->setCurrentIndex(0);
    w->cmbTemperatureSelect(1);
    EXPECT_EQ(w->cmbTemperature1->currentIndex(), 1);
    EXPECT_EQ(comlink::setpoint[1].load(), 130);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Не закончены процессы с другой температурой")});
}

TEST_F(MainFixture, layoutPlacesTwoColumnsPerChamberAndNarrowsForCoolingSlots)
{
    for (QSize size : {QSize(924, 784), QSize(1280, 1000), QSize(801, 603)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        w->resize(size);
        w->resizeelements();
        w->SetCellSizes();
        const int W = size.width(), H = size.height();
        // For 924x784: h = 98, cw = 308 and a = roundEven(112) - 89 = 23.
        const int h = roundEven(H / 8.0), cw = roundEven(W / 3.0);
        const int a = roundEven(h * 8.0 / 7.0) - 79 - 10;
        // Cells 1-3 and 7-9 form column 0, and 4-6 and 10-12 form column 1. Rows 1-3 are the upper
        // chamber and rows 4-6 the lower one. Cell 1 at 924x784 is QRect(103, 98 + roundEven(12.25
        // - 23) = 87, 308, 98).
        for (int n = 1; n <= 12; ++n) {
            const int c = ((n - 1) / 3) % 2;
            const int r = n <= 6 ? (n - 1) % 3 + 1 : (n - 1) % 3 + 4;
            EXPECT_EQ(w->cell(n)->geometry(),
                      QRect(roundEven(W / 9.0) + c * (cw + 5), r * h + roundEven(r * h / 8.0 - a), cw, h))
                << n;
        }
        // Shape1 fills the gap between the two chambers. Its top is one pixel below cell 3's
        // bottom (405 at 924x784), it ends at cell 7's top, and its right edge matches cell 4's
        // right edge.
        EXPECT_EQ(w->Shape1->y(), w->cell(3)->geometry().bottom() + 1);
        EXPECT_EQ(w->Shape1->height(), w->cell(7)->y() - w->Shape1->y());
        EXPECT_EQ(w->Shape1->x() + w->Shape1->width(), w->cell(4)->geometry().right() + 1);
    }

    TCoolCell *slot = w->createCoolCell();
    w->lstCool().append(slot);
    w->resize(1200, 800); // a resize keeps the narrow grid while the slot exists
    w->resizeelements();
    w->SetCellSizes();
    w->LayoutCoolCells();
    // With a slot the grid moves right to make room: at 1200 wide, q = 300, column 0 starts at
    // 300, column 1 at 605, and the slot at (5, 89) is 290 wide.
    const int q = roundEven(1200 / 4.0);
    for (int n : {1, 7})
        EXPECT_EQ(w->cell(n)->x(), q);
    for (int n : {4, 12})
        EXPECT_EQ(w->cell(n)->x(), q + q + 5);
    EXPECT_EQ(w->cell(1)->width(), q);
    EXPECT_EQ(slot->geometry(), QRect(5, 79 + 10, q - 10, 50));

    w->lstCool().clear();
    delete slot;
    // Once the list is empty, the ordinary grid returns: 1200/9 gives x = 133 and 1200/3 gives a
    // width of 400.
    w->SetCellSizes();
    EXPECT_EQ(w->cell(1)->x(), roundEven(1200 / 9.0));
    EXPECT_EQ(w->cell(1)->width(), roundEven(1200 / 3.0));
}

TEST_F(MainFixture, theSharedArchiveNoticeStandsWhereNoOtherControlIsDrawn)
{
    show();
    TfrmMain service(QStringLiteral(VOREN_BIN_DIR), true);
    service.setTimersRunning(false);
    service.show();
    for (TfrmMain *win : {w.get(), &service}) {
        for (QSize size : {QSize(924, 784), QSize(1920, 1080), QSize(1280, 1000), QSize(801, 603), QSize(640, 480),
                           QSize(500, 400)}) {
            // A count of 123456 makes a longer text than 1, which tests that the notice still fits
            // at the smallest sizes.
            for (int count : {1, 123456}) {
                SCOPED_TRACE(testing::Message() << (win == w.get() ? "" : "service ") << size.width() << "x"
                                                << size.height() << " N=" << count);
                win->resize(size);
                win->resizeelements();
                win->SetCellSizes();
                win->LayoutCoolCells();
                win->setOutboxPending(count);
                QLabel *notice = win->lblOutbox;
                ASSERT_TRUE(notice->isVisibleTo(win));
                const QRect at = notice->geometry();
                EXPECT_TRUE(win->rect().contains(at));
                for (QWidget *other : win->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
                    if (other == notice || !other->isVisibleTo(win))
                        continue;
                    if (other == win->Panel1) {
                        // Only the service panel's empty top lies under the notice, and the notice is above it.
                        for (QWidget *b : other->findChildren<QWidget *>())
                            EXPECT_FALSE(at.intersects(b->geometry().translated(other->pos()))) << b->objectName().toStdString();
                        // Qt paints later siblings above earlier ones. A higher child index keeps
                        // the notice drawn over the service panel it overlaps.
                        EXPECT_GT(win->children().indexOf(notice), win->children().indexOf(other));
                        continue;
                    }
                    EXPECT_FALSE(at.intersects(other->geometry()))
                        << other->metaObject()->className() << " " << other->objectName().toStdString() << " at "
                        << other->x() << "," << other->y() << " " << other->width() << "x" << other->height()
                        << "; notice at " << at.x() << "," << at.y() << " " << at.width() << "x" << at.height();
                }
                // The whole text fits its place.
                const int flags = notice->wordWrap() ? Qt::TextWordWrap : 0;
                const QRect need =
                    QFontMetrics(notice->font()).boundingRect(QRect(0, 0, at.width(), 10000), flags, notice->text());
                EXPECT_LE(need.width(), at.width());
                EXPECT_LE(need.height(), at.height());
                const QFont f = notice->font();
                // QFont::pixelSize is -1 when the size was set in points, so either measure may be
                // the one that is set.
                EXPECT_TRUE(f.pixelSize() >= 8 || f.pointSizeF() >= 6.0) << f.pixelSize() << " " << f.pointSizeF();
            }
        }
    }
}

TEST_F(MainFixture, chamberLabelsShowTheControllersReadings)
{
    show();
    w->usedtemp = true;
    struct Row {
        int online;
        double t;
        QString text;
    } rows[] = {
        {1, 104.7, QStringLiteral("t=") + QLocale().toString(104.7, 'f', 1) + QStringLiteral("˚C")},
        {1, -555.0, QString()},
        {0, 104.7, QStringLiteral("t= Ошибка")},
    };
    // An online controller shows its reading with one decimal in the current locale. A reading of
    // -555.0 leaves the label empty, and an offline controller shows the error text.
    for (const Row &r : rows) {
        comlink::online[2].store(static_cast<std::uint8_t>(r.online));
        comlink::temperature[2].store(r.t);
        w->timtempTimer();
        EXPECT_EQ(w->lblTemperature2red->text(), r.text);
    }
    // Without the controllers the labels keep the chosen temperatures.
    w->usedtemp = false;
    // With controllers off, the label shows the lower list's chosen temperature, index 0, 105.
    w->cmbTemperatureSelect(2);
    w->timtempTimer();
    EXPECT_EQ(w->lblTemperature2red->text(), QStringLiteral("t=105˚C"));
}

TEST_F(MainFixture, presettingAColumnTimerArmsTheWriteRequests)
{
    TAnalysis *a = load(8, 3);
    comlink::needtimewrite.store(0);
    struct Row {
        int ncell, minutes;
        int column;
        int seconds; // -1: nothing sent
    } rows[] = {{8, 40, 2, 2400}, {12, 1, 3, 60}, {1, 2000, 0, 1092 * 60}, {0, 40, 0, -1}, {13, 40, 0, -1}};
    // The column comes from the analysis' ncell, not from the cell passed (always cell 8): ncell 8
    // gives (8-1)/3 = 2 and 12 gives 3. 2000 minutes are capped at 1092 minutes, 65520 s. ncell 0
    // and 13 send nothing.
    for (const Row &r : rows) {
        for (int d = 0; d < 4; ++d)
            comlink::timeset[d].store(0);
        for (int i = 1; i <= 4; ++i)
            comlink::zaprostimewrite[i].count.store(0);
        comlink::needtimewrite.store(0);
        a->ncell = r.ncell;
        w->writetimecell(w->cell(8), r.minutes);
        if (r.seconds < 0) {
            EXPECT_EQ(comlink::needtimewrite.load(), 0) << r.ncell;
            EXPECT_EQ(comlink::zaprostimewrite[1].count.load(), 0);
            continue;
        }
        EXPECT_EQ(comlink::timeset[r.column].load(), r.seconds) << r.ncell;
        EXPECT_EQ(comlink::needtimewrite.load(), 1);
        // Every write arms all four request slots with a count of 7 and a delay of 100, whatever
        // the column.
        for (int i = 1; i <= 4; ++i) {
            EXPECT_EQ(comlink::zaprostimewrite[i].count.load(), 7);
            EXPECT_EQ(comlink::zaprostimewrite[i].delay.load(), 100);
        }
    }
    // A null cell and a cell without an analysis must only return; nothing is checked after them.
    w->writetimecell(static_cast<TContainerCell *>(nullptr), 5);
    w->writetimecell(w->cell(9), 5); // a free cell
}

TEST_F(MainFixture, theClockShowsTimeTicksEveryAnalysisAndReportsLinkErrors)
{
    w->clock = [] { return QDateTime(QDate(2026, 3, 7), QTime(9, 5, 42)); };
    TAnalysis *heating = load(1, 6);
    TAnalysis *cooling = load(2, 6);
    TCoolCell *slot = w->createCoolCell();
    slot->analysis = cooling;
    cooling->containerCell = slot;
    w->cell(2)->analysis = nullptr;
    w->lstCool().append(slot);
    // Stage 7 in the slot counts down from CoolTime, and the heating cell at stage 6 counts down
    // from DryTime.
    cooling->changeStatus(7);

    // Each tick takes 1000 ms off both countdowns and adds 1000 ms to the slot's elapsed time,
    // hence the 2000s below.
    w->Timer1Timer();
    w->Timer1Timer();

    EXPECT_EQ(w->lblTime->text(), QStringLiteral("09:05"));
    EXPECT_EQ(w->lblDate->text(), QLocale().toString(QDate(2026, 3, 7), QLocale::ShortFormat));
    EXPECT_EQ(heating->remainTime, 40 * 60 * 1000 - 2000);
    EXPECT_EQ(cooling->remainTime, 20 * 60 * 1000 - 2000);
    EXPECT_EQ(slot->elapsedTime, 2000);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("ВОРЕН"));

    // The link error is appended to the window title on the next tick, and the plain title returns
    // once it is cleared.
    comlink::setSerialerror(QStringLiteral("порт недоступен"));
    w->Timer1Timer();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("ВОРЕН: ошибка блока коммуникации порт недоступен"));
    comlink::setSerialerror(QString());
    w->Timer1Timer();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("ВОРЕН"));
}

namespace {
// Counts the paint events each watched widget receives.
struct PaintCounter : QObject {
    QHash<QObject *, int> paints;
    // Returns false so each paint still reaches the widget; only the count per object changes.
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints[o];
        return false;
    }
};
} // namespace

TEST_F(MainFixture, theClockRepaintsOnlyTheCellsWhosePaintingChanged)
{
    w->clock = [] { return QDateTime(QDate(2026, 3, 7), QTime(9, 5, 42)); };
    show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    load(1, 6);           // counts down: new text every second
    TAnalysis *held = load(7, 6);
    PaintCounter counter;
    for (int n = 1; n <= 12; ++n)
        w->cell(n)->installEventFilter(&counter);
    // The first tick and its event pass settle the paints of loading, so counting starts from a
    // quiet state.
    w->Timer1Timer();
    QCoreApplication::processEvents();
    counter.paints.clear();

    // Cell 7 is not told its analysis is gone. The tick must notice that its painting differs and
    // repaint it once, while the other idle cells get no paint.
    w->cell(7)->analysis = nullptr; // changed behind the cell's back, no repaint asked
    w->Timer1Timer();
    QCoreApplication::processEvents();
    EXPECT_GE(counter.paints.value(w->cell(1)), 1);
    EXPECT_GE(counter.paints.value(w->cell(7)), 1);
    for (int n : {2, 3, 4, 5, 6, 8, 9, 10, 11, 12})
        EXPECT_EQ(counter.paints.value(w->cell(n)), 0) << "cell " << n;

    counter.paints.clear();
    w->Timer1Timer();
    QCoreApplication::processEvents();
    EXPECT_GE(counter.paints.value(w->cell(1)), 1);
    EXPECT_EQ(counter.paints.value(w->cell(7)), 0); // already shows what it is
    // Puts the analysis back in cell 7, so the cell again holds the analysis it was loaded with.
    w->cell(7)->analysis = held;
}

TEST_F(MainFixture, anExpiredCountdownRingsThroughTheMainScreen)
{
    // The countdown ends on the first tick. CountingSound ends each sequence at once, so ten ticks
    // count all five rings of stage 6.
    TAnalysis *a = load(4, 6);
    a->remainTime = 1000;
    for (int i = 0; i < 10; ++i)
        w->Timer1Timer();
    EXPECT_EQ(tones, 5);
    EXPECT_TRUE(w->cell(4)->sparkling);
}

namespace {
// A sound output whose beep sequence lasts 200 ms of the test's own clock:
// advance() moves that clock and ends the sequence that has run its time.
struct TimedSound : SoundOutput {
    int started = 0;
    qint64 now = 0, endsAt = -1;
    std::function<void()> done;
    void playTones(std::function<void()> d) override
    {
        ++started;
        endsAt = now + 200;
        done = std::move(d);
    }
    void playAlarm() override {}
    // Moves the clock to whichever comes first, the end of the running sequence or the end of the
    // step. A done callback that starts the next sequence sets a new end, which the same step
    // still reaches: 1000 ms fit five 200 ms sequences.
    void advance(qint64 ms)
    {
        for (qint64 end = now + ms; now < end;) {
            now = (endsAt >= 0 && endsAt <= end) ? endsAt : end;
            if (endsAt >= 0 && endsAt <= now) {
                endsAt = -1;
                // done is taken out before it runs, so a playTones call inside it can store the
                // next callback without overwriting the one being called.
                std::exchange(done, nullptr)();
            }
        }
    }
};
} // namespace

TEST_F(MainFixture, cellsRingingInTheSameTickEachGetTheirSequences)
{
    auto owned = std::make_unique<TimedSound>();
    TimedSound *sound = owned.get();
    w->setSoundOutput(std::move(owned));
    struct Case {
        std::vector<int> cells;
        int seconds, sequences;
    };
    // Stage 6 rings five times per cell; queued sequences play one after another.
    const Case cases[] = {{{4, 9}, 10, 10}, {{1, 2, 3}, 10, 15}, {{5}, 10, 5}};
    for (const Case &c : cases) {
        sound->started = 0;
        // All cells of a case run out on the same tick, so their sequences are started together
        // and must queue.
        for (int n : c.cells)
            load(n, 6)->remainTime = 1000;
        for (int s = 0; s < c.seconds; ++s) {
            w->Timer1Timer();
            sound->advance(1000);
        }
        EXPECT_EQ(sound->started, c.sequences) << c.cells.size() << " cells";
        for (int n : c.cells) {
            delete w->cell(n)->analysis;
            w->cell(n)->analysis = nullptr;
        }
    }
    // Four rings at once sound four sequences within 800 ms.
    sound->started = 0;
    // Four queued 200 ms sequences end by 800 ms, so a 1000 ms advance plays all four.
    w->Ring();
    w->Ring();
    w->Ring();
    w->Ring();
    sound->advance(1000);
    EXPECT_EQ(sound->started, 4);
}

TEST_F(MainFixture, closingAsksOnceWhileAnyAnalysisExists)
{
    // With no analysis anywhere, closing needs no confirmation.
    EXPECT_TRUE(w->FormCloseQuery());
    EXPECT_EQ(confirms, 0);

    TAnalysis *a = load(1, 7);
    TCoolCell *slot = w->createCoolCell();
    slot->analysis = a;
    w->cell(1)->analysis = nullptr;
    w->lstCool().append(slot);
    confirmAnswer = false;
    QCloseEvent refuse;
    // An analysis in a cooling slot alone is enough to ask. A "no" leaves the close event refused
    // and onClose uncalled.
    QApplication::sendEvent(w.get(), &refuse);
    EXPECT_FALSE(refuse.isAccepted());
    EXPECT_EQ(confirms, 1);

    load(5, 5);
    confirmAnswer = true;
    int closed = 0;
    w->onClose = [&] { ++closed; };
    QCloseEvent accept;
    QApplication::sendEvent(w.get(), &accept);
    EXPECT_TRUE(accept.isAccepted());
    // One question per close attempt, not per analysis: two analyses still raise the count by one,
    // and an accepted close runs onClose once.
    EXPECT_EQ(confirms, 2);
    EXPECT_EQ(closed, 1);
}

TEST_F(MainFixture, anEditedSerialNumberIsStored)
{
    show();
    // The apostrophe checks that the text reaches lastused.serNo unchanged.
    QTest::keyClicks(w->dbSerNo, QStringLiteral("O'Brien-7"));
    emit w->dbSerNo->editingFinished();
    QSqlQuery q = db::exec(QStringLiteral("select serNo from lastused"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("O'Brien-7"));
}

// The shared-archive notice counts the refused results with the waiting
// ones and says why they were refused, in the server's words as plain text.
TEST_F(MainFixture, theOutboxNoticeSaysHowManyTheServerRefusedAndWhy)
{
    show();
    w->setOutboxPending(2, 0);
    EXPECT_EQ(w->lblOutbox->text(), QStringLiteral("Не отправлено в общий архив: 2"));
    const QString why = QStringLiteral("<b>value too long</b> (SQLSTATE 22001)");
    // The second argument is the number refused; the text counts them with the waiting ones, 0 + 3
    // = 3.
    w->setOutboxPending(0, 3, why);
    EXPECT_TRUE(w->lblOutbox->isVisible());
    EXPECT_EQ(w->lblOutbox->textFormat(), Qt::PlainText);
    EXPECT_EQ(w->lblOutbox->text(),
              QStringLiteral("Не отправлено в общий архив: 3, из них отклонено сервером: 3 (") + why + QStringLiteral(")"));
    // The label is plain text, so the tags show as written. The tooltip carries them escaped as
    // entities, so they show as text there too.
    EXPECT_TRUE(w->lblOutbox->toolTip().contains(QStringLiteral("&lt;b&gt;value too long&lt;/b&gt;")));
    w->setOutboxPending(0, 0);
    EXPECT_FALSE(w->lblOutbox->isVisible());
}

TEST_F(MainFixture, theServicePanelFollowsTheSwitch)
{
    EXPECT_FALSE(w->Panel1->isVisibleTo(w.get()));
    TfrmMain service(QStringLiteral(VOREN_BIN_DIR), true);
    service.setTimersRunning(false);
    EXPECT_TRUE(service.Panel1->isVisibleTo(&service));
    // The service window puts a 105-pixel panel down its left edge at full height, while cell 1
    // stays at width/9.
    EXPECT_EQ(service.Panel1->geometry(), QRect(0, 0, 105, service.height()));
    EXPECT_EQ(service.cell(1)->x(), roundEven(service.width() / 9.0)); // cells keep their positions
}

TEST_F(MainFixture, activatingTheMainWindowClosesTheWorkflowForms)
{
    struct Recording : ProcessingDriver {
        int closes = 0;
        // Counts closeWorkflowForms calls; driving is ignored because no cell is loaded.
        void drive(TContainerCell *, int) override {}
        void closeWorkflowForms() override { ++closes; }
    } rec;
    w->setProcessingDriver(&rec);
    show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    EXPECT_GE(rec.closes, 1);
    // rec is local and goes out of scope before TearDown destroys the window, so the window must
    // stop pointing at it first.
    w->setProcessingDriver(nullptr);
}

TEST(AboutBox, namesTheInstallationAndTheVersion)
{
    Taprog box;
    EXPECT_EQ(box.windowTitle(), QStringLiteral("О программе"));
    EXPECT_EQ(box.size(), QSize(412, 317));
    QStringList texts;
    // Each text label, but not one showing a pixmap, must fit its text in its width in whatever
    // font the system supplies.
    for (QLabel *l : box.findChildren<QLabel *>()) {
        texts << l->text();
        // Whole, whatever font stands in for Tahoma.
        if (l->pixmap().isNull()) {
            EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->width()) << l->text().toStdString();
        }
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("Воздушно-тепловая установка ВОРЕН-8-2")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Версия программого обеспечения \"B 1.80 VR\"")));
    // Beside it the version of the package that is installed.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(QLatin1String(Taprog::kPackageVersion)).hasMatch());
    EXPECT_TRUE(texts.contains(QStringLiteral("Пакет voren8 ") + QLatin1String(Taprog::kPackageVersion)));
    auto *close = box.findChild<QPushButton *>();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), QStringLiteral("Закрыть"));
}

TEST_F(MainFixture, withoutActiveTemplatesTheListsHoldTheLastDryingTemperature)
{
    db::exec(QStringLiteral("update gost set active=0"));
    show();
    // With every template inactive, the method list is empty and both temperature lists hold a
    // single "0" entry.
    EXPECT_EQ(w->cmbGOST->count(), 0);
    EXPECT_EQ(items(w->cmbTemperature1), QStringList{QStringLiteral("0")});
    EXPECT_EQ(items(w->cmbTemperature2), QStringList{QStringLiteral("0")});
    EXPECT_EQ(w->lblTemperature1Red->text(), QStringLiteral("t=0˚C"));
}

// The weight dialog on screen: real key presses and mouse drags, the FIFO fed
// by the test, the timer's handler run tick by tick on a test clock.
#include "support/tempdb.h"

#include "db/settings.h"
#include "link/fifostream.h"
#include "scales/balancemodels.h"
#include "scales/sform.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct DialogRig : ::testing::Test {
    TempDb tdb;
    std::int64_t now = 5000;
    TFIFOStream fifo{4096};
    std::unique_ptr<Tsform> dlg;
    QList<double> accepted;
    int cancelled = 0;

    void make()
    {
        dlg = std::make_unique<Tsform>(nullptr, [this] { return now; });
        dlg->FormCreate();
        dlg->attachFifo(&fifo);
        dlg->onAccept = [this](double g) { accepted << g; };
        dlg->onCancel = [this] { ++cancelled; };
    }
    void openRow(int row, const QString &bottle = QStringLiteral("10"))
    {
        WeightTarget t;
        t.row = row;
        t.rowCaption = QStringLiteral("Вес бюксы с навеской до");
        t.netCaption = QStringLiteral("Вес навески до");
        t.showNet = row != 2;
        t.bottleText = bottle;
        t.position = QPoint(50, 50);
        dlg->openFor(t);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    }
    void put(const QByteArray &bytes) { fifo.Write(bytes.constData(), static_cast<std::int32_t>(bytes.size())); }
    void send(const QByteArray &bytes, int ticks = 1)
    {
        fifo.Write(bytes.constData(), static_cast<std::int32_t>(bytes.size()));
        for (int i = 0; i < ticks; ++i) {
            dlg->Timer1Timer();
            now += 10;
        }
    }
};

TEST_F(DialogRig, EnterAcceptsOnlyAFreshGoodReadingAndWritesWhatIsShown)
{
    make();
    openRow(3);
    EXPECT_EQ(dlg->currw->text(), QStringLiteral("Ожидайте"));
    EXPECT_FALSE(dlg->Button1->isEnabled());
    QTest::keyClick(dlg.get(), Qt::Key_Return);
    EXPECT_TRUE(dlg->isVisible()); // nothing to accept yet
    send("ST,GS  12.345 g U \r\n");
    EXPECT_TRUE(dlg->Label2->isVisible());
    EXPECT_EQ(dlg->Label1->text(), QStringLiteral("Вес бюксы с навеской до: "));
    EXPECT_EQ(dlg->labeldiff->text().size(), 6);
    EXPECT_NE(dlg->Panel1->palette().color(QPalette::Window), QGuiApplication::palette().color(QPalette::Button));
    send("ST,GS  ab.cde g S \r\n");
    EXPECT_FALSE(dlg->Button1->isEnabled()); // an error is on screen
    send("ST,GS  12.345 g S \r\n");
    EXPECT_EQ(dlg->Panel1->palette().color(QPalette::Window), QGuiApplication::palette().color(QPalette::Button));
    ASSERT_TRUE(dlg->Button1->isEnabled());
    QTest::keyClick(dlg.get(), Qt::Key_Return);
    EXPECT_FALSE(dlg->isVisible());
    ASSERT_EQ(accepted.size(), 1);
    EXPECT_DOUBLE_EQ(accepted[0], 12.345);
    EXPECT_EQ(cancelled, 0);
}

TEST_F(DialogRig, EscapeCancelsAndTheNextOpeningStartsWaiting)
{
    make();
    openRow(2);
    EXPECT_FALSE(dlg->labeldiff->isVisible());
    EXPECT_FALSE(dlg->Label2->isVisible());
    send("ST,GS   7.000 g S \r\n");
    EXPECT_TRUE(dlg->Button1->isEnabled());
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(cancelled, 1);
    EXPECT_TRUE(accepted.isEmpty());
    send("ST,GS   8.000 g S \r\n", 3); // hidden: drained and dropped
    EXPECT_EQ(fifo.BufferReadSize(), 0);
    openRow(2);
    EXPECT_EQ(dlg->currw->text(), QStringLiteral("Ожидайте"));
    EXPECT_FALSE(dlg->Button1->isEnabled());
}

TEST_F(DialogRig, ModelIsReadAgainAtEveryOpening)
{
    make();
    settings::setsettings(QStringLiteral("numscales"), QStringLiteral("255"));
    openRow(3);
    send("anything\r\n");
    EXPECT_EQ(dlg->currw->text(), QStringLiteral("Установите груз и запишите его вес"));
    EXPECT_FALSE(dlg->Button1->isEnabled());
    dlg->Button2Click();
    settings::setsettings(QStringLiteral("numscales"), QStringLiteral("7"));
    openRow(3);
    send("ST,+0001.500 g \r\n");
    EXPECT_EQ(dlg->scaleModel(), 7);
    EXPECT_TRUE(dlg->Button1->isEnabled());
}

TEST_F(DialogRig, StoredSizeFallsBackToTheMinimumAndCornerDragResizes)
{
    struct Row {
        const char *h, *w;
        int expectH, expectW;
    };
    const Row rows[] = {{"300", "400", 300, 400},
                        {"abc", "400", Tsform::kMinHeight, 400},
                        {"20", "-5", Tsform::kMinHeight, Tsform::kMinWidth},
                        {"12.5", "400", Tsform::kMinHeight, 400}};
    make();
    for (const Row &r : rows) {
        dlg->applyStoredSize(QString::fromLatin1(r.h), QString::fromLatin1(r.w));
        EXPECT_EQ(dlg->height(), r.expectH) << r.h;
        EXPECT_EQ(dlg->width(), r.expectW) << r.w;
    }
    dlg->applyStoredSize(QStringLiteral("300"), QStringLiteral("400"));
    openRow(3);
    EXPECT_EQ(dlg->Panel1->geometry(), QRect(3, 3, 394, 294));
    EXPECT_EQ(dlg->Button1->y(), 294 - 60);
    const QPoint corner(dlg->Panel1->width() - 5, dlg->Panel1->height() - 5);
    QTest::mouseMove(dlg->Panel1, corner);
    QTest::mousePress(dlg->Panel1, Qt::LeftButton, {}, corner);
    QTest::mouseMove(dlg->Panel1, corner + QPoint(50, 40));
    QTest::mouseRelease(dlg->Panel1, Qt::LeftButton, {}, corner + QPoint(50, 40));
    EXPECT_EQ(dlg->width(), 450);
    EXPECT_EQ(dlg->height(), 340);
    QTest::mousePress(dlg->Panel1, Qt::LeftButton, {}, QPoint(445 - 6 - 5, 335 - 6 - 5 + 5));
    QTest::mouseMove(dlg->Panel1, QPoint(5, 5));
    QTest::mouseRelease(dlg->Panel1, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(dlg->width(), Tsform::kMinWidth);
    EXPECT_EQ(dlg->height(), Tsform::kMinHeight);
}

// The widest reading the converter accepts, and the net weight under it, stay
// whole inside the panel at every size the dialog takes: the digits follow
// the height only as far as the width leaves room.
TEST_F(DialogRig, WidestReadingFitsAtEverySize)
{
    struct Size {
        int w, h;
    };
    const Size sizes[] = {{400, 300}, {Tsform::kMinWidth, Tsform::kMinHeight}, {591, 217}, {Tsform::kMinWidth, 900},
                          {420, 700}, {1200, 400}, {300, 1000}};
    make();
    for (const Size &z : sizes) {
        dlg->applyStoredSize(QString::number(z.h), QString::number(z.w));
        openRow(3, QStringLiteral("0"));
        // The model's number field holds eight characters: an exponent
        // brings it to six whole digits, as wide as the converter allows.
        send("ST,GS-99999E1 g S \r\n");
        ASSERT_EQ(dlg->currw->text().size(), 12) << dlg->currw->text().toStdString();
        ASSERT_EQ(dlg->labeldiff->text().size(), 12) << dlg->labeldiff->text().toStdString();
        for (QLabel *l : {dlg->currw, dlg->labeldiff}) {
            const int widest = QFontMetrics(l->font()).horizontalAdvance(QStringLiteral("-999999,9999"));
            EXPECT_LE(l->x() + std::max(widest, l->width()), dlg->Panel1->width())
                << z.w << "x" << z.h << " " << l->objectName().toStdString();
        }
        // The digits still grow with the dialog where there is room.
        if (z.w >= 591) {
            EXPECT_GE(dlg->currw->font().pixelSize(), 30) << z.w << "x" << z.h;
        }
        QTest::keyClick(dlg.get(), Qt::Key_Escape);
    }
}

} // namespace

// The 10 ms cadence rests while the dialog is hidden and the FIFO empty, and
// new balance bytes start it again: at most one line per tick, none later
// than one tick after it came. OHAUS 5202 shows that a hidden parser still
// sees every line, at the tick that takes it.
TEST_F(DialogRig, HiddenCadenceRestsOnAnEmptyFifoAndBalanceBytesWakeIt)
{
    settings::setsettings(QStringLiteral("numscales"), QStringLiteral("12"));
    make();
    dlg->startTicking();
    ASSERT_TRUE(dlg->Timer1.isActive());
    EXPECT_EQ(dlg->Timer1.interval(), 10);
    dlg->Timer1Timer();
    EXPECT_TRUE(dlg->resting());
    EXPECT_FALSE(dlg->Timer1.isActive());

    // A whole tick after the last one: the wake is itself a tick, one line.
    put("        12.345 g  \r\n        13.500 g  \r\n");
    now += 10;
    dlg->balanceArrived();
    EXPECT_TRUE(dlg->Timer1.isActive());
    EXPECT_FALSE(dlg->resting());
    EXPECT_DOUBLE_EQ(dlg->ticker().state().ohaus.prevWeight, 12.345);
    EXPECT_EQ(dlg->ticker().state().ohaus.lastReadingMs, now);
    now += 10;
    dlg->Timer1Timer(); // the second line, and nothing is left: rest again
    EXPECT_DOUBLE_EQ(dlg->ticker().state().ohaus.prevWeight, 13.5);
    EXPECT_EQ(dlg->ticker().state().ohaus.lastReadingMs, now);
    EXPECT_TRUE(dlg->resting());

    // Sooner than a tick after the last one: the line waits for the next tick.
    put("        14.000 g  \r\n");
    now += 4;
    dlg->balanceArrived();
    EXPECT_TRUE(dlg->Timer1.isActive());
    EXPECT_DOUBLE_EQ(dlg->ticker().state().ohaus.prevWeight, 13.5);
    now += 10;
    dlg->Timer1Timer();
    EXPECT_DOUBLE_EQ(dlg->ticker().state().ohaus.prevWeight, 14.0);
    EXPECT_TRUE(dlg->resting());

    // Stopped by its owner, the cadence stays off whatever arrives.
    dlg->stopTicking();
    put("        15.000 g  \r\n");
    now += 20;
    dlg->balanceArrived();
    EXPECT_FALSE(dlg->Timer1.isActive());
    EXPECT_DOUBLE_EQ(dlg->ticker().state().ohaus.prevWeight, 14.0);
}

TEST_F(DialogRig, ShownDialogTicksOnAnEmptyFifoAndShowingWakesARestingCadence)
{
    make();
    dlg->startTicking();
    put("ST,GS   5.000 g S \r\n"); // taken while hidden, then the cadence rests
    dlg->Timer1Timer();
    ASSERT_TRUE(dlg->resting());
    now += 10;
    openRow(2);
    EXPECT_TRUE(dlg->Timer1.isActive());
    EXPECT_FALSE(dlg->resting());
    EXPECT_EQ(dlg->currw->text(), QStringLiteral("Ожидайте")); // not the line taken while hidden
    EXPECT_FALSE(dlg->Button1->isEnabled());
    for (int i = 0; i < 3; ++i) {
        now += 10;
        dlg->Timer1Timer();
        EXPECT_TRUE(dlg->Timer1.isActive()) << i;
    }
    put("ST,GS   7.000 g S \r\n");
    now += 10;
    dlg->Timer1Timer();
    EXPECT_TRUE(dlg->Button1->isEnabled()); // the reading is on screen
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    ASSERT_FALSE(dlg->isVisible());
    now += 10;
    dlg->Timer1Timer();
    EXPECT_TRUE(dlg->resting());
}

// The bytes the last hidden tick took are what a running timer's next tick
// would find: shown within the interval, the dialog parses them with the rest
// of their line (a whole line is shown, a split one joined); shown an
// interval or more later, the tick skipped while resting would have emptied
// the buffer. voren-scales replay follows the same rule (ReplayTool tests).
TEST_F(DialogRig, BytesOfTheLastHiddenTickCountOnlyWhenShownWithinTheInterval)
{
    make();
    dlg->startTicking();
    const struct {
        QByteArray before, after;
        int showAfterMs;
        std::optional<double> accepted;
    } rows[] = {
        {"ST,GS   5.000 g S \r\n", "", 4, 5.0},
        {"ST,GS   5.0", "00 g S \r\n", 4, 5.0},
        {"ST,GS   5.000 g S \r\n", "", 10, std::nullopt},
        {"ST,GS   5.0", "00 g S \r\n", 10, std::nullopt},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.before.toStdString() + " shown after " + std::to_string(r.showAfterMs) + " ms");
        now += 10;
        dlg->Timer1Timer(); // hidden, nothing waiting: the timer rests
        ASSERT_TRUE(dlg->resting());
        put(r.before);
        now += 10;
        dlg->balanceArrived(); // a tick at once takes the bytes, and rests again
        ASSERT_TRUE(dlg->resting());
        now += r.showAfterMs;
        openRow(3);
        put(r.after);
        now += 10;
        dlg->Timer1Timer();
        EXPECT_EQ(dlg->ticker().acceptableWeight(), r.accepted);
        if (!r.accepted) {
            EXPECT_EQ(dlg->currw->text(), QStringLiteral("Ожидайте"));
        }
        dlg->Button2Click();
    }
}

// A steady reading is taken at once; an unsteady one only after the
// operator confirms it, and then the reading that was on screen when the
// operator pressed, even if another came while the question was up.
TEST_F(DialogRig, UnsteadyReadingIsTakenOnlyWhenConfirmed)
{
    make();
    QStringList asked;
    bool answer = false;
    dlg->confirmUnsteady = [&] {
        asked << dlg->lblState->text();
        send("ST,GS  99.000 g U \r\n"); // the balance goes on meanwhile
        return answer;
    };
    const struct {
        const char *line;
        bool confirm;
        int questions;
        QList<double> taken;
    } cases[] = {
        {"ST,GS  12.345 g S \r\n", false, 0, {12.345}},
        {"ST,GS  12.346 g U \r\n", false, 1, {}},
        {"ST,GS  12.347 g U \r\n", true, 1, {12.347}},
    };
    for (const auto &c : cases) {
        accepted.clear();
        asked.clear();
        answer = c.confirm;
        openRow(3);
        send(c.line);
        ASSERT_TRUE(dlg->Button1->isEnabled()) << c.line;
        EXPECT_EQ(dlg->lblState->text(), c.questions ? QStringLiteral("Показание нестабильно") : QString()) << c.line;
        QTest::keyClick(dlg.get(), Qt::Key_Return);
        EXPECT_EQ(asked.size(), c.questions) << c.line;
        EXPECT_EQ(accepted, c.taken) << c.line;
        EXPECT_EQ(dlg->isVisible(), c.taken.isEmpty()) << c.line;
        if (dlg->isVisible())
            dlg->reject();
    }
}

// Nothing from the balance for five seconds of the test clock: the dialog
// says so, with the model and port set; the first byte takes the notice away.
TEST_F(DialogRig, SilentBalanceIsNamedAfterFiveSeconds)
{
    settings::setsettings(QStringLiteral("com"), QStringLiteral("/dev/ttyUSB7"));
    make();
    openRow(2);
    const auto waitMs = [&](int ms) {
        for (int t = 0; t < ms; t += 10) {
            dlg->Timer1Timer();
            now += 10;
        }
    };
    waitMs(4990);
    EXPECT_EQ(dlg->lblState->text(), QString());
    waitMs(20);
    EXPECT_TRUE(dlg->lblState->text().startsWith(QStringLiteral("Нет данных от весов"))) << dlg->lblState->text().toStdString();
    EXPECT_TRUE(dlg->lblState->text().contains(QStringLiteral("/dev/ttyUSB7")));
    EXPECT_TRUE(dlg->lblState->text().contains(scales::namefromid(dlg->scaleModel())));
    send("S");
    EXPECT_EQ(dlg->lblState->text(), QString());
    waitMs(5010); // silent again after a last byte
    EXPECT_FALSE(dlg->lblState->text().isEmpty());
}

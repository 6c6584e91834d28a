// The weight cells on the shown processing screen: real keys, real clicks and
// real window activation.
#include "support/rig.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QKeyEvent>
#include <QTemporaryDir>

namespace {
// Adds helpers that drive the shown screen through real activation, mouse clicks and key events.
struct GridKeys : Rig {
    void activate(QWidget *w)
    {
        w->activateWindow();
        // An ASSERT in a void helper only leaves the helper, and the test goes on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    }
    static void click(QLineEdit *e)
    {
        // Clicking 5 pixels in from the left at mid-height puts the cursor at the start of the
        // text; processEvents lets the focus change take effect.
        QTest::mouseClick(e, Qt::LeftButton, {}, QPoint(5, e->height() / 2));
        QApplication::processEvents();
    }
    // Delete as X11 delivers it: with the text "\x7f".
    static void pressDelete(QLineEdit *e)
    {
        // The event carries text as well as the key code, and the field must still treat it as a
        // deletion, not as a typed character.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, QStringLiteral("\x7f"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier, QStringLiteral("\x7f"));
        QApplication::sendEvent(e, &press);
        QApplication::sendEvent(e, &release);
    }
};
} // namespace

TEST_F(GridKeys, SelectionIsTypedOverAndDeleteDeletes)
{
    TAnalysis *a = load(1, "ГОСТ 9404-88", 2, false);
    ASSERT_TRUE(proc.isVisible());
    activate(&proc);
    // Rows 2 and 3 of bottles 1 and 2, four cells in all.
    for (int row : {2, 3}) {
        for (int b : {1, 2}) {
            QLineEdit *e = proc.grid->edit(row, b);
            click(e);
            ASSERT_TRUE(e->hasFocus()) << row << "/" << b;
            QTest::keyClicks(e, "12.5");
            QTest::keyClick(e, Qt::Key_Home);
            // Home then Delete removes the 1: 12.5 becomes 2.5.
            pressDelete(e);
            EXPECT_EQ(e->text(), sep(QStringLiteral("2.5"))) << row << "/" << b;
            QTest::keyClick(e, Qt::Key_End);
            // Shift+Home from the end selects the whole text, so the 7 replaces it.
            QTest::keyClick(e, Qt::Key_Home, Qt::ShiftModifier);
            EXPECT_EQ(e->selectedText(), sep(QStringLiteral("2.5"))) << row << "/" << b;
            QTest::keyClick(e, '7');
            EXPECT_EQ(e->text(), QStringLiteral("7")) << row << "/" << b;
            // Shift+Left selects the last character only; the 7 replaces it.
            QTest::keyClicks(e, "12");
            QTest::keyClick(e, Qt::Key_Left, Qt::ShiftModifier);
            QTest::keyClick(e, '9');
            EXPECT_EQ(e->text(), QStringLiteral("719")) << row << "/" << b;
            // Deleting everything leaves a selected 0, as Backspace does.
            QTest::keyClick(e, Qt::Key_Home);
            // Three deletes from the start erase all of 719.
            for (int i = 0; i < 3; ++i)
                pressDelete(e);
            EXPECT_EQ(e->text(), QStringLiteral("0"));
            QTest::keyClicks(e, "15");
            EXPECT_EQ(e->text(), QStringLiteral("15"));
        }
    }
    // UpdateCell copies the fields into the analysis: row 2 to ves and row 3 to vesFullDo.
    proc.UpdateCell();
    EXPECT_FLOAT_EQ(a->buksa[1].ves, 15.0f);
    EXPECT_FLOAT_EQ(a->buksa[2].vesFullDo, 15.0f);
}

TEST_F(GridKeys, ComingBackToTheWindowIsNoEntryIntoTheCell)
{
    load(1, "ГОСТ 9404-88", 2, false);
    activate(&proc);
    // With scales in use, entering a weight cell opens the weight dialog through the hooks
    // replaced below.
    proc.usescales->setChecked(true);
    proc.usescales->show();
    QDialog dialog(&proc);
    QList<int> opened; // rows the weight dialog was opened for
    proc.openWeightDialog = [&](int row, int) {
        opened << row;
        dialog.show();
        dialog.activateWindow();
    };
    proc.weightDialogShowing = [&] { return dialog.isVisible(); };

    click(proc.grid->edit(2, 1));
    ASSERT_EQ(opened, QList<int>{2});
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    dialog.close();
    // The focus returns to the cell with the window, which must not count as entering it again.
    activate(&proc); // the focus comes back into the cell with the window
    EXPECT_EQ(QApplication::focusWidget(), proc.grid->edit(2, 1));
    EXPECT_EQ(opened, QList<int>{2}); // not reopened

    // Moving into another cell is an entry.
    click(proc.grid->edit(3, 1));
    EXPECT_EQ(opened, (QList<int>{2, 3}));
    dialog.close();
}

TEST_F(GridKeys, ActivatingTheScreenIsLogged)
{
    QTemporaryDir dir;
    ASSERT_TRUE(oplog::open(dir.path() + QStringLiteral("/log.txt")));
    oplog::setDebugLog(true);
    load(1, "ГОСТ 9404-88", 2, false);
    QWidget other;
    other.show();
    // Another window is activated first so that activating proc is a real change of the active
    // window.
    activate(&other);
    activate(&proc);
    oplog::setDebugLog(false);
    oplog::close();
    QFile f(dir.path() + QStringLiteral("/log.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString log = QString::fromLocal8Bit(f.readAll());
    // The log line ends in \r\r\n as the log file writes it.
    EXPECT_TRUE(log.contains(QStringLiteral(" Обработка: form active\r\r\n"))) << log.toStdString();
}

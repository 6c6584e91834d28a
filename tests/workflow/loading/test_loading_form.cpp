// The loading form on a shown, active window: real focus moves between its
// fields on a new (empty) database, and the keys that start work.
#include "support/asklog.h"
#include "support/fakemainscreen.h"
#include "support/keyboard.h"
#include "support/tempdb.h"
#include "workflow/loading/initcell.h"
#include "workflow/loading/mycombo.h"
#include "workflow/loading/referencelist.h"

#include "model/analysis.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {
struct LoadingForm : ::testing::Test {
    TempDb tdb; // a new database: no products, no operators
    AskLog asks;
    FakeMainScreen main;
    TfrmInitCell form{&main};

    LoadingForm()
    {
        main.method = QStringLiteral("ГОСТ 29143-91");
        form.showFor(main.cell(5));
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    ~LoadingForm() override
    {
        form.close();
        delete main.cell(5)->analysis;
        main.cell(5)->analysis = nullptr;
    }
};
} // namespace

TEST_F(LoadingForm, EmptyCombosLetTheFocusMoveByMouseAndTab)
{
    // Every click from field to field lands where it was aimed.
    const QList<QWidget *> order = {form.cmb1, form.cmb2, form.txtNp, form.cmb1, form.txtNp, form.cmb2, form.cmb1};
    for (QWidget *w : order) {
        clickInto(w);
        EXPECT_TRUE(holdsFocus(w)) << w->metaObject()->className();
    }
    EXPECT_TRUE(asks.texts.isEmpty()) << asks.texts.join(QLatin1Char('|')).toStdString();

    // Tab runs forward and back through the empty combos without a fight.
    clickInto(form.cmb1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(holdsFocus(form.cmb2));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(holdsFocus(form.txtNp));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_TRUE(holdsFocus(form.cmb1));
    EXPECT_TRUE(asks.texts.isEmpty());
}

TEST_F(LoadingForm, TwoUnknownNamesAskOneAtATime)
{
    // Both combos hold names that are not in their lists. Cancelling the
    // question of the one left keeps the focus there for correction; the
    // other combo, losing the focus it just got, does not ask in turn. A
    // combo left by a click asks once that click is done.
    clickInto(form.cmb1);
    typeText(QApplication::focusWidget(), QStringLiteral("Соя"));
    form.cmb2->setEditText(QStringLiteral("Иванов"));
    asks.answers = {QMessageBox::Cancel, QMessageBox::Cancel, QMessageBox::Cancel};
    clickInto(form.cmb2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !asks.texts.isEmpty(); }, 2000));
    QTest::qWait(200); // room for a second question, which must not come
    EXPECT_EQ(asks.texts, QStringList{QStringLiteral("Внести Соя в справочник?")});
    EXPECT_TRUE(holdsFocus(form.cmb1));
    EXPECT_EQ(form.cmb1->currentText(), QStringLiteral("Соя"));
}

TEST_F(LoadingForm, ReturnAndEnterStartWorkFromTheFields)
{
    form.dsProduct->addName(QStringLiteral("Соя"));
    const int oper = form.dsOperator->addName(QStringLiteral("O'Brien"));
    QStringList pressed;
    for (QPushButton *b : {form.btnToMain, form.btnToProc, form.btnReset})
        QObject::connect(b, &QPushButton::clicked, b, [&pressed, b] { pressed << b->text(); });
    struct Case {
        QWidget *field;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        QString button;
    };
    const Case cases[] = {
        {form.txtNp, Qt::Key_Return, Qt::NoModifier, QStringLiteral("Начать работу")},
        {form.txtNp, Qt::Key_Enter, Qt::KeypadModifier, QStringLiteral("Начать работу")},
        {form.cmb2, Qt::Key_Return, Qt::NoModifier, QStringLiteral("Начать работу")},
        {form.btnToMain, Qt::Key_Return, Qt::NoModifier, QStringLiteral("На главную")}, // a focused button is itself
    };
    for (const Case &c : cases) {
        delete main.cell(5)->analysis;
        main.cell(5)->analysis = nullptr;
        form.showFor(main.cell(5));
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        form.cmb1->setEditText(QStringLiteral("Соя"));
        form.cmb2->GetIndex(oper);
        form.txtNp->setText(QStringLiteral("17"));
        pressed.clear();
        c.field->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), c.key, c.mods);
        EXPECT_EQ(pressed, QStringList{c.button}) << c.field->metaObject()->className();
        ASSERT_NE(main.cell(5)->analysis, nullptr) << c.field->metaObject()->className();
        EXPECT_EQ(main.cell(5)->analysis->strProduct, QStringLiteral("Соя"));
        EXPECT_FALSE(form.isVisible());
    }

    // Without a sample number Enter only tells what is missing.
    delete main.cell(5)->analysis;
    main.cell(5)->analysis = nullptr;
    form.showFor(main.cell(5));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.txtNp->clear();
    form.txtNp->setFocus();
    QTest::keyClick(form.txtNp, Qt::Key_Return);
    EXPECT_EQ(asks.texts.last(), QStringLiteral("Не указан номер пробы"));
    EXPECT_EQ(main.cell(5)->analysis, nullptr);
    EXPECT_TRUE(form.isVisible());
}

// The loading form of the program wired as at start-up, opened by a click on
// a free cell of a new database (nothing remembered, both combos empty): the
// operator clicks and tabs between its fields and starts work with Enter.
#include "programonsim.h"
#include "support/keyboard.h"

namespace {
using LoadingFormOnSim = e2e::ProgramOnSim;
} // namespace

TEST_F(LoadingFormOnSim, EmptyFieldsOfANewDatabaseCanBeVisitedAndEnterStartsWork)
{
    QTest::mouseClick(frmMain->cell(3), Qt::LeftButton);
    ASSERT_TRUE(frmInitCell->isVisible());
    frmInitCell->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frmInitCell));
    ASSERT_EQ(frmInitCell->cmb1->currentText(), QString());
    ASSERT_EQ(frmInitCell->cmb2->currentText(), QString());

    for (QWidget *w : {static_cast<QWidget *>(frmInitCell->cmb1), static_cast<QWidget *>(frmInitCell->cmb2),
                       static_cast<QWidget *>(frmInitCell->txtNp), static_cast<QWidget *>(frmInitCell->cmb1)}) {
        clickInto(w);
        EXPECT_TRUE(holdsFocus(w)) << w->metaObject()->className();
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(holdsFocus(frmInitCell->cmb2));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(holdsFocus(frmInitCell->txtNp));
    EXPECT_TRUE(asks.texts.isEmpty()) << asks.texts.join(QLatin1Char('|')).toStdString();

    // The operator picks both names, types the sample number and presses Enter.
    frmInitCell->cmb1->setCurrentIndex(frmInitCell->cmb1->findText(productName));
    frmInitCell->cmb2->setCurrentIndex(frmInitCell->cmb2->findText(operatorName));
    clickInto(frmInitCell->txtNp);
    typeText(frmInitCell->txtNp, QStringLiteral("П-3"));
    QTest::keyClick(frmInitCell->txtNp, Qt::Key_Return);
    EXPECT_FALSE(frmInitCell->isVisible());
    EXPECT_TRUE(frmProcessing->isVisible());
    TAnalysis *a = frmMain->cell(3)->analysis;
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->strNp, QStringLiteral("П-3"));
    EXPECT_EQ(a->idProduct, product);
    EXPECT_EQ(a->idOper, oper);
}

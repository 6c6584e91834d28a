// The template wizard: adding, refusing duplicates, deleting, enabling.
#include "support/asklog.h"
#include "support/fakemainscreen.h"
#include "support/tempdb.h"
#include "workflow/templates/mastergost.h"
#include "workflow/templates/templatestore.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QTest>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <gtest/gtest.h>

namespace {
// Members are built in declaration order: the database first, then the main screen, the message
// log, and finally the wizard, parented to &main. They are destroyed in reverse, so the wizard
// goes first.
struct Wizard : ::testing::Test {
    TempDb tdb;
    FakeMainScreen main;
    AskLog asks;
    Tmastergost w{&main};

    // Counts rows with this name whether they are active or not, so deactivated rows are included.
    int rowsNamed(const QString &name)
    {
        QSqlQuery q = db::exec(QStringLiteral("select count(*) from gost where namegost=?"), {name});
        q.next();
        return q.value(0).toInt();
    }
};
} // namespace

TEST_F(Wizard, AddsTrimmedNameAndRefusesADuplicate)
{
    main.method = QStringLiteral("ГОСТ 9404-88");
    w.FormShow();
    // FormShow preselects the method that main.method names.
    EXPECT_EQ(w.selgost->currentText(), QStringLiteral("ГОСТ 9404-88"));
    w.selgost->setEditText(QStringLiteral("  Мука 'высший сорт'  "));
    w.SpinEdit4->setValue(55);
    // The name is trimmed before it is stored. SpinEdit4's 55 becomes the template's drying time,
    // the change is flagged, and no message is shown.
    w.Button1Click();
    EXPECT_EQ(w.selgost->currentText(), QStringLiteral("Мука 'высший сорт'"));
    EXPECT_EQ(rowsNamed(QStringLiteral("Мука 'высший сорт'")), 1);
    EXPECT_EQ(templates::dryTime(QStringLiteral("Мука 'высший сорт'")), 55);
    EXPECT_TRUE(w.templatesChanged());
    EXPECT_TRUE(asks.texts.isEmpty());

    // After trimming, the trailing space matches the stored name, so the duplicate message appears
    // and no second row is written.
    w.selgost->setEditText(QStringLiteral("Мука 'высший сорт' "));
    w.Button1Click();
    EXPECT_EQ(asks.texts, QStringList{QStringLiteral(
                              "Шаблон с таким именем уже существует. Измените название и попробуйте добавить заново")});
    EXPECT_EQ(rowsNamed(QStringLiteral("Мука 'высший сорт'")), 1);

    // Closing after a change returns OK: the main screen reloads its list.
    w.close();
    // Accepted is returned because templatesChanged is true at close.
    EXPECT_EQ(w.result(), QDialog::Accepted);
}

TEST_F(Wizard, AddDeleteAddKeepsBothRowsWithGrowingIdentifiers)
{
    w.FormShow();
    w.selgost->setEditText(QStringLiteral("Корма"));
    w.Button1Click();
    w.Button3Click(); // confirmed with OK
    EXPECT_EQ(asks.texts.last(), QStringLiteral("Удалить?"));
    EXPECT_FALSE(templates::activeNames().contains(QStringLiteral("Корма")));
    EXPECT_EQ(w.selgost->currentIndex(), 0); // the list is reloaded with its first template
    w.selgost->setEditText(QStringLiteral("Корма"));
    w.Button1Click();

    // Both "Корма" rows are listed by identifier: the older one is inactive, the newer one active
    // and larger.
    QSqlQuery q = db::exec(QStringLiteral("select idgost, active from gost where namegost=? order by idgost"),
                           {QStringLiteral("Корма")});
    ASSERT_TRUE(q.next());
    const int first = q.value(0).toInt();
    EXPECT_EQ(q.value(1).toInt(), 0);
    ASSERT_TRUE(q.next());
    EXPECT_GT(q.value(0).toInt(), first);
    EXPECT_EQ(q.value(1).toInt(), 1);
}

TEST_F(Wizard, DeleteCancelledWritesNothing)
{
    w.FormShow();
    w.selgost->setCurrentIndex(1);
    const QString name = w.selgost->currentText();
    // The queued Cancel answers the delete question, so nothing is deactivated, no change is
    // flagged and closing gives Rejected.
    asks.answers = {QMessageBox::Cancel};
    w.Button3Click();
    EXPECT_TRUE(templates::activeNames().contains(name));
    EXPECT_FALSE(w.templatesChanged());
    w.close();
    EXPECT_EQ(w.result(), QDialog::Rejected);
}

TEST_F(Wizard, PreDryingControlsFollowTheLoadedTemplate)
{
    w.FormShow();
    struct Case {
        const char *name;
        bool preDrying;
        int bottles;
        int preDryTime;
    };
    const Case cases[] = {{"ГОСТ 9404-88", false, 0, 0}, {"ГОСТ 29143-91", true, 1, 30}, {"ГОСТ 13586.5-93", true, 0, 30}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Setting the index is followed by an explicit selgostSelect call, which loads the
        // template into the controls.
        w.selgost->setCurrentIndex(w.selgost->findText(QString::fromUtf8(c.name)));
        w.selgostSelect();
        // The pre-drying box and its four dependent controls switch together. SpinEdit2 and
        // SpinEdit4 stay enabled for every template, and the bottles group shows the stored
        // choice.
        EXPECT_EQ(w.CheckBox1->isChecked(), c.preDrying);
        EXPECT_EQ(w.SpinEdit1->isEnabled(), c.preDrying);
        EXPECT_EQ(w.SpinEdit3->isEnabled(), c.preDrying);
        EXPECT_EQ(w.SpinEdit5->isEnabled(), c.preDrying);
        EXPECT_EQ(w.RadioGroup1->isEnabled(), c.preDrying);
        EXPECT_TRUE(w.SpinEdit2->isEnabled());
        EXPECT_TRUE(w.SpinEdit4->isEnabled());
        EXPECT_EQ(w.bottles->checkedId(), c.bottles);
        EXPECT_EQ(w.SpinEdit3->value(), c.preDryTime); // the stored value, shown even when disabled
    }
}

TEST_F(Wizard, FirstTemplateOfAnEmptyTableGetsIdentifierOne)
{
    db::exec(QStringLiteral("delete from gost"));
    // asks.exec stands in for the modal loop. It fills the empty wizard, adds "Первый", closes
    // with Button2Click and returns the dialog's result, which run() turns into true.
    asks.exec = [this](QDialog *d) {
        EXPECT_EQ(d, &w);
        w.FormShow();
        EXPECT_EQ(w.selgost->count(), 0);
        w.selgost->setEditText(QStringLiteral("Первый"));
        w.Button1Click();
        w.Button2Click();
        return w.result();
    };
    EXPECT_TRUE(w.run());
    QSqlQuery q = db::exec(QStringLiteral("select idgost from gost where namegost=?"), {QStringLiteral("Первый")});
    ASSERT_TRUE(q.next());
    // On a table emptied first, the wizard's add still hands out identifier 1.
    EXPECT_EQ(q.value(0).toInt(), 1);
}

// Every caption of the wizard is shown whole, whatever the font.
TEST_F(Wizard, NoCaptionIsCut)
{
    w.show();
    // Waiting for the window to be exposed means the widths checked below come from the real
    // layout.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    for (const QLabel *l : w.findChildren<QLabel *>()) {
        if (l->isVisible()) {
            // Each visible label must be at least as wide as its text; each visible button at
            // least as wide as its sizeHint.
            EXPECT_GE(l->width(), l->fontMetrics().horizontalAdvance(l->text())) << l->text().toStdString();
        }
    }
    for (const QAbstractButton *b : w.findChildren<QAbstractButton *>()) {
        if (b->isVisible()) {
            EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
        }
    }
    w.hide();
}

// A template's temperature tolerance: 2 °C for the standard ones, what the
// operator set for a new one, shown again when it is chosen.
TEST_F(Wizard, TheTemperatureToleranceIsSavedAndShownAgain)
{
    main.method = QStringLiteral("ГОСТ 9404-88");
    w.FormShow();
    // A standard template shows 2.0. The new template stores 1.5, and switching between the two
    // shows each stored value again.
    EXPECT_DOUBLE_EQ(w.spinTolerance->value(), 2.0);
    w.selgost->setEditText(QStringLiteral("Отруби"));
    w.spinTolerance->setValue(1.5);
    w.Button1Click();
    ASSERT_TRUE(templates::findActive(QStringLiteral("Отруби")));
    EXPECT_DOUBLE_EQ(templates::findActive(QStringLiteral("Отруби"))->tolerance, 1.5);
    w.selgost->setCurrentIndex(w.selgost->findText(QStringLiteral("ГОСТ 9404-88")));
    w.selgostSelect();
    EXPECT_DOUBLE_EQ(w.spinTolerance->value(), 2.0);
    w.selgost->setCurrentIndex(w.selgost->findText(QStringLiteral("Отруби")));
    w.selgostSelect();
    EXPECT_DOUBLE_EQ(w.spinTolerance->value(), 1.5);
}

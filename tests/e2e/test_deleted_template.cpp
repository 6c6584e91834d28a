// A template made in the wizard, used for a measurement on voren-sim and
// deleted in the wizard while the sample is still cooling: the archive row
// keeps the template's identifier and the archive still names the method.
#include "programonsim.h"

#include "workflow/archive/archivestore.h"

#include <QCheckBox>
#include <QSpinBox>

namespace {

using e2e::ProgramOnSim;

struct DeletedTemplate : ProgramOnSim {
    const QString method = QStringLiteral("Зерно 'экспресс'");

    // Opens the wizard from the main screen; `act` does what the operator does
    // in it, then the wizard is closed.
    void wizard(const std::function<void(Tmastergost &)> &act)
    {
        auto previous = asks.exec;
        asks.exec = [&act](QDialog *d) {
            auto *m = qobject_cast<Tmastergost *>(d);
            if (!m)
                return 0;
            m->FormShow();
            act(*m);
            m->Button2Click();
            return m->result();
        };
        frmMain->ButtonmasterClick();
        asks.exec = previous;
    }

    void addTemplate(int dryMinutes)
    {
        wizard([&](Tmastergost &m) {
            m.selgost->setEditText(method);
            m.CheckBox1->setChecked(false);
            m.CheckBox1Click();
            m.SpinEdit2->setValue(130);
            m.SpinEdit4->setValue(dryMinutes);
            m.Button1Click();
        });
    }
};

} // namespace

TEST_F(DeletedTemplate, ArchivedRowKeepsItsMethodName)
{
    addTemplate(25);
    const int id = templateId(method);
    ASSERT_GT(id, 0);
    ASSERT_GE(frmMain->cmbGOST->findText(method), 0);
    chooseMethod(method);

    TAnalysis *a = loadCell(4, QStringLiteral("77"), false);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->strMetod, method);
    bottle(1, "1", "10", "20");
    bottle(2, "2", "10", "20");
    step(); // armed
    expectPreset(2, 25);
    unitAndWait(QStringLiteral("press 2"), a, 6);
    unitAndWait(QStringLiteral("stop 2"), a, 7);
    ASSERT_EQ(frmMain->lstCool().size(), 1);

    // While the sample cools the template is deleted in the wizard (its
    // confirmation answered OK) and is gone from the main screen's list.
    wizard([&](Tmastergost &m) {
        m.selgost->setCurrentIndex(m.selgost->findText(method));
        m.selgostSelect();
        m.Button3Click();
    });
    EXPECT_EQ(frmMain->cmbGOST->findText(method), -1);
    EXPECT_FALSE(templates::findActive(method).has_value());

    // (10 - 9) * 100 / 10 = 10 % and (10 - 8.99) * 100 / 10 = 10.1 %: 10.05 %, difference 0.1 %
    QTest::mouseClick(frmMain->lstCool().first(), Qt::LeftButton);
    type(4, 1, "19");
    type(4, 2, "18.99");
    step();
    EXPECT_TRUE(frmMain->lstCool().isEmpty());
    const auto rows = archiveRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].gost.toInt(), id);
    EXPECT_DOUBLE_EQ(rows[0].vlaznost, 10.05);
    EXPECT_DOUBLE_EQ(rows[0].dW, 0.1);

    // The same name added again is a new template; the row stays with the old one.
    addTemplate(50);
    EXPECT_NE(templateId(method), id);
    const auto listed = archive::rows();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].Gost.toInt(), id);
    EXPECT_EQ(listed[0].nameGost, method);
    EXPECT_EQ(listed[0].Np, QStringLiteral("77"));
    QSqlQuery q = db::exec(QStringLiteral("select namegost from qryArxiv where Np=?"), {listed[0].Np});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), method);
    EXPECT_EQ(archive::rowById(listed[0].id)->nameGost, method);
}

// The loading form on a real X server, driven with real keys and clicks as an
// operator types a new sample in: a new name confirmed with Tab and Enter,
// the suggestion list, the arrow of a combo, a click on a button while a
// name waits for confirmation. What goes wrong here goes wrong only with a
// window manager's activation and real popups.
#include "desktop/xdo.h"
#include "e2e/programonsim.h"

#include "workflow/loading/mycombo.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QMessageBox>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionComboBox>

using desktop::click;
using desktop::key;

namespace {

// Answers the next message box with a key once it is up and active, from
// inside the box's own event loop (the test cannot wait for it from outside).
struct Answer {
    bool asked = false, activeBox = false, closedByKey = false;
    QString text;

    void arm(const QString &keyName)
    {
        auto *poll = new QTimer(qApp);
        auto since = std::make_shared<QElapsedTimer>();
        since->start();
        QObject::connect(poll, &QTimer::timeout, poll, [this, poll, since, keyName] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box) {
                if (since->elapsed() > 15000)
                    poll->deleteLater();
                return;
            }
            poll->stop();
            poll->deleteLater();
            asked = true;
            text = box->text();
            activeBox = QTest::qWaitFor([&] { return QApplication::activeWindow() == box; }, 2000);
            desktop::settle(300);
            QPointer<QMessageBox> alive(box);
            key(keyName);
            closedByKey = QTest::qWaitFor([&] { return !alive || !alive->isVisible(); }, 2000);
            if (alive && alive->isVisible())
                alive->reject();
        });
        poll->start(50);
    }
};

struct LoadingOnDesktop : e2e::ProgramOnSim {
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run through xsession.sh";
        ProgramOnSim::SetUp();
        asks.exec = [](QDialog *d) { return d->exec(); };
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frmMain));
        desktop::settle(300);
        chooseMethod(QStringLiteral("ГОСТ 13586.5-93"));
        click(frmMain->cell(8));
        ASSERT_TRUE(QTest::qWaitFor([&] { return frmInitCell->isVisible() && active() == frmInitCell; }, 3000));
    }

    QWidget *active() const { return QApplication::activeWindow(); }

    static QStringList names(ReferenceList *list)
    {
        QStringList out;
        for (const auto &r : list->rows())
            out << r.name;
        return out;
    }

    // Types into a combo in place of its text.
    void typeInto(TMyCombo *combo, const QString &text)
    {
        click(combo->lineEdit());
        combo->lineEdit()->selectAll();
        desktop::type(text);
    }

    // The arrow at the combo's right end.
    static QPoint arrowOf(TMyCombo *combo)
    {
        QStyleOptionComboBox opt;
        opt.initFrom(combo);
        opt.editable = true;
        return combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, combo).center();
    }
};

} // namespace

// "Да" to a new product moves on to the operator's field, so the operator's
// name typed next lands there; Tab and Enter add that one too and move on to
// the sample number. No name is ever glued to another.
TEST_F(LoadingOnDesktop, ConfirmedNamesMoveOnToTheNextField)
{
    wfdialogs::Override realBoxes({}, [](QDialog *d) { return d->exec(); });
    TMyCombo *product = frmInitCell->cmb1;
    TMyCombo *oper = frmInitCell->cmb2;
    const struct {
        TMyCombo *combo;
        QString name;
        QWidget *next;
    } steps[] = {{product, QStringLiteral("Wheat"), oper}, {oper, QStringLiteral("Ivanova"), frmInitCell->txtNp}};
    typeInto(product, steps[0].name);
    for (const auto &s : steps) {
        if (s.combo != product)
            desktop::type(s.name); // straight on, as the operator types
        ASSERT_EQ(s.combo->currentText(), s.name);
        Answer yes;
        yes.arm(QStringLiteral("Return"));
        key(QStringLiteral("Tab"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return yes.asked && !QApplication::activeModalWidget(); }, 15000)) << s.name.toStdString();
        EXPECT_TRUE(yes.activeBox && yes.closedByKey) << s.name.toStdString();
        EXPECT_EQ(yes.text, QStringLiteral("Внести %1 в справочник?").arg(s.name));
        EXPECT_TRUE(QTest::qWaitFor([&] { return s.next->hasFocus(); }, 3000))
            << s.name.toStdString() << ": focus on " << (qApp->focusWidget() ? qApp->focusWidget()->metaObject()->className() : "none");
    }
    desktop::type(QStringLiteral("101"));
    EXPECT_EQ(frmInitCell->txtNp->text(), QStringLiteral("101"));
    EXPECT_EQ(product->currentText(), QStringLiteral("Wheat"));
    EXPECT_EQ(oper->currentText(), QStringLiteral("Ivanova"));
    EXPECT_TRUE(names(frmInitCell->dsProduct).contains(QStringLiteral("Wheat")));
    EXPECT_FALSE(names(frmInitCell->dsProduct).contains(QStringLiteral("WheatIvanova")));
    EXPECT_TRUE(names(frmInitCell->dsOperator).contains(QStringLiteral("Ivanova")));
}

// The suggestion list open under a name: the first click on the sample
// number puts the caret there (it is not spent on closing the list).
TEST_F(LoadingOnDesktop, FirstClickPastTheSuggestionsReachesTheField)
{
    frmInitCell->dsOperator->addName(QStringLiteral("Ivanova"));
    TMyCombo *oper = frmInitCell->cmb2;
    typeInto(oper, QStringLiteral("Ivanova"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return oper->completer()->popup()->isVisible(); }, 3000)) << "no suggestions shown";
    click(frmInitCell->txtNp);
    EXPECT_FALSE(oper->completer()->popup()->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return frmInitCell->txtNp->hasFocus(); }, 2000));
    desktop::type(QStringLiteral("101"));
    EXPECT_EQ(frmInitCell->txtNp->text(), QStringLiteral("101"));
    EXPECT_EQ(oper->currentText(), QStringLiteral("Ivanova"));
    EXPECT_TRUE(asks.texts.isEmpty()) << asks.texts.join('|').toStdString();
}

// A click on the arrow of a combo opens its list, also while the other
// combo holds a name not yet confirmed; that name is asked about once the
// list is closed. A click on "Начать работу" with a new name asks, and "Да"
// goes on with the start the operator clicked.
TEST_F(LoadingOnDesktop, ClicksActWhileANameWaitsForConfirmation)
{
    wfdialogs::Override realBoxes({}, [](QDialog *d) { return d->exec(); });
    TMyCombo *product = frmInitCell->cmb1;
    TMyCombo *oper = frmInitCell->cmb2;
    oper->setCurrentIndex(oper->findText(operatorName));
    frmInitCell->txtNp->setText(QStringLiteral("7"));

    typeInto(product, QStringLiteral("Rye"));
    Answer cancel;
    cancel.arm(QStringLiteral("Escape"));
    click(oper, arrowOf(oper));
    EXPECT_TRUE(QTest::qWaitFor([&] { return oper->view()->isVisible(); }, 3000)) << "the list did not open";
    EXPECT_FALSE(cancel.asked);
    key(QStringLiteral("Escape")); // the list closes: now the question
    EXPECT_TRUE(QTest::qWaitFor([&] { return cancel.asked && !QApplication::activeModalWidget(); }, 15000));
    EXPECT_EQ(cancel.text, QStringLiteral("Внести Rye в справочник?"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return product->hasFocus(); }, 3000)) << "Отмена keeps the name for correction";
    EXPECT_EQ(product->currentText(), QStringLiteral("Rye"));

    Answer yes;
    yes.arm(QStringLiteral("Return"));
    click(frmInitCell->btnToProc);
    EXPECT_TRUE(QTest::qWaitFor([&] { return yes.asked && !QApplication::activeModalWidget(); }, 15000));
    EXPECT_EQ(yes.text, QStringLiteral("Внести Rye в справочник?"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return frmProcessing->isVisible(); }, 3000)) << "the click on Начать работу was lost";
    ASSERT_NE(frmMain->cell(8)->analysis, nullptr);
    EXPECT_EQ(frmMain->cell(8)->analysis->strProduct, QStringLiteral("Rye"));
    EXPECT_EQ(names(frmInitCell->dsProduct).count(QStringLiteral("Rye")), 1);
}

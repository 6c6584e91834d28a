// Reference lists: the bound combo, the list editor, the loading form's memory.
#include "support/asklog.h"
#include "support/fakemainscreen.h"
#include "support/tempdb.h"
#include "workflow/loading/initcell.h"
#include "workflow/loading/lastusedstore.h"
#include "workflow/loading/mycombo.h"
#include "workflow/loading/referencelist.h"
#include "workflow/loading/spravochiki.h"

#include "model/analysis.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QButtonGroup>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// Each test gets a new fixture object, so tdb, the question log and the products list start anew
// for every test; rows that products adds are counted by productCount in the product table.
struct References : ::testing::Test {
    TempDb tdb;
    // Tests queue replies in asks.answers before an action and read the questions and messages the
    // code showed from asks.texts afterwards.
    AskLog asks;
    ReferenceList products{ReferenceList::Kind::Products};

    // Counts rows whose name matches exactly, passing the name as a bound parameter so names with
    // quotes such as O'Brien or Горох "жёлтый" are compared as typed.
    int productCount(const QString &name)
    {
        QSqlQuery q = db::exec(QStringLiteral("select count(*) from product where Pr_name=?"), {name});
        // count(*) always yields one row, so the result of next() is not checked.
        q.next();
        return q.value(0).toInt();
    }
};
} // namespace

TEST_F(References, ComboAddsATypedNameOnlyWhenConfirmed)
{
    const int wheat = products.addName(QStringLiteral("Пшеница"));
    TMyCombo combo(nullptr, &products);
    combo.FillList();
    combo.GetIndex(wheat);
    // The saved text is Пшеница, which the No answer below puts back.
    combo.SaveBeforeEdit();

    struct Case {
        QMessageBox::StandardButton answer;
        QString textAfter;
        int rows;
    };
    // The cases share one combo and run in order: Cancel and No add no row, so the single row
    // counted after Yes is the only insert.
    const Case cases[] = {
        {QMessageBox::Cancel, QStringLiteral("O'Brien"), 0}, // stays for correction
        {QMessageBox::No, QStringLiteral("Пшеница"), 0},     // the text before the edit comes back
        {QMessageBox::Yes, QStringLiteral("O'Brien"), 1},    // added and selected
    };
    for (const Case &c : cases) {
        // Retyped each time because the No case restores the old text.
        combo.setEditText(QStringLiteral("O'Brien"));
        // One answer per run, for the single question CheckText asks.
        asks.answers = {c.answer};
        combo.CheckText();
        EXPECT_EQ(asks.texts.last(), QStringLiteral("Внести O'Brien в справочник?"));
        EXPECT_EQ(combo.currentText(), c.textAfter);
        EXPECT_EQ(productCount(QStringLiteral("O'Brien")), c.rows);
    }
    // After Yes the combo must report the code the database gave the new row, so the added item is
    // the selected one.
    QSqlQuery q = db::exec(QStringLiteral("select Pr_code from product where Pr_name=?"), {QStringLiteral("O'Brien")});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(combo.GetID(), q.value(0).toInt());

    // A name that is in the list asks nothing.
    const int asked = int(asks.texts.size());
    combo.setEditText(QStringLiteral("Пшеница"));
    combo.CheckText();
    EXPECT_EQ(asks.texts.size(), asked);
    EXPECT_EQ(combo.GetID(), wheat);
}

TEST_F(References, ComboTextWithoutSelectionNamesItsItem)
{
    products.addName(QStringLiteral("Ячмень"));
    const int oats = products.addName(QStringLiteral("Овёс"));
    TMyCombo combo(nullptr, &products);
    combo.FillList();
    // With no selection and empty text, GetID gives 0.
    EXPECT_EQ(combo.GetID(), 0); // nothing selected, nothing named
    combo.setEditText(QStringLiteral("Овёс"));
    // Typed text that matches an item resolves to that item's identifier, with no selection made.
    EXPECT_EQ(combo.GetID(), oats);
    combo.setEditText(QStringLiteral("Рожь"));
    EXPECT_EQ(combo.GetID(), 0); // never an identifier that names nothing
}

TEST_F(References, EscapeRestoresTheTextBeforeTheEdit)
{
    const int id = products.addName(QStringLiteral("Рис"));
    TMyCombo combo(nullptr, &products);
    combo.FillList();
    combo.GetIndex(id);
    combo.SaveBeforeEdit();
    // selectAll makes the typed keys replace the whole text rather than append to it.
    combo.lineEdit()->selectAll();
    QTest::keyClicks(combo.lineEdit(), "Buckwheat");
    EXPECT_EQ(combo.currentText(), QStringLiteral("Buckwheat"));
    // Escape brings back the text stored by SaveBeforeEdit, not an empty field.
    QTest::keyClick(combo.lineEdit(), Qt::Key_Escape);
    EXPECT_EQ(combo.currentText(), QStringLiteral("Рис"));
}

TEST_F(References, DeletingAProductStillInTheArchiveIsRefused)
{
    const int used = products.addName(QStringLiteral("Кукуруза"));
    const int unused = products.addName(QStringLiteral("Просо"));
    // The operator row exists only so the archive row below can refer to it through lastInsertId.
    QSqlQuery op = db::exec(QStringLiteral("insert into operator (Op_name) values (?)"), {QStringLiteral("Петров")});
    // This archive row refers to Кукуруза, which is what makes its deletion fail.
    db::exec(QStringLiteral("insert into Analizy (Np, Data, Product, Gost, Operator, Vlaznost, dW)"
                            " values ('1', '2026-01-01 10:00:00', ?, 1, ?, 0, 0)"),
             {used, op.lastInsertId()});
    // This combo shares the list with the editor and selects Просо, so it shows whether the
    // editor's delete refills other views of the list.
    TMyCombo combo(nullptr, &products);
    combo.FillList();
    combo.GetIndex(unused);

    TfrmSpravochiki form;
    form.setList(&products, QStringLiteral("Список продуктов"));
    // The row order is not asserted, so rowOf finds rows by their text.
    ASSERT_EQ(form.DBGrid1->rowCount(), 2);
    // Returns -1 when no row has the name, which the EXPECT_GE after the refused delete relies on.
    const auto rowOf = [&](const QString &name) {
        for (int r = 0; r < form.DBGrid1->rowCount(); ++r)
            if (form.DBGrid1->item(r, 0)->text() == name)
                return r;
        return -1;
    };
    form.DBGrid1->setCurrentCell(rowOf(QStringLiteral("Кукуруза")), 0);
    form.btnDelClick();
    // The confirmation comes first, then the refusal message once the delete has failed in the
    // database.
    EXPECT_EQ(asks.texts, (QStringList{QStringLiteral("Удалить запись \"Кукуруза\"?"),
                                       QStringLiteral("Не удалось удалить запись. Очевидно, в архиве хранятся записи, "
                                                      "связанные с этой.")}));
    EXPECT_EQ(productCount(QStringLiteral("Кукуруза")), 1);
    EXPECT_GE(rowOf(QStringLiteral("Кукуруза")), 0);

    // The selected product deleted: the combo refills without a selection.
    form.DBGrid1->setCurrentCell(rowOf(QStringLiteral("Просо")), 0);
    form.btnDelClick();
    EXPECT_EQ(productCount(QStringLiteral("Просо")), 0);
    EXPECT_EQ(form.DBGrid1->rowCount(), 1);
    // The combo was refilled with the one name left; its former selection is gone, so GetID is 0.
    EXPECT_EQ(combo.count(), 1);
    EXPECT_EQ(combo.GetID(), 0);
}

// The delete question quotes the name as typed: a product named with tags
// is shown as those tags, not as bold text with an image.
TEST_F(References, DeleteQuestionShowsANameWithMarkupAsTyped)
{
    const QString markup = QStringLiteral("<b>bold</b><img src=\"file:///etc/hostname\">");
    products.addName(markup);
    TfrmSpravochiki form;
    form.setList(&products, QStringLiteral("Список продуктов"));
    ASSERT_EQ(form.DBGrid1->rowCount(), 1);
    EXPECT_EQ(form.DBGrid1->item(0, 0)->text(), markup);
    form.DBGrid1->setCurrentCell(0, 0);
    // The poll below looks for a real QMessageBox as the active modal widget, so the question must
    // be shown on screen here.
    const wfdialogs::Override realBoxes({}, {});
    QString shown;
    Qt::TextFormat format = Qt::AutoText;
    QTimer poll;
    // btnDelClick blocks in the message box's own event loop; the 10 ms timer still fires inside
    // that loop, reads the text and format, and answers No.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shown = box->text();
            format = box->textFormat();
            box->button(QMessageBox::No)->click();
        }
    });
    poll.start(10);
    form.btnDelClick();
    poll.stop();
    EXPECT_EQ(shown, QStringLiteral("Удалить запись \"") + markup + QStringLiteral("\"?"));
    // PlainText is what keeps the tags from being rendered.
    EXPECT_EQ(format, Qt::PlainText);
    // The No answer leaves the row in place.
    EXPECT_EQ(productCount(markup), 1);
}

TEST_F(References, ListEditorAddsAndRenamesRows)
{
    TfrmSpravochiki form;
    form.setList(&products, QStringLiteral("Список продуктов"));
    form.btnAddClick();
    ASSERT_EQ(form.DBGrid1->rowCount(), 1);
    // Editing a cell writes to the database at once; the count is checked before the form closes.
    form.DBGrid1->item(0, 0)->setText(QStringLiteral("Горох \"жёлтый\""));
    EXPECT_EQ(productCount(QStringLiteral("Горох \"жёлтый\"")), 1);
    // Renaming changes the same row rather than adding another one.
    form.DBGrid1->item(0, 0)->setText(QStringLiteral("Горох"));
    EXPECT_EQ(productCount(QStringLiteral("Горох")), 1);
    form.btnAddClick(); // an empty new row is dropped on closing
    // Closing drops the blank row, leaving the one named row.
    form.FormCloseQuery();
    EXPECT_EQ(form.DBGrid1->rowCount(), 1);
}

TEST_F(References, LoadingRemembersChoicesAndRefusesMissingOnes)
{
    FakeMainScreen main;
    main.method = QStringLiteral("ГОСТ 29143-91");
    main.methodIdx = 1;
    ReferenceList operators(ReferenceList::Kind::Operators);
    const int oper = operators.addName(QStringLiteral("Сидорова"));
    const int prod = products.addName(QStringLiteral("Соя"));

    TfrmInitCell form(&main);
    form.CurCell = main.cell(5);
    form.FormShow();
    EXPECT_EQ(form.lblCellNo->text(), QStringLiteral("Ячейка № 5"));
    EXPECT_EQ(form.lblizmereniaPoGost->text(), QStringLiteral("Измерения по ГОСТ 29143-91"));
    // Refused, and the first text in asks is the missing sample number message checked below.
    EXPECT_FALSE(form.InitCell()); // no sample number
    form.txtNp->setText(QStringLiteral("17"));
    EXPECT_FALSE(form.InitCell()); // no product chosen
    // Neither refusal attaches an analysis to the cell.
    EXPECT_EQ(main.cell(5)->analysis, nullptr);
    form.cmb1->setEditText(QStringLiteral("Соя"));
    form.cmb2->setEditText(QStringLiteral("Сидорова"));
    // Drying choice 1 is stored in the analysis as metod 0, and remembered as vlaga 1.
    form.vlaga->button(1)->setChecked(true);
    ASSERT_TRUE(form.InitCell());
    EXPECT_EQ(asks.texts.first(), QStringLiteral("Не указан номер пробы"));
    TAnalysis *a = main.cell(5)->analysis;
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->idProduct, prod);
    EXPECT_EQ(a->idOper, oper);
    EXPECT_EQ(a->Status, 1);
    EXPECT_EQ(a->metod, 0); // two bottles pre-dried
    EXPECT_EQ(a->strMetod, QStringLiteral("ГОСТ 29143-91"));
    // The remembered metod is the main screen's methodIdx, 1, not the analysis' metod.
    const lastused::Choices last = lastused::read();
    EXPECT_EQ(last.product, prod);
    EXPECT_EQ(last.oper, oper);
    EXPECT_EQ(last.vlaga, 1);
    EXPECT_EQ(last.metod, 1);

    // A new form picks the remembered choices; a method without pre-drying
    // leaves only "Без подсушки".
    TfrmInitCell again(&main);
    EXPECT_EQ(again.cmb1->GetID(), prod);
    EXPECT_EQ(again.cmb2->GetID(), oper);
    EXPECT_EQ(again.vlaga->checkedId(), 1);
    // A remembered product that is gone leaves the combo without a selection.
    lastused::write({9999, oper, 0, 0});
    TfrmInitCell third(&main);
    EXPECT_EQ(third.cmb1->GetID(), 0);
    EXPECT_EQ(third.cmb1->currentText(), QString());
    EXPECT_EQ(third.cmb2->GetID(), oper);

    // A method without pre-drying disables choice 1 and checks 0, even though 1 was remembered.
    main.method = QStringLiteral("ГОСТ 9404-88");
    again.CurCell = main.cell(6);
    again.FormShow();
    EXPECT_FALSE(again.vlaga->button(1)->isEnabled());
    EXPECT_EQ(again.vlaga->checkedId(), 0);
    again.btnResetClick();
    EXPECT_EQ(main.cell(6)->analysis, nullptr);
    // The test deletes the analysis InitCell made and clears the pointer before main goes out of
    // scope.
    delete main.cell(5)->analysis;
    main.cell(5)->analysis = nullptr;
}

// Code-point order would give Ель, Яблоко, абв, ёж, since the capitals come before а and ё comes
// after я; the expected order ignores case and puts ё right after е.
TEST_F(References, CombosListNamesInRussianAlphabeticalOrder)
{
    ReferenceList operators(ReferenceList::Kind::Operators);
    for (ReferenceList *list : {&products, &operators}) {
        for (const char *name : {"Яблоко", "ёж", "абв", "Ель"})
            list->addName(QString::fromUtf8(name));
        TMyCombo combo(nullptr, list);
        combo.FillList();
        QStringList shown;
        for (int i = 0; i < combo.count(); ++i)
            shown << combo.itemText(i);
        EXPECT_EQ(shown, (QStringList{QStringLiteral("абв"), QStringLiteral("Ель"), QStringLiteral("ёж"),
                                      QStringLiteral("Яблоко")}));
        // Identifiers stay with their names.
        for (int i = 0; i < combo.count(); ++i) {
            // arrayID() is indexed like the items, so sorting must move each identifier with its
            // name.
            QSqlQuery q = db::exec(list == &products ? QStringLiteral("select Pr_name from product where Pr_code=?")
                                                     : QStringLiteral("select Op_name from operator where Op_code=?"),
                                   {combo.arrayID()[i]});
            ASSERT_TRUE(q.next());
            EXPECT_EQ(q.value(0).toString(), shown[i]);
        }
    }
}

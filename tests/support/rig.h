#pragma once
// A measuring rig for the processing tests: a database, the fake main
// screen with its cells, the loading and processing screens, a product and an
// operator, a fixed clock, and helpers that type and step as the operator and
// the main screen would.
#include "asklog.h"
#include "fakemainscreen.h"
#include "support/tempdb.h"
#include "workflow/processing/choosecell.h"
#include "workflow/loading/initcell.h"
#include "workflow/loading/mycombo.h"
#include "workflow/processing/processing.h"
#include "workflow/loading/referencelist.h"
#include "workflow/processing/weighinggrid.h"
#include "workflow/processing/weighttyping.h"

#include "app/oplog.h"
#include "model/analysis.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

struct Rig : ::testing::Test {
    TempDb tdb;
    FakeMainScreen main;
    AskLog asks;
    TfrmProcessing proc{&main};
    TfrmInitCell init{&main};
    int product = 0, oper = 0;
    const QDateTime when{QDate(2026, 3, 14), QTime(9, 26, 53)};

    Rig()
    {
        init.setProcessing(&proc);
        product = init.dsProduct->addName(QStringLiteral("Пшеница"));
        oper = init.dsOperator->addName(QStringLiteral("O'Brien"));
        proc.clock = [this] { return when; };
    }
    ~Rig() override
    {
        for (int n = 1; n <= 12; ++n) {
            delete main.cell(n)->analysis;
            main.cell(n)->analysis = nullptr;
        }
        for (TCoolCell *c : main.lstCool())
            delete c->analysis;
    }

    // Chooses the method on the "main screen" and loads cell n.
    TAnalysis *load(int n, const char *method, int methodIdx, bool preDry, bool twoBottles = true)
    {
        main.method = QString::fromUtf8(method);
        main.methodIdx = methodIdx;
        main.twoBottles = twoBottles;
        init.CurCell = main.cell(n);
        init.FormShow();
        init.txtNp->setText(QStringLiteral("П-%1").arg(n));
        init.cmb1->GetIndex(product);
        init.cmb2->GetIndex(oper);
        init.vlaga->button(preDry ? 1 : 0)->setChecked(true);
        init.btnToProcClick();
        return main.cell(n)->analysis;
    }

    // Types into a grid cell as the operator does: enter, keys, leave.
    void type(int row, int bottle, const char *keys)
    {
        QLineEdit *e = proc.grid->edit(row, bottle);
        ASSERT_TRUE(e->isEnabled()) << "row " << row << " bottle " << bottle;
        ASSERT_TRUE(e->isVisibleTo(&proc)) << "row " << row << " bottle " << bottle;
        if (row >= 2)
            proc.grid->EditEnter(row, bottle);
        e->selectAll();
        QTest::keyClicks(e, keys);
        if (row >= 2)
            proc.grid->EditExit(row, bottle);
    }

    // Bottle number, empty weight and weight before for one bottle.
    void bottle(int b, const char *number, const char *empty, const char *full)
    {
        type(1, b, number);
        type(2, b, empty);
        type(3, b, full);
    }

    // What the main screen does for a column whose unit timer started or ended.
    void drive(TContainerCell *cell, int steps)
    {
        const int column = (cell->analysis->ncell - 1) / 3;
        main.driven[static_cast<std::size_t>(column)] = -1;
        proc.driveCell(cell, steps);
        main.driven[static_cast<std::size_t>(column)] = 0;
    }

    // The operator opens the slot after its countdown ran out and steps.
    void stepFromSlot(TCoolCell *slot)
    {
        slot->analysis->letStopProcess = true;
        proc.showFor(slot);
        proc.btnGoClick();
    }

    void chooseCellOnExec(int n)
    {
        asks.exec = [n](QDialog *d) {
            auto *chooser = static_cast<TfrmChooseCell *>(d);
            chooser->FormActivate();
            if (n == 0)
                chooser->Button1Click();
            else
                chooser->item(n)->click();
            return chooser->result();
        };
    }

    struct Row {
        QString np;
        int product, oper;
        QVariant gost;
        double vlaznost, dW; // per cent
        QString data;
    };
    QList<Row> archive()
    {
        QList<Row> rows;
        QSqlQuery q = db::exec(QStringLiteral("select Np, Product, Operator, Gost, Vlaznost, dW, Data from Analizy"));
        while (q.next())
            rows.push_back({q.value(0).toString(), q.value(1).toInt(), q.value(2).toInt(), q.value(3),
                            q.value(4).toDouble(), q.value(5).toDouble(), q.value(6).toString()});
        return rows;
    }

    int gostId(const char *name)
    {
        QSqlQuery q = db::exec(QStringLiteral("select idgost from gost where namegost=? and active=1"),
                               {QString::fromUtf8(name)});
        return q.next() ? q.value(0).toInt() : -1;
    }

    static QString sep(QString s)
    {
        return s.replace(QLatin1Char('.'), weighttyping::weightLocale().decimalPoint());
    }
};

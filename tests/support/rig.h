#pragma once
// A measuring rig for the processing tests: a database, the fake main
// screen with its cells, the loading and processing screens, a product and an
// operator, a fixed clock, and helpers that type and step as the operator and
// the main screen would.
#include "asklog.h"
#include "fakemainscreen.h"
#include "operator.h"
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

    void type(int row, int bottle, const char *keys) { operate::type(proc, row, bottle, QString::fromUtf8(keys)); }
    void bottle(int b, const char *number, const char *empty, const char *full)
    {
        operate::bottle(proc, b, number, empty, full);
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

    void chooseCellOnExec(int n) { operate::chooseCellOnExec(asks, n); }

    static QString sep(QString s)
    {
        return s.replace(QLatin1Char('.'), weighttyping::weightLocale().decimalPoint());
    }
};

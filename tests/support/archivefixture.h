#pragma once
// A temporary archive of known rows for the archive form, its exports and
// ulma-db: one product whose name looks like a formula, one operator with
// quotes, rows at chosen moments.
#include "support/runtool.h"
#include "support/tempdb.h"
#include "workflow/archive/archivestore.h"

#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

struct ArchiveFixture : ::testing::Test {
    TempDb tdb;
    int product = 0, oper = 0;

    void SetUp() override
    {
        product = db::exec(QStringLiteral("insert into product (Pr_name) values (?)"),
                           {QStringLiteral("=HYPERLINK(\"http://x\")")})
                      .lastInsertId()
                      .toInt();
        oper = db::exec(QStringLiteral("insert into operator (Op_name) values (?)"), {QStringLiteral("O'Brien \"Старший\"")})
                   .lastInsertId()
                   .toInt();
    }

    qint64 put(const QString &np, const QString &when, double w = 12.3456, double dw = 0.12,
               std::optional<int> gost = 1)
    {
        return archive::append({np, gost, oper, product, w, dw, QDateTime::fromString(when, Qt::ISODate)});
    }

    // Runs a program and returns its exit code (-1 when it did not finish,
    // which fails the test).
    static int run(const QString &program, const QStringList &args, QString *err = nullptr,
                   QByteArray *out = nullptr)
    {
        const ToolRun r = runTool(program, args);
        if (err)
            *err = r.err;
        if (out)
            *out = r.out;
        return r.code;
    }

    // What a reading tool printed; a tool missing or failing fails the test,
    // so that a check that something is absent never passes on empty text.
    static QString readWith(const QString &program, const QStringList &args)
    {
        const ToolRun r = runTool(program, args);
        if (r.ended && r.code != 0)
            ADD_FAILURE() << program.toStdString() << " " << args.join(QLatin1Char(' ')).toStdString()
                          << ": exit code " << r.code << ", " << r.err.toStdString();
        return r.text();
    }

    // The first sheet's XML of a workbook.
    static QString sheetXml(const QString &xlsx)
    {
        return readWith(QStringLiteral("unzip"), {QStringLiteral("-p"), xlsx, QStringLiteral("xl/worksheets/sheet1.xml")});
    }

    // The cells of one row of a sheet's XML, by their column letters: a
    // number's value or a text.
    static QMap<QString, QString> rowCells(const QString &xml, int row)
    {
        QMap<QString, QString> out;
        const QRegularExpression rowRe(QStringLiteral("<row r=\"%1\"[^>]*>(.*?)</row>").arg(row),
                                       QRegularExpression::DotMatchesEverythingOption);
        const QString body = rowRe.match(xml).captured(1);
        const QRegularExpression cellRe(QStringLiteral("<c r=\"([A-Z]+)%1\"[^>]*>(?:<v>([^<]*)</v>|<is><t[^>]*>([^<]*)</t></is>)")
                                            .arg(row));
        for (auto m = cellRe.globalMatch(body); m.hasNext();) {
            const auto c = m.next();
            out.insert(c.captured(1), c.captured(2).isEmpty() ? c.captured(3) : c.captured(2));
        }
        return out;
    }

    // The text of a PDF, pages separated by form feeds.
    static QString pdfText(const QString &pdf)
    {
        return readWith(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    }
};

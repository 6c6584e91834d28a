#pragma once
// A temporary archive of known rows for the archive form, its exports and
// ulma-db: one product whose name looks like a formula, one operator with
// quotes, rows at chosen moments.
#include "support/tempdb.h"
#include "workflow/archive/archivestore.h"

#include <QProcess>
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

    // Runs a program and returns its exit code (-1 when it did not finish).
    static int run(const QString &program, const QStringList &args, QString *err = nullptr,
                   QByteArray *out = nullptr)
    {
        QProcess p;
        p.start(program, args);
        if (!p.waitForFinished(60000))
            return -1;
        if (err)
            *err = QString::fromUtf8(p.readAllStandardError());
        if (out)
            *out = p.readAllStandardOutput();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    // The first sheet's XML of a workbook.
    static QString sheetXml(const QString &xlsx)
    {
        QByteArray out;
        run(QStringLiteral("unzip"), {QStringLiteral("-p"), xlsx, QStringLiteral("xl/worksheets/sheet1.xml")}, nullptr,
            &out);
        return QString::fromUtf8(out);
    }

    // The text of a PDF, pages separated by form feeds.
    static QString pdfText(const QString &pdf)
    {
        QByteArray out;
        run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}, nullptr, &out);
        return QString::fromUtf8(out);
    }
};

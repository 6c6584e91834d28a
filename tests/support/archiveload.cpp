// One installation archiving results into the shared archive as fast as it
// can, through the program's own archive and outbox code:
//   archiveload DB SERVICE COUNT SERNO PRODUCT
// Adds PRODUCT to the shared list (printing "product ID"), archives COUNT
// results, sending the outbox every few results, and drains it at the end
// (printing "left N"). Used by the tests of two installations at once.
#include "db/database.h"
#include "sharedarchive/server.h"
#include "workflow/archive/archivestore.h"
#include "sharedarchive/outbox.h"
#include "workflow/loading/referencelist.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() != 6)
        return 2;
    db::setDatabasePath(a[1]);
    const int count = a[3].toInt();
    try {
        db::exec(QStringLiteral("update lastused set serNo = ?"), {a[4]});
        db::setSharedService(a[2]);
        ReferenceList products(ReferenceList::Kind::Products);
        ReferenceList operators(ReferenceList::Kind::Operators);
        const int product = products.addName(a[5]);
        const int oper = operators.addName(QStringLiteral("Оператор ") + a[4]);
        std::printf("product %d\n", product);
        for (int i = 0; i < count; ++i) {
            archive::Result r{QStringLiteral("%1-%2").arg(a[4]).arg(i), 1, oper, product, 10 + i / 100.0, 0.01,
                              QDateTime::currentDateTime()};
            db::inTransaction([&] { archive::append(r); });
            if (i % 25 == 24)
                outbox::sendPending();
        }
        int left = 0;
        for (int tries = 0; tries < 100; ++tries) {
            left = outbox::sendPending().remaining;
            if (left == 0)
                break;
            QThread::msleep(100);
        }
        std::printf("left %d\n", left);
    } catch (const db::DbError &e) {
        std::fprintf(stderr, "archiveload: %s\n", e.what());
        return 1;
    }
    db::closeThreadConnection();
    return 0;
}

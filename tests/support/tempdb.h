#pragma once
// A fresh database in a temporary folder, made the program's database for the
// length of a test.
#include "db/database.h"
#include "db/schema.h"

#include <QFile>
#include <QTemporaryDir>

class TempDb {
public:
    TempDb()
    {
        path_ = dir_.path() + QStringLiteral("/ulma.db");
        QFile f(path_);
        f.open(QIODevice::WriteOnly);
        f.close();
        {
            QSqlDatabase c = db::openFile(path_, QStringLiteral("tempdb-create"));
            db::createSchema(c);
            c.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("tempdb-create"));
        db::setDatabasePath(path_);
    }
    ~TempDb() { db::closeThreadConnection(); }
    const QString &path() const { return path_; }
    QString dir() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QString path_;
};

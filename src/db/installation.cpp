#include "db/installation.h"
#include "db/database.h"

#include <QSysInfo>

namespace db {

QString installationName(QSqlDatabase &c)
{
    QString serNo;
    try {
        QSqlQuery q = exec(c, QStringLiteral("select serNo from lastused"));
        if (q.next())
            serNo = q.value(0).toString().trimmed();
    } catch (const DbError &) {
        // no lastused row: the host name serves
    }
    return serNo.isEmpty() ? QSysInfo::machineHostName() : serNo;
}

} // namespace db

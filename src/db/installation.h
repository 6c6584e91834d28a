#pragma once
#include <QSqlDatabase>
#include <QString>

namespace db {

// The name under which this installation writes into the shared archive: its
// serial number (lastused.serNo of the local file c), or the host name when
// that is empty.
QString installationName(QSqlDatabase &c);

} // namespace db

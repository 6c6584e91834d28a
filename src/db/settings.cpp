/*
 * Keeps text settings in the perefset table through db::exec: setsettings leaves one row per key,
 * getsettings reads it back with def as fallback, and getBoolSetting parses that text as a
 * boolean.
 */
#include "db/settings.h"
#include "db/database.h"

#include <QSqlQuery>

namespace settings {

QString getsettings(const QString &name, const QString &def)
{
    try {
        QSqlQuery q = db::exec(QStringLiteral("select znachenie from perefset where paramname=?"), {name});
        QString value;
        int rows = 0;
        while (q.next()) {
            // A second row makes the value ambiguous, so def is returned rather than either row.
            if (++rows > 1)
                return def;
            value = q.value(0).toString();
        }
        return rows == 1 ? value : def;
    } catch (const db::DbError &) {
        return def;
    }
}

void setsettings(const QString &name, const QString &znachenie)
{
    db::inTransaction([&] {
        // Deleting first removes every earlier row of the key, duplicates included, so the insert
        // leaves exactly one.
        db::exec(QStringLiteral("DELETE FROM perefset WHERE paramname=?"), {name});
        db::exec(QStringLiteral("insert into perefset (paramname, znachenie) values (?, ?)"), {name, znachenie});
    });
}

} // namespace settings

#include "db/convert.h"

namespace settings {
bool getBoolSetting(const QString &name, const QString &def)
{
    const QString v = getsettings(name, def);
    // The default goes through the same parsing, so a def with no boolean meaning throws too when
    // the key is missing.
    const auto b = textToBool(v);
    if (!b)
        throw db::DbError(QStringLiteral("Недопустимое значение настройки «%1»: «%2». "
                                         "Ожидается true, false или число.")
                              .arg(name, v));
    return *b;
}
} // namespace settings

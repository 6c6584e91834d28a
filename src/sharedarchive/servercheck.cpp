/*
 * Checks a libpq service for the settings dialog and answers in Russian operator's words.
 * checkServer trims and validates the name, then opens a named connection through openServer,
 * which hands back libpq's own error text. On success, found() reads the server version, whether
 * the archive tables exist, how many results Analizy holds and whether the schema is current. A
 * failed connect goes to connectFailure, which matches libpq's text against known phrases. Any
 * other DbError shows its own message, and the connection name is removed on every path.
 */
#include "sharedarchive/servercheck.h"

#include "db/database.h"
#include "sharedarchive/server.h"
#include "sharedarchive/serverschema.h"

#include <QSqlQuery>
#include <QStringList>

namespace db {

namespace {
// Case-insensitive substring test that stops at the first phrase found; an empty phrase list gives
// false.
bool mentions(const QString &text, std::initializer_list<const char *> phrases)
{
    for (const char *p : phrases)
        if (text.contains(QString::fromUtf8(p), Qt::CaseInsensitive))
            return true;
    return false;
}

// "1 результат", "2 результата", "5 результатов".
QString results(qlonglong n)
{
    // Russian plural by the last two digits: 11 gives tens 11, so "результатов"; 21 gives ones 1,
    // so "результат"; 112 gives tens 12, so "результатов"; 3 gives "результата".
    const qlonglong tens = n % 100, ones = n % 10;
    const char *word = (tens >= 11 && tens <= 14) ? "результатов"
                       : ones == 1                ? "результат"
                       : (ones >= 2 && ones <= 4) ? "результата"
                                                  : "результатов";
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(word));
}

ServerCheck found(QSqlDatabase &c, const QString &service)
{
    QSqlQuery v = exec(c, QStringLiteral("select current_setting('server_version')"));
    const QString version = v.next() ? v.value(0).toString() : QStringLiteral("?");
    // Drops the finished version query before further statements run on the same connection.
    v = QSqlQuery();
    const QString connected = QStringLiteral("Соединение установлено: PostgreSQL %1.").arg(version);
    // Without the archive tables, ok is false, but the text still reports the connection and the
    // server version.
    if (!serverSchemaExists(c))
        return {false, connected + QStringLiteral("\nОбщего архива на сервере нет. Администратор создаёт его командой "
                                                  "ulma-db create --server %1.")
                                       .arg(service)};
    QSqlQuery n = exec(c, QStringLiteral("select count(*) from Analizy"));
    // A query that returns no row counts as 0 results.
    const qlonglong count = n.next() ? n.value(0).toLongLong() : 0;
    n = QSqlQuery();
    QString text = connected + QStringLiteral("\nОбщий архив на сервере есть, в нём %1.").arg(results(count));
    // An outdated schema still counts as ok; only a note for the administrator is added.
    if (!serverSchemaCurrent(c))
        text += QStringLiteral("\nСхема архива устарела (нет журнала удалений): администратор обновляет её командой "
                               "ulma-db upgrade --server %1.")
                    .arg(service);
    return {true, text};
}
} // namespace

QString connectFailure(const QString &service, const QString &libpqText)
{
    const QString &t = libpqText;
    QString plain;
    // The first matching branch wins, so order matters: a text holding both "could not translate
    // host name" and "timeout expired" is reported as an unknown host.
    if (mentions(t, {"definition of service", "определение службы", "service file", "файл определений служб"}))
        plain = QStringLiteral("Служба «%1» не описана в файле служб PostgreSQL (pg_service.conf). "
                               "Проверьте имя службы или попросите администратора описать её.")
                    .arg(service);
    else if (mentions(t, {"no password supplied"}))
        plain = QStringLiteral("Пароль для подключения неизвестен: его нет в файле паролей ~/.pgpass. "
                               "Его записывает туда команда ulma-db role, которую выполняет администратор.");
    else if (mentions(t, {"password authentication failed", "проверку подлинности (по паролю)"}))
        plain = QStringLiteral("Сервер не принял пароль: пароль в файле ~/.pgpass неверен. "
                               "Администратор задаёт новый командой ulma-db role.");
    else if (mentions(t, {"could not translate host name", "преобразовать имя", "Name or service not known",
                          "Неизвестное имя или служба", "Temporary failure in name resolution",
                          "Временный сбой в разрешении имен"}))
        plain = QStringLiteral("Адрес сервера из службы «%1» не найден: имя узла неизвестно. "
                               "Проверьте имя сервера в описании службы и сеть.")
                    .arg(service);
    else if (mentions(t, {"Connection refused", "В соединении отказано", "No such file or directory",
                          "Нет такого файла или каталога", "Network is unreachable", "Сеть недоступна",
                          "No route to host", "Нет маршрута до узла", "timeout expired", "тайм-аут",
                          "Is the server running", "Сервер действительно работает"}))
        plain = QStringLiteral("Сервер не отвечает: по адресу из службы «%1» соединения никто не принимает "
                               "(сервер остановлен, адрес неверен или сеть недоступна).")
                    .arg(service);
    else
        plain = QStringLiteral("Не удалось подключиться к серверу общего архива (служба «%1»).").arg(service);
    // libpq's lines and tabs, as one line under the operator's words.
    return t.isEmpty() ? plain : plain + QStringLiteral("\nОтвет libpq: ") + t.simplified();
}

ServerCheck checkServer(const QString &service, const QString &connectionName)
{
    // The trimmed name is used both for validation and for connecting.
    const QString name = service.trimmed();
    if (name.isEmpty())
        return {false, QStringLiteral("Служба не указана: результаты хранятся только в местном архиве.")};
    if (!validServiceName(name))
        return {false, QStringLiteral("Недопустимое имя службы «%1»: допустимы латинские буквы, цифры и знаки «_», "
                                      "«-», «.», не более 63. Соединение не проверялось.")
                           .arg(name)};
    ServerCheck result;
    QString libpqText;
    try {
        // libpqText is filled only when the open fails.
        QSqlDatabase c = openServer(name, connectionName, &libpqText);
        try {
            result = found(c, name);
        } catch (const DbError &e) {
            result = {false, QStringLiteral("Соединение установлено, но сервер не ответил на запрос: %1")
                                 .arg(QString::fromUtf8(e.what()))};
        }
        // c goes out of scope at the end of this block, so no handle is left when removeDatabase
        // runs below.
        c.close();
    } catch (const ServerUnavailable &) {
        // Caught before the general DbError so a failed connect gets the libpq-based wording;
        // other errors, such as a missing driver, keep openServer's message.
        result = {false, connectFailure(name, libpqText)};
    } catch (const DbError &e) {
        result = {false, QString::fromUtf8(e.what())};
    }
    // Runs on every path, so no connection remains under connectionName after the check.
    QSqlDatabase::removeDatabase(connectionName);
    return result;
}

} // namespace db

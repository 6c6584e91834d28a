#include "sharedarchive/serverschema.h"
#include "db/database.h"
#include "db/schema.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>

namespace db {

namespace {
// Names are not quoted, so the server folds them to lower case, and the
// program's statements (written in the local file's spelling) find them.
// Data keeps the local text form "yyyy-MM-dd HH:mm:ss" (text order is time
// order), so the same statements filter and sort on both.
const char *const kServerSchema[] = {
    // The order of Russian names, as the local file's collation of that name.
    "CREATE COLLATION IF NOT EXISTS russian (provider = icu, locale = 'ru-RU')",
    "CREATE TABLE gost (idgost INTEGER NOT NULL UNIQUE, namegost TEXT,"
    " temppodsushki INTEGER, tempsushki INTEGER, timepodsushki INTEGER, timesushki INTEGER,"
    " active INTEGER, usedopsushka INTEGER, timefreeze INTEGER, buksacount INTEGER)",
    "CREATE TABLE product (Pr_code SERIAL PRIMARY KEY, Pr_name TEXT NOT NULL UNIQUE)",
    "CREATE TABLE operator (Op_code SERIAL PRIMARY KEY, Op_name TEXT NOT NULL UNIQUE)",
    "CREATE TABLE Analizy (id BIGSERIAL PRIMARY KEY, Np VARCHAR(50), Data VARCHAR(19),"
    " Product INTEGER NOT NULL REFERENCES product (Pr_code) ON DELETE RESTRICT,"
    " Gost INTEGER,"
    " Operator INTEGER NOT NULL REFERENCES operator (Op_code) ON DELETE RESTRICT,"
    " Vlaznost NUMERIC(19, 4), dW NUMERIC(19, 4),"
    " ukey TEXT NOT NULL UNIQUE, Ustanovka TEXT NOT NULL DEFAULT '')",
    "CREATE INDEX Analizy_Data ON Analizy (Data, id)",
    "CREATE VIEW qryArxiv AS SELECT a.Data AS Data, a.Np AS Np, o.Op_name AS Op_name,"
    " p.Pr_name AS Pr_name, a.Vlaznost AS Vlaznost, a.dW AS dW,"
    " coalesce(g.namegost, 'Ошибка') AS namegost, a.Ustanovka AS Ustanovka"
    " FROM Analizy a LEFT JOIN operator o ON o.Op_code = a.Operator"
    " LEFT JOIN product p ON p.Pr_code = a.Product"
    " LEFT JOIN gost g ON g.idgost = a.Gost",
};

// Who may delete what, and the audit trail. Every statement may run again
// on a schema that has it (the upgrade of an older server runs them all).
const char *const kSecurity[] = {
    // The role each installation connects under, and that installation's name.
    "CREATE TABLE IF NOT EXISTS installations (rolname TEXT PRIMARY KEY, ustanovka TEXT NOT NULL UNIQUE)",
    "REVOKE ALL ON installations FROM PUBLIC",
    // at, installation and db_user are filled by the server, never by the
    // client; os_user is what the program tells (the server cannot know it).
    "CREATE TABLE IF NOT EXISTS audit (id BIGSERIAL PRIMARY KEY, at TIMESTAMPTZ NOT NULL DEFAULT now(),"
    " os_user TEXT NOT NULL DEFAULT '', installation TEXT NOT NULL DEFAULT '',"
    " db_user TEXT NOT NULL DEFAULT session_user, action TEXT NOT NULL, data TEXT NOT NULL)",
    "REVOKE ALL ON audit FROM PUBLIC",
    // A row added by an installation's role carries that installation's name.
    "CREATE OR REPLACE FUNCTION voren_analizy_ustanovka() RETURNS trigger LANGUAGE plpgsql AS $$"
    " BEGIN NEW.ustanovka := coalesce((SELECT i.ustanovka FROM installations i WHERE i.rolname = current_user),"
    " NEW.ustanovka); RETURN NEW; END $$",
    "DROP TRIGGER IF EXISTS analizy_ustanovka ON Analizy",
    "CREATE TRIGGER analizy_ustanovka BEFORE INSERT ON Analizy FOR EACH ROW EXECUTE FUNCTION voren_analizy_ustanovka()",
    // The trail's writers run as the owner: the installations' roles have no
    // right to the table but reading. The installation is the connected
    // role's; for a role without one (the owner), the name the program told.
    "CREATE OR REPLACE FUNCTION voren_audit_write(action TEXT, data TEXT) RETURNS void LANGUAGE sql"
    " SECURITY DEFINER SET search_path FROM CURRENT AS $$"
    " INSERT INTO audit (at, os_user, installation, db_user, action, data) VALUES (now(),"
    " coalesce(nullif(current_setting('voren.os_user', true), ''), '?'),"
    " coalesce((SELECT i.ustanovka FROM installations i WHERE i.rolname = session_user),"
    " nullif(current_setting('voren.installation', true), ''), session_user),"
    " session_user, action, data) $$",
    "REVOKE ALL ON FUNCTION voren_audit_write(TEXT, TEXT) FROM PUBLIC",
    "CREATE OR REPLACE FUNCTION voren_audit_result() RETURNS trigger LANGUAGE plpgsql"
    " SECURITY DEFINER SET search_path FROM CURRENT AS $$"
    " BEGIN PERFORM voren_audit_write('delete-result', (to_jsonb(OLD) || jsonb_build_object("
    " 'pr_name', (SELECT p.Pr_name FROM product p WHERE p.Pr_code = OLD.Product),"
    " 'op_name', (SELECT o.Op_name FROM operator o WHERE o.Op_code = OLD.Operator),"
    " 'namegost', (SELECT g.namegost FROM gost g WHERE g.idgost = OLD.Gost LIMIT 1)))::text);"
    " RETURN OLD; END $$",
    "DROP TRIGGER IF EXISTS analizy_audit ON Analizy",
    "CREATE TRIGGER analizy_audit AFTER DELETE ON Analizy FOR EACH ROW EXECUTE FUNCTION voren_audit_result()",
    "CREATE OR REPLACE FUNCTION voren_audit_template() RETURNS trigger LANGUAGE plpgsql"
    " SECURITY DEFINER SET search_path FROM CURRENT AS $$"
    " BEGIN PERFORM voren_audit_write('deactivate-template', to_jsonb(OLD)::text); RETURN NEW; END $$",
    "DROP TRIGGER IF EXISTS gost_audit ON gost",
    "CREATE TRIGGER gost_audit AFTER UPDATE OF active ON gost FOR EACH ROW"
    " WHEN (OLD.active = 1 AND NEW.active IS DISTINCT FROM 1) EXECUTE FUNCTION voren_audit_template()",
    // Not even the owner changes or empties the trail by mistake.
    "CREATE OR REPLACE FUNCTION voren_audit_refuse() RETURNS trigger LANGUAGE plpgsql AS $$"
    " BEGIN RAISE EXCEPTION 'Журнал удалений только пополняется: его записи нельзя изменить или удалить'"
    " USING ERRCODE = 'insufficient_privilege'; END $$",
    "DROP TRIGGER IF EXISTS audit_append_only ON audit",
    "CREATE TRIGGER audit_append_only BEFORE UPDATE OR DELETE ON audit FOR EACH ROW"
    " EXECUTE FUNCTION voren_audit_refuse()",
    "DROP TRIGGER IF EXISTS audit_no_truncate ON audit",
    "CREATE TRIGGER audit_no_truncate BEFORE TRUNCATE ON audit FOR EACH STATEMENT"
    " EXECUTE FUNCTION voren_audit_refuse()",
    // An installation's role deletes only its installation's rows.
    "ALTER TABLE Analizy ENABLE ROW LEVEL SECURITY",
    "DROP POLICY IF EXISTS analizy_read ON Analizy",
    "CREATE POLICY analizy_read ON Analizy FOR SELECT USING (true)",
    "DROP POLICY IF EXISTS analizy_add ON Analizy",
    "CREATE POLICY analizy_add ON Analizy FOR INSERT WITH CHECK (true)",
    "DROP POLICY IF EXISTS analizy_delete_own ON Analizy",
    "CREATE POLICY analizy_delete_own ON Analizy FOR DELETE USING (ustanovka ="
    " (SELECT i.ustanovka FROM installations i WHERE i.rolname = current_user))",
};

// What an installation's role may do, for the role named in the setting
// voren.role of the transaction: read everything, add results, delete
// (the rules above choose which rows), keep the reference lists and add and
// deactivate templates. Never change an archived result or the trail.
const char *const kGrantRole =
    "DO $$ DECLARE r TEXT := current_setting('voren.role'); BEGIN"
    " EXECUTE format('GRANT SELECT, INSERT, DELETE ON Analizy TO %I', r);"
    " EXECUTE format('GRANT SELECT, INSERT, UPDATE, DELETE ON product, operator TO %I', r);"
    " EXECUTE format('GRANT SELECT, INSERT, UPDATE ON gost TO %I', r);"
    " EXECUTE format('GRANT SELECT ON qryArxiv, installations, audit TO %I', r);"
    " EXECUTE format('GRANT USAGE ON SEQUENCE %s, %s, %s TO %I', pg_get_serial_sequence('analizy', 'id'),"
    " pg_get_serial_sequence('product', 'pr_code'), pg_get_serial_sequence('operator', 'op_code'), r);"
    " END $$";

const char *const kDropSchema[] = {
    "DROP TABLE IF EXISTS audit",
    "DROP VIEW IF EXISTS qryArxiv",
    "DROP TABLE IF EXISTS Analizy",
    "DROP TABLE IF EXISTS product",
    "DROP TABLE IF EXISTS operator",
    "DROP TABLE IF EXISTS gost",
    "DROP TABLE IF EXISTS installations", // after the rules of Analizy that read it
};
} // namespace

bool serverSchemaExists(QSqlDatabase &c)
{
    QSqlQuery q = exec(c, QStringLiteral("select count(*) from information_schema.tables"
                                         " where table_schema = current_schema()"
                                         " and table_name in ('analizy', 'product', 'operator', 'gost', 'qryarxiv')"));
    return q.next() && q.value(0).toInt() > 0;
}

ServerSchemaResult createServerSchema(QSqlDatabase &c, bool replace)
{
    ServerSchemaResult result = ServerSchemaResult::Created;
    inTransaction(c, [&] {
        // Two tools creating at once: the second waits here, then finds the schema.
        exec(c, QStringLiteral("select pg_advisory_xact_lock(805318)"));
        // "... does not exist, skipping" of every DROP ... IF EXISTS on a new
        // server is no news for the one setting it up.
        exec(c, QStringLiteral("set local client_min_messages = warning"));
        if (serverSchemaExists(c)) {
            if (!replace) {
                result = ServerSchemaResult::Exists;
                return;
            }
            for (const char *sql : kDropSchema)
                exec(c, QString::fromUtf8(sql));
        }
        for (const char *sql : kServerSchema)
            exec(c, QString::fromUtf8(sql));
        for (const char *sql : kSecurity)
            exec(c, QString::fromUtf8(sql));
        insertStandardTemplates(c);
    });
    return result;
}

namespace {
void grantRole(QSqlDatabase &c, const QString &role)
{
    exec(c, QStringLiteral("select set_config('voren.role', ?, true)"), {role});
    exec(c, QString::fromUtf8(kGrantRole));
}
} // namespace

void upgradeServerSchema(QSqlDatabase &c)
{
    inTransaction(c, [&] {
        exec(c, QStringLiteral("select pg_advisory_xact_lock(805318)"));
        exec(c, QStringLiteral("set local client_min_messages = warning"));
        if (!serverSchemaExists(c))
            throw DbError(QStringLiteral("На сервере нет общего архива: сначала ulma-db create --server"));
        for (const char *sql : kSecurity)
            exec(c, QString::fromUtf8(sql));
        // Roles made by an older version gain what this one grants.
        QStringList roles;
        QSqlQuery q = exec(c, QStringLiteral("select i.rolname from installations i"
                                             " join pg_roles r on r.rolname = i.rolname order by 1"));
        while (q.next())
            roles << q.value(0).toString();
        q = QSqlQuery();
        for (const QString &role : roles)
            grantRole(c, role);
    });
}

bool serverSchemaCurrent(QSqlDatabase &c)
{
    QSqlQuery q = exec(c, QStringLiteral("select to_regclass('audit') is not null and to_regclass('installations') is not null"
                                         " and exists (select 1 from pg_trigger where tgname = 'analizy_audit')"));
    return q.next() && q.value(0).toBool();
}

bool validRoleName(const QString &role)
{
    static const QRegularExpression re(QStringLiteral("^[a-z][a-z0-9_]{0,62}$"));
    return re.match(role).hasMatch();
}

QString scramVerifier(const QString &password, const QByteArray &salt)
{
    constexpr int kIterations = 4096;
    const QByteArray key = password.toUtf8();
    const auto hmac = [&](const QByteArray &k, const QByteArray &msg) {
        return QMessageAuthenticationCode::hash(msg, k, QCryptographicHash::Sha256);
    };
    // PBKDF2-HMAC-SHA-256, one block of 32 bytes.
    QByteArray u = hmac(key, salt + QByteArray("\x00\x00\x00\x01", 4));
    QByteArray salted = u;
    for (int i = 1; i < kIterations; ++i) {
        u = hmac(key, u);
        for (int b = 0; b < salted.size(); ++b)
            salted[b] = char(salted[b] ^ u[b]);
    }
    const QByteArray storedKey = QCryptographicHash::hash(hmac(salted, "Client Key"), QCryptographicHash::Sha256);
    const QByteArray serverKey = hmac(salted, "Server Key");
    return QStringLiteral("SCRAM-SHA-256$%1:%2$%3:%4")
        .arg(kIterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(storedKey.toBase64()),
             QString::fromLatin1(serverKey.toBase64()));
}

void createInstallationRole(QSqlDatabase &c, const QString &installation, const QString &role,
                            const QString &verifier)
{
    if (!validRoleName(role))
        throw DbError(QStringLiteral("Недопустимое имя роли «%1»: строчные латинские буквы, цифры и «_»,"
                                     " первой буквой").arg(role));
    if (installation.trimmed().isEmpty())
        throw DbError(QStringLiteral("Не задано имя установки"));
    inTransaction(c, [&] {
        exec(c, QStringLiteral("select pg_advisory_xact_lock(805318)"));
        if (!serverSchemaCurrent(c))
            throw DbError(QStringLiteral("Схема общего архива на сервере устарела: выполните ulma-db upgrade --server"));
        QSqlQuery q = exec(c, QStringLiteral("select exists (select 1 from pg_roles where rolname = ?),"
                                             " exists (select 1 from installations where rolname = ?),"
                                             " (select rolname from installations where ustanovka = ?)"),
                           {role, role, installation});
        q.next();
        const bool exists = q.value(0).toBool(), mapped = q.value(1).toBool();
        const QString holder = q.value(2).toString();
        q = QSqlQuery();
        if (exists && !mapped)
            throw DbError(QStringLiteral("Роль %1 уже есть на сервере и не принадлежит установке:"
                                         " её пароль не меняется").arg(role));
        if (!holder.isEmpty() && holder != role)
            throw DbError(QStringLiteral("У установки «%1» уже есть роль %2").arg(installation, holder));
        exec(c, QStringLiteral("select set_config('voren.role', ?, true), set_config('voren.verifier', ?, true)"),
             {role, verifier});
        exec(c, QStringLiteral("DO $$ BEGIN EXECUTE format(CASE WHEN EXISTS (SELECT 1 FROM pg_roles"
                               " WHERE rolname = current_setting('voren.role')) THEN 'ALTER ROLE %I LOGIN PASSWORD %L'"
                               " ELSE 'CREATE ROLE %I LOGIN PASSWORD %L' END,"
                               " current_setting('voren.role'), current_setting('voren.verifier')); END $$"));
        exec(c, QStringLiteral("select set_config('voren.verifier', '', true)"));
        exec(c, QStringLiteral("insert into installations (rolname, ustanovka) values (?, ?)"
                               " on conflict (rolname) do update set ustanovka = excluded.ustanovka"),
             {role, installation});
        grantRole(c, role);
    });
}

QString connectedInstallation(QSqlDatabase &c)
{
    if (!serverSchemaCurrent(c))
        return {};
    QSqlQuery q = exec(c, QStringLiteral("select ustanovka from installations where rolname = current_user"));
    return q.next() ? q.value(0).toString() : QString();
}

} // namespace db

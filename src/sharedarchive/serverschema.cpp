#include "sharedarchive/serverschema.h"
#include "db/database.h"
#include "db/schema.h"
#include "sharedarchive/server.h"
#include "trail/servertrail.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>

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
    "CREATE TABLE product (Pr_code SERIAL PRIMARY KEY, Pr_name TEXT NOT NULL UNIQUE, active INTEGER NOT NULL DEFAULT 1)",
    "CREATE TABLE operator (Op_code SERIAL PRIMARY KEY, Op_name TEXT NOT NULL UNIQUE, active INTEGER NOT NULL DEFAULT 1)",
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

// The role that owns the archive's tables, its trail and their functions:
// no one logs in as it. The group role every installation's login belongs
// to, holding exactly what the program needs.
const char *const kOwnerRole = "voren_owner";
const char *const kInstallationGroup = "voren_installation";

// Who may do what. Every statement may run again on a schema that has it
// (the upgrade of an older server runs them all). "@S" is the archive's
// schema; functions pin their search_path to it with pg_temp last.
const char *const kRules[] = {
    // How far a chamber may be from a template's temperature while it heats.
    "ALTER TABLE @S.gost ADD COLUMN IF NOT EXISTS tempdopusk DOUBLE PRECISION NOT NULL DEFAULT 2",
    // Within what the template wizard offers, whoever adds the row (rows
    // from before the rule are left as they are).
    "DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_constraint WHERE conname = 'gost_tempdopusk_range'"
    " AND conrelid = '@S.gost'::regclass) THEN ALTER TABLE @S.gost ADD CONSTRAINT gost_tempdopusk_range"
    " CHECK (tempdopusk > 0 AND tempdopusk <= 50) NOT VALID; END IF; END $$",
    // The record of each result's test, sent with it: the verdict on the
    // method's conditions (1 met, 0 broken, 2 not checked), its reasons
    // and the whole record.
    "ALTER TABLE @S.analizy ADD COLUMN IF NOT EXISTS usloviya SMALLINT, ADD COLUMN IF NOT EXISTS prichina TEXT,"
    " ADD COLUMN IF NOT EXISTS zapis JSONB",
    "DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_constraint WHERE conname = 'analizy_usloviya_known'"
    " AND conrelid = '@S.analizy'::regclass) THEN ALTER TABLE @S.analizy ADD CONSTRAINT analizy_usloviya_known"
    " CHECK (usloviya IN (0, 1, 2)) NOT VALID; END IF; END $$",
    // A row added by an installation's login carries that installation's
    // name; a login that is no installation's (the administrator's) may not
    // write under the name of one. A key deleted before is not taken back.
    "CREATE OR REPLACE FUNCTION @S.voren_ustanovka() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER"
    " SET search_path = @S, pg_temp AS $$"
    " DECLARE mine TEXT;"
    " BEGIN"
    "  IF EXISTS (SELECT 1 FROM @S.deleted_keys d WHERE d.ukey = NEW.ukey) THEN RETURN NULL; END IF;"
    "  SELECT i.ustanovka INTO mine FROM @S.installations i WHERE i.rolname = session_user;"
    "  IF mine IS NOT NULL THEN NEW.ustanovka := mine; RETURN NEW; END IF;"
    "  IF EXISTS (SELECT 1 FROM @S.installations i WHERE i.ustanovka = NEW.ustanovka) THEN"
    "   RAISE EXCEPTION 'Результаты установки «%» вносит в общий архив только её собственная роль', NEW.ustanovka"
    "    USING ERRCODE = 'insufficient_privilege';"
    "  END IF;"
    "  RETURN NEW;"
    " END $$",
    "DROP FUNCTION IF EXISTS @S.voren_analizy_ustanovka() CASCADE",
    "DROP TRIGGER IF EXISTS analizy_ustanovka ON @S.analizy",
    "CREATE TRIGGER analizy_ustanovka BEFORE INSERT ON @S.analizy FOR EACH ROW EXECUTE FUNCTION @S.voren_ustanovka()",
    // The one way an installation deletes a result: its own, with a reason,
    // which goes into the trail row.
    "CREATE OR REPLACE FUNCTION @S.voren_delete_result(p_id BIGINT, p_reason TEXT) RETURNS BOOLEAN"
    " LANGUAGE plpgsql SECURITY DEFINER SET search_path = @S, pg_temp AS $$"
    " DECLARE mine TEXT; holder TEXT;"
    " BEGIN"
    "  IF coalesce(btrim(p_reason), '') = '' THEN"
    "   RAISE EXCEPTION 'Не указана причина удаления' USING ERRCODE = 'check_violation';"
    "  END IF;"
    "  mine := coalesce((SELECT i.ustanovka FROM @S.installations i WHERE i.rolname = session_user),"
    "                   nullif(current_setting('voren.installation', true), ''));"
    "  SELECT a.ustanovka INTO holder FROM @S.analizy a WHERE a.id = p_id FOR UPDATE;"
    "  IF NOT FOUND THEN RETURN false; END IF;"
    "  IF holder IS DISTINCT FROM mine THEN"
    "   RAISE EXCEPTION 'Эту запись внесла в общий архив другая установка («%»)', holder"
    "    USING ERRCODE = 'insufficient_privilege';"
    "  END IF;"
    "  PERFORM set_config('voren.reason', p_reason, true);"
    "  DELETE FROM @S.analizy WHERE id = p_id;"
    "  PERFORM set_config('voren.reason', '', true);"
    "  RETURN true;"
    " END $$",
    // Maps a login to an installation, once: for an administrator (CREATEROLE)
    // and only a plain login of the installations' group.
    "CREATE OR REPLACE FUNCTION @S.voren_register_installation(p_role TEXT, p_name TEXT) RETURNS void"
    " LANGUAGE plpgsql SECURITY DEFINER SET search_path = @S, pg_temp AS $$"
    " DECLARE r RECORD; held TEXT;"
    " BEGIN"
    "  IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_roles a WHERE a.rolname = session_user"
    "                 AND (a.rolsuper OR a.rolcreaterole)) THEN"
    "   RAISE EXCEPTION 'Установки вносит только администратор с правом CREATEROLE'"
    "    USING ERRCODE = 'insufficient_privilege';"
    "  END IF;"
    "  IF coalesce(btrim(p_name), '') = '' THEN"
    "   RAISE EXCEPTION 'Не задано имя установки' USING ERRCODE = 'check_violation';"
    "  END IF;"
    "  SELECT * INTO r FROM pg_catalog.pg_roles a WHERE a.rolname = p_role;"
    "  IF NOT FOUND OR NOT r.rolcanlogin OR r.rolsuper OR r.rolcreaterole OR r.rolcreatedb OR r.rolbypassrls"
    "     OR NOT pg_catalog.pg_has_role(p_role, 'voren_installation', 'MEMBER')"
    "     OR pg_catalog.pg_has_role(p_role, 'voren_owner', 'MEMBER') THEN"
    "   RAISE EXCEPTION 'Роль % не годится для установки: нужен простой вход из группы voren_installation', p_role"
    "    USING ERRCODE = 'insufficient_privilege';"
    "  END IF;"
    "  SELECT i.ustanovka INTO held FROM @S.installations i WHERE i.rolname = p_role;"
    "  IF held IS NOT NULL THEN"
    "   IF held = p_name THEN RETURN; END IF;"
    "   RAISE EXCEPTION 'Роль % уже принадлежит установке «%»', p_role, held USING ERRCODE = 'unique_violation';"
    "  END IF;"
    "  INSERT INTO @S.installations (rolname, ustanovka) VALUES (p_role, p_name);"
    " END $$",
    // Row level security: a login that reaches the table directly (the
    // installations delete only through voren_delete_result) deletes only
    // its installation's rows.
    "ALTER TABLE @S.analizy ENABLE ROW LEVEL SECURITY",
    "DROP POLICY IF EXISTS analizy_read ON @S.analizy",
    "CREATE POLICY analizy_read ON @S.analizy FOR SELECT USING (true)",
    "DROP POLICY IF EXISTS analizy_add ON @S.analizy",
    "CREATE POLICY analizy_add ON @S.analizy FOR INSERT WITH CHECK (true)",
    "DROP POLICY IF EXISTS analizy_delete_own ON @S.analizy",
    "CREATE POLICY analizy_delete_own ON @S.analizy FOR DELETE USING (ustanovka ="
    " (SELECT i.ustanovka FROM @S.installations i WHERE i.rolname = session_user))",
};

// What the installations' group may do, and nothing more: read, add
// results, list entries and templates, switch list entries and templates
// off, delete its own results through the function. No right that lets a
// login take a lock that stops another's reads (LOCK TABLE beyond ROW
// EXCLUSIVE needs UPDATE, DELETE or TRUNCATE on the whole table).
const char *const kGrants[] = {
    "REVOKE ALL ON @S.analizy, @S.product, @S.operator, @S.gost, @S.installations, @S.audit, @S.deleted_keys,"
    " @S.qryarxiv FROM PUBLIC",
    "GRANT SELECT ON @S.analizy, @S.product, @S.operator, @S.gost, @S.qryarxiv, @S.installations, @S.audit"
    " TO voren_installation",
    "GRANT INSERT ON @S.analizy, @S.product, @S.operator, @S.gost TO voren_installation",
    "GRANT UPDATE (active) ON @S.product, @S.operator, @S.gost TO voren_installation",
    "DO $$ BEGIN EXECUTE format('GRANT USAGE ON SEQUENCE %s, %s, %s TO voren_installation',"
    " pg_get_serial_sequence('@S.analizy', 'id'), pg_get_serial_sequence('@S.product', 'pr_code'),"
    " pg_get_serial_sequence('@S.operator', 'op_code')); END $$",
    "REVOKE ALL ON FUNCTION @S.voren_trail(), @S.voren_guard(), @S.voren_ustanovka(),"
    " @S.voren_delete_result(BIGINT, TEXT), @S.voren_register_installation(TEXT, TEXT) FROM PUBLIC",
    "GRANT EXECUTE ON FUNCTION @S.voren_delete_result(BIGINT, TEXT) TO voren_installation",
    "GRANT EXECUTE ON FUNCTION @S.voren_register_installation(TEXT, TEXT) TO PUBLIC",
    // No login but a superuser makes objects in the schema or temporary
    // tables in the database.
    "REVOKE CREATE ON SCHEMA @S FROM PUBLIC",
    // The schema's objects are reached by the owner's functions and the
    // installations' logins also in a schema that grants PUBLIC nothing.
    "GRANT USAGE ON SCHEMA @S TO voren_owner, voren_installation",
    "DO $$ BEGIN EXECUTE format('REVOKE TEMPORARY ON DATABASE %I FROM PUBLIC', current_database()); END $$",
    // The tables, the trail and their functions belong to the owner role.
    "DO $$ DECLARE r RECORD; BEGIN"
    " FOR r IN SELECT c.oid::regclass AS n FROM pg_catalog.pg_class c"
    "  WHERE c.relnamespace = '@S'::regnamespace AND c.relkind IN ('r', 'v')"
    "  AND c.relname IN ('analizy', 'product', 'operator', 'gost', 'installations', 'audit', 'deleted_keys', 'qryarxiv')"
    " LOOP EXECUTE format('ALTER TABLE %s OWNER TO voren_owner', r.n); END LOOP;"
    " FOR r IN SELECT p.oid::regprocedure AS f FROM pg_catalog.pg_proc p"
    "  WHERE p.pronamespace = '@S'::regnamespace AND p.proname IN ('voren_trail', 'voren_guard',"
    "  'voren_ustanovka', 'voren_delete_result', 'voren_register_installation')"
    " LOOP EXECUTE format('ALTER FUNCTION %s OWNER TO voren_owner', r.f); END LOOP;"
    " END $$",
    // Only a superuser changes the schema of the archive's database: the
    // owner role, and whoever may act as it, cannot disable, drop or replace
    // the trail, its triggers or the rules above. This function stays the
    // superuser's, so that nobody else can replace it.
    "CREATE OR REPLACE FUNCTION @S.voren_guard_ddl() RETURNS event_trigger LANGUAGE plpgsql"
    " SET search_path = pg_catalog, pg_temp AS $$"
    " BEGIN"
    "  IF NOT coalesce((SELECT r.rolsuper FROM pg_catalog.pg_roles r WHERE r.rolname = current_user), false) THEN"
    "   RAISE EXCEPTION 'Схему базы общего архива меняет только суперпользователь (%)', tg_tag"
    "    USING ERRCODE = 'insufficient_privilege';"
    "  END IF;"
    " END $$",
    "REVOKE ALL ON FUNCTION @S.voren_guard_ddl() FROM PUBLIC",
    "DROP EVENT TRIGGER IF EXISTS voren_guard_ddl",
    "CREATE EVENT TRIGGER voren_guard_ddl ON ddl_command_start EXECUTE FUNCTION @S.voren_guard_ddl()",
};

// An installation's login: a member of the group, with time-outs so that a
// transaction it leaves open neither waits nor holds for long. (Role
// membership and role settings are the server's, not the database's: an
// administrator with CREATEROLE may set them.)
const char *const kInstallationLogin[] = {
    "DO $$ DECLARE r TEXT := current_setting('voren.role'); BEGIN"
    " EXECUTE format('GRANT voren_installation TO %I', r);"
    " EXECUTE format('ALTER ROLE %I SET idle_in_transaction_session_timeout = ''60s''', r);"
    " EXECUTE format('ALTER ROLE %I SET lock_timeout = ''10s''', r);"
    " END $$",
};

// A login of an older version had its rights granted directly: taken back,
// it keeps only the group's (a superuser's upgrade runs this).
const char *const kOlderLoginRights =
    "DO $$ DECLARE r TEXT := current_setting('voren.role'); BEGIN"
    " EXECUTE format('REVOKE ALL ON @S.analizy, @S.product, @S.operator, @S.gost, @S.installations, @S.audit,"
    " @S.qryarxiv FROM %I', r);"
    " END $$";

const char *const kDropSchema[] = {
    "DROP EVENT TRIGGER IF EXISTS voren_guard_ddl",
    "DROP TABLE IF EXISTS @S.audit",
    "DROP TABLE IF EXISTS @S.deleted_keys",
    "DROP VIEW IF EXISTS @S.qryArxiv",
    "DROP TABLE IF EXISTS @S.Analizy",
    "DROP TABLE IF EXISTS @S.product",
    "DROP TABLE IF EXISTS @S.operator",
    "DROP TABLE IF EXISTS @S.gost",
    "DROP TABLE IF EXISTS @S.installations", // after the rules of Analizy that read it
};

// The archive's schema, quoted, for the statements' "@S".
QString archiveSchema(QSqlDatabase &c)
{
    QSqlQuery q = exec(c, QStringLiteral("select quote_ident(current_schema())"));
    if (!q.next() || q.value(0).isNull())
        throw DbError(QStringLiteral("На сервере не выбрана схема для общего архива (search_path)"));
    return q.value(0).toString();
}

void run(QSqlDatabase &c, const QString &schema, QString sql)
{
    exec(c, sql.replace(QStringLiteral("@S"), schema));
}

template <typename List> void runAll(QSqlDatabase &c, const QString &schema, const List &list)
{
    for (const auto &sql : list)
        run(c, schema, QString(sql));
}

// Creating or changing the schema: a superuser's work, so that the trail is
// out of every other login's reach.
void requireSuperuser(QSqlDatabase &c)
{
    QSqlQuery q = exec(c, QStringLiteral("select rolsuper from pg_catalog.pg_roles where rolname = current_user"));
    if (!q.next() || !q.value(0).toBool())
        throw DbError(QStringLiteral(
            "Схему общего архива создаёт и обновляет только суперпользователь PostgreSQL (например, postgres):"
            " таблицы и журнал удалений получает роль voren_owner, под которой никто не входит"));
}

// The owner role and the installations' group, made once per server; a
// role of that name that can log in is not taken.
void ensureArchiveRoles(QSqlDatabase &c)
{
    for (const char *role : {kOwnerRole, kInstallationGroup}) {
        exec(c, QStringLiteral("select set_config('voren.role', ?, true)"), {QString::fromLatin1(role)});
        exec(c, QStringLiteral("DO $$ BEGIN EXECUTE format('CREATE ROLE %I NOLOGIN', current_setting('voren.role'));"
                               " EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END $$"));
        QSqlQuery q = exec(c, QStringLiteral("select rolcanlogin or rolsuper or rolcreaterole from pg_catalog.pg_roles"
                                             " where rolname = ?"),
                           {QString::fromLatin1(role)});
        if (!q.next() || q.value(0).toBool())
            throw DbError(QStringLiteral("Роль %1 на сервере может входить или имеет особые права:"
                                         " общий архив ей не передаётся")
                              .arg(QString::fromLatin1(role)));
    }
}

void grantInstallationLogin(QSqlDatabase &c, const QString &schema, const QString &role)
{
    exec(c, QStringLiteral("select set_config('voren.role', ?, true)"), {role});
    runAll(c, schema, kInstallationLogin);
}

void applyRules(QSqlDatabase &c, const QString &schema)
{
    ensureArchiveRoles(c);
    run(c, schema, QStringLiteral("CREATE TABLE IF NOT EXISTS @S.installations (rolname TEXT PRIMARY KEY,"
                                  " ustanovka TEXT NOT NULL UNIQUE)"));
    // Lists are switched off, never renamed or deleted: a result archived
    // earlier reads what it read. (An older schema gains the flag.)
    run(c, schema, QStringLiteral("ALTER TABLE @S.product ADD COLUMN IF NOT EXISTS active INTEGER NOT NULL DEFAULT 1"));
    run(c, schema, QStringLiteral("ALTER TABLE @S.operator ADD COLUMN IF NOT EXISTS active INTEGER NOT NULL DEFAULT 1"));
    // The trail first: the rules' functions read deleted_keys.
    runAll(c, schema, trail::serverTrailStatements());
    runAll(c, schema, kRules);
    runAll(c, schema, kGrants);
}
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
        if (serverSchemaExists(c) && !replace) {
            result = ServerSchemaResult::Exists;
            return;
        }
        requireSuperuser(c);
        const QString schema = archiveSchema(c);
        if (serverSchemaExists(c))
            runAll(c, schema, kDropSchema);
        for (const char *sql : kServerSchema)
            exec(c, QString::fromUtf8(sql));
        insertStandardTemplates(c);
        applyRules(c, schema);
    });
    return result;
}

void upgradeServerSchema(QSqlDatabase &c)
{
    inTransaction(c, [&] {
        exec(c, QStringLiteral("select pg_advisory_xact_lock(805318)"));
        exec(c, QStringLiteral("set local client_min_messages = warning"));
        if (!serverSchemaExists(c))
            throw DbError(QStringLiteral("На сервере нет общего архива: сначала ulma-db create --server"));
        requireSuperuser(c);
        const QString schema = archiveSchema(c);
        applyRules(c, schema);
        // Logins made by an older version: their direct rights are taken
        // back, they join the group.
        QStringList roles;
        QSqlQuery q = exec(c, QStringLiteral("select i.rolname from installations i"
                                             " join pg_catalog.pg_roles r on r.rolname = i.rolname order by 1"));
        while (q.next())
            roles << q.value(0).toString();
        q = QSqlQuery();
        for (const QString &role : roles) {
            grantInstallationLogin(c, schema, role);
            run(c, schema, QString::fromLatin1(kOlderLoginRights));
        }
    });
}

bool serverHasTemplateTolerance(QSqlDatabase &c)
{
    QSqlQuery q = exec(c, QStringLiteral("select exists (select 1 from pg_catalog.pg_attribute"
                                         " where attrelid = to_regclass('gost') and attname = 'tempdopusk'"
                                         " and not attisdropped)"));
    return q.next() && q.value(0).toBool();
}

bool serverHasTestRecords(QSqlDatabase &c)
{
    QSqlQuery q = exec(c, QStringLiteral("select exists (select 1 from pg_catalog.pg_attribute"
                                         " where attrelid = to_regclass('analizy') and attname = 'zapis'"
                                         " and not attisdropped)"));
    return q.next() && q.value(0).toBool();
}

bool archiveKeepsTestRecords()
{
    if (!archiveShared())
        return true;
    // Only a yes is kept: a server upgraded meanwhile is seen at the next asking.
    static QMutex lock;
    static QSet<QString> keeping;
    const QString service = sharedService();
    {
        QMutexLocker held(&lock);
        if (keeping.contains(service))
            return true;
    }
    QSqlDatabase c = serverConnection();
    if (!serverHasTestRecords(c))
        return false;
    QMutexLocker held(&lock);
    keeping.insert(service);
    return true;
}

bool serverSchemaCurrent(QSqlDatabase &c)
{
    QSqlQuery q = exec(c, QStringLiteral("select to_regprocedure('voren_delete_result(bigint, text)') is not null"
                                         " and to_regclass('deleted_keys') is not null"));
    return q.next() && q.value(0).toBool();
}

bool validRoleName(const QString &role)
{
    // Anchored to the very end: "$" alone would let a final line break through.
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral("[a-z][a-z0-9_]{0,62}")));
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
        QSqlQuery q = exec(c, QStringLiteral("select rolsuper or rolcreaterole, rolname from pg_catalog.pg_roles"
                                             " where rolname = current_user"));
        if (!q.next() || !q.value(0).toBool())
            throw DbError(QStringLiteral("Вход %1 не может создавать роли: администратору общего архива нужно право"
                                         " CREATEROLE (ALTER ROLE %1 CREATEROLE от имени суперпользователя)")
                              .arg(q.value(1).toString()));
        q = exec(c, QStringLiteral("select exists (select 1 from pg_catalog.pg_roles where rolname = ?),"
                                   " (select ustanovka from installations where rolname = ?),"
                                   " (select rolname from installations where ustanovka = ?)"),
                 {role, role, installation});
        q.next();
        const bool exists = q.value(0).toBool();
        const QString mappedTo = q.value(1).toString(), holder = q.value(2).toString();
        q = QSqlQuery();
        if (exists && mappedTo.isEmpty())
            throw DbError(QStringLiteral("Роль %1 уже есть на сервере и не принадлежит установке:"
                                         " её пароль не меняется").arg(role));
        if (!mappedTo.isEmpty() && mappedTo != installation)
            throw DbError(QStringLiteral("Роль %1 уже принадлежит установке «%2»; установка роли не меняет")
                              .arg(role, mappedTo));
        if (!holder.isEmpty() && holder != role)
            throw DbError(QStringLiteral("У установки «%1» уже есть роль %2").arg(installation, holder));
        // The verifier travels in a setting of this transaction only; a
        // failure is told without the statement, which would show it.
        try {
            exec(c, QStringLiteral("select set_config('voren.role', ?, true), set_config('voren.verifier', ?, true)"),
                 {role, verifier});
            exec(c, QStringLiteral("DO $$ BEGIN EXECUTE format(CASE WHEN EXISTS (SELECT 1 FROM pg_catalog.pg_roles"
                                   " WHERE rolname = current_setting('voren.role')) THEN 'ALTER ROLE %I LOGIN PASSWORD %L'"
                                   " ELSE 'CREATE ROLE %I LOGIN PASSWORD %L' END,"
                                   " current_setting('voren.role'), current_setting('voren.verifier')); END $$"));
            exec(c, QStringLiteral("select set_config('voren.verifier', '', true)"));
        } catch (const DbError &) {
            throw DbError(QStringLiteral("Сервер не дал создать роль %1 или сменить её пароль"
                                         " (нужно право CREATEROLE)").arg(role));
        }
        const QString schema = archiveSchema(c);
        grantInstallationLogin(c, schema, role);
        exec(c, QStringLiteral("select voren_register_installation(?, ?)"), {role, installation});
    });
}

} // namespace db

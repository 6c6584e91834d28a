/*
 * Builds the SQL that sets up the deletion trail on the shared archive's server. The output is a
 * fixed sequence of statements, followed by guard triggers generated for each guarded table and
 * trail triggers for product and operator. The order matters: tables come before the functions
 * that write into them, and both functions exist before any trigger that runs them. Each trigger
 * is dropped before it is created, and every statement uses IF NOT EXISTS, OR REPLACE, IF EXISTS
 * or ON CONFLICT DO NOTHING, so the whole list can run again on an existing schema. The audit
 * guard lets an insert through only when pg_trigger_depth() exceeds 1, which holds for
 * voren_trail()'s insert and never for a direct one.
 */
#include "trail/servertrail.h"

namespace trail {

namespace {
const char *const kStatements[] = {
    "CREATE TABLE IF NOT EXISTS @S.audit (id BIGSERIAL PRIMARY KEY, at TIMESTAMPTZ NOT NULL DEFAULT now(),"
    " os_user TEXT NOT NULL DEFAULT '', installation TEXT NOT NULL DEFAULT '',"
    " db_user TEXT NOT NULL DEFAULT session_user, action TEXT NOT NULL, data TEXT NOT NULL)",
    "ALTER TABLE @S.audit ADD COLUMN IF NOT EXISTS reason TEXT NOT NULL DEFAULT ''",
    // Keys of deleted results; filled from an older trail on upgrade.
    "CREATE TABLE IF NOT EXISTS @S.deleted_keys (ukey TEXT PRIMARY KEY)",
    "INSERT INTO @S.deleted_keys (ukey) SELECT DISTINCT a.data::jsonb ->> 'ukey' FROM @S.audit a"
    " WHERE a.action = 'delete-result' AND a.data::jsonb ->> 'ukey' IS NOT NULL ON CONFLICT DO NOTHING",

    // The trail's one writer. It runs as the tables' owner; the names of the
    // deleted result's product, operator and method go with the row, as
    // they read when it was deleted.
    "CREATE OR REPLACE FUNCTION @S.voren_trail() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER"
    " SET search_path = @S, pg_temp AS $$"
    " DECLARE act TEXT; row JSONB;"
    " BEGIN"
    "  IF TG_TABLE_NAME = 'analizy' THEN"
    "   act := 'delete-result';"
    "   row := to_jsonb(OLD) || jsonb_build_object("
    "    'pr_name', (SELECT p.pr_name FROM @S.product p WHERE p.pr_code = OLD.product),"
    "    'op_name', (SELECT o.op_name FROM @S.operator o WHERE o.op_code = OLD.operator),"
    "    'namegost', (SELECT g.namegost FROM @S.gost g WHERE g.idgost = OLD.gost LIMIT 1));"
    "   INSERT INTO @S.deleted_keys (ukey) VALUES (OLD.ukey) ON CONFLICT DO NOTHING;"
    "  ELSIF TG_TABLE_NAME = 'gost' THEN"
    "   act := 'deactivate-template'; row := to_jsonb(OLD);"
    "  ELSE"
    "   act := 'deactivate-' || TG_TABLE_NAME; row := to_jsonb(OLD);"
    "  END IF;"
    "  INSERT INTO @S.audit (at, os_user, installation, db_user, action, data, reason) VALUES (now(),"
    "   coalesce(nullif(current_setting('voren.os_user', true), ''), '?'),"
    "   coalesce((SELECT i.ustanovka FROM @S.installations i WHERE i.rolname = session_user),"
    "    nullif(current_setting('voren.installation', true), ''), session_user),"
    "   session_user, act, row::text, coalesce(current_setting('voren.reason', true), ''));"
    "  RETURN NULL;"
    " END $$",
    // The older writers, replaced by voren_trail().
    "DROP FUNCTION IF EXISTS @S.voren_audit_write(TEXT, TEXT) CASCADE",
    "DROP FUNCTION IF EXISTS @S.voren_audit_result() CASCADE",
    "DROP FUNCTION IF EXISTS @S.voren_audit_template() CASCADE",
    "DROP FUNCTION IF EXISTS @S.voren_audit_refuse() CASCADE",

    // Refuses what would change a record behind the trail's back. A trail
    // row may be added only from within a trigger (the writer above): a
    // direct insert, whoever makes it, is refused.
    "CREATE OR REPLACE FUNCTION @S.voren_guard() RETURNS trigger LANGUAGE plpgsql"
    " SET search_path = @S, pg_temp AS $$"
    " BEGIN"
    "  IF TG_TABLE_NAME = 'audit' THEN"
    "   IF TG_OP = 'INSERT' AND pg_trigger_depth() > 1 THEN RETURN NEW; END IF;"
    "   RAISE EXCEPTION 'Журнал удалений ведёт только сервер: его записи нельзя добавить, изменить или удалить'"
    "    USING ERRCODE = 'insufficient_privilege';"
    "  END IF;"
    "  IF TG_OP = 'UPDATE' AND TG_TABLE_NAME IN ('product', 'operator', 'gost')"
    "     AND (to_jsonb(NEW) - 'active') = (to_jsonb(OLD) - 'active') THEN"
    "   RETURN NEW;"
    "  END IF;"
    "  RAISE EXCEPTION 'Записи общего архива не изменяются и не удаляются (% %): результаты удаляет"
    " voren_delete_result, справочники и шаблоны только пополняются и отключаются', TG_OP, TG_TABLE_NAME"
    "   USING ERRCODE = 'insufficient_privilege';"
    " END $$",

    "DROP TRIGGER IF EXISTS audit_append_only ON @S.audit",
    "DROP TRIGGER IF EXISTS audit_no_truncate ON @S.audit",
    "DROP TRIGGER IF EXISTS audit_guard ON @S.audit",
    "CREATE TRIGGER audit_guard BEFORE INSERT OR UPDATE OR DELETE ON @S.audit FOR EACH ROW"
    " EXECUTE FUNCTION @S.voren_guard()",
    "CREATE TRIGGER audit_no_truncate BEFORE TRUNCATE ON @S.audit FOR EACH STATEMENT EXECUTE FUNCTION @S.voren_guard()",

    "DROP TRIGGER IF EXISTS analizy_audit ON @S.analizy",
    "CREATE TRIGGER analizy_audit AFTER DELETE ON @S.analizy FOR EACH ROW EXECUTE FUNCTION @S.voren_trail()",
    "DROP TRIGGER IF EXISTS analizy_guard ON @S.analizy",
    "CREATE TRIGGER analizy_guard BEFORE UPDATE ON @S.analizy FOR EACH ROW EXECUTE FUNCTION @S.voren_guard()",
    "DROP TRIGGER IF EXISTS analizy_no_truncate ON @S.analizy",
    "CREATE TRIGGER analizy_no_truncate BEFORE TRUNCATE ON @S.analizy FOR EACH STATEMENT"
    " EXECUTE FUNCTION @S.voren_guard()",

    "DROP TRIGGER IF EXISTS gost_audit ON @S.gost",
    "CREATE TRIGGER gost_audit AFTER UPDATE OF active ON @S.gost FOR EACH ROW"
    " WHEN (OLD.active = 1 AND NEW.active IS DISTINCT FROM 1) EXECUTE FUNCTION @S.voren_trail()",
};

// The lists, the templates and the installations' map: guarded alike.
const char *const kGuarded[] = {"product", "operator", "gost", "installations"};
} // namespace

// The fixed statements go first, so voren_guard() and voren_trail() exist before the generated
// CREATE TRIGGER statements run. "@S" is left in place for the caller to replace.
QStringList serverTrailStatements()
{
    QStringList out;
    for (const char *sql : kStatements)
        out << QString::fromUtf8(sql);
    // Each guarded table gets a row trigger on UPDATE or DELETE and a statement trigger on
    // TRUNCATE. For product, operator and gost, voren_guard() lets an UPDATE pass only when the
    // row's JSON without its active key is the same before and after. A DELETE, a TRUNCATE or any
    // UPDATE of installations raises insufficient_privilege. Inserts are not guarded here.
    for (const char *t : kGuarded) {
        const QString table = QString::fromLatin1(t);
        // With "gost" this yields "DROP TRIGGER IF EXISTS gost_guard ON @S.gost", then the
        // matching CREATE.
        out << QStringLiteral("DROP TRIGGER IF EXISTS %1_guard ON @S.%1").arg(table)
            << QStringLiteral("CREATE TRIGGER %1_guard BEFORE UPDATE OR DELETE ON @S.%1 FOR EACH ROW"
                              " EXECUTE FUNCTION @S.voren_guard()")
                   .arg(table)
            << QStringLiteral("DROP TRIGGER IF EXISTS %1_no_truncate ON @S.%1").arg(table)
            << QStringLiteral("CREATE TRIGGER %1_no_truncate BEFORE TRUNCATE ON @S.%1 FOR EACH STATEMENT"
                              " EXECUTE FUNCTION @S.voren_guard()")
                   .arg(table);
    }
    // These fire only when active goes from 1 to anything else, null included, as in the gost
    // trigger of the fixed list. voren_trail() records the action as "deactivate-" plus the table
    // name, giving "deactivate-product" or "deactivate-operator".
    for (const char *t : {"product", "operator"}) {
        const QString table = QString::fromLatin1(t);
        out << QStringLiteral("DROP TRIGGER IF EXISTS %1_audit ON @S.%1").arg(table)
            << QStringLiteral("CREATE TRIGGER %1_audit AFTER UPDATE OF active ON @S.%1 FOR EACH ROW"
                              " WHEN (OLD.active = 1 AND NEW.active IS DISTINCT FROM 1)"
                              " EXECUTE FUNCTION @S.voren_trail()")
                   .arg(table);
    }
    return out;
}

} // namespace trail

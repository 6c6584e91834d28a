#pragma once
// The statements of the archive table, its date index and the view qryArxiv,
// shared by the creation of a new database and the upgrade of an older one.
namespace db::sql {

// The layout the program writes and expects (PRAGMA user_version).
constexpr int kSchemaVersion = 2;

// Vlaznost and dW: per cent, rounded to four decimals when written.
// Data: "yyyy-MM-dd HH:mm:ss", so text order is time order.
inline constexpr const char *kAnalizyTable =
    "CREATE TABLE Analizy (id INTEGER PRIMARY KEY AUTOINCREMENT, Np VARCHAR(50), Data TEXT,"
    " Product INTEGER NOT NULL REFERENCES product (Pr_code) ON DELETE RESTRICT,"
    " Gost INTEGER,"
    " Operator INTEGER NOT NULL REFERENCES operator (Op_code) ON DELETE RESTRICT,"
    " Vlaznost REAL, dW REAL)";

// Serves the date filter and the newest-first order (the rowid id is the
// index's last key, so "Data desc, id desc" needs no sort).
inline constexpr const char *kAnalizyIndex = "CREATE INDEX Analizy_Data ON Analizy (Data)";

// Seven columns in the export's order; a row whose method identifier no
// template has shows "Ошибка" as its method.
inline constexpr const char *kArxivView =
    "CREATE VIEW qryArxiv AS SELECT a.Data AS Data, a.Np AS Np, o.Op_name AS Op_name,"
    " p.Pr_name AS Pr_name, a.Vlaznost AS Vlaznost, a.dW AS dW,"
    " coalesce(g.namegost, 'Ошибка') AS namegost"
    " FROM Analizy a LEFT JOIN operator o ON o.Op_code = a.Operator"
    " LEFT JOIN product p ON p.Pr_code = a.Product"
    " LEFT JOIN gost g ON g.idgost = a.Gost";

// The audit trail: one row per deleted archive result or deactivated
// template, written in the same transaction as the change. at: local time
// "yyyy-MM-dd HH:mm:ss"; os_user: who ran the program; installation: the
// name this installation writes under; action: "delete-result" or
// "deactivate-template"; data: the whole row as it was, as JSON text;
// reason: why the operator deleted it (empty for a template).
inline constexpr const char *kAuditTable =
    "CREATE TABLE IF NOT EXISTS audit (id INTEGER PRIMARY KEY AUTOINCREMENT, at TEXT NOT NULL,"
    " os_user TEXT NOT NULL, installation TEXT NOT NULL, action TEXT NOT NULL, data TEXT NOT NULL,"
    " reason TEXT NOT NULL DEFAULT '')";
// A trail of a file made before deletions carried a reason.
inline constexpr const char *kAuditReason = "ALTER TABLE audit ADD COLUMN reason TEXT NOT NULL DEFAULT ''";

// The trail is only appended to: a change or a removal of a row is refused.
inline constexpr const char *kAuditNoUpdate =
    "CREATE TRIGGER IF NOT EXISTS audit_no_update BEFORE UPDATE ON audit"
    " BEGIN SELECT RAISE(ABORT, 'Журнал удалений только пополняется: запись изменить нельзя'); END";
inline constexpr const char *kAuditNoDelete =
    "CREATE TRIGGER IF NOT EXISTS audit_no_delete BEFORE DELETE ON audit"
    " BEGIN SELECT RAISE(ABORT, 'Журнал удалений только пополняется: запись удалить нельзя'); END";
// INSERT OR REPLACE would remove the row it replaces without firing the
// delete trigger: an insert onto a key the trail holds is refused first.
inline constexpr const char *kAuditNoReplace =
    "CREATE TRIGGER IF NOT EXISTS audit_no_replace BEFORE INSERT ON audit"
    " WHEN EXISTS (SELECT 1 FROM audit WHERE id = NEW.id)"
    " BEGIN SELECT RAISE(ABORT, 'Журнал удалений только пополняется: запись заменить нельзя'); END";

} // namespace db::sql

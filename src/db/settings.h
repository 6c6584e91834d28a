#pragma once
#include <QString>

// The settings store on the table perefset: text keys, text values.
// Safe to call from any thread: each thread uses its own connection.
namespace settings {

// The value of the key, or def when the key is missing or held more than once.
// A database failure yields def as well: a setting must never stop the link.
QString getsettings(const QString &name, const QString &def);

// Stores the value under the key, replacing every earlier row of that key.
// Delete and insert run in one transaction, so a failed write leaves the old
// value in place. Throws db::DbError on failure.
void setsettings(const QString &name, const QString &znachenie);

} // namespace settings

namespace settings {
// A boolean setting ("true"/"false" in any case, or a number). A stored value
// with no boolean meaning throws db::DbError naming the key and the value, so
// start-up reports it plainly instead of guessing.
bool getBoolSetting(const QString &name, const QString &def);
} // namespace settings

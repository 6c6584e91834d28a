#include "db/russiancollation.h"

#include <QCollator>
#include <QLocale>
#include <QSqlDriver>
#include <QStringView>
#include <sqlite3.h>

namespace db {

namespace {
// The Russian alphabet has "ё" as a letter of its own between "е" and "ж";
// the standard collation takes it for "е" with a mark ("ёж" before "ель").
// "ё" becomes "е" followed by U+FFFF, which sorts after every letter: after
// all words on "е", before those on "ж".
QString letterYo(QStringView text)
{
    QString out;
    out.reserve(text.size() + 4);
    for (const QChar c : text) {
        if (c == QChar(0x0451) || c == QChar(0x0401)) {
            out += c == QChar(0x0451) ? QChar(0x0435) : QChar(0x0415);
            out += QChar(0xFFFF);
        } else {
            out += c;
        }
    }
    return out;
}

bool hasYo(QStringView text)
{
    return text.contains(QChar(0x0451)) || text.contains(QChar(0x0401));
}

// SQLite hands the texts as UTF-16 in native byte order, the layout of QChar.
int compareRussian(void *arg, int lenA, const void *a, int lenB, const void *b)
{
    const auto *collator = static_cast<const QCollator *>(arg);
    const QStringView left(static_cast<const QChar *>(a), lenA / 2);
    const QStringView right(static_cast<const QChar *>(b), lenB / 2);
    if (hasYo(left) || hasYo(right))
        return collator->compare(letterYo(left), letterYo(right));
    return collator->compare(left, right);
}

void destroyCollator(void *arg)
{
    delete static_cast<QCollator *>(arg);
}
} // namespace

bool registerRussianCollation(QSqlDatabase &connection)
{
    if (!connection.isOpen() || !connection.driver())
        return false;
    const QVariant handle = connection.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return false;
    sqlite3 *engine = *static_cast<sqlite3 *const *>(handle.constData());
    if (!engine)
        return false;
    // One collator per connection: each connection lives on one thread, so
    // the collator is never used from two threads at once.
    auto *collator = new QCollator(QLocale(QLocale::Russian, QLocale::Russia));
    collator->setCaseSensitivity(Qt::CaseInsensitive);
    // On failure SQLite calls the destructor itself.
    return sqlite3_create_collation_v2(engine, "russian", SQLITE_UTF16, collator, compareRussian,
                                       destroyCollator) == SQLITE_OK;
}

} // namespace db

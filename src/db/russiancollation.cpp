#include "db/russiancollation.h"

#include <QCollator>
#include <QLocale>
#include <QSqlDriver>
#include <QStringView>
#include <memory>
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

int compareWith(const QCollator &collator, QStringView left, QStringView right)
{
    if (hasYo(left) || hasYo(right))
        return collator.compare(letterYo(left), letterYo(right));
    return collator.compare(left, right);
}

QCollator *newCollator()
{
    auto *collator = new QCollator(QLocale(QLocale::Russian, QLocale::Russia));
    collator->setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

// SQLite hands the texts as UTF-16 in native byte order, the layout of QChar.
int compareRussian(void *arg, int lenA, const void *a, int lenB, const void *b)
{
    return compareWith(*static_cast<const QCollator *>(arg), QStringView(static_cast<const QChar *>(a), lenA / 2),
                       QStringView(static_cast<const QChar *>(b), lenB / 2));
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
    QCollator *collator = newCollator();
    // On failure SQLite calls the destructor itself.
    return sqlite3_create_collation_v2(engine, "russian", SQLITE_UTF16, collator, compareRussian,
                                       destroyCollator) == SQLITE_OK;
}

bool russianLess(const QString &a, const QString &b)
{
    // A collator of each thread's own: QCollator is not to be shared.
    thread_local const std::unique_ptr<QCollator> collator(newCollator());
    const int c = compareWith(*collator, a, b);
    return c != 0 ? c < 0 : a < b; // names that differ in case only: still an order
}

} // namespace db

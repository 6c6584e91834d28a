#pragma once
// Method templates in the table gost: listing, loading, adding, deactivating
// and the look-ups the loading and processing screens make by name.
// Every value is bound as a parameter, so any name (quotes included) works.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace templates {

struct GostTemplate {
    int idgost = 0;
    QString name;
    int tempPreDry = 0;   // temppodsushki
    int tempDry = 0;      // tempsushki
    int timePreDry = 0;   // timepodsushki
    int timeDry = 0;      // timesushki
    int timeCool = 0;     // timefreeze
    bool usesPreDrying = false; // usedopsushka = 1
    bool twoBottles = false;    // buksacount = 1
    // tempdopusk: how far, either way, a chamber may be from the method's
    // temperature while a heating stage of this method runs.
    double tolerance = 2.0;
};

// A tolerance as stored (a number, or nothing or a text from an older
// file): the default when it is no positive number.
double toleranceOf(const QVariant &stored);

// Names of the active templates in name order. With a shared archive that
// cannot be read (away, or a service without the archive) the names as last
// kept; when none are kept, *unreadable (if given) says so for the
// operator ("Общий архив «…» недоступен: …"), else it is left empty.
QStringList activeNames(QString *unreadable = nullptr);

// The active template of that name; nullopt when there is none.
std::optional<GostTemplate> findActive(const QString &name);

enum class AddResult { Added, Duplicate };

// Adds t under t.name (taken as given) with a new identifier: one more than
// the greatest identifier ever used (deactivated rows included), 1 on an empty
// table. Refuses a name that an active template already has. The new
// identifier goes to *newId when given. Throws db::DbError.
AddResult add(const GostTemplate &t, int *newId = nullptr);

// Deactivates every row of that name; no row is removed. Each active row
// leaves its audit trail row in the same transaction. Throws db::DbError.
void deactivate(const QString &name);

// Defaults of the active template of that name; 0 when there is none.
int preDryTime(const QString &name);
int dryTime(const QString &name);
int coolTime(const QString &name);
bool usesPreDrying(const QString &name);

// The identifier to archive a result under for a method name: the active
// row of that name, else the newest row of that name (a template deleted
// while the sample was in work); nullopt when no row has that name.
std::optional<int> archiveId(const QString &name);

// Method name of an archived identifier, "Ошибка" when no single row has it.
QString nameForArchive(const QVariant &idgost);

} // namespace templates

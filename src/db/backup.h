#pragma once
// Copies of the database file: a consistent copy made by SQLite while the
// program runs (VACUUM INTO, one read transaction), the day's copy in the
// backup folder with the oldest ones pruned, and the newest copy to name
// when the file is found damaged.
#include <QDate>
#include <QString>
#include <QStringList>

namespace backup {

// Settings keys of "Резервные копии": the folder (empty: `backup` beside
// ulma.db) and how many daily copies are kept.
inline constexpr const char *kFolderKey = "backupdir";
inline constexpr const char *kKeepKey = "backupkeep";
inline constexpr int kDefaultKeep = 14;

struct Settings {
    QString folder; // absolute, never empty
    int keep = kDefaultKeep;
};

// `backup` beside the database file.
QString defaultFolder(const QString &dbPath);
// The settings as stored in the database file dbPath (read on a connection
// of their own, any thread); their defaults when a key is missing, a value
// is unusable or the file cannot be read.
Settings read(const QString &dbPath);

// The folder last read or set for this run (the program sets it at start and
// on every save of the settings); defaultFolder of the database until then.
QString configuredFolder();
void setConfiguredFolder(const QString &folder);

// A consistent copy of the database SRC as the new file OUT (refused when
// OUT exists), made through SQLite on a connection of its own while other
// connections may write: first under a temporary name, checked, then
// renamed. The copy is readable and writable by the file's group (0660) as
// everything in the shared data folder. False with a reason otherwise;
// nothing is left under OUT then.
bool copyDatabase(const QString &src, const QString &out, QString *error);

// "ulma-YYYY-MM-DD.db": the day's copy.
QString dailyName(const QDate &day);

// The day's copies in a folder, newest first (only files of that name form).
QStringList dailyCopies(const QString &folder);
// The newest of them (full path), or an empty text.
QString newestCopy(const QString &folder);

struct Outcome {
    bool made = false;      // a new copy was written
    bool alreadyDone = false; // the day's copy was there already
    QString path;           // the day's copy
    QStringList removed;    // pruned older copies
    QString error;          // why no copy could be made
};

// The day's copy of SRC in the settings' folder (made when missing, the
// folder too), then all but the newest `keep` copies removed.
Outcome makeDailyCopy(const QString &src, const Settings &s, const QDate &day);

} // namespace backup

#pragma once
// The only place for operating-system specific calls. Everything else of the
// program stays portable and calls these helpers.
#include <QString>
#include <QStringList>
#include <cstdint>

namespace platform {

// Folder of the running program file, with a trailing '/'.
QString programDir();

// Folder of the program's data (database, logs, crash reports), with a
// trailing '/': VOREN_DATA_DIR when set; else the folder named in the file
// "voren8-datadir" beside the program (an installed program: the package
// writes it); else the program's own folder when it is writable (a portable
// copy, the build tree); else the machine's data folder of the program.
QString dataDir();

// The name of the operating-system user running this process (the login
// name from the user database, else the environment's USERNAME/USER, else
// "uid N"); never empty.
QString osUserName();

// Reads one line from standard input without showing it when that is a
// terminal (a password typed by hand); the line break is dropped. False at
// the end of the input.
bool readSecretLine(QString *line);

// Replaces this process by the program file with these arguments (argv
// as main() got it, the program's name first): its output, exit code and
// process id are then the caller's. Returns only when the program could not
// be started, with the reason in *error.
void replaceProcess(const QString &program, char **argv, QString *error);

// Monotonic clock in nanoseconds.
std::uint64_t monotonicNs();

// Raw processor time-stamp counter when it is invariant and this is x86;
// otherwise returns false and leaves *value alone.
bool readInvariantTsc(std::uint64_t *value);

// Sleeps the calling thread; 0 yields the rest of the time slice.
void sleepMs(int ms);

// Sleeps the calling thread until monotonicNs() reaches deadlineNs, in one
// sleep against an absolute deadline (a signal that interrupts it does not
// shorten it); returns at once for a deadline already passed.
void sleepUntilNs(std::uint64_t deadlineNs);

// Raises the calling thread to the highest scheduling priority it may take;
// a refusal by the system is not an error.
void raiseThreadPriority();

// A machine-wide guard: true when this process is the only holder, whatever
// the user or TMPDIR. A lock left by a dead process is recovered.
class SingleInstance {
public:
    // folder: where the lock lies (the data folder when empty).
    explicit SingleInstance(const QString &name, const QString &folder = QString());
    ~SingleInstance();
    bool acquired() const { return acquired_; }
    // Not acquired because another instance runs (of this user or another
    // one); false when the lock file itself could not be used.
    bool heldElsewhere() const { return heldElsewhere_; }
    // Why the guard was not acquired, in Russian for the operator: another
    // instance (naming its user when that is someone else), or a lock file
    // that could not be opened (a link, another user's closed file).
    QString refusal() const { return refusal_; }
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // The lock file for a name: in the program's data folder, which only
    // its operators may write (on an installed system the package's folder,
    // of its own group), never in a folder open to every user such as /tmp.
    // The variable VOREN_LOCK_DIR replaces the folder; tests use it to run
    // side by side.
    static QString lockPath(const QString &name, const QString &folder = QString());

private:
    bool acquired_ = false;
    bool heldElsewhere_ = false;
    QString refusal_;
    int fd_ = -1;           // Unix: the open lock file holding the lock
    void *lock_ = nullptr;  // elsewhere: a QLockFile
};

// How a started program shows its first window.
enum class WindowShow { Normal, Maximised };

// Starts a program detached from this one with the given argument list (no
// shell: every element arrives as one argument, spaces and quotes included).
// Maximised is honoured where the system lets the starter choose (Windows);
// elsewhere the program decides. False when the program could not be started.
bool startDetachedProgram(const QString &program, const QStringList &arguments, WindowShow show);

// The file name of a program of this system given without its suffix:
// "name.exe" on Windows, "name" elsewhere.
QString nativeProgramName(const QString &baseName);

// True when the file is a program this system can start: on Windows an
// existing ".exe" file; elsewhere an existing executable file that is not a
// Windows ".exe".
bool canRunProgram(const QString &path);

// True when the path names an existing character device (a serial port, a
// pseudo-terminal), links followed as the port's opening follows them.
// Always false where devices are not files (Windows).
bool isCharacterDevice(const QString &path);

// True on Windows, where the programs of a distribution medium (".exe") run.
bool runsWindowsPrograms();

// Before a GUI application object is made: on X11/Wayland systems without a
// display (and no platform chosen by QT_QPA_PLATFORM) the offscreen platform
// is chosen so command-line forms still run. Elsewhere it does nothing.
void preferHeadlessGuiWithoutDisplay();

// Text lists for crash reports: hardware, processes, loaded modules.
QString hardwareSummary();
QString processList();
QString loadedModules();
QString stackTrace();

} // namespace platform

#pragma once
// The program's composition root: every form and data module built once, in
// a fixed order, and wired together. main() builds it for the real run; the
// end-to-end tests build this very object against voren-sim, so a wiring
// fault cannot pass them.
#include <QString>
#include <functional>
#include <memory>

class TfrmMain;
class TfrmArxiv;
class TfrmInitCell;
class TfrmProcessing;
class TfrmProtokol;
class Tsform;
class Tcomengine;
class Tformset;
class Tmastergost;
class Tsten;
class TForm8;
class Tctemp;
class WorkflowDriver;
class ArchiveCare;
namespace outbox {
class Sender;
}
namespace journal {
class Recorder;
struct RestoreResult;
class Flusher;
}

class Program {
public:
    // Builds the forms (the database must be set up): the main form first,
    // which opens the database and gives the link's shared values their
    // start; the weight dialog before the link's owner. Nothing runs yet.
    Program(const QString &programFolder, bool serviceMode);
    // The worker goes first: it may still wait in a call on the main form.
    ~Program();
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    // After the program (forms, worker and sender threads) is gone: the
    // write-ahead log is folded into ulma.db, so that the file alone holds
    // everything (a copy of it is a whole backup), and the calling thread's
    // connection is closed. main() calls it last; so do the tests.
    static void closeDatabase();

    // Starts the worker thread and the weight dialog's 10 ms timer. Tests
    // replace the seams below (sound, message boxes, clocks) before this.
    void start();

    // A set-point the controllers did not take; a modal box unless replaced.
    std::function<void(const QString &)> showError;

    std::unique_ptr<TfrmMain> frmMain;
    std::unique_ptr<TfrmArxiv> frmArxiv;
    std::unique_ptr<TfrmInitCell> frmInitCell;
    std::unique_ptr<TfrmProcessing> frmProcessing;
    std::unique_ptr<TfrmProtokol> frmProtokol;
    std::unique_ptr<Tsform> sform;
    std::unique_ptr<Tcomengine> comengine;
    std::unique_ptr<Tformset> formset;
    std::unique_ptr<Tmastergost> mastergost;
    std::unique_ptr<Tsten> sten;
    std::unique_ptr<TForm8> Form8;
    std::unique_ptr<Tctemp> ctemp;
    std::unique_ptr<WorkflowDriver> driver;
    // Writes the analyses in progress where they survive a crash; what the
    // start-up rebuilt from it.
    std::unique_ptr<journal::Recorder> recorder;
    std::unique_ptr<journal::RestoreResult> restored;
    std::unique_ptr<journal::Flusher> journalFlusher;
    // Carries archived results to the shared archive; null when it is local.
    std::unique_ptr<outbox::Sender> outboxSender;
    // The check of ulma.db at the start and its daily copy.
    std::unique_ptr<ArchiveCare> archiveCare;

private:
    void guardDatabaseFiles();
    void wireServiceForms();
    void restoreJournal();
    void wireSharedArchive();
    void wireArchiveCare();
    bool started_ = false;
};

#include "app/program.h"
#include "scales/balancemodels.h"
#include "app/archivecare.h"
#include "ui/plainbox.h"

#include "app/switches.h"
#include "db/settings.h"
#include "link/comengine.h"
#include "model/analysis.h"
#include "platform/platform.h"
#include "platform/walguard.h"
#include "ui/cells/termocell.h"
#include "scales/sform.h"
#include "ui/main/frmmain.h"
#include "ui/service/ctemp.h"
#include "ui/service/form8.h"
#include "ui/service/formset.h"
#include "ui/service/servicefeeds.h"
#include "ui/service/sten.h"
#include "workflow/archive/frmarxiv.h"
#include "workflow/archive/frmprotokol.h"
#include "app/oplog.h"
#include "workflow/loading/initcell.h"
#include "ui/main/journalscreen.h"
#include "recovery/journalflusher.h"
#include "db/database.h"
#include "db/installation.h"
#include "db/sqlitefiles.h"
#include "workflow/templates/mastergost.h"
#include "workflow/archive/archivestore.h"
#include "sharedarchive/outboxsender.h"
#include "sharedarchive/server.h"
#include "workflow/processing/processing.h"
#include "workflow/savefiledialog.h"
#include "workflow/processing/weighinggrid.h"
#include "workflow/workflowdriver.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSqlQuery>
#include <QEvent>
#include <QTimer>

namespace {

// Runs fn once, in the event loop pass after the window's first paint.
class FirstPaint : public QObject {
public:
    FirstPaint(QWidget *window, std::function<void()> fn) : QObject(window), fn_(std::move(fn))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && fn_) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, watched, std::move(fn_));
            fn_ = nullptr;
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> fn_;
};

void afterFirstPaint(QWidget *window, std::function<void()> fn)
{
    if (window->isVisible() && !window->visibleRegion().isEmpty())
        QTimer::singleShot(0, window, std::move(fn)); // already on the screen
    else
        new FirstPaint(window, std::move(fn));
}

} // namespace

Program::Program(const QString &programFolder, bool serviceMode)
{
    // The setting names the libpq service of the shared archive; read once
    // per run, before any form reads a list. Without it nothing changes: the
    // archive stays in ulma.db.
    db::setSharedService(settings::getsettings(QString::fromLatin1(db::kSharedArchiveKey), QString()).trimmed());
    frmMain = std::make_unique<TfrmMain>(programFolder, serviceMode);
    guardDatabaseFiles();
    frmArxiv = std::make_unique<TfrmArxiv>(frmMain.get());
    frmInitCell = std::make_unique<TfrmInitCell>(frmMain.get(), frmMain.get());
    frmProcessing = std::make_unique<TfrmProcessing>(frmMain.get(), frmMain.get());
    frmProtokol = std::make_unique<TfrmProtokol>(frmMain.get());
    // The weight dialog belongs to the processing screen it fills: the window
    // manager keeps it above that screen and gives the focus back to it, not
    // to the main window, when the dialog closes.
    sform = std::make_unique<Tsform>(frmProcessing.get());
    comengine = std::make_unique<Tcomengine>(frmMain.get());
    formset = std::make_unique<Tformset>(frmMain.get());
    mastergost = std::make_unique<Tmastergost>(frmMain.get(), frmMain.get());
    sten = std::make_unique<Tsten>(frmMain.get());
    Form8 = std::make_unique<TForm8>(frmMain.get());
    ctemp = std::make_unique<Tctemp>(frmMain.get());

    frmInitCell->setProcessing(frmProcessing.get());
    driver = std::make_unique<WorkflowDriver>(*frmProcessing, *frmInitCell);
    frmMain->setProcessingDriver(driver.get());
    frmMain->onCellClicked = [this](TContainerCell *cell) { driver->cellClicked(cell); };
    frmMain->onTemplateWizard = [this] { return mastergost->run(); };
    frmMain->onArchive = [this] {
        frmArxiv->show();
        frmArxiv->raise();
        frmArxiv->activateWindow();
    };
    frmMain->onSettings = [this] { formset->exec(); };
    frmMain->onHeatTime = [this] { Form8->exec(); };
    frmMain->onHeatChart = [this] { ctemp->exec(); };
    frmMain->onHeaterService = [this] { sten->exec(); };
    frmMain->onClose = [this] {
        settings::setsettings(QStringLiteral("sformh"), QString::number(sform->height()));
        settings::setsettings(QStringLiteral("sformw"), QString::number(sform->width()));
    };
    frmArxiv->setProtocolForm(frmProtokol.get());
    // Right after a measurement: the analysis' texts, the moment of printing,
    // and its record as the archive would keep it now.
    frmProcessing->showProtocol = [this](TAnalysis *a) {
        QString installation;
        try {
            QSqlDatabase local = db::connection();
            installation = db::installationName(local);
        } catch (const db::DbError &) {
            // Printed without the installation's name, as it would be archived.
        }
        frmProtokol->showProtocol(
            protocolFromAnalysis(*a, QDateTime::currentDateTime(), installation, platform::osUserName()));
    };
    wireServiceForms();

    // The weight dialog: its size and model from the settings, its logs in
    // the data folder, and the processing screen's cell as its target.
    sform->FormCreate();
    sform->setLogFolder(platform::dataDir());
    sform->setDebugScales(g_switches.debugScales);
    sform->onAccept = [this](double grams) {
        frmProcessing->acceptWeight(grams, scales::namefromid(sform->scaleModel()));
    };
    sform->onCancel = [this] { frmProcessing->cancelWeight(); };
    frmProcessing->weightDialogShowing = [this] { return sform->isVisible(); };
    frmProcessing->openWeightDialog = [this](int row, int bottle) {
        WeighingGrid *grid = frmProcessing->grid;
        WeightTarget t;
        t.row = row;
        t.rowCaption = grid->rowLabel(row)->text();
        t.showNet = row == 3 || row == 4;
        t.netCaption = t.showNet ? grid->rowLabel(row + 2)->text() : QString();
        t.bottleText = grid->edit(2, bottle)->text();
        t.position = frmProcessing->weightDialogPosition(row, bottle);
        sform->openFor(t);
    };
    showError = [this](const QString &text) {
        plainbox::critical(frmMain.get(), QStringLiteral("УЛМА"), text);
    };
    comengine->errpotoktemp = [this] {
        if (showError)
            showError(QStringLiteral("Ошибка при установке температуры"));
    };
    sform->attachFifo(&comengine->input2());
    QObject::connect(comengine.get(), &Tcomengine::balanceArrived, sform.get(), &Tsform::balanceArrived);
    restoreJournal();
    wireSharedArchive();
    wireArchiveCare();
}

void Program::wireArchiveCare()
{
    const auto notice = [this](const QString &text) {
        if (frmMain->showNotice)
            frmMain->showNotice(text);
    };
    archiveCare = std::make_unique<ArchiveCare>(db::databasePath(), notice);
    // A damaged file found by any thread's statement, or by the check at the
    // start: the operator is told once, on the window's thread.
    QObject *window = frmMain.get();
    db::setDamageHook([window, notice](const QString &detail) {
        QMetaObject::invokeMethod(window, [notice, detail] {
            oplog::log(QStringLiteral(" Файл архива повреждён: ") + detail);
            notice(db::damageMessage(detail));
        }, Qt::QueuedConnection);
    });
}

void Program::guardDatabaseFiles()
{
    // No file dialog of the program looks into the files it lists, and the
    // write-ahead log keeps its place even if a library does: see
    // savefiledialog.h and walguard.h.
    wfdialogs::listEveryFileDialogOnly();
    QSqlQuery mode = db::exec(QStringLiteral("PRAGMA journal_mode"));
    if (!mode.next() || mode.value(0).toString().compare(QStringLiteral("wal"), Qt::CaseInsensitive) != 0)
        return;
    QString error;
    if (!platform::guardWalDatabase(db::databasePath(), &error) && oplog::debugLog())
        oplog::log(QStringLiteral(" Блокировка файлов базы не взята: ") + error);
}

void Program::wireSharedArchive()
{
    if (!db::archiveShared())
        return;
    outboxSender = std::make_unique<outbox::Sender>();
    QObject::connect(outboxSender.get(), &outbox::Sender::pendingChanged, frmMain.get(),
                     [this](int n) {
                         frmMain->setOutboxPending(n, outboxSender->refused(), outboxSender->refusedReason());
                     });
    QObject::connect(&archive::notifier(), &archive::Notifier::queued, outboxSender.get(), [this] {
        outboxSender->recount();
        outboxSender->kick();
    });
    frmArxiv->watchSender(outboxSender.get());
}

void Program::restoreJournal()
{
    recorder = std::make_unique<journal::Recorder>();
    restored = std::make_unique<journal::RestoreResult>();
    journal::ensureTable();
    *restored = journal::restore(*frmMain, *recorder, recorder->clock());
    // A restored cell heats while its column's unit timer counts: only the
    // timer going idle moves it on, as if the program had watched the start.
    for (int d : restored->heatingColumns)
        frmMain->holdColumnUntilRead(d);
    // A restored sample waiting for its column's timer presets that timer
    // again, as opening its screen does: the preset made before the program
    // ended may never have reached the unit.
    for (int n = 1; n <= 12; ++n) {
        TTermoCell *c = frmMain->cell(n);
        TAnalysis *a = c ? c->analysis : nullptr;
        if (a && (a->Status == 1 || a->Status == 5))
            frmMain->writetimecell(c, a->Status == 1 ? a->preDryTime : a->DryTime);
    }
    // From here on the journal's commits reach the disk on a thread of their own.
    journalFlusher = std::make_unique<journal::Flusher>(db::databasePath());
    recorder->useFlusher(journalFlusher.get());
    frmMain->persistAnalyses = [this] { recorder->sync(journal::entriesOf(*frmMain)); };
    frmMain->keepsAnalyses = true;
    const auto closing = frmMain->onClose;
    frmMain->onClose = [this, closing] {
        if (closing)
            closing();
        const bool saved = recorder->sync(journal::entriesOf(*frmMain)) && recorder->flush();
        // The closing question promised them back: only a failure is news.
        if (!saved && frmMain->analysesInProgress() && frmMain->showMessage)
            frmMain->showMessage(QStringLiteral("Не удалось сохранить незавершённые измерения: при следующем запуске "
                                                "программы они не будут восстановлены."));
    };
    if (restored->restored == 0 && restored->skipped.isEmpty())
        return;
    QString text = QStringLiteral("Восстановлено незавершённых измерений: %1").arg(restored->restored);
    oplog::log(QStringLiteral(" ") + text);
    const QList<journal::Unrestorable> skipped = restored->skipped;
    QString question;
    if (!skipped.isEmpty()) {
        question = QStringLiteral("Не удалось восстановить незавершённые измерения:");
        for (const journal::Unrestorable &s : skipped) {
            question += QStringLiteral("\n") + s.why;
            oplog::log(QStringLiteral(" Не восстановлено: ") + s.why);
        }
        question += QStringLiteral("\n\nУдалить эти записи? Каждая попадёт в журнал удалений.\n«Нет»: записи сохранятся, "
                                   "и при следующем запуске программа восстановит их, если причина устранена "
                                   "(например, продукт или оператор снова в справочнике).");
    }
    // Once the main window has been painted, so that the message stands over
    // the restored cells rather than over an empty screen. Rows that could
    // not be rebuilt are offered once per start with a way out: discarded
    // (each with its trail row) or kept for the next start.
    afterFirstPaint(frmMain.get(), [this, text, question, skipped] {
        if (restored->restored > 0 && frmMain->showMessage)
            frmMain->showMessage(text);
        if (skipped.isEmpty() || !frmMain->confirm || !frmMain->confirm(question))
            return;
        try {
            journal::discard(skipped, QStringLiteral("удалено оператором при запуске"));
            oplog::log(QStringLiteral(" Удалены невосстановимые записи журнала: %1").arg(skipped.size()));
        } catch (const db::DbError &e) {
            if (frmMain->showMessage)
                frmMain->showMessage(QStringLiteral("Не удалось удалить записи журнала: %1")
                                         .arg(QString::fromStdString(e.what())));
        }
    });
}

void Program::wireServiceForms()
{
    // Settings: a changed port restarts the link; the options' copies on the
    // main screen and the processing screen follow the save.
    formset->restartLink = [this] { comengine->restart(); };
    formset->optionsSaved = [this](bool usedtemp, bool cansetdtemp, bool canusescale) {
        frmMain->usedtemp = usedtemp;
        frmMain->cansetdtemp = cansetdtemp;
        frmProcessing->usescales->setVisible(canusescale);
    };
    // The unit's answers reach the dialogs that asked for them.
    comengine->syncreadtime = [this] { formset->syncreadtime(); };
    comengine->syncreadsoundlevel = [this] { formset->syncreadsoundlevel(); };
    comengine->syncreadshim = [this] { sten->syncreadshim(); };
    comengine->syncreadssid = [this] { sten->syncreadssid(); };
    comengine->syncreadNvoren = [this] { sten->syncreadNvoren(); };
    // The main screen's clocks feed the chart and the heat-up log.
    frmMain->chartFeed = [this] { servicefeeds::chartFeed(*ctemp, frmMain->clock()); };
    frmMain->heatFeed = [this] {
        servicefeeds::heatFeed(*Form8, *ctemp, frmMain->serviceMode, frmMain->clock());
    };
    frmMain->chartReset = [this] { ctemp->bclearClick(); };
}

void Program::start()
{
    if (started_)
        return;
    started_ = true;
    comengine->start();
    sform->startTicking();
    if (outboxSender)
        outboxSender->start();
    archiveCare->start();
}

void Program::closeDatabase()
{
    // The guard of the log's place (walguard.h) keeps SQLite's own last
    // close from folding the log in: that is done here, while the guard
    // still holds.
    QString error;
    try {
        QSqlDatabase c = db::connection();
        if (!db::foldLogIntoFile(c, &error))
            oplog::log(QStringLiteral(" Журнал базы не перенесён в ulma.db: ") + error);
    } catch (const db::DbError &e) {
        oplog::log(QStringLiteral(" Журнал базы не перенесён в ulma.db: ") + QString::fromStdString(e.what()));
    }
    db::closeThreadConnection();
}

Program::~Program()
{
    db::setDamageHook(nullptr);
    archiveCare.reset();
    outboxSender.reset();
    frmMain->persistAnalyses = nullptr;
    sform->stopTicking();
    comengine->stop();
    frmMain->setProcessingDriver(nullptr);
    frmMain->onCellClicked = nullptr;
    frmMain->onTemplateWizard = nullptr;
    frmMain->chartFeed = nullptr;
    frmMain->heatFeed = nullptr;
    frmMain->chartReset = nullptr;
}

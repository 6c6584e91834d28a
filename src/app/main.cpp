// VOREN8: one instance per machine; ends silently without its database; builds
// its forms once, in a fixed order, and runs until the main window closes.
#include "app/crashreport.h"
#include "app/laterforms.h"
#include "app/oplog.h"
#include "app/switches.h"
#include "db/database.h"
#include "link/linkstate.h"
#include "db/settings.h"
#include "link/comengine.h"
#include "platform/platform.h"
#include "ui/main/frmmain.h"
#include "workflow/initcell.h"
#include "workflow/mastergost.h"
#include "workflow/processing.h"
#include "workflow/workflowdriver.h"

#include <QFile>
#include <QFont>
#include <QLibraryInfo>
#include <QTranslator>
#include "db/convert.h"
#include <QMessageBox>

#include <cstdio>

namespace {

// Test runs set VOREN_MESSAGES=stderr so that start-up messages go to stderr
// instead of waiting for a click.
void startupMessage(const QString &caption, const QString &text, QMessageBox::Icon icon)
{
    if (qgetenv("VOREN_MESSAGES") == "stderr") {
        std::fprintf(stderr, "%s: %s\n", caption.toUtf8().constData(), text.toUtf8().constData());
        return;
    }
    QMessageBox box(icon, caption, text, QMessageBox::Ok);
    box.exec();
}

// Every form and data module of the program, created once in a fixed order:
// the main form opens the database and sets up the shared link values before
// any other form is built; the weight dialog exists before the link's owner,
// whose creation starts the worker thread and the weight dialog's timer.
struct Program {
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

    explicit Program(const QString &dir)
    {
        frmMain = std::make_unique<TfrmMain>(dir, g_switches.serviceMode);
        frmArxiv = std::make_unique<TfrmArxiv>(frmMain.get());
        frmInitCell = std::make_unique<TfrmInitCell>(frmMain.get(), frmMain.get());
        frmProcessing = std::make_unique<TfrmProcessing>(frmMain.get(), frmMain.get());
        frmProtokol = std::make_unique<TfrmProtokol>(frmMain.get());
        sform = std::make_unique<Tsform>(frmMain.get());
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
        frmMain->onArchive = [this] { frmArxiv->show(); };
        frmMain->onSettings = [this] { formset->exec(); };
        frmMain->onHeatTime = [this] { Form8->exec(); };
        frmMain->onHeatChart = [this] { ctemp->exec(); };
        frmMain->onHeaterService = [this] { sten->exec(); };
        frmMain->onClose = [this] {
            settings::setsettings(QStringLiteral("sformh"), QString::number(sform->height()));
            settings::setsettings(QStringLiteral("sformw"), QString::number(sform->width()));
        };
        frmProcessing->showProtocol = [this](TAnalysis *) { frmProtokol->show(); };

        sform->resize(convertstrtoint(settings::getsettings(QStringLiteral("sformw"), QStringLiteral("400"))),
                      convertstrtoint(settings::getsettings(QStringLiteral("sformh"), QStringLiteral("300"))));
        comengine->errpotoktemp = [this] {
            QMessageBox::critical(frmMain.get(), QStringLiteral("УЛМА"),
                                  QStringLiteral("Ошибка при установке температуры"));
        };
        sform->attachFifo(&comengine->input2());
        comengine->start();
        sform->Timer1.start();
    }

    ~Program()
    {
        // The worker goes first: it may still wait in a call on the main form.
        sform->Timer1.stop();
        comengine->stop();
        frmMain->setProcessingDriver(nullptr);
    }
};

} // namespace

int main(int argc, char **argv)
{
    VorenApplication app(argc, argv);

    platform::SingleInstance guard(QStringLiteral("VORENMutex"));
    if (!guard.acquired()) {
        startupMessage(QStringLiteral("ВОРЕН"), QStringLiteral("Приложение уже запущено"), QMessageBox::NoIcon);
        return 0;
    }
    const QString dir = platform::programDir();
    if (!QFile::exists(dir + QStringLiteral("ulma.db")))
        return 0;

    QApplication::setApplicationName(QStringLiteral("ВОРЕН-8"));
    // The program speaks Russian whatever the system's language: the standard
    // buttons of message boxes ("Да", "Нет", "Отмена") too.
    QTranslator qtTranslator;
    if (qtTranslator.load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);
    // The screens are laid out for an 11-pixel interface font.
    QFont font = QApplication::font();
    font.setPixelSize(11);
    QApplication::setFont(font);
    crashreport::installSignalHandlers();
    crashreport::showPreviousCrash();

    g_switches = parseSwitches(app.arguments().mid(1));
    oplog::setDebugLog(g_switches.debugLog);
    comlink::serialtrace.store(g_switches.serialtrace ? 1 : 0);

    QString error;
    if (!oplog::open(dir + QStringLiteral("log.txt"), &error)) {
        crashreport::report(QStringLiteral("Не удалось открыть журнал log.txt: %1").arg(error));
        return 1;
    }
    db::setDatabasePath(dir + QStringLiteral("ulma.db"));

    std::unique_ptr<Program> program;
    try {
        program = std::make_unique<Program>(dir);
    } catch (const std::exception &e) {
        crashreport::report(QString::fromLocal8Bit(e.what()));
        return 1;
    }
    program->frmMain->show();
    const int rc = app.exec();
    program.reset();
    oplog::close();
    return rc;
}

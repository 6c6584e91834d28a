#pragma once
// The main window: twelve measuring cells in two chambers, the cooling slots,
// date and time, serial number, both chambers' temperature choice and reading,
// the method list and the buttons; a 1000 ms clock that ticks the analyses and
// a 100 ms timer that follows the unit's four column timers.
#include "model/analysishost.h"
#include "ui/main/glyphs.h"
#include "ui/main/processingdriver.h"
#include "ui/main/soundoutput.h"
#include "ui/main/mainscreenapi.h"

#include <QDateTime>
#include <QList>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;
class TThermosection;
struct Trepzapros;

class TfrmMain : public QWidget, public MainScreenApi, public AnalysisHost {
    Q_OBJECT
public:
    // Builds the window (the database must be set up): chambers, cells, the
    // timers (started at once) and the layout. programFolder holds the glyphs
    // and "ring.wav"; serviceMode shows the service panel.
    TfrmMain(const QString &programFolder, bool serviceMode, QWidget *parent = nullptr);
    ~TfrmMain() override;

    // --- hooks the application (and tests) fill ---------------------------
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
    // A click on a measuring cell or cooling slot.
    std::function<void(TContainerCell *)> onCellClicked;
    // "Мастер шаблонов": shows the wizard modally, true when it returned OK.
    std::function<bool()> onTemplateWizard;
    // "Архив", "Настройка", and the service panel's three buttons.
    std::function<void()> onArchive, onSettings, onHeatTime, onHeatChart, onHeaterService;
    // With the service switch and the controllers in use: the heat-up chart
    // feed (every second) and the heat-up timing feed (every 100 ms); and the
    // chart's reset when the window is shown.
    std::function<void()> chartFeed, heatFeed, chartReset;
    // Every 100 ms: the analyses in progress are written where they survive a
    // crash (only what changed).
    std::function<void()> persistAnalyses;
    // Closing: the weight dialog's size is stored here.
    std::function<void()> onClose;
    // Messages to the operator (refusals); a modal box unless replaced.
    std::function<void(const QString &)> showMessage;
    // Yes/No warning; true for Yes. A modal box unless replaced.
    std::function<bool(const QString &)> confirm;
    // One-time notices that must not block (a missing glyph).
    std::function<void(const QString &)> showNotice;

    // The processing screen's side; null restores the built-in driver.
    void setProcessingDriver(ProcessingDriver *driver);
    // Replaces the sound output (tests count tones and alarms).
    void setSoundOutput(std::unique_ptr<SoundOutput> sound);
    // Starts or stops both timers (tests call the handlers themselves).
    void setTimersRunning(bool on);

    // --- program-wide state -------------------------------------------------
    bool usedtemp = false;
    bool cansetdtemp = false;
    bool serviceMode = false;
    int clientW = 0, clientH = 0;
    int cellCount = 12;
    int tempPre = 0, tempDry = 0;
    int twoPreDryBottles_ = 0;
    std::array<int, 4> shownTimer{-1, -1, -1, -1};
    std::array<int, 4> unitDriven_{0, 0, 0, 0};
    int alarmTick = 0;
    bool beeping = false;       // a beep sequence is sounding
    int queuedRings_ = 0;        // sequences waiting for the one sounding
    static constexpr int kMaxQueuedRings = 12;

    // --- MainScreenApi ------------------------------------------------------
    QWidget *mainWindow() override { return this; }
    TTermoCell *cell(int n) override;
    QList<TCoolCell *> &lstCool() override { return lstCool_; }
    TCoolCell *createCoolCell() override;
    void SetCellSizes() override;
    void LayoutCoolCells() override;
    int methodIndex() const override;
    QString methodText() const override;
    void reloadTemplatesKeeping(const QString &name) override;
    bool twoPreDryBottles() const override { return twoPreDryBottles_ != 0; }
    int unitDriven(int column) const override;
    void writetimecell(TContainerCell *cell, int minutes) override;
    QString chamberTemperatureText(int n) const override;
    std::optional<double> chamberReading(int n) const override;
    void repaintMain() override { update(); }

    // --- AnalysisHost -------------------------------------------------------
    void writetimecell(TContainerCellBase *cell, int minutes) override;
    void Ring() override;
    // The sounding sequence is over: the next waiting one starts.
    void ringFinished();
    void showProcessingStepButton() override;
    QString gettimefromcell(int nocell) const override;
    QDateTime now() const override { return clock(); }
    int chamberOf(int nocell) const override;
    int chamberSetpoint(int nocell) const override;
    std::optional<testrecord::Method> methodAsUsed(const QString &name) const override;

    // --- the screen's own operations ---------------------------------------
    void resizeelements();
    // Puts the shared-archive notice where no other control is drawn.
    void placeOutboxNotice();
    void FormShow();
    void LoadTemplates();
    // The method choice for the selected entry; false when refused.
    bool cmbGOSTSelect();
    void cmbGOSTClick();
    void cmbTemperatureSelect(int chamber);
    static QString gettimetimer(std::uint16_t time);
    void setzapros(Trepzapros &z, int countrepeat, int delayMs);
    // Asks before closing while analyses exist; true when the window may close.
    bool FormCloseQuery();
    // Analyses in progress are kept at closing and restored at the next
    // start (the journal is in use): the closing question says so.
    bool keepsAnalyses = false;
    // An analysis stands in a measuring cell or a cooling slot.
    bool analysesInProgress() const;
    // A column whose restored cells heat: shown as counting, and left alone
    // until the link read the unit's own timer of it (its start value would
    // read as idle and end the stage).
    void holdColumnUntilRead(int column);
    // Results archived but not yet confirmed by the shared archive's server:
    // "Не отправлено в общий архив: N", hidden at 0. Rows the server refused
    // for good are among them, counted apart with the latest reason (the
    // full reason also in the notice's tool tip; the archive lists them).
    void setOutboxPending(int count, int refused = 0, const QString &reason = QString());
    // The shared archive could not be read and no lists of it are kept:
    // the notice is shown in the notice corner (empty: nothing to say).
    void setArchiveUnavailable(const QString &notice);
    QLabel *lblOutbox = nullptr; // the notices: the shared archive away, results not sent
    void btnSoundClick();
    void ButtonmasterClick();

    // Components the tests and the workflow look at.
    QComboBox *cmbGOST = nullptr;
    QComboBox *cmbTemperature1 = nullptr;
    QComboBox *cmbTemperature2 = nullptr;
    QLabel *lblTemperature1Red = nullptr;
    QLabel *lblTemperature2red = nullptr;
    QLabel *lblDate = nullptr;
    QLabel *lblTime = nullptr;
    QLineEdit *dbSerNo = nullptr;
    QFrame *Shape1 = nullptr;
    QWidget *Panel1 = nullptr;
    QWidget *timepanel = nullptr;
    std::array<QToolButton *, 4> timerButtons{};
    TThermosection *termoSection1 = nullptr;
    TThermosection *termosection2 = nullptr;
    int glyphFilesRead() const { return glyphs_.filesRead(); }

public slots:
    void Timer1Timer();   // the 1000 ms clock
    void timtempTimer();  // the 100 ms unit-timer handling

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildComponents();
    void buildRightColumn();
    void buildPanels();
    void createCells();
    void setTimerGlyph(int d, const QString &file);
    void driveColumn(int d, bool idle);
    void updateChamberLabels();
    void logEntry(const QString &text) const;
    TTermoCell *cellAt(int n) const;
    void fillTemperatureLists(bool withPre);
    void saveSerialNumber();

    QString folder_;
    QList<TTermoCell *> cl_;
    std::array<bool, 4> heldUntilRead_{};
    QList<TCoolCell *> lstCool_;
    QLabel *lblCaption = nullptr;
    QLabel *lblCaption2 = nullptr;
    QLabel *lblCaption3 = nullptr;
    QLabel *lblSerNo = nullptr;
    QLabel *lblTemperature1 = nullptr;
    QLabel *lblGOST = nullptr;
    QWidget *paneltempbottom = nullptr;
    QWidget *panelset = nullptr;
    QToolButton *stopsound = nullptr;
    QTimer *Timer1 = nullptr;
    QTimer *timtemp = nullptr;
    GlyphCache glyphs_;
    std::unique_ptr<ProcessingDriver> ownDriver_;
    ProcessingDriver *driver_ = nullptr;
    std::unique_ptr<SoundOutput> sound_;
    QString shownCaption_;
    bool reloading_ = false; // LoadTemplates is selecting its first entry
    // The method list is empty because the shared archive could not be
    // read: the chambers keep what they have, no set-point goes out.
    bool noMethodsReadable_ = false;
    bool firstShow_ = false; // FormShow is choosing the method and the temperatures
    void keepRunningTemperatures();

private:
    void renderNotices();
    QString outboxText_, outboxTip_, archiveDownText_;
};

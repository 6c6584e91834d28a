/*
 * Builds and runs the main window. The constructor lays out the captions, a right column (serial
 * number, date, time, both chambers' temperature lists and readings, the method list) and the
 * button panels. It then creates the measuring cells split between two thermosections and starts
 * both timers. Most actions leave through std::function hooks that the application fills; each
 * call site checks the hook first, so an empty hook does nothing. The notice corner joins the
 * shared-archive outage text and the unsent-results count into one label with a tool tip. Closing
 * asks for confirmation while any cell or cooling slot holds an analysis, then saves the serial
 * number and calls onClose.
 */
#include "ui/main/frmmain.h"
#include "ui/plainbox.h"

#include "app/oplog.h"
#include "db/database.h"
#include "db/settings.h"
#include "link/linkstate.h"
#include "model/analysis.h"
#include "ui/cells/coolcell.h"
#include "ui/cells/termocell.h"
#include "ui/cells/thermosection.h"
#include "ui/main/aboutbox.h"
#include "ui/main/directdriver.h"
#include "ui/main/timetext.h"
#include "workflow/templates/templatestore.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlQuery>
#include <QTimer>
#include <QToolButton>
#include "ui/screenfit.h"
#include <QUrl>
#include <algorithm>

namespace {

QFont pxFont(const QString &family, int px, bool bold = false)
{
    QFont f(family);
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

QLabel *label(QWidget *parent, const QString &text, QRect geometry, const QFont &font)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText); // names as typed, never markup
    l->setFont(font);
    l->setGeometry(geometry);
    return l;
}

QPushButton *button(QWidget *parent, const QString &text, QRect geometry, const QFont &font)
{
    auto *b = new QPushButton(text, parent);
    b->setFont(font);
    b->setGeometry(geometry);
    return b;
}

} // namespace

// glyphs_ is built in the initialiser list, while showNotice is still empty. The lambda checks it,
// so glyph problems reported before the body assigns showNotice are dropped.
TfrmMain::TfrmMain(const QString &programFolder, bool serviceModeOn, QWidget *parent)
    : QWidget(parent), serviceMode(serviceModeOn), folder_(programFolder),
      glyphs_(programFolder, [this](const QString &text) {
          if (showNotice)
              showNotice(text);
      })
{
    setWindowTitle(QStringLiteral("ВОРЕН"));
    setObjectName(QStringLiteral("frmMain"));
    setFont(pxFont(QStringLiteral("MS Sans Serif"), 11));
    // Every message box of the program has one caption, "УЛМА"; only the
    // refusal of a second instance says "ВОРЕН".
    showMessage = [this](const QString &text) { plainbox::information(this, QStringLiteral("УЛМА"), text); };
    confirm = [this](const QString &text) {
        return plainbox::warning(this, QStringLiteral("УЛМА"), text, QMessageBox::Yes | QMessageBox::No)
            == QMessageBox::Yes;
    };
    // The box is non-modal and deleted on close, so a notice never blocks the timers. Each call
    // opens a new box.
    showNotice = [this](const QString &text) {
        auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("УЛМА"), text, QMessageBox::Ok, this);
        box->setTextFormat(Qt::PlainText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        box->show();
    };
    // driver_ starts as the built-in DirectDriver. setProcessingDriver can replace it, and passing
    // null returns to this one.
    ownDriver_ = std::make_unique<DirectDriver>(*this);
    driver_ = ownDriver_.get();
    sound_ = makeQtSoundOutput(folder_ + QStringLiteral("ring.wav"));

    // The shared link values start here, before the link's worker exists.
    comlink::resetShared();

    // Both flags are read with the text "false" as their default.
    usedtemp = settings::getBoolSetting(QStringLiteral("usedtemp"), QStringLiteral("false"));
    cansetdtemp = settings::getBoolSetting(QStringLiteral("cansetdtemp"), QStringLiteral("false"));

    // Order matters. buildRightColumn creates the two thermosections that createCells hands to
    // each cell. buildPanels creates Panel1, which createCells raises.
    buildComponents();
    createCells();
    // The destructor unregisters this window only if it is still the registered host.
    model::setAnalysisHost(this);

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TfrmMain::Timer1Timer);
    timtemp = new QTimer(this);
    timtemp->setInterval(100);
    connect(timtemp, &QTimer::timeout, this, &TfrmMain::timtempTimer);
    Timer1->start();
    timtemp->start();

    resize(924, 784);
    resizeelements();
    // Every window of the program, this one first, fits the screen it opens on.
    screenfit::keepWindowsOnScreen();
    if (oplog::debugLog())
        oplog::log(QStringLiteral(" Включение"));
}

// Timers stop first, so no tick runs on a window whose members are being torn down.
TfrmMain::~TfrmMain()
{
    // Children lose focus while they are destroyed; nothing may call back here.
    Timer1->stop();
    timtemp->stop();
    // Without this, editingFinished fired by the line edit losing focus during destruction would
    // reach saveSerialNumber.
    disconnect(dbSerNo, nullptr, this, nullptr);
    if (model::analysisHost() == this)
        model::setAnalysisHost(nullptr);
    // The thermosections are created without this window as their parent, so they are deleted here
    // by hand.
    delete termoSection1;
    delete termosection2;
    termoSection1 = termosection2 = nullptr;
    // Analyses still in cells or slots are lost with the program.
    for (TTermoCell *c : cl_) {
        delete c->analysis;
        c->analysis = nullptr;
    }
    for (TCoolCell *c : lstCool_) {
        delete c->analysis;
        c->analysis = nullptr;
    }
}

void TfrmMain::buildComponents()
{
    lblCaption = label(this, QStringLiteral("ВОЗДУШНО-ТЕПЛОВАЯ УСТАНОВКА"), {151, 10, 317, 21},
                       pxFont(QStringLiteral("Arial Unicode MS"), 16, true));
    // Wide enough for its text in whatever font the system substitutes.
    lblCaption->resize(std::max(lblCaption->width(), lblCaption->sizeHint().width()), lblCaption->height());
    lblCaption2 = label(this, QStringLiteral("для определения влажности твердых, сыпучих и пастообразных материалов"),
                        {151, 31, 418, 48}, pxFont(QStringLiteral("Arial Unicode MS"), 16, true));
    lblCaption2->setWordWrap(true);
    lblCaption3 = label(this, QStringLiteral("ВОРЕН-8-2"), {8, 31, 137, 48}, pxFont(QStringLiteral("MS Sans Serif"), 21));
    lblCaption3->setAlignment(Qt::AlignCenter);
    lblCaption3->setFrameStyle(QFrame::Panel | QFrame::Raised);
    lblCaption3->setLineWidth(2);

    // A grey frame. autoFillBackground is needed for the Window colour in the palette to be
    // painted.
    Shape1 = new QFrame(this);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setAutoFillBackground(true);
    QPalette pal = Shape1->palette();
    pal.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    Shape1->setPalette(pal);

    buildRightColumn();
    buildPanels();
}

void TfrmMain::setOutboxPending(int count, int refused, const QString &reason)
{
    // The count shown is the total of both kinds. For example, count 3 and refused 2 gives 5,
    // followed by the refused part "2 (reason)".
    QString text = QStringLiteral("Не отправлено в общий архив: %1").arg(count + refused);
    QString tip;
    if (refused > 0) {
        // The reason shortened on the screen (the notice must fit its
        // corner); whole in the tool tip.
        const QString shortReason = reason.size() > 60 ? reason.left(59) + QStringLiteral("…") : reason;
        // An 80-character reason shows as its first 59 characters plus an ellipsis, 60 in all. A
        // reason of exactly 60 characters stays whole.
        text += QStringLiteral(", из них отклонено сервером: %1 (%2)").arg(refused).arg(shortReason);
        tip = QStringLiteral("Отклонено сервером общего архива: %1. Последняя причина: %2\n"
                             "Эти результаты хранятся на этом компьютере и перечислены в окне архива.")
                  .arg(refused)
                  .arg(reason);
    }
    // At a total of 0 the text clears, so renderNotices hides the label unless an outage notice
    // remains.
    outboxText_ = count + refused > 0 ? text : QString();
    outboxTip_ = tip;
    renderNotices();
}

void TfrmMain::setArchiveUnavailable(const QString &notice)
{
    // Capped at 300 characters. An empty notice removes the outage line from the label and the
    // tool tip.
    archiveDownText_ = notice.left(300);
    renderNotices();
}

void TfrmMain::renderNotices()
{
    QStringList lines, tips;
    // On the screen up to the reason (the notice must fit its corner, where
    // the server's words would be cut); whole in the tool tip.
    const qsizetype colon = archiveDownText_.indexOf(QStringLiteral(": "));
    // A notice "X: details" shows on screen as "X (см. подсказку)". colon > 0 means a notice
    // without ": ", or one that starts with it, shows whole.
    const QString archiveDown = colon > 0 ? archiveDownText_.left(colon) + QStringLiteral(" (см. подсказку)")
                                          : archiveDownText_;
    for (const QString &t : {archiveDown, outboxText_})
        if (!t.isEmpty())
            lines << t;
    for (const QString &t : {archiveDownText_, outboxTip_})
        if (!t.isEmpty())
            tips << t;
    // The outage line comes first, then the unsent count. Lines are joined with "; " and tips with
    // line breaks.
    lblOutbox->setText(lines.join(QStringLiteral("; ")));
    // The server's words are text, never markup (a tool tip guesses).
    lblOutbox->setToolTip(tips.isEmpty() ? QString() : plainbox::toolTip(tips.join(QLatin1Char('\n'))));
    placeOutboxNotice();
    // The label stays hidden while both notices are empty.
    lblOutbox->setVisible(!lines.isEmpty());
}

void TfrmMain::buildRightColumn()
{
    lblSerNo = label(this, QStringLiteral("Номер установки"), {672, 8, 137, 24}, font());
    dbSerNo = new QLineEdit(this);
    dbSerNo->setObjectName(QStringLiteral("dbSerNo"));
    dbSerNo->setGeometry(672, 34, 137, 24);
    dbSerNo->setMaxLength(50);
    // Fires when editing ends. saveSerialNumber writes only when the text was actually edited.
    connect(dbSerNo, &QLineEdit::editingFinished, this, &TfrmMain::saveSerialNumber);
    // Starts hidden with no text; renderNotices fills, places and shows it.
    lblOutbox = label(this, QString(), {120, 8, 420, 24}, font());
    lblOutbox->setObjectName(QStringLiteral("lblOutbox"));
    lblOutbox->setTextFormat(Qt::PlainText);
    lblOutbox->setStyleSheet(QStringLiteral("color: #b00000"));
    lblOutbox->hide();

    const QFont big = pxFont(QStringLiteral("Arial Unicode MS"), 24);
    lblDate = label(this, QString(), {670, 65, 200, 32}, big);
    lblTime = label(this, QString(), {670, 102, 200, 32}, big);

    QFont red = pxFont(QStringLiteral("Arial"), 24);
    lblTemperature1 = label(this, QStringLiteral("t ˚C верхней камеры "), {672, 139, 200, 20},
                            pxFont(QStringLiteral("Arial"), 13, true));
    cmbTemperature1 = new QComboBox(this);
    cmbTemperature1->setObjectName(QStringLiteral("cmbTemperature1"));
    cmbTemperature1->setGeometry(672, 163, 145, 24);
    lblTemperature1Red = label(this, QString(), {672, 190, 200, 32}, red);
    lblTemperature1Red->setStyleSheet(QStringLiteral("color: red"));

    lblGOST = label(this, QStringLiteral("Метод определения влажности"), {674, 229, 200, 40}, font());
    lblGOST->setWordWrap(true);
    cmbGOST = new QComboBox(this);
    cmbGOST->setObjectName(QStringLiteral("cmbGOST"));
    cmbGOST->setGeometry(672, 271, 145, 24);
    // activated fires only on a choice the user makes, not on setCurrentIndex from code, so
    // selections made programmatically do not run this pair. The click handler runs before the
    // select handler.
    connect(cmbGOST, &QComboBox::activated, this, [this] {
        cmbGOSTClick();
        cmbGOSTSelect();
    });

    paneltempbottom = new QWidget(this);
    paneltempbottom->setGeometry(674, 318, 156, 75);
    label(paneltempbottom, QStringLiteral("t ˚C нижней камеры "), {11, -3, 150, 20}, pxFont(QStringLiteral("Arial"), 13, true));
    cmbTemperature2 = new QComboBox(paneltempbottom);
    cmbTemperature2->setObjectName(QStringLiteral("cmbTemperature2"));
    cmbTemperature2->setGeometry(0, 21, 145, 24);
    // The lower chamber's label, list and reading share one container, so their geometry is
    // relative to paneltempbottom.
    lblTemperature2red = label(paneltempbottom, QString(), {0, 48, 156, 27}, red);
    lblTemperature2red->setStyleSheet(QStringLiteral("color: red"));
    connect(cmbTemperature1, &QComboBox::activated, this, [this] { cmbTemperatureSelect(1); });
    connect(cmbTemperature2, &QComboBox::activated, this, [this] { cmbTemperatureSelect(2); });

    // Each thermosection gets its chamber number, its list and its reading label. Both sections
    // point at each other and at the same cell list cl_, which is still empty here and filled by
    // createCells.
    termoSection1 = new TThermosection(1, cmbTemperature1, lblTemperature1Red);
    termosection2 = new TThermosection(2, cmbTemperature2, lblTemperature2red);
    termoSection1->sibling = termosection2;
    termosection2->sibling = termoSection1;
    for (TThermosection *s : {termoSection1, termosection2}) {
        s->cells = &cl_;
        // The message goes through the window's showMessage as it stands at call time, so a
        // replaced hook also reaches the thermosections.
        s->showMessage = [this](const QString &text) {
            if (showMessage)
                showMessage(text);
        };
    }
}

void TfrmMain::buildPanels()
{
    const QFont bold13 = pxFont(font().family(), 13, true);
    panelset = new QWidget(this);
    panelset->setGeometry(674, 545, 145, 184);
    auto *btnArxiv = button(panelset, QStringLiteral("Архив"), {-1, 6, 146, 34}, bold13);
    auto *buttonset = button(panelset, QStringLiteral("Настройка"), {-1, 46, 146, 34}, bold13);
    auto *Buttonmaster = button(panelset, QStringLiteral("Мастер шаблонов"), {-1, 86, 146, 34}, bold13);
    auto *aboutprog = button(panelset, QStringLiteral("О программе"), {-1, 126, 146, 34}, bold13);
    // The link is built from the about box's site and label. RichText is needed because label()
    // sets plain text.
    auto *lblWWW = label(panelset, QStringLiteral("<a href=\"%1\">%2</a>").arg(Taprog::kMakerSite, Taprog::kMakerSiteLabel),
                         {-1, 160, 146, 24}, pxFont(font().family(), 19));
    lblWWW->setTextFormat(Qt::RichText);
    lblWWW->setCursor(Qt::PointingHandCursor);
    connect(lblWWW, &QLabel::linkActivated, this, [](const QString &url) { QDesktopServices::openUrl(QUrl(url)); });
    auto *btnSound = button(panelset, QStringLiteral("Проверка звука"), {151, 153, 146, 33}, font());

    // Runs a hook only when it is set, so an unset button hook is ignored.
    const auto call = [](const std::function<void()> &fn) {
        if (fn)
            fn();
    };
    connect(btnArxiv, &QPushButton::clicked, this, [this, call] {
        logEntry(QStringLiteral(" Открыт архив"));
        call(onArchive);
    });
    connect(buttonset, &QPushButton::clicked, this, [this, call] {
        logEntry(QStringLiteral(" Открыта настройка"));
        call(onSettings);
    });
    connect(Buttonmaster, &QPushButton::clicked, this, &TfrmMain::ButtonmasterClick);
    connect(aboutprog, &QPushButton::clicked, this, [this] {
        // The about box lives on the stack and runs modally until closed.
        Taprog box(this);
        box.exec();
    });
    connect(btnSound, &QPushButton::clicked, this, &TfrmMain::btnSoundClick);

    timepanel = new QWidget(this);
    timepanel->setGeometry(654, 413, 186, 108);
    timepanel->hide();
    // The four column buttons form a 2×2 grid: x 6 and 95, y 8 and 55.
    const QPoint at[4] = {{6, 8}, {95, 8}, {6, 55}, {95, 55}};
    for (int d = 0; d < 4; ++d) {
        auto *tb = new QToolButton(timepanel);
        tb->setGeometry(QRect(at[d], QSize(83, 41)));
        tb->setFont(bold13);
        tb->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        tb->setEnabled(false); // the panel's buttons cannot be clicked
        // Tag holds the column index, 0 to 3.
        tb->setProperty("Tag", d);
        timerButtons[static_cast<std::size_t>(d)] = tb;
    }
    stopsound = new QToolButton(timepanel);
    stopsound->setGeometry(55, 102, 83, 41);
    stopsound->hide();
    stopsound->setIcon(glyphs_.get(QStringLiteral("nosound.bmp")));

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 0, 105, height());
    Panel1->setAutoFillBackground(true);
    auto *Button4 = button(Panel1, QStringLiteral("Настройки ТЭН"), {0, 0, 105, 30}, font());
    auto *Button3 = button(Panel1, QStringLiteral("График нагрева"), {0, 0, 105, 30}, font());
    auto *Button2 = button(Panel1, QStringLiteral("Время нагрева"), {0, 0, 105, 30}, font());
    Button4->setObjectName(QStringLiteral("Button4"));
    Button3->setObjectName(QStringLiteral("Button3"));
    Button2->setObjectName(QStringLiteral("Button2"));
    connect(Button2, &QPushButton::clicked, this, [this, call] { call(onHeatTime); });
    connect(Button3, &QPushButton::clicked, this, [this, call] { call(onHeatChart); });
    connect(Button4, &QPushButton::clicked, this, [this, call] { call(onHeaterService); });
    // The service panel, with its heater buttons, shows only in service mode.
    Panel1->setVisible(serviceMode);
}

void TfrmMain::createCells()
{
    // With cellCount 12, cells 1–6 go to termoSection1 and 7–12 to termosection2. Cell n lands at
    // index n−1 of cl_, which cellAt relies on.
    for (int n = 1; n <= cellCount; ++n) {
        auto *c = new TTermoCell(n, n <= 6 ? termoSection1 : termosection2, this);
        connect(c, &TContainerCell::clicked, this, [this](TContainerCell *cell) {
            if (onCellClicked)
                onCellClicked(cell);
        });
        cl_.append(c);
    }
    Panel1->raise(); // the service panel covers what lies under it
}

// Numbers outside 1..size give null, for example 0 or 13 with twelve cells.
TTermoCell *TfrmMain::cellAt(int n) const { return n >= 1 && n <= cl_.size() ? cl_[n - 1] : nullptr; }

TTermoCell *TfrmMain::cell(int n) { return cellAt(n); }

// The slot is shown at once. The caller appends it to lstCool and lays the slots out, as
// DirectDriver::step does.
TCoolCell *TfrmMain::createCoolCell()
{
    auto *slot = new TCoolCell(this);
    connect(slot, &TContainerCell::clicked, this, [this](TContainerCell *c) {
        if (onCellClicked)
            onCellClicked(c);
    });
    slot->show();
    return slot;
}

// Columns outside 0..3 read as 0.
int TfrmMain::unitDriven(int column) const
{
    return column >= 0 && column < 4 ? unitDriven_[static_cast<std::size_t>(column)] : 0;
}

QString TfrmMain::chamberTemperatureText(int n) const
{
    const TTermoCell *c = cellAt(n);
    if (!c || !c->termosection)
        return QString();
    return c->termosection->comboTemeratureSet->currentText();
}

int TfrmMain::chamberOf(int n) const
{
    const TTermoCell *c = cellAt(n);
    return c && c->termosection ? c->termosection->chamber : 0;
}

// Text that is not a number, or is zero or negative, gives 0. For example, " 105 " gives 105 and
// an empty text gives 0.
int TfrmMain::chamberSetpoint(int n) const
{
    bool ok = false;
    const int t = chamberTemperatureText(n).trimmed().toInt(&ok);
    return ok && t > 0 ? t : 0;
}

std::optional<testrecord::Method> TfrmMain::methodAsUsed(const QString &name) const
{
    std::optional<templates::GostTemplate> g;
    // A database error counts as no template, so both an unknown name and a failed read give an
    // empty result.
    try {
        g = templates::findActive(name);
    } catch (const db::DbError &) {
    }
    if (!g)
        return std::nullopt;
    testrecord::Method m;
    m.name = g->name;
    m.tempPreDry = g->tempPreDry;
    m.tempDry = g->tempDry;
    m.timePreDry = g->timePreDry;
    m.timeCool = g->timeCool;
    m.timeDry = g->timeDry;
    m.tolerance = g->tolerance;
    m.known = true;
    return m;
}

// Returns a reading only when temperatures are in use, the cell has a section, and its chamber is
// 1 or 2 and online. The comlink arrays are indexed by chamber number.
std::optional<double> TfrmMain::chamberReading(int n) const
{
    const TTermoCell *c = cellAt(n);
    if (!usedtemp || !c || !c->termosection)
        return std::nullopt;
    const int chamber = c->termosection->chamber;
    if (chamber < 1 || chamber > 2 || !comlink::online[chamber].load())
        return std::nullopt;
    const double t = comlink::temperature[chamber].load();
    if (t == -555.0) // no answer yet
        return std::nullopt;
    return t;
}

void TfrmMain::setProcessingDriver(ProcessingDriver *driver) { driver_ = driver ? driver : ownDriver_.get(); }

void TfrmMain::setTimersRunning(bool on)
{
    for (QTimer *t : {Timer1, timtemp}) {
        if (on)
            t->start();
        else
            t->stop();
    }
}

// Any beep in progress and any queued rings are dropped, so the next Ring starts fresh on the new
// output.
void TfrmMain::setSoundOutput(std::unique_ptr<SoundOutput> sound)
{
    // The old output never reports the end of what it was playing.
    sound_ = std::move(sound);
    beeping = false;
    queuedRings_ = 0;
}

void TfrmMain::logEntry(const QString &text) const
{
    if (oplog::debugLog())
        oplog::log(text);
}

// isModified is set only by edits. Clearing it after the write makes the second call from
// closeEvent do nothing until the next edit.
void TfrmMain::saveSerialNumber()
{
    if (!dbSerNo->isModified())
        return;
    db::exec(QStringLiteral("update lastused set serNo=?"), {dbSerNo->text()});
    dbSerNo->setModified(false);
}

// Spontaneous show events come from the window system, for example on restore after minimising.
// FormShow runs only on shows the program asks for.
void TfrmMain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TfrmMain::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Only the main window itself becoming the active one closes the workflow
    // forms: a dialog of the program also makes the main window report itself
    // active (the family of a window shares its activation), and a modal
    // dialog or a popup over it is no return to the main screen.
    if (event->type() == QEvent::ActivationChange && driver_ && QApplication::activeWindow() == this &&
        !QApplication::activeModalWidget() && !QApplication::activePopupWidget())
        driver_->closeWorkflowForms();
}

// Columns outside 0..3 are ignored.
void TfrmMain::holdColumnUntilRead(int column)
{
    if (column < 0 || column > 3)
        return;
    shownTimer[static_cast<std::size_t>(column)] = timetext::kCounting;
    heldUntilRead_[static_cast<std::size_t>(column)] = true;
}

// Any cooling slot counts, as does any measuring cell that holds an analysis.
bool TfrmMain::analysesInProgress() const
{
    for (const TTermoCell *c : cl_)
        if (c && c->analysis)
            return true;
    return !lstCool_.isEmpty();
}

// When confirm is empty the answer is false, so the window refuses to close while analyses exist.
bool TfrmMain::FormCloseQuery()
{
    if (!analysesInProgress())
        return true;
    // The question says what closing really does to them, and nothing else
    // says it again.
    if (keepsAnalyses)
        return confirm && confirm(QStringLiteral("Есть незавершённые измерения. Они будут сохранены и восстановлены при "
                                                 "следующем запуске программы.\rЗакрыть программу?"));
    return confirm && confirm(QStringLiteral("Есть незавершенные анализы. Данные по ним при закрытии программы будут "
                                             "утеряны.\rВы уверены, что хотите безвозвратно потерять эти данные?"));
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    // On refusal the window stays open, and neither the serial number nor onClose is touched.
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    // The serial number is saved before onClose runs.
    saveSerialNumber();
    if (onClose)
        onClose();
    event->accept();
}

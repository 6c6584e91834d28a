/*
 * The settings dialog. Each time it is shown, it loads the stored options and asks the unit for
 * its timer durations and volume. On save it checks the port and the shared-archive service,
 * writes the options to the settings store, and passes the durations and volume to the link
 * through shared atomics and request counters. Durations and volume count as known only once the
 * unit reports them during this showing (through syncreadtime and syncreadsoundlevel) or the
 * operator sets them, and only known values are sent. A changed service is first checked on a
 * worker thread, and saving waits for that result.
 */
#include "ui/service/formset.h"
#include "ui/plainbox.h"

#include "db/convert.h"
#include "db/database.h"
#include "db/settings.h"
#include "link/linkstate.h"
#include "link/portsettings.h"
#include "link/setzapros.h"
#include "platform/platform.h"
#include "scales/balancemodels.h"
#include "db/backup.h"
#include "sharedarchive/server.h"
#include "sharedarchive/servercheck.h"
#include "sharedarchive/outbox.h"
#include "ui/service/radiogroup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <atomic>
#include <memory>

using namespace comlink;

namespace {

// A checked box is stored as "-1" and an unchecked one as "0".
QString boxValue(const QCheckBox *b) { return b->isChecked() ? QStringLiteral("-1") : QStringLiteral("0"); }

bool boolSetting(const char *key)
{
    // Any text that textToBool cannot read counts as false.
    return textToBool(settings::getsettings(QString::fromLatin1(key), QStringLiteral("false"))).value_or(false);
}

int intSetting(const char *key, int def)
{
    bool ok = false;
    // Text that is not a number falls back to the default.
    const int v = settings::getsettings(QString::fromLatin1(key), QString::number(def)).trimmed().toInt(&ok);
    return ok ? v : def;
}

// Seconds to whole minutes, ties to even.
int minutesOf(int seconds)
{
    // Example: 90 s gives q 1 and r 30; q is odd, so the result is 2 minutes. 150 s gives q 2 and
    // r 30, so it stays at 2 minutes. 91 s gives 2.
    const int q = seconds / 60, r = seconds % 60;
    return r > 30 || (r == 30 && (q & 1)) ? q + 1 : q;
}

// A port written as a number: its canonical decimal text, else nothing.
std::optional<int> portNumber(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    // Only ASCII digits count. A text with any other character, including other Unicode digits, is
    // treated as a port name.
    for (QChar c : text)
        if (!c.isDigit() || c.unicode() > '9')
            return std::nullopt;
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok ? std::optional<int>(n) : std::optional<int>(100); // too many digits: out of range
}

// A port name the system lists, or a device file (a pseudo-terminal is not listed).
bool isSerialPort(const QString &name)
{
    // Matches both the short name and the full path, because fillPorts lists one or the other
    // depending on the platform.
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        if (name == info.portName() || name == info.systemLocation())
            return true;
    return platform::isCharacterDevice(name);
}

constexpr int kUnread = 0; // a duration spin box's value while the unit has not answered

QString storedService()
{
    return settings::getsettings(QString::fromLatin1(db::kSharedArchiveKey), QString()).trimmed();
}

} // namespace

Tformset::Tformset(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Настройка"));
    // The widgets must exist before the connections below refer to them.
    build();
    resize(571, 600);
    connect(CheckBox1, &QCheckBox::clicked, this, &Tformset::CheckBox1Click);
    connect(btnCheckServer, &QPushButton::clicked, this, &Tformset::checkServerClick);
    connect(Button1, &QPushButton::clicked, this, &Tformset::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &Tformset::Button2Click);
    for (int d = 0; d < 4; ++d) {
        // Value changes made by the program happen with loading_ set, so they do not count as the
        // operator supplying a duration.
        connect(st[d], &QSpinBox::valueChanged, this, [this, d] {
            if (!loading_)
                markDuration(d);
        });
        // Once the operator finishes editing a known duration, 0 is removed from the range so the
        // "нет данных" placeholder cannot be chosen again.
        connect(st[d], &QSpinBox::editingFinished, this, [this, d] {
            if (durationKnown_[d] && st[d]->value() != kUnread)
                st[d]->setMinimum(1);
        });
    }
    // Moving the slider counts as knowing the volume, so it is sent on save even if the unit never
    // reported it.
    connect(tracksoundlevel, &QSlider::valueChanged, this, [this] {
        if (!loading_) {
            volumeKnown_ = true;
            updateUnitState();
        }
    });
}

void Tformset::build()
{
    auto *root = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    root->addLayout(grid);

    Label1 = new QLabel(QStringLiteral("Выберите порт для связи с устройством"), this);
    SpinEdit1 = new QComboBox(this);
    SpinEdit1->setEditable(true);
    SpinEdit1->setInsertPolicy(QComboBox::NoInsert);
    SpinEdit1->lineEdit()->setMaxLength(200);
    grid->addWidget(Label1, 0, 0, 1, 2);
    grid->addWidget(SpinEdit1, 0, 2, 1, 2);

    CheckBox1 = new QCheckBox(QStringLiteral("Использовать датчики температуры"), this);
    CheckBox2 = new QCheckBox(QStringLiteral("Задавать температуру камер с ПК"), this);
    CheckBox3 = new QCheckBox(QStringLiteral("Использовать весы"), this);
    grid->addWidget(CheckBox1, 1, 0, 1, 4);
    grid->addWidget(CheckBox2, 2, 0, 1, 4);
    grid->addWidget(CheckBox3, 3, 0, 1, 4);

    grid->addWidget(new QLabel(QStringLiteral("Настройка интерфейса весов"), this), 4, 0, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("Скорость, бит/с"), this), 5, 0);
    ComboBox1 = new QComboBox(this);
    // The stored "speed" is the index into this list, not the rate itself: FormShow selects by
    // index and save writes currentIndex.
    ComboBox1->addItems({QStringLiteral("600"), QStringLiteral("1200"), QStringLiteral("2400"), QStringLiteral("4800"),
                         QStringLiteral("7200"), QStringLiteral("9600"), QStringLiteral("14400"),
                         QStringLiteral("19200"), QStringLiteral("38400"), QStringLiteral("57600"),
                         QStringLiteral("115200")});
    grid->addWidget(ComboBox1, 5, 1);
    grid->addWidget(new QLabel(QStringLiteral("Модель весов"), this), 5, 2);
    ComboBox2 = new QComboBox(this);
    // The items follow the order of balanceModels. save treats the last item as the teaching mode.
    for (const auto &m : scales::balanceModels())
        ComboBox2->addItem(m.name);
    grid->addWidget(ComboBox2, 5, 3);

    RadioGroup1 = new TRadioGroup(QStringLiteral("Длина"), {QStringLiteral("8 бит"), QStringLiteral("9 бит")}, 1, this);
    RadioGroup2 = new TRadioGroup(QStringLiteral("Стоповые биты"), {QStringLiteral("1"), QStringLiteral("2")}, 1, this);
    RadioGroup3 = new TRadioGroup(QStringLiteral("Четность"),
                                  {QStringLiteral("Нет"), QStringLiteral("Чётная"), QStringLiteral("Нечётная")}, 1, this);
    grid->addWidget(RadioGroup1, 6, 0);
    grid->addWidget(RadioGroup2, 6, 1);
    grid->addWidget(RadioGroup3, 6, 2);

    grid->addWidget(new QLabel(QStringLiteral("Таймер, мин"), this), 7, 0, 1, 4);
    for (int d = 0; d < 4; ++d) {
        st[d] = new QSpinBox(this);
        st[d]->setObjectName(QStringLiteral("st%1").arg(d));
        // The range starts at kUnread so the special text can be shown until a value is known.
        // markDuration and syncreadtime then raise the minimum to 1.
        st[d]->setRange(kUnread, 1000);
        st[d]->setSpecialValueText(QStringLiteral("нет данных"));
        grid->addWidget(st[d], 8, d);
    }

    grid->addWidget(new QLabel(QStringLiteral("Уровень звука"), this), 9, 0, 1, 4);
    auto *sound = new QHBoxLayout;
    sound->addWidget(new QLabel(QStringLiteral("мин"), this));
    tracksoundlevel = new QSlider(Qt::Horizontal, this);
    // This 0 to 255 range matches the uint8 soundlevel that save stores.
    tracksoundlevel->setRange(0, 255);
    tracksoundlevel->setTickInterval(30);
    tracksoundlevel->setTickPosition(QSlider::TicksBelow);
    sound->addWidget(tracksoundlevel);
    sound->addWidget(new QLabel(QStringLiteral("мах"), this));
    grid->addLayout(sound, 10, 0, 1, 4);

    grid->addWidget(new QLabel(QStringLiteral("Общий архив: служба PostgreSQL (пусто — только местный архив)"), this),
                    11, 0, 1, 4);
    auto *shared = new QHBoxLayout;
    edSharedService = new QLineEdit(this);
    // 63 is the same limit that save's message gives for an invalid service name.
    edSharedService->setMaxLength(63);
    edSharedService->setPlaceholderText(QStringLiteral("только местный архив"));
    shared->addWidget(edSharedService, 1);
    btnCheckServer = new QPushButton(QStringLiteral("Проверить соединение"), this);
    btnCheckServer->setAutoDefault(false);
    shared->addWidget(btnCheckServer);
    grid->addLayout(shared, 12, 0, 1, 4);
    lblServerCheck = new QLabel(this);
    lblServerCheck->setWordWrap(true);
    lblServerCheck->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(lblServerCheck, 13, 0, 1, 4);

    // The daily copies of ulma.db: where, and how many are kept.
    grid->addWidget(new QLabel(QStringLiteral("Резервные копии: папка (пусто — папка backup рядом с ulma.db), хранить копий"),
                               this),
                    14, 0, 1, 4);
    auto *copies = new QHBoxLayout;
    edBackupFolder = new QLineEdit(this);
    edBackupFolder->setMaxLength(1000);
    edBackupFolder->setPlaceholderText(QStringLiteral("backup рядом с ulma.db"));
    copies->addWidget(edBackupFolder, 1);
    spBackupKeep = new QSpinBox(this);
    spBackupKeep->setRange(1, 3650);
    copies->addWidget(spBackupKeep);
    grid->addLayout(copies, 15, 0, 1, 4);

    lblUnitState = new QLabel(this);
    lblUnitState->setWordWrap(true);
    root->addWidget(lblUnitState);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    Button1 = new QPushButton(QStringLiteral("Сохранить"), this);
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Отмена"), this);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    root->addLayout(buttons);
}

Tformset::~Tformset()
{
    // A check still connecting holds nothing of the dialog; it is waited
    // for (at most the connect timeout) so that it never outlives the program.
    if (QThread *t = checkThread_.data()) {
        // Disconnecting first keeps the finished handler from touching the dialog's widgets while
        // it is being destroyed.
        t->disconnect(this);
        t->wait();
    }
}

void Tformset::fillPorts(const QString &stored)
{
    SpinEdit1->clear();
    QStringList names;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
#ifdef Q_OS_WIN
        names << info.portName();
#else
        names << info.systemLocation();
#endif
    }
    // A stored port the system does not list (a number, or an unplugged device) is put first, so
    // it can still be shown and selected.
    if (!names.contains(stored))
        names.prepend(stored);
    SpinEdit1->addItems(names);
    SpinEdit1->setCurrentIndex(SpinEdit1->findText(stored));
    SpinEdit1->setEditText(stored);
}

// The dialog reloads on every showing, so reopening it after Cancel shows the stored values, not
// the abandoned edits.
void Tformset::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void Tformset::FormShow()
{
    // loading_ stops the change handlers from running while the widgets are filled, so filling
    // does not count as the operator entering values.
    loading_ = true;
    fillPorts(settings::getsettings(QStringLiteral("com"), QStringLiteral("1")).trimmed());
    CheckBox1->setChecked(boolSetting("usedtemp"));
    CheckBox2->setEnabled(CheckBox1->isChecked());
    CheckBox2->setChecked(boolSetting("cansetdtemp"));
    CheckBox3->setChecked(boolSetting("canusescale"));
    // The values the link sends, read the way it reads them.
    const BalancePortSettings port = storedBalancePort();
    ComboBox1->setCurrentIndex(port.speed);
    RadioGroup1->setItemIndex(port.wordLength);
    RadioGroup2->setItemIndex(port.stopBits);
    RadioGroup3->setItemIndex(port.parity);
    const QString model = scales::namefromid(intSetting("numscales", 0));
    // A model name that is not in the list falls back to the first entry.
    ComboBox2->setCurrentIndex(std::max(0, ComboBox2->findText(model, Qt::MatchFixedString)));
    // The enabling follows "Использовать весы" as it was when the dialog opened.
    ComboBox1->setEnabled(CheckBox3->isChecked());
    RadioGroup1->setEnabled(CheckBox3->isChecked());
    RadioGroup2->setEnabled(CheckBox3->isChecked());

    // The unit's values are shown only once it reports them in this showing.
    for (int d = 0; d < 4; ++d) {
        durationKnown_[d] = false;
        st[d]->setMinimum(kUnread);
        st[d]->setValue(kUnread);
        // The count of duration reads at this moment. syncreadtime only takes reads counted after
        // it, so a value read before this showing is not displayed.
        readsAtShow_[d] = timesetReads[d].load();
        // With no preset of the program on its way, the duration the unit
        // reports is the one to show.
        if (zaprostimewrite[d + 1].count.load() <= 0 && !needtimewrite.load())
            timesetHeld[d].store(0);
    }
    volumeKnown_ = false;
    edSharedService->setText(storedService());
    edBackupFolder->setText(settings::getsettings(QString::fromLatin1(backup::kFolderKey), QString()).trimmed());
    const int keep = settings::getsettings(QString::fromLatin1(backup::kKeepKey), QString()).toInt();
    spBackupKeep->setValue(keep >= 1 ? keep : backup::kDefaultKeep);
    // A check still running from an earlier showing keeps its progress text.
    if (!serverCheckRunning())
        lblServerCheck->clear();
    loading_ = false;
    updateUnitState();

    // Asks the link to read the volume and all four durations from the unit. The answers arrive
    // later through syncreadsoundlevel and syncreadtime.
    needsoundread.store(1);
    setzapros(zaprossound, 10, 100);
    needtimeread.store(1);
    for (int d = 1; d <= 4; ++d)
        setzapros(zaprostimeread[d], 7, 100);
}

void Tformset::markDuration(int d)
{
    // A spin box still at 0 has no value, so that duration stays unknown.
    if (st[d]->value() == kUnread)
        return;
    durationKnown_[d] = true;
    // Changing the range re-validates the text: never while the operator types.
    if (st[d]->minimum() != 1 && !st[d]->hasFocus())
        st[d]->setMinimum(1);
    updateUnitState();
}

void Tformset::updateUnitState()
{
    QStringList missing;
    // Missing durations add one note in total, however many of the four are missing.
    for (int d = 0; d < 4; ++d)
        if (!durationKnown_[d]) {
            missing << QStringLiteral("длительности таймеров");
            break;
        }
    if (!volumeKnown_)
        missing << QStringLiteral("уровень звука");
    lblUnitState->setText(missing.isEmpty() ? QString()
                                            : QStringLiteral("Блок пока не сообщил: %1.").arg(missing.join(", ")));
}

void Tformset::syncreadtime()
{
    if (!isVisible())
        return;
    loading_ = true;
    for (int d = 0; d < 4; ++d) {
        // Skips timers with no new read since the showing, and those already known. A value the
        // operator entered is therefore never overwritten by a later report.
        if (timesetReads[d].load() == readsAtShow_[d] || durationKnown_[d])
            continue;
        st[d]->setMinimum(1);
        // Example: a reported 90 s shows as 2 minutes. 0 s rounds to 0 and is raised to 1, so it
        // does not look like the placeholder.
        st[d]->setValue(std::clamp(minutesOf(timeset[d].load()), 1, 1000));
        durationKnown_[d] = true;
    }
    loading_ = false;
    updateUnitState();
}

void Tformset::syncreadsoundlevel()
{
    // Only the first report after showing sets the slider. A later report, or one that comes after
    // the operator moved the slider, leaves it alone.
    if (!isVisible() || volumeKnown_)
        return;
    loading_ = true;
    tracksoundlevel->setValue(soundlevel.load());
    loading_ = false;
    volumeKnown_ = true;
    updateUnitState();
}

void Tformset::CheckBox1Click() { CheckBox2->setEnabled(CheckBox1->isChecked()); }

QString Tformset::checkedPort()
{
    // Returns an empty string whenever the port is refused, after the operator has been told why.
    // save then stops before writing anything.
    const QString text = SpinEdit1->currentText().trimmed();
    if (text.isEmpty()) {
        message(QStringLiteral("Укажите порт для связи с устройством"));
        return {};
    }
    // Control characters are refused because the name is stored and later used as a device name.
    for (QChar c : text)
        if (c.category() == QChar::Other_Control) {
            message(QStringLiteral("Имя порта не должно содержать управляющих символов"));
            return {};
        }
    // A number must be between 1 and 99 and is normalised: "07" is saved as "7", and an overlong
    // number such as "123456789012" is refused.
    if (const auto n = portNumber(text)) {
        if (*n < 1 || *n > 99) {
            message(QStringLiteral("Номер порта должен быть от 1 до 99"));
            return {};
        }
        return QString::number(*n);
    }
    // A device that is there; the stored one is kept even while it is
    // unplugged, so the other settings can still be saved.
    if (text != settings::getsettings(QStringLiteral("com"), QStringLiteral("1")).trimmed() && !isSerialPort(text)) {
        message(QStringLiteral("Порт «%1» не найден. Укажите номер порта от 1 до 99 "
                               "или имя последовательного порта из списка")
                    .arg(text));
        return {};
    }
    return text;
}

// A press while a check is already running is ignored, so only one worker thread exists at a time.
void Tformset::checkServerClick()
{
    if (serverCheckRunning())
        return;
    const QString service = edSharedService->text().trimmed();
    btnCheckServer->setEnabled(false);
    lblServerCheck->setText(QStringLiteral("Проверка соединения…"));
    // The connection is made on a thread of its own under a name of its own:
    // an absent server may keep it for the connect timeout.
    static std::atomic<int> runs{0};
    // The counter gives each run its own connection name, so a check still connecting from an
    // earlier run does not clash with the new one.
    const QString connectionName = QStringLiteral("voren-check-%1").arg(++runs);
    // The result is shared between the worker, which writes it, and the finished handler, which
    // reads it on the GUI thread after the thread has ended.
    auto result = std::make_shared<db::ServerCheck>();
    QThread *thread = QThread::create([service, connectionName, result] {
        *result = db::checkServer(service, connectionName);
    });
    checkThread_ = thread;
    // The thread deletes itself when it finishes. The dialog keeps the pointer only so it can wait
    // for the thread on destruction.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(thread, &QThread::finished, this, [this, result] {
        checkThread_ = nullptr; // ended; its deletion follows later
        btnCheckServer->setEnabled(true);
        lblServerCheck->setText(result->text);
        // A long answer makes the dialog taller rather than squeezing the rest.
        const int need = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width())
                                                       : layout()->totalSizeHint().height();
        if (need > height())
            resize(width(), need);
        emit serverChecked(result->ok, result->text);
        // A save that Button1Click put off resumes here with the check's outcome.
        if (saveWaitsForCheck_)
            saveAfterCheck(result->ok, result->text);
    });
    thread->start();
}

bool Tformset::save()
{
    // The port is checked before the service name. Either failure leaves every setting unchanged.
    const QString port = checkedPort();
    if (port.isEmpty())
        return false;
    const QString service = edSharedService->text().trimmed();
    if (!service.isEmpty() && !db::validServiceName(service)) {
        message(QStringLiteral("Недопустимое имя службы общего архива «%1»: допустимы латинские буквы, цифры и знаки "
                               "«_», «-», «.», не более 63. Настройки не сохранены.")
                    .arg(service));
        return false;
    }
    // Both comparisons are made before anything is written, so they compare against the values
    // stored before this save.
    const bool serviceChanged = storedService() != service;
    const bool portChanged = settings::getsettings(QStringLiteral("com"), QStringLiteral("1")).trimmed() != port;
    // A failure from the settings store stops the save here: nothing is sent to the unit and
    // optionsSaved is not called. Keys written before the failure stay written.
    try {
        settings::setsettings(QStringLiteral("usedtemp"), boxValue(CheckBox1));
        settings::setsettings(QStringLiteral("cansetdtemp"), boxValue(CheckBox2));
        settings::setsettings(QStringLiteral("canusescale"), boxValue(CheckBox3));
        settings::setsettings(QStringLiteral("speed"), QString::number(ComboBox1->currentIndex()));
        settings::setsettings(QStringLiteral("WordLength"), QString::number(std::max(0, RadioGroup1->itemIndex())));
        settings::setsettings(QStringLiteral("StopBits"), QString::number(std::max(0, RadioGroup2->itemIndex())));
        settings::setsettings(QStringLiteral("Parity"), QString::number(std::max(0, RadioGroup3->itemIndex())));
        // The last model entry stands for the teaching mode and is stored as kTeachingModeId
        // rather than an id looked up by name.
        const bool teaching = ComboBox2->currentIndex() == ComboBox2->count() - 1;
        settings::setsettings(QStringLiteral("numscales"),
                              QString::number(teaching ? scales::kTeachingModeId
                                                       : scales::idformname(ComboBox2->currentText())));
        if (portChanged)
            settings::setsettings(QStringLiteral("com"), port);
        if (serviceChanged)
            settings::setsettings(QString::fromLatin1(db::kSharedArchiveKey), service);
        settings::setsettings(QString::fromLatin1(backup::kFolderKey), edBackupFolder->text().trimmed());
        settings::setsettings(QString::fromLatin1(backup::kKeepKey), QString::number(spBackupKeep->value()));
        // The backup folder takes effect at once, read back through backup::read for the
        // database's path.
        backup::setConfiguredFolder(backup::read(db::databasePath()).folder);
    } catch (const std::exception &e) {
        message(QStringLiteral("Не удалось сохранить настройки: %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
    // The three options are reported to the rest of the program only after every key has been
    // written.
    if (optionsSaved)
        optionsSaved(CheckBox1->isChecked(), CheckBox2->isChecked(), CheckBox3->isChecked());

    // The durations go out only when all four are known (the unit takes the
    // four together). They are held before a restart of the link, which
    // would otherwise put its start value in their place, and armed after
    // it, so that the new port receives them until the unit acknowledges.
    bool sendDurations = true;
    // All four durations must be known and non-zero. If even one is missing, none are sent.
    for (int d = 0; d < 4; ++d)
        sendDurations = sendDurations && durationKnown_[d] && st[d]->value() != kUnread;
    if (sendDurations)
        for (int d = 0; d < 4; ++d) {
            // Minutes become seconds: 5 minutes goes out as 300, and the largest value, 1000
            // minutes, as 60000, which still fits in uint16.
            timesetHeld[d].store(1);
            timeset[d].store(static_cast<std::uint16_t>(st[d]->value() * 60));
        }
    if (portChanged && restartLink)
        restartLink();
    if (sendDurations) {
        needtimewrite.store(1);
        for (int d = 1; d <= 4; ++d)
            setzapros(zaprostimewrite[d], 7, 100);
    }
    // The volume is sent only when known, that is, reported by the unit or moved by the operator.
    if (volumeKnown_) {
        soundlevel.store(static_cast<std::uint8_t>(tracksoundlevel->value()));
        needsoundwrite.store(1);
    }
    // A reconnect is requested after every successful save, whether or not anything changed.
    needreconnect.store(1);

    // Notes are gathered and shown in one box, separated by blank lines.
    QStringList notes;
    // The archive's place is taken once per run: the lists, the open windows
    // and the outbox's sender follow it from the start on.
    if (serviceChanged)
        notes << (service.isEmpty() ? QStringLiteral("Местный архив будет использоваться со следующего запуска программы.")
                                    : QStringLiteral("Общий архив (служба «%1») будет использоваться со следующего "
                                                     "запуска программы.")
                                          .arg(service));
    QStringList notSent;
    if (!sendDurations)
        notSent << QStringLiteral("длительности таймеров");
    if (!volumeKnown_)
        notSent << QStringLiteral("уровень звука");
    if (!notSent.isEmpty())
        notes << QStringLiteral("Блок не сообщил свои значения, поэтому не отправлены: %1. "
                                "Настройки программы сохранены.")
                     .arg(notSent.join(", "));
    if (!notes.isEmpty())
        message(notes.join(QStringLiteral("\n\n")));
    return true;
}

void Tformset::Button1Click()
{
    // While a deferred save is waiting, further presses do nothing.
    if (saveWaitsForCheck_)
        return; // the check started by the last press is still running
    const QString service = edSharedService->text().trimmed();
    // A new service is checked first (off this thread, as the button does);
    // an invalid name is refused by save() itself.
    if (service != storedService() && !service.isEmpty() && db::validServiceName(service)) {
        // A new, valid, non-empty service puts the save off: the button is disabled and
        // saveAfterCheck finishes once the check ends. A check that is already running is reused
        // rather than starting another.
        saveWaitsForCheck_ = true;
        Button1->setEnabled(false);
        if (!serverCheckRunning())
            checkServerClick();
        return;
    }
    // Clearing the service still asks about unsent results before anything is saved. An invalid
    // name reaches save, which refuses it.
    if (service != storedService() && !confirmLeavingWaitingResults(service))
        return;
    if (save())
        accept();
}

void Tformset::saveAfterCheck(bool ok, const QString &text)
{
    saveWaitsForCheck_ = false;
    Button1->setEnabled(true);
    const QString service = edSharedService->text().trimmed();
    // A failed check asks before saving. After a successful one, the only remaining question is
    // the one about unsent results.
    if (!ok && !ask(QStringLiteral("Общий архив «%1» не отвечает:\n%2\n\nС этой службой программа после перезапуска "
                                   "не сможет прочитать методы, справочники и архив. Сохранить всё равно?")
                        .arg(service, text)))
        return;
    if (!confirmLeavingWaitingResults(service))
        return;
    if (save())
        accept();
}

bool Tformset::confirmLeavingWaitingResults(const QString &service)
{
    const QString old = storedService();
    // Only leaving one shared archive for another, or for none, can leave results unsent.
    if (old.isEmpty() || old == service)
        return true;
    int waiting = 0;
    try {
        waiting = outbox::waiting();
    } catch (const db::DbError &) {
        return true; // the local file unreadable: nothing to tell here
    }
    if (waiting == 0)
        return true;
    return ask(QStringLiteral("Результатов, не отправленных в общий архив «%1»: %2. Они останутся в списке архива "
                              "этого компьютера и будут отправлены, когда снова будет выбрана служба «%1». "
                              "Сменить архив?")
                   .arg(old)
                   .arg(waiting));
}

bool Tformset::ask(const QString &text)
{
    // When askYesNo is set, it answers instead of a message box.
    if (askYesNo)
        return askYesNo(text);
    return plainbox::warning(this, QStringLiteral("УЛМА"), text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

void Tformset::Button2Click() { reject(); }

void Tformset::message(const QString &text)
{
    // When showMessage is set, it takes the text instead of a warning box.
    if (showMessage)
        showMessage(text);
    else
        plainbox::warning(this, QStringLiteral("УЛМА"), text);
}

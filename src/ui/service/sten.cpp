/*
 * Builds the heater dialog; each showing forgets what the unit reported, notes the heaters' read
 * counts and queues reads of the heaters, the WiFi name and the variant. The syncread methods put
 * the link's answers into the controls and mark each value known, as operator edits do.
 * Button1Click sends only known values, arms read-backs and starts a confirmation, which
 * checkConfirmation settles item by item, re-reading on a mismatch, until all match or
 * confirmTimer_ ends it through finishConfirmation(true).
 */
#include "ui/service/sten.h"
#include "ui/plainbox.h"

#include "link/linkstate.h"
#include "link/rdtsc.h"
#include "link/setzapros.h"
#include "ui/service/heatervalues.h"
#include "ui/service/radiogroup.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace comlink;

namespace {
constexpr int kReadBackDelayMs = 150; // the writes go out first; the unit answers in order
const QString kUnread = QStringLiteral("нет данных");
} // namespace

Tsten::Tsten(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Настройка"));
    build();
    resize(556, 265);
    confirmTimer_.setSingleShot(true);
    // A confirmation that outlives confirmTimeoutMs ends here as timed out; an early finish stops
    // the timer first.
    connect(&confirmTimer_, &QTimer::timeout, this, [this] { finishConfirmation(true); });

    connect(topheat, &QSlider::valueChanged, this, &Tsten::topheatChange);
    connect(bottomheat, &QSlider::valueChanged, this, &Tsten::bottomheatChange);
    connect(spintop, &QSpinBox::editingFinished, this, &Tsten::spintopExit);
    connect(spinbottom, &QSpinBox::editingFinished, this, &Tsten::spinbottomExit);
    // Typing is noted even when it leaves the value as it was ("0" over "0").
    QSpinBox *spins[2] = {spintop, spinbottom};
    for (int d = 0; d < 2; ++d)
        if (auto *edit = spins[d]->findChild<QLineEdit *>())
            connect(edit, &QLineEdit::textEdited, this, [this, d] { heaterTyped_[d] = true; });
    connect(Nvoren, &TRadioGroup::clicked, this, &Tsten::NvorenClick);
    connect(wifiname, &QLineEdit::textEdited, this, [this] {
        // A name the operator types is sent even if the unit never reported one.
        nameKnown_ = true;
        updateState();
    });
    connect(Button1, &QPushButton::clicked, this, &Tsten::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &Tsten::Button2Click);
}

void Tsten::build()
{
    auto *root = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    root->addLayout(grid);
    // Slider and spin box share the range 0..heater::kMaxPosition, so copying one's value into the
    // other never clamps.
    const auto heaterRow = [&](int row, const QString &caption, QSlider *&bar, QSpinBox *&spin, QLabel *&percent) {
        grid->addWidget(new QLabel(caption, this), row, 0, 1, 4);
        grid->addWidget(new QLabel(QStringLiteral("0%"), this), row + 1, 0);
        bar = new QSlider(Qt::Horizontal, this);
        bar->setRange(0, heater::kMaxPosition);
        bar->setPageStep(400);
        grid->addWidget(bar, row + 1, 1);
        grid->addWidget(new QLabel(QStringLiteral("100%"), this), row + 1, 2);
        spin = new QSpinBox(this);
        spin->setRange(0, heater::kMaxPosition);
        grid->addWidget(spin, row + 1, 3);
        percent = new QLabel(kUnread, this);
        percent->setMinimumWidth(70);
        grid->addWidget(percent, row + 1, 4);
    };
    heaterRow(0, QStringLiteral("Верхний нагреватель"), topheat, spintop, prochi);
    heaterRow(2, QStringLiteral("Нижний нагреватель"), bottomheat, spinbottom, proclo);

    auto *label3 = new QLabel(QStringLiteral("Название сети WIFI через подчеркивание \"VOREN_\""), this);
    label3->setWordWrap(true);
    grid->addWidget(label3, 4, 0, 1, 2);
    wifiname = new QLineEdit(this);
    wifiname->setPlaceholderText(kUnread);
    grid->addWidget(wifiname, 4, 2, 1, 3);

    grid->addWidget(new QLabel(QStringLiteral("Выберите"), this), 5, 0);
    Nvoren = new TRadioGroup(QStringLiteral("ВОРЕН 8-1/2"), {QStringLiteral("ВОРЕН 8-1"), QStringLiteral("ВОРЕН 8-2")},
                             2, this);
    grid->addWidget(Nvoren, 5, 1, 1, 4);

    lblState = new QLabel(this);
    lblState->setWordWrap(true);
    root->addWidget(lblState);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    Button1 = new QPushButton(QStringLiteral("Установить"), this);
    Button2 = new QPushButton(QStringLiteral("Закрыть"), this);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    root->addLayout(buttons);
}

void Tsten::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Every showing starts over, so a value reported during an earlier showing is not taken as
    // current.
    FormShow();
}

void Tsten::hideEvent(QHideEvent *event)
{
    // A confirmation still under way ends quietly with the dialog.
    confirmTimer_.stop();
    // With confirm_ cleared, checkConfirmation ignores late answers, and the button is free for
    // the next showing.
    confirm_ = {};
    Button1->setEnabled(true);
    QDialog::hideEvent(event);
}

void Tsten::FormShow()
{
    heaterKnown_ = {false, false};
    heaterTyped_ = {false, false};
    nameKnown_ = false;
    variantKnown_ = false;
    loading_ = true;
    wifiname->clear();
    Nvoren->setItemIndex(-1);
    loading_ = false;
    prochi->setText(kUnread);
    proclo->setText(kUnread);
    for (int d = 0; d < 2; ++d)
        shimReadsAtShow_[d] = shimReads[d].load();
    updateState();

    // Each read is flagged before its request is queued; the answers arrive through syncreadshim,
    // syncreadssid and syncreadNvoren.
    needshimread.store(1);
    setzapros(zaprosshim[1], 10, 100);
    setzapros(zaprosshim[2], 10, 100);
    needssidread.store(1);
    setzapros(zaprosssid, 10, 100);
    needvariantread.store(1);
    setzapros(zaprosvariant, 10, 100);
}

void Tsten::heaterChanged(QSlider *bar, QSpinBox *spin, QLabel *percent, int d)
{
    // The spin box follows the bar; the label shows a percentage only once the heater's value is
    // known.
    spin->setValue(bar->value());
    // Positions set while loading_ do not count as known.
    if (!loading_)
        heaterKnown_[d] = true;
    percent->setText(heaterKnown_[d] ? QStringLiteral("%1%").arg(heater::percentOf(spin->value())) : kUnread);
    updateState();
}

void Tsten::topheatChange() { heaterChanged(topheat, spintop, prochi, 0); }
void Tsten::bottomheatChange() { heaterChanged(bottomheat, spinbottom, proclo, 1); }

void Tsten::heaterTyped(QSlider *bar, QSpinBox *spin, QLabel *percent, int d)
{
    // Taken and cleared first, so one typing counts once. Example: bar at 0, "0" typed over "0":
    // values equal and typed is true, so the value becomes known without moving the bar.
    const bool typed = heaterTyped_[d];
    heaterTyped_[d] = false;
    if (spin->value() != bar->value())
        bar->setValue(spin->value()); // moves the bar, and the value counts as the operator's
    else if (typed)
        heaterChanged(bar, spin, percent, d); // the bar's own position, typed: the operator's value too
}

void Tsten::spintopExit() { heaterTyped(topheat, spintop, prochi, 0); }
void Tsten::spinbottomExit() { heaterTyped(bottomheat, spinbottom, proclo, 1); }

void Tsten::NvorenClick()
{
    // Items 0 and 1 become variants 1 and 2 in the shared value at once; it reaches the unit only
    // when Button1Click flags the write.
    variant.store(static_cast<std::uint8_t>(Nvoren->itemIndex() + 1));
    variantKnown_ = true;
    updateState();
}

void Tsten::syncreadshim()
{
    // Answers while the dialog is hidden are left alone; FormShow asks again on the next showing.
    if (!isVisible())
        return;
    QSlider *bars[2] = {topheat, bottomheat};
    for (int d = 0; d < 2; ++d) {
        // An unchanged count means no new answer for this heater since the showing or the last
        // write.
        if (shimReads[d].load() == shimReadsAtShow_[d])
            continue;
        heaterKnown_[d] = true;
        loading_ = true;
        bars[d]->setValue(heater::positionFromShim(shim[d].load()));
        loading_ = false;
        // The same position again moves nothing: the label still has to say it.
        heaterChanged(bars[d], d == 0 ? spintop : spinbottom, d == 0 ? prochi : proclo, d);
    }
    checkConfirmation(Heaters);
}

void Tsten::syncreadssid()
{
    if (!isVisible())
        return;
    // The unit's name replaces whatever the field holds, typed text included.
    wifiname->setText(heater::nameFromUnit(ssid()));
    nameKnown_ = true;
    updateState();
    checkConfirmation(Name);
}

void Tsten::syncreadNvoren()
{
    if (!isVisible())
        return;
    const int v = variant.load();
    // Only 1 and 2 name a variant; any other value leaves selection and known state as they were,
    // though a confirmation is still checked.
    if (v == 1 || v == 2) {
        Nvoren->setItemIndex(v - 1);
        variantKnown_ = true;
    }
    updateState();
    checkConfirmation(Variant);
}

QString Tsten::itemName(int item)
{
    switch (item) {
    case Heaters:
        return QStringLiteral("мощность нагревателей");
    case Name:
        return QStringLiteral("название сети WIFI");
    default:
        return QStringLiteral("вариант ВОРЕН 8-1/2");
    }
}

void Tsten::updateState()
{
    // While confirming only the waiting text shows; otherwise the label lists what the unit has
    // not reported, and is empty once all is known.
    if (confirm_.active) {
        lblState->setText(QStringLiteral("Ожидание подтверждения от блока..."));
        return;
    }
    QStringList missing;
    // The heaters go out only as a pair, so one unknown heater is enough to list their power.
    if (!heaterKnown_[0] || !heaterKnown_[1])
        missing << itemName(Heaters);
    if (!nameKnown_)
        missing << itemName(Name);
    if (!variantKnown_)
        missing << itemName(Variant);
    lblState->setText(missing.isEmpty() ? QString()
                                        : QStringLiteral("Блок пока не сообщил: %1.").arg(missing.join(", ")));
}

void Tsten::Button1Click()
{
    if (confirm_.active)
        return;
    // A value still in its field (the button reached without leaving it) counts.
    spintopExit();
    spinbottomExit();
    // The name is trimmed in its field and checked only when known; a rejected name stops before
    // anything is written.
    wifiname->setText(wifiname->text().trimmed());
    heater::NameCheck name;
    if (nameKnown_) {
        name = heater::checkName(wifiname->text());
        if (!name.error.isEmpty()) {
            if (showWarning)
                showWarning(name.error);
            else
                plainbox::warning(this, QStringLiteral("УЛМА"), name.error);
            return;
        }
    }

    Confirmation c;
    const bool heaters = heaterKnown_[0] && heaterKnown_[1];
    const std::uint64_t now = ReadTimeStamp();
    if (heaters) {
        // The unit is given the raw value; the link reads back raw - 250.
        const std::uint16_t raw[2] = {heater::rawFromPosition(topheat->value()),
                                      heater::rawFromPosition(bottomheat->value())};
        for (int d = 0; d < 2; ++d) {
            // shim carries the raw value out; c.shim keeps what the read-back should show, e.g.
            // raw 1250 is expected back as 1000.
            shim[d].store(raw[d]);
            c.shim[d] = static_cast<std::uint16_t>(raw[d] - 250);
        }
        c.pending[Heaters] = true;
        // The write is flagged before the reads of both heaters, link indices 1 and 2, are armed.
        needshimwrite.store(1);
        zaprosshim[1].arm(10, kReadBackDelayMs, now);
        zaprosshim[2].arm(10, kReadBackDelayMs, now);
    } else {
        c.notSent << itemName(Heaters);
    }
    if (nameKnown_) {
        setSsid(name.bytes);
        // Kept padded as the unit holds it, so checkConfirmation compares it byte for byte with
        // ssid().
        c.name = heater::paddedName(name.bytes);
        c.pending[Name] = true;
        needssidwrite.store(1);
        zaprosssid.arm(10, kReadBackDelayMs, now);
    } else {
        c.notSent << itemName(Name);
    }
    if (variantKnown_) {
        c.variant = variant.load();
        c.pending[Variant] = true;
        needvariantwrite.store(1);
        zaprosvariant.arm(10, kReadBackDelayMs, now);
    } else {
        c.notSent << itemName(Variant);
    }
    // Nothing known means nothing was flagged for writing: the operator is warned and no
    // confirmation starts.
    if (!c.pending[Heaters] && !c.pending[Name] && !c.pending[Variant]) {
        if (showWarning)
            showWarning(QStringLiteral("Нечего отправлять: блок не сообщил свои значения"));
        else
            plainbox::warning(this, QStringLiteral("УЛМА"), QStringLiteral("Нечего отправлять: блок не сообщил свои значения"));
        return;
    }
    c.active = true;
    for (int d = 0; d < 2; ++d)
        shimReadsAtShow_[d] = shimReads[d].load();
    confirm_ = c;
    Button1->setEnabled(false);
    updateState();
    // 4000 ms by default; the timeout reports whatever is still pending.
    confirmTimer_.start(confirmTimeoutMs);
}

void Tsten::checkConfirmation(int item)
{
    // Only items sent and not yet matched are checked; answers outside a confirmation end here.
    if (!confirm_.active || !confirm_.pending[item])
        return;
    const std::uint64_t now = ReadTimeStamp();
    bool same = false;
    switch (item) {
    case Heaters: {
        // Both heaters answered since the write (or since the last retry).
        for (int d = 0; d < 2; ++d)
            if (shimReads[d].load() == shimReadsAtShow_[d])
                return;
        // Example: 1000 expected, 900 read (an answer that crossed the write): the counts are
        // noted again and both heaters are read again.
        same = shim[0].load() == confirm_.shim[0] && shim[1].load() == confirm_.shim[1];
        if (!same) {
            for (int d = 0; d < 2; ++d) {
                shimReadsAtShow_[d] = shimReads[d].load();
                zaprosshim[d + 1].arm(10, kReadBackDelayMs, now);
            }
        }
        break;
    }
    case Name:
        same = ssid() == confirm_.name;
        if (!same)
            zaprosssid.arm(10, kReadBackDelayMs, now);
        break;
    default:
        same = variant.load() == confirm_.variant;
        if (!same)
            zaprosvariant.arm(10, kReadBackDelayMs, now);
        break;
    }
    // A different answer may have crossed the write: it is read again until
    // the time for the confirmation runs out.
    if (same)
        confirm_.pending[item] = false;
    if (!confirm_.pending[Heaters] && !confirm_.pending[Name] && !confirm_.pending[Variant])
        finishConfirmation(false);
}

void Tsten::finishConfirmation(bool timedOut)
{
    confirmTimer_.stop();
    // Copied before clearing, so updateState shows the normal state while the report still uses
    // what was pending and not sent.
    const Confirmation c = confirm_;
    confirm_ = {};
    Button1->setEnabled(true);
    updateState();
    QStringList unconfirmed;
    for (int i = Heaters; i <= Variant; ++i)
        if (c.pending[i])
            unconfirmed << itemName(i);
    // Example: the name pending at timeout and the variant never known give a warning naming the
    // WiFi name unconfirmed and the variant not sent.
    if (timedOut && !unconfirmed.isEmpty()) {
        QString text = QStringLiteral("Блок не подтвердил: %1.").arg(unconfirmed.join(", "));
        if (!c.notSent.isEmpty())
            text += QStringLiteral(" Не отправлено (блок не сообщил свои значения): %1.").arg(c.notSent.join(", "));
        if (showWarning)
            showWarning(text);
        else
            plainbox::warning(this, QStringLiteral("УЛМА"), text);
        return;
    }
    QString text = QStringLiteral("Выполнено");
    if (!c.notSent.isEmpty())
        text += QStringLiteral(". Не отправлено (блок не сообщил свои значения): %1.").arg(c.notSent.join(", "));
    if (showInfo)
        showInfo(text);
    else
        plainbox::information(this, QStringLiteral("УЛМА"), text);
}

// reject() hides the dialog, and hideEvent then ends any confirmation under way.
void Tsten::Button2Click() { reject(); }

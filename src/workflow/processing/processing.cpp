/*
 * Carries one analysis through its numbered Status steps on the processing screen. FormShow fills
 * the weighing grid, labels and stage times from the analysis and its method; showStatus sets the
 * step button's caption and the result text; btnGoClick moves the analysis on. The heating stages
 * at Status 1 and 5 are only armed here, and the column's unit timer then steps them through
 * driveCell, also while the screen is hidden. Going to 5 moves the analysis into a measuring cell
 * picked in the chooser, reaching 4 or 7 parks it in a new cooling slot, and at 7 it is archived
 * and freed.
 */
#include "workflow/processing/processing.h"

#include "app/oplog.h"
#include "db/convert.h"
#include "db/database.h"
#include "db/sqlitefiles.h"
#include "db/settings.h"
#include "db/installation.h"
#include "model/analysis.h"
#include "platform/platform.h"
#include "ui/cells/coolcell.h"
#include "ui/cells/termocell.h"
#include "ui/plainbox.h"
#include "ui/screenfit.h"
#include "workflow/archive/archivestore.h"
#include "workflow/processing/choosecell.h"
#include "workflow/dialogs.h"
#include "workflow/processing/instructions.h"
#include "recovery/journal.h"
#include "sharedarchive/server.h"
#include "ui/main/mainscreenapi.h"
#include "workflow/templates/templatestore.h"
#include "workflow/processing/weighinggrid.h"
#include "workflow/processing/weighttyping.h"

#include <QCheckBox>
#include <QEvent>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainterPath>
#include <QPoint>
#include <QPushButton>
#include <QRegion>
#include <QTextEdit>
#include <cmath>

namespace {
// Writes to the operation log only when debug logging is switched on.
void debugLog(const QString &text)
{
    if (oplog::debugLog())
        oplog::log(text);
}

QString shortest(double v)
{
    return weighttyping::shortestDecimal(v);
}

// A weight as the log shows it: its four decimals, shortest form.
QString logWeight(float v)
{
    // Rounds to four decimals through long double first, so a float holding 12.3457 as 12.34570026
    // is logged as 12.3457.
    const double r = std::nearbyint(static_cast<long double>(v) * 10000.0L) / 10000.0L;
    return shortest(r);
}

QString percent3(double v)
{
    // Rounds to four decimals, then prints three with the locale's separator and a percent sign:
    // 2.0004 becomes 2.000%.
    const double r = std::nearbyint(static_cast<long double>(v) * 10000.0L) / 10000.0L;
    return weighttyping::weightLocale().toString(r, 'f', 3) + QLatin1Char('%');
}

int columnOf(int ncell)
{
    // Cells 1..3 give column 0, 4..6 column 1, 7..9 column 2 and 10..12 column 3; any other number
    // falls back to column 0.
    return (ncell >= 1 && ncell <= 12) ? (ncell - 1) / 3 : 0;
}
} // namespace

TAnalysis *TfrmProcessing::analysis() const
{
    // Null when no container is set or the container is empty; the handlers return early on null.
    return CurCell ? CurCell->analysis : nullptr;
}

bool TfrmProcessing::chamberTemperatureAccepted(const TAnalysis &a)
{
    // Without a main screen there is no reading, so the stage is allowed.
    if (!main_)
        return true;
    const std::optional<double> reading = main_->chamberReading(a.ncell);
    std::optional<templates::GostTemplate> method;
    // A database error while looking up the method counts as no method, so the stage starts
    // without asking.
    try {
        method = templates::findActive(a.strMetod);
    } catch (const db::DbError &) {
    }
    if (!reading || !method)
        return true; // nothing read, or no method to hold it against
    // Status 1 is held against tempPreDry and any other status against tempDry. Example: reading
    // 108.5, tempDry 105 and tolerance 2 give a gap of 3.5, so the operator is asked.
    const bool preDrying = a.Status == 1;
    const int wanted = preDrying ? method->tempPreDry : method->tempDry;
    if (std::abs(*reading - wanted) <= method->tolerance)
        return true;
    const QLocale &l = weighttyping::weightLocale();
    const QString text =
        QStringLiteral("Температура камеры %1 °C, а метод «%2» требует %3\u00A0±\u00A0%4\u00A0°C.\n%5 при этой"
                       " температуре?")
            .arg(l.toString(*reading, 'f', 1), a.strMetod, QString::number(wanted), l.toString(method->tolerance, 'g', 3),
                 preDrying ? QStringLiteral("Начать подсушку") : QStringLiteral("Начать сушку"));
    // Only an explicit Yes starts the stage; any other answer returns false.
    return wfdialogs::ask(this, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

void TfrmProcessing::showFor(TContainerCell *cell)
{
    // CurCell is set before FormShow, which reads the analysis through it.
    CurCell = cell;
    FormShow();
    // Over the middle of the main window, beside the cell it was opened for.
    if (!isVisible())
        screenfit::placeOver(this, parentWidget(), cell ? QRect(cell->mapToGlobal(QPoint(0, 0)), cell->size()) : QRect());
    show();
    // In front of the main window and with the focus, also when it was
    // already shown behind it.
    raise();
    activateWindow();
}

void TfrmProcessing::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        debugLog(QStringLiteral(" Обработка: form active"));
}

void TfrmProcessing::driveCell(TContainerCell *cell, int steps)
{
    // Remembers the analysis the visible screen shows, so it can be shown again after the driven
    // steps.
    TContainerCell *shown = isVisible() ? CurCell : nullptr;
    CurCell = cell;
    FormShow();
    // Each step works on whatever CurCell the previous one left, so after a move into a cooling
    // slot the next step runs on the slot; the loop stops once the container no longer holds an
    // analysis.
    for (int i = 0; i < steps && CurCell && CurCell->analysis; ++i)
        btnGoClick();
    if (shown && shown != cell && shown->analysis) {
        // Back to what the operator was looking at, without presetting its
        // column's unit timer again.
        CurCell = shown;
        presetUnitTimer_ = false;
        FormShow();
        // Restored at once, so later FormShow calls preset the timer again.
        presetUnitTimer_ = true;
        // show() alone: the window keeps its place and is neither raised nor activated.
        show();
    }
}

void TfrmProcessing::timeEdited(QLineEdit *edit, int TAnalysis::*field)
{
    TAnalysis *a = analysis();
    bool ok = false;
    const double v = edit->text().toDouble(&ok);
    // Text that is not a number leaves the field unchanged; a fraction is cut toward zero, so 12.9
    // becomes 12.
    if (a && ok)
        a->*field = static_cast<int>(std::trunc(v));
}

void TfrmProcessing::setTime(QLineEdit *edit, int value)
{
    edit->setText(QString::number(value));
    // Any edit other than the pre-dry and cooling fields is taken as the drying time field.
    timeEdited(edit, edit == edPreDryTime ? &TAnalysis::preDryTime
                     : edit == edCoolTime ? &TAnalysis::CoolTime
                                          : &TAnalysis::DryTime);
}

void TfrmProcessing::FormShow()
{
    TAnalysis *a = analysis();
    // Without an analysis the widgets keep their last contents.
    if (!a)
        return;
    debugLog(QStringLiteral(" Обработка: form show %1 Статус %2").arg(a->ncell).arg(a->Status));
    grid->fill(*a);
    lblProduct->setText(QStringLiteral("Продукт: ") + a->strProduct + QStringLiteral("     № пробы:") + a->strNp +
                        QStringLiteral("     Оператор:") + a->strOper);
    lblProduct->adjustSize();
    lblMetod->setText(a->strMetod + (a->vl17 != 0 ? QStringLiteral(" с подсушиванием ")
                                                  : QStringLiteral(", без подсушивания ")));
    lblMetod->adjustSize();

    // Default times come from the analysis' own method, whatever the main
    // screen shows now.
    const QString method = a->strMetod;
    const int variant = a->metodika();
    // Method variants 3 and above pre-dry and need the second table and the pre-dry and cooling
    // times.
    const bool preDried = variant >= 3;
    grid->lblTable1->setText(preDried ? QStringLiteral("Таблица 1. Подсушка") : QStringLiteral("Таблица 1. Сушка"));
    grid->lblTable1->adjustSize();
    grid->lblTable2->setText(QStringLiteral("Таблица 2. Сушка"));
    grid->lblTable2->adjustSize();
    grid->lblTable2->setVisible(preDried);
    // A time stored in the analysis wins; 0 means unset and takes the method's default. For
    // example, DryTime 0 with a default of 60 shows 60, and setTime writes 60 back into the
    // analysis.
    setTime(edDryTime, a->DryTime != 0 ? a->DryTime : templates::dryTime(method));
    // Without pre-drying, the cooling and pre-dry times are forced to 0 in the analysis too, since
    // setTime writes them back.
    setTime(edCoolTime, !preDried ? 0 : a->CoolTime != 0 ? a->CoolTime : templates::coolTime(method));
    setTime(edPreDryTime, !preDried ? 0 : a->preDryTime != 0 ? a->preDryTime : templates::preDryTime(method));
    for (QWidget *w : {static_cast<QWidget *>(lblPreDry), static_cast<QWidget *>(edPreDryTime),
                       static_cast<QWidget *>(lblCool), static_cast<QWidget *>(edCoolTime)})
        w->setVisible(preDried);
    // Presets the column's unit timer with the time of the stage about to run, read from the
    // fields setTime has just written: drying without pre-drying, pre-drying at status 1, drying
    // at status 5; other statuses leave it alone.
    if (main_ && CurCell && presetUnitTimer_) {
        if (!preDried)
            main_->writetimecell(CurCell, a->DryTime);
        else if (a->Status == 1)
            main_->writetimecell(CurCell, a->preDryTime);
        else if (a->Status == 5)
            main_->writetimecell(CurCell, a->DryTime);
    }
    showStatus();
}

void TfrmProcessing::showStatus()
{
    TAnalysis *a = analysis();
    if (!a)
        return;
    debugLog(QStringLiteral(" Обработка: show status: ячейка  %1 новый Статус %2").arg(a->ncell).arg(a->Status));
    grid->refresh(*a);
    // The result is shown only at status 7 with complete data; otherwise the status text is shown
    // and the result labels are cleared.
    if (a->Status == 7 && a->checkData()) {
        const double w = a->Wlaznost();
        // The difference as it is kept and compared with the limit: two
        // decimals ("0,00%" rather than a bare "0%" beside W1 and W2).
        // Whether the test met its method, before it is archived: the
        // reasons in the tip (and for screen readers).
        const testrecord::Verdict verdict = testrecord::check(a->record);
        lblStatus->setText(QStringLiteral("Влажность:") + shortest(w) + QStringLiteral("%\nРазница показаний:") +
                           weighttyping::weightLocale().toString(a->dW, 'f', 2) + QStringLiteral("%\nУсловия: ") +
                           testrecord::stateText(verdict.state()));
        lblStatus->setToolTip(plainbox::toolTip(verdict.text()));
        // The reasons get their own label only when the verdict is not Met.
        lblConditions->setText(verdict.state() == testrecord::Verdict::Met ? QString() : verdict.text());
        lblConditions->setVisible(verdict.state() != testrecord::Verdict::Met);
        lblStatus->setAccessibleDescription(verdict.text());
        QPalette p = lblStatus->palette();
        // Red marks a Broken verdict; every other state keeps the normal blue.
        p.setColor(QPalette::WindowText, verdict.state() == testrecord::Verdict::Broken ? Qt::red : Qt::blue);
        lblStatus->setPalette(p);
        grid->lblW1->setText(QStringLiteral("W1=") + percent3(a->W1));
        grid->lblW2->setText(QStringLiteral("W2=") + percent3(a->W2));
        btnProtokol->show();
    } else {
        lblStatus->setText(QStringLiteral("Текущее состояние:\n") + a->strStatus);
        lblStatus->setToolTip(QString());
        lblStatus->setAccessibleDescription(QString());
        lblConditions->hide();
        QPalette p = lblStatus->palette();
        p.setColor(QPalette::WindowText, Qt::blue);
        lblStatus->setPalette(p);
        lblRepeatWarn->hide();
        btnProtokol->hide();
        grid->lblW1->clear();
        grid->lblW2->clear();
    }
    // Indexed by Status; index 0 is never used, because a status below 1 hides the button.
    static const char *const kCaptions[] = {"",
                                            "Начать подсушку",
                                            "Закончить подсушку",
                                            "Начать охлаждение",
                                            "Закончить охлаждение",
                                            "Начать cушку",
                                            "Закончить сушку",
                                            "Закончить измерения"};
    const int s = a->Status;
    if (s >= 1 && s <= 7) {
        // The button moves to the row of the time that governs the stage: pre-drying for 1..2,
        // cooling for 3..4, drying for 5..7.
        QLineEdit *anchor = s <= 2 ? edPreDryTime : s <= 4 ? edCoolTime : edDryTime;
        btnGo->move(btnGo->x(), anchor->y());
        btnGo->setText(QString::fromUtf8(kCaptions[s]));
        // The stop steps 2, 4 and 6 show the button only when the analysis allows stopping by
        // hand; the other steps always show it.
        btnGo->setVisible((s == 2 || s == 4 || s == 6) ? a->letStopProcess : true);
    } else {
        btnGo->hide();
    }
    SetMemo();
}

void TfrmProcessing::SetMemo()
{
    TAnalysis *a = analysis();
    // From status 5 on the drying text is shown, before that the pre-drying one, which is also
    // shown when there is no analysis.
    const bool drying = a && a->Status >= 5;
    re91p->setVisible(!drying);
    re91s->setVisible(drying);
}

void TfrmProcessing::UpdateCell()
{
    TAnalysis *a = analysis();
    if (!a)
        return;
    // The grid goes back first, then the three times, so the container redraws with the values as
    // typed.
    grid->writeBack(*a);
    timeEdited(edPreDryTime, &TAnalysis::preDryTime);
    timeEdited(edCoolTime, &TAnalysis::CoolTime);
    timeEdited(edDryTime, &TAnalysis::DryTime);
    CurCell->repaintCell();
}

void TfrmProcessing::usescalesClick()
{
    // Stored in the settings as the text true or false.
    settings::setsettings(QStringLiteral("usescales"),
                          usescales->isChecked() ? QStringLiteral("true") : QStringLiteral("false"));
}

void TfrmProcessing::weightCellEntered(int row, int bottle)
{
    // Opens only with scales enabled and visible and an opener set, and never while a dialog is
    // already showing, so a second click cannot retarget a reading in progress.
    if (!usescales->isChecked() || usescales->isHidden() || !openWeightDialog)
        return;
    if (weightDialogShowing && weightDialogShowing())
        return;
    // entertoedit names the cell that acceptWeight will fill.
    entertoedit[0] = row;
    entertoedit[1] = bottle;
    markWeightCell(row, bottle, true);
    openWeightDialog(row, bottle);
}

void TfrmProcessing::writeArmingLog(const TAnalysis &a)
{
    // Each arming block starts with character 19 and the time, followed by lines for each bottle.
    oplog::write(QString(QChar(19)));
    oplog::write(oplog::timetostrms());
    // Slots 1..4 are read; a bottle with a blank number is skipped.
    for (int k = 1; k <= 4; ++k) {
        const TBuksa &b = a.buksa[static_cast<std::size_t>(k)];
        if (b.strNB.trimmed().isEmpty())
            continue;
        oplog::write(QStringLiteral("Номер бюксы: ") + b.strNB);
        oplog::write(QStringLiteral("Вес бюксы: ") + logWeight(b.ves));
        oplog::write(QStringLiteral("Вес навески до сушки: ") + logWeight(b.vesFullDo));
        oplog::write(QStringLiteral("Вес навески после сушки: ") + logWeight(b.vesFullPosle));
    }
}

void TfrmProcessing::dropCoolSlot(TContainerCell *slot)
{
    // Only cooling slots are removed; a measuring cell, or no main screen, leaves everything as it
    // is.
    auto *cool = qobject_cast<TCoolCell *>(slot);
    if (!cool || !main_)
        return;
    main_->lstCool().removeAll(cool);
    cool->analysis = nullptr;
    cool->hide();
    // deleteLater leaves the destruction to the event loop, so the slot object stays valid for the
    // rest of this call chain.
    cool->deleteLater();
    // Cell sizes are recomputed only when the last slot goes, just as the first slot's arrival in
    // btnGoClick recomputes them.
    if (main_->lstCool().isEmpty())
        main_->SetCellSizes();
    main_->LayoutCoolCells();
}

bool TfrmProcessing::archiveResult(TAnalysis *a)
{
    archive::Result r;
    r.np = a->strNp;
    // The method the sample was measured by, found among the templates even if
    // it was deleted meanwhile; no identifier when no template has that name.
    r.metod = a->strMetod;
    try {
        // Without a shared archive the error leaves archiveResult; with one, gostId keeps its
        // default value.
        r.gostId = templates::archiveId(a->strMetod);
    } catch (const db::DbError &) {
        // The shared archive's server is away: the result waits in the
        // outbox, and the server finds the method by its name on arrival.
        if (!db::archiveShared())
            throw;
    }
    r.idOperator = a->idOper;
    r.idProduct = a->idProduct;
    r.productName = a->strProduct;
    r.operatorName = a->strOper;
    r.vlaznost = a->Wlaznost();
    r.dW = a->dW;
    r.when = clock();
    // If the local connection fails, the record is made with an empty installation name and
    // archiving goes on.
    try {
        QSqlDatabase local = db::connection();
        r.record = testrecord::archived(*a, db::installationName(local), platform::osUserName(), r.when);
    } catch (const db::DbError &) {
        r.record = testrecord::archived(*a, QString(), platform::osUserName(), r.when);
    }
    try {
        // The archive row and the end of the journal row in one transaction:
        // a crash leaves the analysis either in progress or archived, never both.
        db::inTransaction([&] {
            archive::append(r);
            journal::forget(*a);
        });
    } catch (const db::DbError &e) {
        // The analysis stays on this screen and in the journal: the same
        // button archives it once the cause is gone.
        const QString reason = db::operatorReason(QString::fromStdString(e.what()));
        wfdialogs::inform(this, QStringLiteral("Не удалось записать результат в архив. Измерение сохранено, "
                                               "повторите попытку.\n") +
                                    (reason.isEmpty() ? QString()
                                                      : reason + QStringLiteral(" Результат остаётся на этом экране; "
                                                                                "устраните причину и нажмите кнопку снова.\n")) +
                                    QString::fromStdString(e.what()));
        // false keeps the analysis on its container; btnGoClick returns without discarding it.
        return false;
    }
    return true;
}

void TfrmProcessing::btnGoClick()
{
    debugLog(QStringLiteral(" Обработка: кнопка1"));
    TAnalysis *a = analysis();
    if (!a)
        return;
    // The main screen's timers keep running while a box or the chooser is
    // modal and may step other cells through this screen; this step stays
    // with its own container.
    TContainerCell *const container = CurCell;
    // Puts CurCell back to this step's container, which a modal box may have changed, and tells
    // whether the container still holds the same analysis.
    const auto stillOurs = [this, container, a] {
        CurCell = container;
        return container->analysis == a;
    };
    // Only an analysis that has started (status above 0) takes the grid and times back before the
    // check.
    if (a->Status > 0)
        UpdateCell();
    // With incomplete data the step stops with the analysis' own error text, and nothing changes.
    if (!a->checkData()) {
        wfdialogs::inform(this, a->strError);
        return;
    }
    const int column = columnOf(a->ncell);
    debugLog(QStringLiteral(" Обработка: ячейка %1 Статус %2").arg(a->ncell).arg(a->Status));

    // When the column's unit timer drives this step, a heating stage goes on without asking or
    // arming.
    const bool driven = main_ && main_->unitDriven(column) != 0;
    if (!driven && (a->Status == 1 || a->Status == 5)) {
        // The question is modal: the main screen's timers run meanwhile.
        const bool accepted = chamberTemperatureAccepted(*a);
        if (!stillOurs() || !accepted)
            return;
        // Armed: the stage starts when the column's unit timer starts counting.
        a->armed = true;
        CurCell->repaintCell();
        close();
        writeArmingLog(*a);
        return;
    }

    if (a->Status == 7) {
        a->Wlaznost();
        // A difference of 0.2 or more shows the warning and asks; a NaN difference also fails this
        // test and asks. Example: dW 0.25 asks, dW 0.15 archives at once.
        if (!(a->dW < 0.2)) {
            lblRepeatWarn->show();
            if (wfdialogs::ask(this, QMessageBox::Question,
                               QStringLiteral("Разница показаний %1% не меньше %2%, рекомендуется повторить "
                                              "измерения.\nЗаносить измерения в архив?")
                                   .arg(weighttyping::weightLocale().toString(a->dW, 'f', 2),
                                        weighttyping::weightLocale().toString(0.2, 'f', 1)),
                               QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok ||
                !stillOurs())
                return;
        }
        // A failed archive write leaves the analysis on its container, so the button can be
        // pressed again.
        if (!archiveResult(a))
            return;
        discardAnalysis(container);
        return;
    }

    const int next = a->Status + 1;
    // Drying needs a free measuring cell: the chosen cell takes the analysis, and the old
    // container is removed if it is a cooling slot.
    if (next == 5) {
        const int result = wfdialogs::execModal(frmChooseCell);
        if (!stillOurs() || result != QDialog::Accepted || frmChooseCell->cellNumber() == 0)
            return;
        const int n = frmChooseCell->cellNumber();
        TTermoCell *target = main_ ? main_->cell(n) : nullptr;
        // Checked again because a cell may have been loaded while the chooser was open.
        if (!target || target->analysis)
            return;
        TContainerCell *slot = container;
        target->analysis = a;
        slot->analysis = nullptr;
        if (slot->isCoolSlot())
            dropCoolSlot(slot);
        CurCell = target;
        a->containerCell = target;
        a->ncell = n;
        main_->repaintMain();
        grid->edit(4, 1)->selectAll();
    }
    // Status moves on only after a successful move, so a cancelled chooser leaves the analysis at
    // 4.
    a->changeStatus(next);
    showStatus();
    debugLog(QStringLiteral(" Обработка: ячейка %1 новый Статус %2").arg(a->ncell).arg(a->Status));

    // Reaching 4 or 7 starts cooling: the analysis moves into a new cooling slot and its measuring
    // cell is freed for another sample.
    if ((next == 4 || next == 7) && main_) {
        TCoolCell *slot = main_->createCoolCell();
        TContainerCell *cell = CurCell;
        slot->analysis = a;
        a->containerCell = slot;
        cell->analysis = nullptr;
        main_->lstCool().append(slot);
        // The first slot changes the cell sizes before the layout.
        if (main_->lstCool().size() == 1)
            main_->SetCellSizes();
        main_->LayoutCoolCells();
        slot->show();
        cell->repaintCell();
        CurCell = slot;
        main_->repaintMain();
        close();
    } else if (next == 2 || next == 6) {
        close();
    }
}

void TfrmProcessing::btnResetClick()
{
    // Captured before the question, since the main screen may step other cells and change CurCell
    // while the box is open.
    TContainerCell *const c = CurCell;
    if (wfdialogs::ask(this, QMessageBox::Warning,
                       QStringLiteral("Данные по текущему анализу будут утеряны.\nВы уверены, что хотите "
                                      "безвозвратно потерять эти данные?"),
                       QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    debugLog(QStringLiteral(" Обработка: сброс"));
    if (c)
        discardAnalysis(c);
}

void TfrmProcessing::discardAnalysis(TContainerCell *c)
{
    // The analysis is archived or reset: free it and its cooling slot, if any.
    if (c->analysis) {
        try {
            journal::forget(*c->analysis);
        } catch (const db::DbError &e) {
            // The next journal write removes the row of an analysis that is gone.
            qWarning("journal: %s", e.what());
        }
    }
    // The analysis is deleted here and CurCell is cleared, so no handler reaches it afterwards.
    delete c->analysis;
    c->analysis = nullptr;
    CurCell = nullptr;
    if (c->isCoolSlot())
        dropCoolSlot(c);
    else
        c->repaintCell();
    if (main_)
        main_->repaintMain();
    close();
}

void TfrmProcessing::btnToMainClick()
{
    debugLog(QStringLiteral(" Обработка: на главную"));
    // Redraws the container before closing; the analysis stays where it is.
    if (CurCell)
        CurCell->repaintCell();
    close();
}

void TfrmProcessing::btnProtokolClick()
{
    debugLog(QStringLiteral(" Обработка: протокол"));
    // Does nothing until a protocol viewer is set.
    if (showProtocol && analysis())
        showProtocol(analysis());
}

/*
 * The archive window: the date pickers and the verdict choice build an archive::Filter, and every
 * change goes through requery(), which reloads the ArxivModel, refreshes the pending, refused and
 * server notices and keeps the selected row. The buttons act on the current row, telling waiting
 * outbox results (deleted or resent through outbox) apart from archived ones (archive::remove,
 * rowById). The clock, export path choice, file opener, preview runner and kickSender are called
 * through members set here or by watchSender(), so they can be replaced. Notifier and sender
 * signals reload the list only while the window is visible.
 */
#include "workflow/archive/frmarxiv.h"
#include "model/testrecord.h"
#include "workflow/archive/deletereason.h"
#include "ui/datetyping.h"
#include "ui/escclose.h"
#include "workflow/archive/previewfit.h"
#include "ui/screenfit.h"

#include "workflow/savefiledialog.h"

#include "workflow/archive/arxivmodel.h"
#include "workflow/archive/frmaudit.h"
#include "workflow/archive/frmstats.h"

#include "db/database.h"
#include "sharedarchive/server.h"
#include "sharedarchive/outbox.h"
#include "sharedarchive/outboxsender.h"
#include "workflow/dialogs.h"
#include "workflow/archive/listreport.h"

#include <QCalendarWidget>
#include <algorithm>
#include <QCoreApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QSqlError>
#include <QSqlQuery>
#include <QShowEvent>
#include <QStandardPaths>
#include <QTableView>
#include <QVBoxLayout>

namespace {
QDateEdit *picker(QWidget *parent)
{
    auto *p = new QDateEdit(parent);
    p->setCalendarPopup(true);
    p->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    datetyping::guard(p); // "08.12.2026" typed with its dots
    return p;
}
} // namespace

TfrmArxiv::TfrmArxiv(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Архив измерений"));
    resize(966, 769);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Дата от"), this));
    Picker1 = picker(this);
    top->addWidget(Picker1);
    top->addWidget(new QLabel(QStringLiteral("до"), this));
    Picker2 = picker(this);
    top->addWidget(Picker2);
    top->addSpacing(24);
    // Which results by the verdict of their test's record.
    auto *conditions = new QLabel(QStringLiteral("Условия"), this);
    top->addWidget(conditions);
    cmbUsloviya = new QComboBox(this);
    // This item carries no data, which withConditions() turns into no verdict filter.
    cmbUsloviya->addItem(QStringLiteral("все"));
    cmbUsloviya->addItem(QStringLiteral("нарушены"), int(testrecord::Verdict::Broken));
    cmbUsloviya->addItem(QStringLiteral("соблюдены"), int(testrecord::Verdict::Met));
    cmbUsloviya->addItem(QStringLiteral("не проверены"), int(testrecord::Verdict::Unchecked));
    conditions->setBuddy(cmbUsloviya);
    top->addWidget(cmbUsloviya);
    connect(cmbUsloviya, &QComboBox::activated, this, [this] {
        // The dates and the on flag stay as the model has them; only the verdict changes.
        archive::Filter f = model->filter();
        requery(withConditions(f));
    });
    top->addStretch();
    // The filter follows a picker when its drop-down closes, as the operator
    // finishes choosing a day.
    for (QDateEdit *p : {Picker1, Picker2})
        p->calendarWidget()->window()->installEventFilter(this);
    // A date typed in counts as well, once it is finished: Enter, Tab or a
    // click elsewhere (also on "Экспорт в Excel", which then exports the
    // rows of that date).
    for (QDateEdit *p : {Picker1, Picker2})
        connect(p, &QDateEdit::editingFinished, this, [this] {
            const archive::Filter &f = model->filter();
            // Reloads only when the filter is off or its dates differ from the pickers, so
            // finishing an unchanged field costs no read.
            if (!f.on || f.from != Picker1->date() || f.to != Picker2->date())
                Picker1CloseUp();
        });

    model = new ArxivModel(this);
    DBGrid1 = new QTableView(this);
    DBGrid1->setModel(model);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->verticalHeader()->setDefaultSectionSize(DBGrid1->fontMetrics().height() + 6);
    DBGrid1->horizontalHeader()->setStretchLastSection(false);
    // One width per column for up to ten columns; any further column keeps the default width.
    const int widths[] = {50, 130, 70, 120, 100, 57, 60, 117, 100, 100};
    for (int c = 0; c < model->columnCount() && c < 10; ++c)
        DBGrid1->setColumnWidth(c, widths[c]);
    connect(DBGrid1, &QTableView::doubleClicked, this, [this] { btnProtClick(); });
    // The resend button follows the current row.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { showResend(); });

    auto *bottom = new QHBoxLayout;
    btnDel = new QPushButton(QStringLiteral("Удалить"), this);
    btnProt = new QPushButton(QStringLiteral("Протокол"), this);
    btnReport = new QPushButton(QStringLiteral("Печать списка"), this);
    Button2 = new QPushButton(QStringLiteral("Экспорт в Excel"), this);
    btnStats = new QPushButton(QStringLiteral("Статистика"), this);
    btnAudit = new QPushButton(QStringLiteral("Журнал удалений"), this);
    Button1 = new QPushButton(QStringLiteral("Закрыть"), this);
    escclose::install(this);
    // Shown while the selected row is one the server refused.
    btnResend = new QPushButton(QStringLiteral("Отправить снова"), this);
    btnResend->hide();
    for (QPushButton *b : {btnDel, btnProt, btnReport, Button2, btnStats, btnAudit, btnResend})
        bottom->addWidget(b);
    bottom->addStretch();
    bottom->addWidget(Button1);
    connect(btnDel, &QPushButton::clicked, this, [this] { btnDelClick(); });
    connect(btnProt, &QPushButton::clicked, this, [this] { btnProtClick(); });
    connect(btnReport, &QPushButton::clicked, this, [this] { btnReportClick(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(btnStats, &QPushButton::clicked, this, [this] { btnStatsClick(); });
    connect(btnAudit, &QPushButton::clicked, this, [this] { btnAuditClick(); });
    connect(btnResend, &QPushButton::clicked, this, [this] { btnResendClick(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

    // A notice in red under the pickers, hidden until there is something to say.
    const auto redNotice = [this](const QString &name) {
        auto *l = new QLabel(this);
        l->setObjectName(name);
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        l->setStyleSheet(QStringLiteral("color: #b00000"));
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        l->hide();
        return l;
    };
    lblRefused = redNotice(QStringLiteral("lblRefused"));

    // The results of this computer not yet on the server, tinted in the grid.
    lblPending = new QLabel(this);
    lblPending->setObjectName(QStringLiteral("lblPending"));
    lblPending->setTextFormat(Qt::PlainText);
    lblPending->setWordWrap(true);
    lblPending->setAutoFillBackground(true);
    {
        QPalette pal = lblPending->palette();
        pal.setColor(QPalette::Window, ArxivModel::pendingTint());
        pal.setColor(QPalette::WindowText, Qt::black);
        lblPending->setPalette(pal);
    }
    lblPending->setMargin(3);
    lblPending->hide();
    // The shared archive's server could not be read: said here, not in a
    // message box, while the waiting results stay listed.
    lblServer = redNotice(QStringLiteral("lblServer"));

    auto *lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(lblServer);
    lay->addWidget(DBGrid1, 1);
    lay->addWidget(lblPending);
    lay->addWidget(lblRefused);
    lay->addLayout(bottom);

    // The handlers below go through these members for the clock, the file dialog, opening the
    // workbook and running the preview, not through Qt directly.
    now = [] { return QDateTime::currentDateTime(); };
    chooseExportPath = [this](const QString &suggested) {
        return wfdialogs::saveFileName(this, QStringLiteral("Экспорт в Excel"), suggested,
                                       QStringLiteral("Книга Excel (*.xlsx)"));
    };
    openFile = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    runPreview = [](QPrintPreviewDialog &d) { d.exec(); };

    // A result archived while the form is open shows up at once, on the
    // server or waiting for it.
    connect(&archive::notifier(), &archive::Notifier::appended, this, [this] {
        // A hidden window skips the reload; FormShow() reads the list again when it is shown.
        if (isVisible())
            requery(model->filter());
    });
    connect(&archive::notifier(), &archive::Notifier::queued, this, [this] {
        if (isVisible())
            requery(model->filter(), currentRow());
    });
    // A page the view asked for while scrolling could not be read.
    connect(model, &ArxivModel::readFailed, this, [this](const QString &error) { readFailed(error); },
            Qt::QueuedConnection);
}

void TfrmArxiv::watchSender(outbox::Sender *sender)
{
    // The sender recounts before it is woken, so the counts it reports include the change just
    // made.
    kickSender = [sender] {
        sender->recount();
        sender->kick();
    };
    // Sent results lose their mark: the list is read again, at the same row.
    connect(sender, &outbox::Sender::passDone, this, [this](int sent, const QString &) {
        // A pass that sent nothing still reloads while waiting rows are listed, so their refusal
        // and error marks stay current; with nothing sent and nothing waiting the list is left
        // alone.
        if (isVisible() && (sent > 0 || model->pendingCount() > 0))
            requery(model->filter(), currentRow());
    });
}

int TfrmArxiv::currentRow() const
{
    const QModelIndex cur = DBGrid1->currentIndex();
    // No current row counts as the first row.
    return cur.isValid() ? cur.row() : 0;
}

void TfrmArxiv::readFailed(const QString &error)
{
    // With a shared archive the waiting results stay listed, so the error is a notice above the
    // grid rather than a message box; the text is cut to 500 characters.
    if (db::archiveShared()) {
        lblServer->setText(QStringLiteral("Не удалось прочитать общий архив: %1\nПоказаны результаты этого компьютера, "
                                          "ещё не отправленные на сервер.")
                               .arg(error.left(500)));
        lblServer->show();
        return;
    }
    report(QStringLiteral("Не удалось прочитать архив: %1").arg(error));
}

const archive::Filter &TfrmArxiv::filter() const
{
    return model->filter();
}

void TfrmArxiv::showEvent(QShowEvent *e)
{
    // Only shows the program asks for, not those from the window system such as restoring a
    // minimised window, reset the dates and reload.
    if (!e->spontaneous()) {
        // Placed once: later shows keep wherever the operator moved the window.
        if (!placed_ && parentWidget()) {
            placed_ = true;
            // Centred on the main window, but never off the screen: the
            // list is wider than the main window, which may stand at the
            // screen's edge.
            screenfit::placeOver(this, parentWidget());
        }
        FormShow();
    }
    QWidget::showEvent(e);
}

bool TfrmArxiv::eventFilter(QObject *watched, QEvent *e)
{
    // The calendar popup's window hiding marks the end of choosing, whether a day was picked or
    // the popup was dismissed.
    if (e->type() == QEvent::Hide &&
        (watched == Picker1->calendarWidget()->window() || watched == Picker2->calendarWidget()->window()))
        Picker1CloseUp();
    return QWidget::eventFilter(watched, e);
}

void TfrmArxiv::FormShow()
{
    // The end date is today; the filter starts off, so every row is listed whatever the pickers
    // say.
    Picker1->setDate(QDate(2011, 12, 1));
    Picker2->setDate(now().date());
    requery(withConditions(archive::Filter{false, Picker1->date(), Picker2->date()}));
}

archive::Filter TfrmArxiv::withConditions(archive::Filter f) const
{
    const QVariant v = cmbUsloviya->currentData();
    // An item without data gives no verdict filter; the others give their Verdict value.
    f.usloviya = v.isValid() ? std::optional<int>(v.toInt()) : std::nullopt;
    return f;
}

void TfrmArxiv::Picker1CloseUp()
{
    // Choosing dates turns the range on.
    requery(withConditions(archive::Filter{true, Picker1->date(), Picker2->date()}));
}

void TfrmArxiv::requery(const archive::Filter &f, int keepRow)
{
    // The server notice is hidden first and shown again only if this read fails.
    lblServer->hide();
    bool read = true;
    try {
        model->requery(f);
    } catch (const db::DbError &e) {
        readFailed(QString::fromStdString(e.what()));
        read = false;
    }
    showPending();
    // Without a shared archive a failed read stops here; with one, the waiting rows the model
    // still listed get a selection and their notices.
    if (!read && !db::archiveShared())
        return;
    // Reads enough pages for keepRow to exist: keepRow 450 reads until 451 rows are listed, or
    // fewer if the listing ends, and the selection is then clamped to the last row.
    model->fetchTo(keepRow + 1);
    const int rows = model->rowCount();
    if (rows > 0)
        DBGrid1->selectRow(std::min(keepRow, rows - 1));
    showRefused();
    showResend();
    // The statistics follow the range the list shows.
    if (stats && stats->isVisible())
        stats->setRange(f);
}

void TfrmArxiv::btnStatsClick()
{
    if (!stats) {
        stats = new TfrmStats(this);
        // The statistics ask for a result by its archive key; false means it is outside this
        // list's range or gone.
        stats->selectInArchive = [this](qint64 id) {
            if (!selectId(id))
                report(QStringLiteral("Этой записи уже нет в списке архива."));
        };
        stats->runPreview = [this](QPrintPreviewDialog &d) { runPreview(d); };
        screenfit::placeOver(stats, this);
    }
    // The range is set on every open, so the statistics follow the current filter.
    stats->setRange(model->filter());
    stats->show();
    stats->raise();
    stats->activateWindow();
}

void TfrmArxiv::btnAuditClick()
{
    if (!auditForm) {
        auditForm = new TfrmAudit(this);
        // Over the archive window's middle, never off the screen.
        screenfit::placeOver(auditForm, this);
    }
    // Reloaded on every open, so deletions made meanwhile appear.
    auditForm->reload();
    auditForm->show();
    auditForm->raise();
    auditForm->activateWindow();
}

bool TfrmArxiv::selectId(qint64 id)
{
    // The row's place in the listing (newest first, then the higher key):
    // the rows of the range listed before it.
    int position = -1;
    try {
        QSqlDatabase c = db::archiveConnection();
        // The row's Data is read first, so its place can be counted in the database instead of
        // paging through the grid.
        QSqlQuery at = db::exec(c, QStringLiteral("select Data from Analizy where id = ?"), {id});
        if (!at.next())
            return false;
        const QVariant data = at.value(0);
        const archive::Filter &f = model->filter();
        // With the range on, a row outside [start of from, start of the day after to) is not in
        // the listing; the stored text is compared with the bounds dateValues() gives.
        if (f.on) {
            const QVariantList range = archive::dateValues(f);
            const QString text = data.toString();
            if (text < range[0].toString() || text >= range[1].toString())
                return false;
        }
        // Rows with a later Data, or the same Data and a higher key, are listed before it, so
        // their count is its zero-based position among archived rows: two later rows and one of
        // the same Data with a higher key give 3.
        QStringList where{QStringLiteral("(a.Data > ? or (a.Data = ? and a.id > ?))")};
        QVariantList values{data, data, id};
        // The same join and filter conditions as the listing keep the count in step with what the
        // grid shows, verdict filter included.
        archive::filterWhere(f, where, values);
        const QString sql = QStringLiteral("select count(*) from Analizy a%1 where %2")
                                .arg(archive::recordJoin(), where.join(QStringLiteral(" and ")));
        QSqlQuery q(c);
        if (!q.prepare(sql))
            throw db::DbError(q.lastError().text());
        for (const QVariant &v : values)
            q.addBindValue(v);
        if (!q.exec())
            throw db::DbError(q.lastError().text());
        position = q.next() ? q.value(0).toInt() : -1;
    } catch (const db::DbError &e) {
        report(QStringLiteral("Не удалось прочитать архив: %1").arg(QString::fromStdString(e.what())));
        return false;
    }
    if (position < 0)
        return false;
    // Waiting results listed before it move it down by as many rows.
    model->fetchTo(position + model->pendingCount() + 1);
    // The exact row comes from rowOf_ over the rows actually read; -1 when the row went away
    // meanwhile or was not among them.
    position = model->rowOfId(id);
    if (position < 0)
        return false;
    DBGrid1->selectRow(position);
    // Scrolled into view, as the selected row may lie past the rows visible so far.
    DBGrid1->scrollTo(model->index(position, 0));
    raise();
    activateWindow();
    return true;
}

void TfrmArxiv::showRefused()
{
    QList<outbox::Refused> rows;
    int count = 0;
    try {
        // At most ten reasons are listed; the count covers every refused result.
        constexpr int kShown = 10;
        rows = outbox::refused(kShown);
        count = outbox::refusedCount();
    } catch (const db::DbError &) {
        count = 0; // the local file unreadable: the archive's own error tells
    }
    if (count == 0) {
        lblRefused->hide();
        return;
    }
    QString text = QStringLiteral("Сервер общего архива отклонил результатов: %1. Они хранятся на этом компьютере, "
                                  "в списке выделены красным: выберите строку и нажмите «Отправить снова», когда "
                                  "причина устранена, или удалите её. Причины:")
                       .arg(count);
    for (const outbox::Refused &r : rows)
        text += QStringLiteral("\n№ пробы «%1», %2: %3").arg(r.np.left(80), r.data.left(40), r.reason.left(300));
    // With 14 refused and 10 listed, "… и ещё 4" follows.
    if (count > rows.size())
        text += QStringLiteral("\n… и ещё %1").arg(count - rows.size());
    lblRefused->setText(text);
    lblRefused->show();
}

void TfrmArxiv::showPending()
{
    // The count covers all of the filter's waiting results, not only those placed so far.
    const int n = model->pendingCount();
    if (n == 0) {
        lblPending->hide();
        return;
    }
    lblPending->setText(QStringLiteral("Результаты, выделенные цветом, не отправлены на сервер общего архива "
                                       "(%1): они хранятся на этом компьютере и будут отправлены, "
                                       "как только сервер станет доступен.")
                            .arg(n));
    lblPending->show();
}

std::optional<qint64> TfrmArxiv::selectedId() const
{
    const QModelIndex cur = DBGrid1->currentIndex();
    const int row = cur.isValid() ? cur.row() : 0;
    // No id for a waiting row or an empty grid, where row 0 is not below rowCount().
    if (row >= model->rowCount() || model->pendingAt(row))
        return std::nullopt;
    return model->idAt(row);
}

bool TfrmArxiv::selectedPending() const
{
    const QModelIndex cur = DBGrid1->currentIndex();
    return model->pendingAt(cur.isValid() ? cur.row() : 0);
}

void TfrmArxiv::report(const QString &text)
{
    wfdialogs::inform(this, text);
}

void TfrmArxiv::btnDelClick()
{
    if (selectedPending()) {
        const int row = currentRow();
        // A copy, since the requery below replaces the model's rows.
        const archive::Row waiting = model->rowAt(row);
        // Only a refused result is deleted from the outbox here; one still waiting is left to be
        // sent.
        if (waiting.refused.isEmpty()) {
            report(QStringLiteral("Этот результат ещё не отправлен на сервер общего архива. "
                                  "Удалить его можно после отправки."));
            return;
        }
        // Refused by the server: it is only here, deleted here with its trail row.
        DeleteReasonDialog ask(waiting, this);
        if (wfdialogs::execModal(&ask) != QDialog::Accepted || ask.reason().isEmpty())
            return;
        try {
            outbox::discard(waiting.id, ask.reason());
        } catch (const db::DbError &e) {
            report(QStringLiteral("Не удалось удалить запись: %1").arg(QString::fromStdString(e.what())));
        }
        // kickSender is set only once watchSender() has run.
        if (kickSender)
            kickSender(); // the counts on the main screen follow
        // Reloaded after a failed discard too, so the list shows what is actually there, at the
        // same row index.
        requery(model->filter(), row);
        return;
    }
    const auto id = selectedId();
    if (!id)
        return;
    const int row = DBGrid1->currentIndex().isValid() ? DBGrid1->currentIndex().row() : 0;
    // The question names the result and takes the reason for the trail.
    DeleteReasonDialog ask(model->rowAt(row), this);
    if (wfdialogs::execModal(&ask) != QDialog::Accepted || ask.reason().isEmpty())
        return;
    try {
        archive::remove(*id, ask.reason()); // by the row's key, whatever the grid shows meanwhile
    } catch (const archive::DeleteRefused &e) {
        report(QString::fromStdString(e.what()));
    } catch (const db::DbError &e) {
        report(QStringLiteral("Не удалось удалить запись: %1").arg(QString::fromStdString(e.what())));
    }
    // Reloaded in every outcome, at the same row index.
    requery(model->filter(), row);
}

void TfrmArxiv::showResend()
{
    const int row = currentRow();
    // Shown only for a waiting row the server refused for good.
    btnResend->setVisible(model->pendingAt(row) && !model->rowAt(row).refused.isEmpty());
}

void TfrmArxiv::btnResendClick()
{
    if (!selectedPending())
        return;
    const int row = currentRow();
    const archive::Row waiting = model->rowAt(row);
    if (waiting.refused.isEmpty())
        return;
    try {
        // The result goes back into the outbox's queue; the sender is then woken to try it.
        outbox::resend(waiting.id);
    } catch (const db::DbError &e) {
        report(QStringLiteral("Не удалось поставить результат в очередь: %1").arg(QString::fromStdString(e.what())));
        return;
    }
    if (kickSender)
        kickSender();
    requery(model->filter(), row);
}

void TfrmArxiv::btnProtClick()
{
    // Without a protocol viewer the button does nothing.
    if (!protokol_)
        return;
    ProtocolData data;
    try {
        if (selectedPending()) {
            // Everything the protocol shows is kept with the waiting result.
            data = protocolFromArchive(model->rowAt(currentRow()));
        } else {
            const auto id = selectedId();
            if (!id)
                return;
            // The archived row is read again by its key, so one deleted since the listing was read
            // is caught and the list refreshed.
            const std::optional<archive::Row> row = archive::rowById(*id);
            if (!row) {
                report(QStringLiteral("Запись уже удалена из архива."));
                requery(model->filter());
                return;
            }
            data = protocolFromArchive(*row);
        }
    } catch (const db::DbError &e) {
        report(QStringLiteral("Не удалось прочитать запись: %1").arg(QString::fromStdString(e.what())));
        return;
    }
    protokol_->showProtocol(data);
}

void TfrmArxiv::btnReportClick()
{
    QPrintPreviewDialog preview(this);
    preview.setWindowTitle(QStringLiteral("Печать списка"));
    const archive::Filter f = model->filter();
    // f is captured by value, so the printout keeps the filter of the moment the preview opened;
    // paintRequested may fire again, for example when the page setup changes.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this, f](QPrinter *printer) {
        try {
            archive::paintListReport(*printer, f);
        } catch (const db::DbError &e) {
            report(QString::fromStdString(e.what()));
        }
    });
    previewfit::prepare(preview);
    runPreview(preview);
}

void TfrmArxiv::Button2Click()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The suggested file is in the documents folder, or the home folder when there is none, named
    // with today's date.
    const QString suggested = QDir(folder.isEmpty() ? QDir::homePath() : folder)
                                  .filePath(QStringLiteral("Архив измерений %1.xlsx")
                                                .arg(now().date().toString(QStringLiteral("yyyy-MM-dd"))));
    QString path = suggested;
    // Repeats until the name ends in .xlsx as chosen, or with the suffix added names no file, or
    // the operator agrees to replace it; cancelling returns.
    for (;;) {
        const QString chosen = chooseExportPath(path);
        if (chosen.isEmpty())
            return;
        path = chosen;
        if (path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
            break; // the file dialog asked about this very name
        // The suffix makes another name than the one the dialog checked.
        path += QStringLiteral(".xlsx");
        const QFileInfo target(path);
        // A dangling symbolic link counts as an existing file, since exists() follows the link.
        if (!target.exists() && !target.isSymLink())
            break;
        // No brings the file dialog back with the suffixed name.
        if (wfdialogs::ask(this, QMessageBox::Question,
                           QStringLiteral("Файл %1 уже существует. Заменить его?").arg(QDir::toNativeSeparators(path)),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes)
            break;
    }

    QProgressDialog progress(QStringLiteral("Экспорт в Excel…"), QStringLiteral("Отмена"), 0, 100, this);
    progress.setWindowModality(Qt::WindowModal);
    // The progress window appears only if the export takes longer than half a second.
    progress.setMinimumDuration(500);
    const auto outcome = archive::exportXlsx(path, model->filter(), [&](qint64 done, qint64 total) {
        // A maximum of at least 1 avoids a 0..0 range while the total is still 0, and done is
        // clamped to it.
        progress.setMaximum(int(std::max<qint64>(total, 1)));
        progress.setValue(int(std::min(done, total)));
        // Events are processed so the cancel button can be clicked; returning false asks
        // exportXlsx to stop.
        QCoreApplication::processEvents();
        return !progress.wasCanceled();
    });
    progress.reset();
    if (!outcome.ok) {
        report(outcome.error);
        return;
    }
    // Notes are shown even after a successful export.
    if (const QString notes = archive::exportNotes(outcome); !notes.isEmpty())
        report(notes);
    // When no program opens the workbook, the operator is told where it was saved.
    if (!openFile(QUrl::fromLocalFile(path)))
        report(QStringLiteral("Книга сохранена в файле %1. Программа для её открытия не найдена.")
                   .arg(QDir::toNativeSeparators(path)));
}

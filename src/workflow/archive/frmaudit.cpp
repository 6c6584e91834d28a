/*
 * Builds a read-only window of six columns over the audit trail and fills it only when reload() is
 * called; the constructor just lays out an empty grid, a hidden red plain-text error label and the
 * two buttons. reload() reads the entries through the archive connection, shows any database error
 * in that label, and lists the entries in the reverse of the order audit::list returns them.
 */
#include "workflow/archive/frmaudit.h"
#include "ui/escclose.h"

#include "db/database.h"
#include "trail/audit.h"
#include "sharedarchive/server.h"
#include "ui/plainbox.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

TfrmAudit::TfrmAudit(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Журнал удалений"));
    resize(900, 500);
    grid = new QTableWidget(0, 6, this);
    grid->setHorizontalHeaderLabels({QStringLiteral("Когда"), QStringLiteral("Пользователь"), QStringLiteral("Установка"),
                                     QStringLiteral("Действие"), QStringLiteral("Причина"), QStringLiteral("Запись")});
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    // Widths for the first five columns only; the sixth, "Запись", takes what is left because the
    // last section stretches.
    const int widths[] = {130, 110, 120, 130, 160};
    for (int c = 0; c < 5; ++c)
        grid->setColumnWidth(c, widths[c]);

    lblError = new QLabel(this);
    lblError->setTextFormat(Qt::PlainText);
    lblError->setWordWrap(true);
    lblError->setStyleSheet(QStringLiteral("color: #b00000"));
    lblError->hide();

    btnRefresh = new QPushButton(QStringLiteral("Обновить"), this);
    btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    connect(btnRefresh, &QPushButton::clicked, this, [this] { reload(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { close(); });
    escclose::install(this);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(btnRefresh);
    bottom->addStretch();
    bottom->addWidget(btnClose);

    auto *lay = new QVBoxLayout(this);
    lay->addWidget(grid, 1);
    lay->addWidget(lblError);
    lay->addLayout(bottom);
}

void TfrmAudit::reload()
{
    QVector<audit::Entry> rows;
    try {
        QSqlDatabase c = db::archiveConnection();
        rows = audit::list(c);
        lblError->hide();
    } catch (const db::DbError &e) {
        lblError->setText(QStringLiteral("Не удалось прочитать журнал удалений: %1").arg(QString::fromStdString(e.what())));
        lblError->show();
    }
    // Dropping to zero rows first deletes every old item, so no cell of an earlier read survives
    // into the new one.
    grid->setRowCount(0);
    grid->setRowCount(int(rows.size()));
    // Newest first.
    for (int i = 0; i < rows.size(); ++i) {
        // Counting from the end: with three entries, grid row 0 shows rows[2] and grid row 2 shows
        // rows[0].
        const audit::Entry &e = rows[rows.size() - 1 - i];
        // The server's login beside the user the program told, where they differ.
        const QString user = e.dbUser.isEmpty() || e.dbUser == e.osUser
                                 ? e.osUser
                                 : QStringLiteral("%1 (вход %2)").arg(e.osUser, e.dbUser);
        const QString row = audit::describe(e.data);
        const QString cells[] = {e.at.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")), user, e.installation,
                                 audit::actionText(e.action), e.reason, row};
        for (int c = 0; c < 6; ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            // The whole text, for a cell too narrow to show it; never markup.
            if (c >= 4 && !cells[c].isEmpty())
                item->setToolTip(plainbox::toolTip(cells[c]));
            grid->setItem(i, c, item);
        }
    }
}

#include "workflow/archive/frmaudit.h"

#include "db/database.h"
#include "sharedarchive/audit.h"
#include "sharedarchive/server.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// The deleted row in the operator's words: the fields that name it, with
// Russian labels, in a fixed order; the whole JSON stays in the tool tip.
QString rowText(const QString &json)
{
    const QJsonObject o = QJsonDocument::fromJson(json.toUtf8()).object();
    if (o.isEmpty())
        return json;
    static const struct {
        const char *key, *label;
    } kFields[] = {{"np", "№ пробы"},         {"data", "дата"},        {"pr_name", "продукт"},
                   {"op_name", "оператор"},    {"namegost", "метод"},   {"vlaznost", "W"},
                   {"dw", "ΔW"},               {"ustanovka", "установка"}, {"tempsushki", "t сушки"},
                   {"timesushki", "время сушки"}, {"idgost", "№ шаблона"}, {"id", "№ записи"}};
    QStringList parts;
    for (const auto &f : kFields) {
        const QJsonValue v = o.value(QLatin1String(f.key));
        if (v.isUndefined() || v.isNull())
            continue;
        parts << QStringLiteral("%1: %2").arg(QString::fromUtf8(f.label), v.isString() ? v.toString() : v.toVariant().toString());
    }
    return parts.isEmpty() ? json : parts.join(QStringLiteral("; "));
}
} // namespace

TfrmAudit::TfrmAudit(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Журнал удалений"));
    resize(900, 500);
    grid = new QTableWidget(0, 5, this);
    grid->setHorizontalHeaderLabels({QStringLiteral("Когда"), QStringLiteral("Пользователь"), QStringLiteral("Установка"),
                                     QStringLiteral("Действие"), QStringLiteral("Запись")});
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    const int widths[] = {130, 110, 120, 130};
    for (int c = 0; c < 4; ++c)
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
    grid->setRowCount(0);
    grid->setRowCount(int(rows.size()));
    // Newest first.
    for (int i = 0; i < rows.size(); ++i) {
        const audit::Entry &e = rows[rows.size() - 1 - i];
        const QString cells[] = {e.at.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")), e.osUser, e.installation,
                                 audit::actionText(e.action), rowText(e.data)};
        for (int c = 0; c < 5; ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            if (c == 4)
                item->setToolTip(e.data);
            grid->setItem(i, c, item);
        }
    }
}

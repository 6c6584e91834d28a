/*
 * Edits one ReferenceList in a one-column grid. setList binds the list and reloads the grid, each
 * edit in the grid goes to addName or rename, and the list's changed() signal reloads the grid
 * again. Each item keeps its row identifier under kIdRole. The reloading_ flag keeps the grid's
 * own filling from being taken as typing, and asking_ keeps a message box from closing the window
 * when it takes the activation.
 */
#include "workflow/loading/spravochiki.h"

#include "db/database.h"
#include "workflow/dialogs.h"
#include "workflow/loading/referencelist.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
constexpr int kIdRole = Qt::UserRole + 1; // 0 on a row not yet stored
}

TfrmSpravochiki::TfrmSpravochiki(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Справочники"));
    lblCaption = new QLabel(this);
    lblCaption->setTextFormat(Qt::PlainText);
    lblCaption->setAlignment(Qt::AlignCenter);
    QFont f = lblCaption->font();
    f.setBold(true);
    f.setPixelSize(16);
    lblCaption->setFont(f);
    DBGrid1 = new QTableWidget(0, 1, this);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    DBGrid1->horizontalHeader()->hide();
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    btnDel = new QPushButton(QStringLiteral("Удалить"), this);
    btnAdd = new QPushButton(QStringLiteral("Добавить"), this);
    auto *v = new QVBoxLayout(this);
    v->addWidget(lblCaption);
    v->addWidget(DBGrid1);
    auto *h = new QHBoxLayout;
    h->addWidget(btnDel);
    h->addWidget(btnAdd);
    v->addLayout(h);
    resize(320, 400);
    connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
    connect(btnDel, &QPushButton::clicked, this, [this] { btnDelClick(); });
    connect(DBGrid1, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *it) { itemEdited(it); });
}

void TfrmSpravochiki::setList(ReferenceList *list, const QString &caption)
{
    // Disconnects the previous list from this form, so that list's changes no longer reload this
    // grid.
    if (list_)
        disconnect(list_, nullptr, this, nullptr);
    list_ = list;
    lblCaption->setText(caption);
    if (list_)
        connect(list_, &ReferenceList::changed, this, [this] { reload(); });
    // Reloads even with a null list, which leaves the grid empty.
    reload();
}

void TfrmSpravochiki::reload()
{
    // While this flag is set, itemChanged from setItem returns early in itemEdited, so filling the
    // grid never stores names.
    reloading_ = true;
    DBGrid1->setRowCount(0);
    if (list_) {
        const auto rows = list_->rows();
        DBGrid1->setRowCount(int(rows.size()));
        for (int i = 0; i < rows.size(); ++i) {
            auto *it = new QTableWidgetItem(rows[i].name);
            it->setData(kIdRole, rows[i].id);
            DBGrid1->setItem(i, 0, it);
        }
    }
    reloading_ = false;
}

void TfrmSpravochiki::btnAddClick()
{
    if (!list_)
        return;
    // The new row goes at the end, not in name order; once it is stored, the reload caused by
    // changed() puts it in its place.
    const int row = DBGrid1->rowCount();
    reloading_ = true;
    DBGrid1->insertRow(row);
    auto *it = new QTableWidgetItem(QString());
    it->setData(kIdRole, 0);
    DBGrid1->setItem(row, 0, it);
    reloading_ = false;
    DBGrid1->setCurrentItem(it);
    // When the editor commits, itemChanged calls itemEdited with identifier 0, which adds the
    // name.
    DBGrid1->editItem(it);
}

void TfrmSpravochiki::itemEdited(QTableWidgetItem *item)
{
    if (reloading_ || !list_)
        return;
    const int id = item->data(kIdRole).toInt();
    const QString name = item->text().trimmed();
    try {
        // For example, typing a name into a new row calls addName; its changed() reload replaces
        // the row with the stored one and its new identifier.
        if (id == 0) {
            if (name.isEmpty())
                return; // nothing typed yet
            list_->addName(name);
        } else if (name.isEmpty()) {
            reload(); // a name cannot be erased; show the stored one again
        } else {
            list_->rename(id, name);
        }
    } catch (const db::ServerUnavailable &e) {
        asking_ = true;
        wfdialogs::inform(this, QString::fromStdString(e.what()));
        asking_ = false;
        reload();
    } catch (const db::DbError &) {
        asking_ = true;
        wfdialogs::inform(this, QStringLiteral("Не удалось сохранить запись."));
        asking_ = false;
        reload();
    }
}

void TfrmSpravochiki::btnDelClick()
{
    QTableWidgetItem *it = DBGrid1->currentItem();
    if (!list_ || !it)
        return;
    const int id = it->data(kIdRole).toInt();
    // Held for the whole question and any error message, so the form stays open while they are
    // shown.
    asking_ = true;
    const auto answer =
        wfdialogs::ask(this, QMessageBox::Question,
                       QStringLiteral("Удалить запись \"") + it->text() + QStringLiteral("\"?"),
                       QMessageBox::Yes | QMessageBox::No);
    if (answer == QMessageBox::Yes) {
        // A row that was never stored is only dropped from the grid by reloading it.
        if (id == 0) {
            reload();
        } else {
            try {
                // On success, changed() reloads the grid; on failure, the row stays.
                list_->remove(id);
            } catch (const db::ServerUnavailable &e) {
                wfdialogs::inform(this, QString::fromStdString(e.what()));
            } catch (const db::DbError &) {
                wfdialogs::inform(this, QStringLiteral("Не удалось удалить запись. Очевидно, в архиве хранятся "
                                                       "записи, связанные с этой."));
            }
        }
    }
    asking_ = false;
}

void TfrmSpravochiki::FormCloseQuery()
{
    // An open editor holds the typed text: write it into the row first.
    QWidget *editor = QApplication::focusWidget();
    // commitData is a protected slot of the view, so it is called by name through the meta-object;
    // the commit fires itemChanged and may store the row.
    if (editor && editor != DBGrid1 && DBGrid1->isAncestorOf(editor))
        QMetaObject::invokeMethod(DBGrid1, "commitData", Qt::DirectConnection, Q_ARG(QWidget *, editor));
    // Runs backwards so that removing a row does not shift rows not yet visited; any rows still at
    // identifier 0 were empty or refused.
    for (int r = DBGrid1->rowCount() - 1; r >= 0; --r) {
        QTableWidgetItem *it = DBGrid1->item(r, 0);
        if (it && it->data(kIdRole).toInt() == 0) {
            reloading_ = true;
            DBGrid1->removeRow(r);
            reloading_ = false;
        }
    }
}

void TfrmSpravochiki::closeEvent(QCloseEvent *e)
{
    FormCloseQuery();
    e->accept();
}

void TfrmSpravochiki::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    // Losing the activation while visible closes the form, unless one of its own message boxes is
    // up.
    if (e->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible() && !asking_)
        close();
}

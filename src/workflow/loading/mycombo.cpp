#include "workflow/loading/mycombo.h"

#include "db/database.h"
#include "workflow/dialogs.h"
#include "workflow/loading/referencelist.h"

#include <QCompleter>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

TMyCombo::TMyCombo(QWidget *owner, ReferenceList *fillData) : QComboBox(owner), myData_(fillData)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    resize(200, 25);
    // Suggest by prefix while typing; the list drops down with the arrow keys.
    completer()->setCompletionMode(QCompleter::PopupCompletion);
    completer()->setFilterMode(Qt::MatchStartsWith);
    completer()->setCaseSensitivity(Qt::CaseInsensitive);
    lineEdit()->installEventFilter(this);
    connect(myData_, &ReferenceList::changed, this, [this] { followList(); });
}

void TMyCombo::FillList()
{
    filling_ = true;
    const auto rows = myData_->rows();
    clear();
    arrayID_.clear();
    arrayID_.reserve(rows.size());
    for (const auto &r : rows) {
        arrayID_.push_back(r.id);
        addItem(r.name);
    }
    setCurrentIndex(-1);
    setEditText(QString());
    filling_ = false;
}

int TMyCombo::selectedIndex()
{
    const QString text = currentText();
    const int cur = currentIndex();
    if (cur >= 0 && itemText(cur) == text)
        return cur;
    const int match = findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (match < 0 || text.isEmpty())
        return -1;
    setCurrentIndex(match);
    return match;
}

int TMyCombo::GetID()
{
    const int i = selectedIndex();
    return (i >= 0 && i < arrayID_.size()) ? arrayID_[i] : 0;
}

int TMyCombo::GetIndex(int id)
{
    const int i = int(arrayID_.indexOf(id));
    if (i >= 0)
        setCurrentIndex(i);
    return i;
}

void TMyCombo::SaveBeforeEdit()
{
    if (selectedIndex() >= 0)
        curValue_ = currentText();
}

namespace {
// The combo whose leaving is being checked, if any (UI thread only). Its
// question, or its taking the focus back, makes the combo that had just
// received the focus lose it again; that combo must not start a check of its
// own from inside this one, or two combos would pull the focus back and forth
// without end.
TMyCombo *g_checking = nullptr;
} // namespace

void TMyCombo::CheckText()
{
    if (g_checking || selectedIndex() >= 0)
        return;
    const QString text = currentText();
    // An empty combo may be left: a new database has no names yet, and the
    // loading step refuses a missing product or operator itself. Pulling the
    // focus back here would fight every other empty field for it.
    if (text.isEmpty())
        return;
    g_checking = this;
    checking_ = true;
    const auto answer = wfdialogs::ask(this, QMessageBox::Question,
                                       QStringLiteral("Внести ") + text + QStringLiteral(" в справочник?"),
                                       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Yes) {
        try {
            myData_->addName(text); // our own changed() refills the items
            FillList();
            setFocus();
            setEditText(text);
            selectedIndex();
        } catch (const db::DbError &e) {
            wfdialogs::inform(this, QStringLiteral("Не удалось внести запись в справочник.\n") +
                                        QString::fromStdString(e.what()));
            setFocus();
        }
    } else if (answer == QMessageBox::No) {
        setEditText(curValue_);
        selectedIndex();
    } else {
        setFocus();
    }
    checking_ = false;
    g_checking = nullptr;
}

void TMyCombo::followList()
{
    if (filling_)
        return;
    const int i = currentIndex();
    const int id = (i >= 0 && i < arrayID_.size() && itemText(i) == currentText()) ? arrayID_[i] : 0;
    const QString typed = currentText();
    FillList();
    if (id == 0 || GetIndex(id) < 0) {
        if (!typed.isEmpty() && checking_)
            setEditText(typed);
    }
}

void TMyCombo::focusInEvent(QFocusEvent *e)
{
    QComboBox::focusInEvent(e);
    if (e->reason() != Qt::PopupFocusReason)
        SaveBeforeEdit();
}

void TMyCombo::focusOutEvent(QFocusEvent *e)
{
    QComboBox::focusOutEvent(e);
    if (e->reason() != Qt::PopupFocusReason && e->reason() != Qt::ActiveWindowFocusReason)
        CheckText();
}

bool TMyCombo::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lineEdit() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        setEditText(curValue_);
        return true;
    }
    return QComboBox::eventFilter(watched, event);
}

#include "workflow/loading/mycombo.h"

#include "db/database.h"
#include "workflow/dialogs.h"
#include "workflow/loading/referencelist.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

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
    completer()->popup()->installEventFilter(this);
    connect(myData_, &ReferenceList::changed, this, [this] { followList(); });
    afterClick_.setInterval(30);
    connect(&afterClick_, &QTimer::timeout, this, [this] { askIfClickDone(); });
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

namespace {
// Where the focus goes after the question: the field the operator was going
// to, when it is still there to take it.
void moveOn(TMyCombo *from, QWidget *next)
{
    if (next && next != from && !from->isAncestorOf(next) && next->window() == from->window() && next->isVisible() &&
        next->isEnabled())
        next->setFocus(Qt::OtherFocusReason);
}
} // namespace

bool TMyCombo::CheckText(QWidget *next)
{
    afterClick_.stop();
    if (g_checking || selectedIndex() >= 0)
        return true;
    const QString text = currentText();
    // An empty combo may be left: a new database has no names yet, and the
    // loading step refuses a missing product or operator itself. Pulling the
    // focus back here would fight every other empty field for it.
    if (text.isEmpty())
        return true;
    g_checking = this;
    checking_ = true;
    bool goOn = true;
    const auto answer = wfdialogs::ask(this, QMessageBox::Question,
                                       QStringLiteral("Внести ") + text + QStringLiteral(" в справочник?"),
                                       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Yes) {
        try {
            myData_->addName(text); // our own changed() refills the items
            FillList();
            setEditText(text);
            selectedIndex();
            moveOn(this, next);
        } catch (const db::DbError &e) {
            wfdialogs::inform(this, QStringLiteral("Не удалось внести запись в справочник.\n") +
                                        QString::fromStdString(e.what()));
            setFocus();
            goOn = false;
        }
    } else if (answer == QMessageBox::No) {
        setEditText(curValue_);
        selectedIndex();
        moveOn(this, next);
    } else {
        setFocus();
        goOn = false;
    }
    checking_ = false;
    g_checking = nullptr;
    return goOn;
}

void TMyCombo::askAfterClick(QWidget *next)
{
    next_ = next;
    clickSince_.start();
    afterClick_.start();
}

void TMyCombo::askIfClickDone()
{
    // A release that never reached us (another program took it) must not
    // hold the question back for ever.
    const bool buttonDown = QGuiApplication::mouseButtons() != Qt::NoButton && clickSince_.elapsed() < 3000;
    if (buttonDown || QApplication::activePopupWidget() || QApplication::activeModalWidget())
        return;
    afterClick_.stop();
    // Back in the box, or the form closed by the click: nothing to ask now.
    if (hasFocus() || !isVisible())
        return;
    CheckText(next_ ? next_.data() : QApplication::focusWidget());
}

bool TMyCombo::passPressOn(QMouseEvent *press)
{
    QAbstractItemView *list = completer() ? completer()->popup() : nullptr;
    if (!list || list->rect().contains(press->position().toPoint()))
        return false;
    const QPointF global = press->globalPosition();
    list->hide();
    QWidget *target = QApplication::widgetAt(global.toPoint());
    if (!target || target->window() != window())
        return true;
    // The focus as a click gives it: the first of the widget and its parents
    // that takes the focus by a click.
    for (QWidget *w = target; w && w != window(); w = w->parentWidget())
        if (w->isEnabled() && (w->focusPolicy() & Qt::ClickFocus) == Qt::ClickFocus) {
            w->setFocus(Qt::MouseFocusReason);
            break;
        }
    QMouseEvent again(QEvent::MouseButtonPress, target->mapFromGlobal(global), global, press->button(),
                      press->buttons(), press->modifiers());
    QCoreApplication::sendEvent(target, &again);
    return true;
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
    const Qt::FocusReason why = e->reason();
    if (why == Qt::PopupFocusReason || why == Qt::ActiveWindowFocusReason)
        return;
    // The widget that has just received the focus.
    QWidget *next = QApplication::focusWidget();
    if (why == Qt::MouseFocusReason)
        askAfterClick(next);
    else
        CheckText(next);
}

bool TMyCombo::eventFilter(QObject *watched, QEvent *event)
{
    if (completer() && watched == completer()->popup() && event->type() == QEvent::MouseButtonPress &&
        passPressOn(static_cast<QMouseEvent *>(event)))
        return true;
    if (watched == lineEdit() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        setEditText(curValue_);
        return true;
    }
    return QComboBox::eventFilter(watched, event);
}

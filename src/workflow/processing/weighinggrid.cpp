/*
 * Builds a six-row by four-bottle grid of line edits, with row captions, at fixed pixel positions
 * on the form, and records each edit's row and bottle in where_ so the event filter can find the
 * cell for any event. fill copies an analysis's bottles into the edits, writeBack parses them back
 * and marks changed weights as typed, and refresh sets which cells are enabled and which captions
 * they show. Rows 1 to 4 pass their keys and focus changes through eventFilter, which applies the
 * weighttyping rules and emits weightTyped on each key release and weightCellEntered on each real
 * entry into a cell. lastValid_ holds the last numeric text of each weight cell, so text that is
 * not a number can be put back.
 */
#include "workflow/processing/weighinggrid.h"

#include "model/analysis.h"
#include "model/analysishost.h"
#include "workflow/dialogs.h"
#include "workflow/processing/weighttyping.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

namespace {
// The top of row i is 150 + 36·i, so row 1 starts at 186 and row 6 at 366.
constexpr int kRowTop0 = 150;
constexpr int kRowStep = 36;
constexpr int kEditWidth = 80;
constexpr int kEditHeight = 21;

int rowTop(int row) { return kRowTop0 + kRowStep * row; }
// Bottles 1 to 4 start at x 220, 305, 440 and 525; bottles 3 and 4 get an extra 50 pixels, which
// sets Table 2 apart from Table 1.
int editLeft(int bottle) { return (bottle <= 2 ? 135 : 185) + 85 * bottle; }

// Variant 3 shows all four bottles, variant 4 shows bottles 1, 3 and 4, and any other variant
// shows bottles 1 and 2.
bool bottleShown(int variant, int bottle)
{
    switch (variant) {
    case 3: return true;
    case 4: return bottle != 2;
    default: return bottle <= 2;
    }
}

QString suffix(int variant)
{
    return variant >= 3 ? QStringLiteral(" подсушки, г") : QStringLiteral(" сушки, г");
}

// Row 2 is the bottle's own weight, row 3 is the weight with the sample before drying, and any
// other row is the weight after drying; callers pass only rows 2 to 4.
float bottleWeight(const TBuksa &b, int row)
{
    return row == 2 ? b.ves : row == 3 ? b.vesFullDo : b.vesFullPosle;
}

// The conditional yields a reference to the member that bottleWeight would read for the same row,
// and the value is assigned through it.
void setBottleWeight(TBuksa &b, int row, float v)
{
    (row == 2 ? b.ves : row == 3 ? b.vesFullDo : b.vesFullPosle) = v;
}
} // namespace

// The example number uses the locale's decimal separator, so the hint matches what the cell
// accepts.
QString notANumberMessage(const QString &text)
{
    return QStringLiteral("В поле веса можно ввести только число (например, 12") +
           weighttyping::weightLocale().decimalPoint() + QStringLiteral("3456). Текст «") + text +
           QStringLiteral("» не принят.");
}

// Index 0 of every array is never used: rows run 1 to 6 and bottles 1 to 4, and kCaptions[0] is
// never read because only rows 1 and 2 take a fixed caption. The captions of rows 3 to 6 are set
// in refresh.
WeighingGrid::WeighingGrid(QWidget *form) : QObject(form), form_(form)
{
    static const char *const kCaptions[] = {nullptr, "Номер бюксы", "Вес бюксы, г"};
    for (int i = 1; i <= 6; ++i) {
        auto *l = new QLabel(form);
        l->setTextFormat(Qt::PlainText);
        // Two lines of room: a long caption wraps instead of losing its start.
        l->setGeometry(5, rowTop(i) - 6, 210, kEditHeight + 12);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setWordWrap(true);
        if (i <= 2)
            l->setText(QString::fromUtf8(kCaptions[i]));
        aRlabels[i] = l;
        for (int j = 1; j <= 4; ++j) {
            auto *e = new QLineEdit(form);
            e->setGeometry(editLeft(j), rowTop(i), kEditWidth, kEditHeight);
            where_.insert(e, {i, j});
            // The computed rows 5 and 6 are read-only, take no focus and get no event filter; only
            // rows 1 to 4 are filtered.
            if (i >= 5) {
                e->setReadOnly(true);
                e->setFocusPolicy(Qt::NoFocus);
            } else {
                e->installEventFilter(this);
            }
            if (i >= 2 && i <= 4) {
                // Typing always leaves a number; anything else came by pasting.
                connect(e, &QLineEdit::textEdited, this, [this, e](const QString &t) {
                    if (weighttyping::parseWeight(t, weighttyping::weightLocale()))
                        lastValid_[e] = t;
                    else
                        refuseText(e, lastValid_.value(e));
                });
            }
            arEdits[i][j] = e;
        }
    }
    // Tab walks down a bottle's column, then on to the next column.
    QWidget *prev = nullptr;
    // The order is (1,1), (2,1), (3,1), (4,1), (1,2) and so on; the read-only rows 5 and 6 are
    // left out of the chain.
    for (int j = 1; j <= 4; ++j)
        for (int i = 1; i <= 4; ++i) {
            if (prev)
                QWidget::setTabOrder(prev, arEdits[i][j]);
            prev = arEdits[i][j];
        }

    // Both table captions sit at y 166, 20 pixels above row 1, over the first column of their
    // table.
    lblTable1 = new QLabel(QStringLiteral("Таблица 1"), form);
    lblTable1->setGeometry(editLeft(1), kRowTop0 + kRowStep - 20, 200, 18);
    lblTable2 = new QLabel(QStringLiteral("Таблица 2"), form);
    lblTable2->setGeometry(editLeft(3), kRowTop0 + kRowStep - 20, 200, 18);
    QPalette blue;
    blue.setColor(QPalette::WindowText, Qt::blue);
    lblW1 = new QLabel(form);
    lblW2 = new QLabel(form);
    // Both result labels are blue and 100 pixels wide; refresh gives them their position.
    for (QLabel *l : {lblW1, lblW2}) {
        l->setPalette(blue);
        l->resize(kEditWidth + 20, 18);
    }
    // This is 525 + 80 + 10 = 615, ten pixels past the right edge of bottle 4.
    otstupMemo = editLeft(4) + kEditWidth + 10;
}

// Row 0 is never a grid row, so callers test row == 0 to tell that the object is not a grid edit.
std::pair<int, int> WeighingGrid::cellOf(const QObject *edit) const
{
    return where_.value(edit, {0, 0});
}

// Sets visibility on all six rows of each bottle by the variant. It also resets lastValid_ for
// rows 2 to 4, so a later refusal restores the values just filled in.
void WeighingGrid::fill(const TAnalysis &a)
{
    const QLocale l = weighttyping::weightLocale();
    const int variant = a.metodika();
    for (int j = 1; j <= 4; ++j) {
        const TBuksa &b = a.buksa[static_cast<std::size_t>(j)];
        const bool shown = bottleShown(variant, j);
        for (int i = 1; i <= 6; ++i)
            arEdits[i][j]->setVisible(shown);
        arEdits[1][j]->setText(b.strNB);
        for (int i = 2; i <= 4; ++i) {
            const QString t = weighttyping::formatWeight(bottleWeight(b, i), l);
            arEdits[i][j]->setText(t);
            lastValid_[arEdits[i][j]] = t;
        }
        arEdits[5][j]->setText(weighttyping::formatWeight(b.CalcVesDo(), l));
        arEdits[6][j]->setText(weighttyping::formatWeight(b.CalcVesPosle(), l));
    }
}

// enabledEdits is indexed by row within each bottle. The result labels go under the first two
// columns in use: bottles 3 and 4 (x 440 and 525) for variant 3 and above, otherwise bottles 1 and
// 2, at y 366 + 21 + 10 = 397.
void WeighingGrid::refresh(const TAnalysis &a)
{
    const int variant = a.metodika();
    for (int i = 1; i <= 6; ++i)
        for (int j = 1; j <= 4; ++j)
            arEdits[i][j]->setEnabled(a.buksa[static_cast<std::size_t>(j)].enabledEdits[static_cast<std::size_t>(i)]);
    const QString s = suffix(variant);
    aRlabels[3]->setText(QStringLiteral("Вес бюксы с навеской до") + s);
    aRlabels[4]->setText(QStringLiteral("Вес бюксы с навеской после") + s);
    aRlabels[5]->setText(QStringLiteral("Вес навески до") + s);
    aRlabels[6]->setText(QStringLiteral("Вес навески после") + s);
    const int first = variant >= 3 ? 3 : 1;
    const int y = rowTop(6) + kEditHeight + 10;
    lblW1->move(editLeft(first), y);
    lblW2->move(editLeft(first + 1), y);
}

// Covers all four bottles, hidden ones too. A text that is not a number leaves the bottle's value
// unchanged, and the cell shows that value again.
void WeighingGrid::writeBack(TAnalysis &a)
{
    const QLocale l = weighttyping::weightLocale();
    for (int j = 1; j <= 4; ++j) {
        TBuksa &b = a.buksa[static_cast<std::size_t>(j)];
        b.strNB = arEdits[1][j]->text();
        for (int i = 2; i <= 4; ++i) {
            QLineEdit *e = arEdits[i][j];
            const auto v = weighttyping::parseWeight(e->text(), l);
            if (v) {
                // A weight that changed here was typed (the balance's own
                // entry marks itself after this); a cleared one has no mark.
                const auto typed = static_cast<float>(*v);
                // The comparison is made after narrowing to float, so retyping the stored value
                // does not count as a change and keeps the existing mark. A new value of 0 clears
                // the mark.
                if (typed != bottleWeight(b, i)) {
                    setBottleWeight(b, i, typed);
                    const AnalysisHost *host = model::analysisHost();
                    b.marks[std::size_t(i)] =
                        typed == 0 ? testrecord::Mark{}
                                   : testrecord::Mark{testrecord::Origin::Typed, QString(),
                                                      host ? host->now() : QDateTime::currentDateTime()};
                }
            } else
                refuseText(e, weighttyping::formatWeight(bottleWeight(b, i), l));
        }
        // The same "0.0000" as on showing: no padded leading zero ("8,7500").
        arEdits[5][j]->setText(weighttyping::formatWeight(b.CalcVesDo(), l));
        arEdits[6][j]->setText(weighttyping::formatWeight(b.CalcVesPosle(), l));
    }
}

// The text is restored before the message opens. refusing_ makes any call reached while the
// message is showing only restore its text, with no second message.
void WeighingGrid::refuseText(QLineEdit *e, const QString &restore)
{
    const QString bad = e->text();
    e->setText(restore);
    if (refusing_)
        return;
    refusing_ = true;
    wfdialogs::inform(form_, notANumberMessage(bad));
    refusing_ = false;
}

// onEnter empties a zero cell, so typing starts in an empty field instead of after "0,0000".
void WeighingGrid::EditEnter(int row, int bottle)
{
    QLineEdit *e = arEdits[row][bottle];
    e->setText(weighttyping::onEnter(e->text(), weighttyping::weightLocale()));
}

// When no numeric text has been recorded for the cell yet, a refused text falls back to "0".
void WeighingGrid::EditExit(int row, int bottle)
{
    QLineEdit *e = arEdits[row][bottle];
    const auto shown = weighttyping::onExit(e->text(), weighttyping::weightLocale());
    if (shown) {
        e->setText(*shown);
        lastValid_[e] = *shown;
    } else {
        refuseText(e, lastValid_.value(e, QStringLiteral("0")));
    }
}

bool WeighingGrid::eventFilter(QObject *watched, QEvent *event)
{
    const auto [row, bottle] = cellOf(watched);
    // The watched object is not one of the grid's edits.
    if (row == 0)
        return QObject::eventFilter(watched, event);
    auto *e = static_cast<QLineEdit *>(watched);
    // The bottle number row is typed freely; each key release emits weightTyped so the number is
    // taken up at once.
    if (row == 1) {
        if (event->type() == QEvent::KeyRelease) // nBuksyKeyUp: the numbers follow the typing
            emit weightTyped();
        return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto *k = static_cast<QKeyEvent *>(event);
        switch (k->key()) {
        // Returning false leaves these keys to the edit and its window for moving focus,
        // confirming and cancelling.
        case Qt::Key_Tab: case Qt::Key_Backtab: case Qt::Key_Return: case Qt::Key_Enter: case Qt::Key_Escape:
            return false;
        // Backspace is swallowed on press and carried out on release. The flag makes a release
        // whose press never passed through here (for example, pressed before the focus arrived)
        // delete nothing.
        case Qt::Key_Backspace:
            backspacePending_ = true; // done on release, like the other typing rules
            return true;
        default:
            break;
        }
        const QString text = k->text();
        if (text.isEmpty())
            return false; // navigation keys
        // This swallows every Ctrl combination, Ctrl+V among them.
        if (k->modifiers() & Qt::ControlModifier)
            return true; // no pasting by keyboard
        if (!text.at(0).isPrint())
            return false; // not a typed character: Delete (text "\x7f" on X11) deletes
        // The check runs against the text minus the selection. For example, with all of "1,5"
        // selected, a typed "," sees an empty kept text and is allowed.
        QString kept = e->text();
        if (e->hasSelectedText())
            kept.remove(e->selectionStart(), e->selectedText().size());
        const QChar sep = weighttyping::weightLocale().decimalPoint().at(0);
        // Returning true below keeps the edit from inserting the key itself, so a rejected
        // character simply never appears.
        if (const auto c = weighttyping::filterKey(text.at(0), kept, sep)) {
            e->insert(QString(*c));
            lastValid_[e] = e->text();
        }
        return true;
    }
    case QEvent::KeyRelease: {
        auto *k = static_cast<QKeyEvent *>(event);
        // A Backspace counts only when its press set backspacePending_, and the flag is cleared on
        // every Backspace release.
        bool backspace = k->key() == Qt::Key_Backspace && backspacePending_;
        if (k->key() == Qt::Key_Backspace)
            backspacePending_ = false;
        if (backspace && e->hasSelectedText()) {
            e->del(); // a selection goes as a whole
            backspace = false;
        }
        const auto r = weighttyping::afterKeyRelease(e->text(), e->cursorPosition(), backspace,
                                                     weighttyping::weightLocale());
        // The caret and a selection (Shift+Home, Shift+arrows) stay as the
        // keys left them unless the rules changed the text.
        if (r.text != e->text() || backspace) {
            e->setText(r.text);
            e->setCursorPosition(r.caret);
        }
        if (r.selectAll)
            e->selectAll();
        // Every release records the cell's text as its last valid one and emits weightTyped, so
        // the analysis follows each keystroke.
        lastValid_[e] = e->text();
        emit weightTyped();
        return false;
    }
    case QEvent::FocusIn:
        // The window becoming active again (a dialog closed, the user came
        // back from another window) is not the user moving into the cell;
        // taking it for one would reopen the weight dialog as it closes.
        // A click into another cell of the inactive window arrives the same
        // way and is an entry.
        if (static_cast<QFocusEvent *>(event)->reason() == Qt::ActiveWindowFocusReason && watched == awayFrom_)
            return false;
        awayFrom_ = nullptr;
        EditEnter(row, bottle);
        emit weightCellEntered(row, bottle);
        return false;
    case QEvent::FocusOut:
        // The cell is remembered only when the focus left because the window was deactivated; any
        // other exit clears it.
        awayFrom_ = static_cast<QFocusEvent *>(event)->reason() == Qt::ActiveWindowFocusReason ? watched : nullptr;
        // Leaving always formats the cell or refuses its text, even when only the window lost
        // activation.
        EditExit(row, bottle);
        return false;
    default:
        return QObject::eventFilter(watched, event);
    }
}

#pragma once
// A date typed as the operator writes it, "08.12.2026". A date field moves on
// to the next part by itself once a part is full; the dot the operator then
// types would make it skip another part ("08." lands in the year). A
// separator typed right after such a move is taken as done already.
#include <QDateTimeEdit>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>

namespace datetyping {

class SeparatorGuard : public QObject {
public:
    explicit SeparatorGuard(QDateTimeEdit *edit) : QObject(edit), edit_(edit) {}

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (watched != edit_ || e->type() != QEvent::KeyPress)
            return false;
        const QString text = static_cast<QKeyEvent *>(e)->text();
        const bool advanced = digitFrom_ >= 0 && edit_->currentSectionIndex() != digitFrom_;
        digitFrom_ = -1;
        if (text.size() == 1 && text.at(0).isDigit()) {
            digitFrom_ = edit_->currentSectionIndex();
            return false;
        }
        return advanced && (text == QLatin1String(".") || text == QLatin1String(",") || text == QLatin1String("/"));
    }

private:
    QDateTimeEdit *edit_;
    int digitFrom_ = -1; // the part the last key, a digit, was typed into
};

inline void guard(QDateTimeEdit *edit)
{
    edit->installEventFilter(new SeparatorGuard(edit));
}

} // namespace datetyping

#pragma once
// Keyboard and mouse as the operator uses them on a shown, active window:
// text typed as key presses, a click into a field, and who holds the focus.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

// Types text as key presses carrying it (Cyrillic too, which QTest::keyClicks
// cannot map to keys).
inline void typeText(QWidget *w, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// The widget holds the keyboard focus, seen through focus proxies.
inline bool holdsFocus(QWidget *w)
{
    QWidget *f = QApplication::focusWidget();
    return f && (f == w || w->isAncestorOf(f));
}

// A mouse click into a field near its left edge (into an editable combo's text).
inline void clickInto(QWidget *w)
{
    QWidget *target = w;
    if (auto *combo = qobject_cast<QComboBox *>(w); combo && combo->lineEdit())
        target = combo->lineEdit();
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(10, target->height() / 2));
    QApplication::processEvents();
}

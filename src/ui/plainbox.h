#pragma once
// Message boxes whose text is always plain text: names of products,
// operators and samples come from the operator or the database and must be
// shown as typed, never taken for markup (QMessageBox guesses otherwise).
#include <QMessageBox>

namespace plainbox {

inline QMessageBox::StandardButton show(QWidget *parent, QMessageBox::Icon icon, const QString &caption,
                                        const QString &text,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok)
{
    QMessageBox box(icon, caption, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

inline QMessageBox::StandardButton information(QWidget *parent, const QString &caption, const QString &text,
                                               QMessageBox::StandardButtons buttons = QMessageBox::Ok)
{
    return show(parent, QMessageBox::Information, caption, text, buttons);
}

inline QMessageBox::StandardButton warning(QWidget *parent, const QString &caption, const QString &text,
                                           QMessageBox::StandardButtons buttons = QMessageBox::Ok)
{
    return show(parent, QMessageBox::Warning, caption, text, buttons);
}

inline QMessageBox::StandardButton critical(QWidget *parent, const QString &caption, const QString &text,
                                            QMessageBox::StandardButtons buttons = QMessageBox::Ok)
{
    return show(parent, QMessageBox::Critical, caption, text, buttons);
}

// A tool tip that shows the text as it stands: Qt takes any tool tip that
// looks like markup for rich text, so the text goes in escaped.
inline QString toolTip(const QString &text)
{
    return QStringLiteral("<p style='white-space:pre-wrap'>%1</p>").arg(text.toHtmlEscaped());
}

} // namespace plainbox

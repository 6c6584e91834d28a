#pragma once
// The rules for typing a weight into a cell of the weighing tables, as pure
// functions of the text, the caret and the regional decimal separator, so the
// widgets only apply them.
#include <QChar>
#include <QLocale>
#include <QString>
#include <optional>

namespace weighttyping {

// One typed character. A comma, full stop, slash or one of the letters on the
// comma and full-stop keys of the Russian layout (Б Ю б ю, also their
// Windows-1251 codes read as Latin-1) becomes the decimal separator; digits
// pass; anything else is dropped (nullopt). A separator is dropped as well when
// textKept (the text that stays after the typed character replaces the
// selection) already holds one.
std::optional<QChar> filterKey(QChar typed, const QString &textKept, QChar separator);

struct Edited {
    QString text;
    int caret = 0;
    bool selectAll = false; // the whole text is selected (an emptied cell shows "0")
};

// What the cell shows after a key was released: a leading separator gets a
// "0" in front, the text is brought to its shortest number form (leading
// zeros go) unless it ends in the separator or in a "0" being typed, a
// released Backspace deletes the character before the caret, and an empty
// text becomes a selected "0".
Edited afterKeyRelease(const QString &text, int caret, bool backspace, const QLocale &locale);

// The text's value as a weight in the regional format; nullopt when the text is
// not a number (pasted text). An empty text counts as 0.
std::optional<double> parseWeight(const QString &text, const QLocale &locale);

// A weight rounded to four decimals, "0.0000" with the regional separator.
QString formatWeight(double value, const QLocale &locale);

// Entering a cell: a zero value is cleared for typing.
QString onEnter(const QString &text, const QLocale &locale);
// Leaving a cell: empty becomes 0, the rest is shown with four decimals.
// nullopt when the text is not a number.
std::optional<QString> onExit(const QString &text, const QLocale &locale);

// The regional separator and a locale without group separators.
QLocale weightLocale();

// A number in its shortest form that reads back as the same value, always
// as a plain decimal ("0.0004", never "4E-04"), with the regional separator
// and no grouping: how results and logged weights are shown and printed.
QString shortestDecimal(double value);

} // namespace weighttyping

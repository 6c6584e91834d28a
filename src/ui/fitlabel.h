#pragma once
// Labels laid out at fixed sizes for Tahoma: where a wider font stands in
// (DejaVu Sans on most Linux desktops) a one-line text could be cut off at
// both ends. fitText sets the label's font smaller until the text fits.
#include <QFontMetrics>
#include <QLabel>

namespace fitlabel {

inline void fitText(QLabel *label)
{
    QFont f = label->font();
    const int wanted = f.pixelSize();
    while (f.pixelSize() > 8 && QFontMetrics(f).horizontalAdvance(label->text()) > label->width())
        f.setPixelSize(f.pixelSize() - 1);
    if (f.pixelSize() != wanted)
        label->setFont(f);
}

} // namespace fitlabel

#pragma once
// The menu's own pictures, drawn at run time: the maker's logo and the
// window's background. Pixels of the colour kTransparentKey in the background
// are left out of the window's shape (rounded corners).
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QRegion>
#include <QSize>

namespace install {

// Delphi-style colour value 1: red 1, green 0, blue 0.
inline const QColor kTransparentKey = QColor(1, 0, 0);

QPixmap drawLogo(const QSize &size);
QImage drawBackground(const QSize &size, const QColor &base);
// The window shape: every pixel of the picture except those of kTransparentKey.
QRegion shapeWithoutKeyColour(const QImage &picture);

} // namespace install

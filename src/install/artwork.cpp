#include "install/artwork.h"

#include <QBitmap>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace install {

QPixmap drawLogo(const QSize &size)
{
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(size.width(), size.height());
    p.translate((size.width() - side) / 2.0, (size.height() - side) / 2.0);
    p.scale(side / 100.0, side / 100.0);

    // A round badge: deep blue rim, light face.
    QRadialGradient face(QPointF(40, 35), 70);
    face.setColorAt(0, QColor(255, 255, 255));
    face.setColorAt(1, QColor(196, 220, 245));
    p.setPen(QPen(QColor(22, 52, 110), 5));
    p.setBrush(face);
    p.drawEllipse(QRectF(4, 4, 92, 92));

    // Three heat waves rising from a chamber...
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(214, 74, 28), 4, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 3; ++i) {
        const qreal x = 30 + i * 20;
        QPainterPath wave(QPointF(x, 50));
        wave.cubicTo(QPointF(x - 8, 42), QPointF(x + 8, 34), QPointF(x, 24));
        p.drawPath(wave);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(22, 52, 110));
    p.drawRoundedRect(QRectF(20, 56, 60, 8), 3, 3);

    // ...over a water drop: moisture being measured.
    QPainterPath drop(QPointF(50, 66));
    drop.cubicTo(QPointF(44, 76), QPointF(40, 80), QPointF(40, 84));
    drop.cubicTo(QPointF(40, 90), QPointF(45, 94), QPointF(50, 94));
    drop.cubicTo(QPointF(55, 94), QPointF(60, 90), QPointF(60, 84));
    drop.cubicTo(QPointF(60, 80), QPointF(56, 76), QPointF(50, 66));
    QLinearGradient water(QPointF(40, 66), QPointF(60, 94));
    water.setColorAt(0, QColor(120, 190, 250));
    water.setColorAt(1, QColor(20, 90, 190));
    p.setBrush(water);
    p.drawPath(drop);
    return pm;
}

QImage drawBackground(const QSize &size, const QColor &base)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(kTransparentKey);
    QPainter p(&img);
    // The rounded edge is drawn without smoothing so no pixel mixes the key
    // colour with the face.
    const QRectF face(0, 0, size.width(), size.height());
    QPainterPath shape;
    shape.addRoundedRect(face, 14, 14);

    QLinearGradient g(face.topLeft(), face.bottomLeft());
    g.setColorAt(0, base.lighter(118));
    g.setColorAt(0.35, base);
    g.setColorAt(1, base.darker(112));
    p.fillPath(shape, g);

    // Soft diagonal bands for texture.
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipPath(shape);
    p.setPen(Qt::NoPen);
    for (int i = -size.height(); i < size.width(); i += 46) {
        QPainterPath band;
        band.moveTo(i, size.height());
        band.lineTo(i + size.height(), 0);
        band.lineTo(i + size.height() + 18, 0);
        band.lineTo(i + 18, size.height());
        band.closeSubpath();
        p.fillPath(band, QColor(255, 255, 255, 14));
    }
    // A thin frame inside the edge and a band behind the heading.
    p.setPen(QPen(base.darker(140), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(face.adjusted(1, 1, -1, -1), 13, 13);
    QLinearGradient head(QPointF(0, 0), QPointF(0, 128));
    head.setColorAt(0, QColor(22, 52, 110, 235));
    head.setColorAt(1, QColor(22, 52, 110, 160));
    p.setPen(Qt::NoPen);
    p.fillRect(QRectF(2, 2, size.width() - 4, 126), head);
    return img;
}

QRegion shapeWithoutKeyColour(const QImage &picture)
{
    // The monochrome mask marks the key pixels with the bits that QBitmap
    // takes as "left out".
    const QImage mask = picture.createMaskFromColor(kTransparentKey.rgb(), Qt::MaskInColor);
    return QRegion(QBitmap::fromImage(mask));
}

} // namespace install

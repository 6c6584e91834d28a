#pragma once
// The bitmaps of the timer panel, read from the program folder on first use
// and kept. A missing or unreadable file gives an empty glyph and is reported
// once through the notice function.
#include <QHash>
#include <QPixmap>
#include <QString>
#include <functional>

class GlyphCache {
public:
    GlyphCache(QString folder, std::function<void(const QString &)> notice);
    QPixmap get(const QString &fileName);
    int filesRead() const { return filesRead_; }

private:
    QString folder_;
    std::function<void(const QString &)> notice_;
    QHash<QString, QPixmap> cache_;
    int filesRead_ = 0;
};

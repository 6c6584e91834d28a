/*
 * Loads timer-panel bitmaps from one folder once per file name and hands back the stored pixmap on
 * later calls.
 */
#include "ui/main/glyphs.h"

#include <QtDebug>

GlyphCache::GlyphCache(QString folder, std::function<void(const QString &)> notice)
    : folder_(std::move(folder)), notice_(std::move(notice))
{
}

QPixmap GlyphCache::get(const QString &fileName)
{
    auto it = cache_.constFind(fileName);
    if (it != cache_.constEnd())
        return *it;
    QPixmap pm;
    ++filesRead_;
    if (!pm.load(folder_ + fileName)) {
        qWarning("Glyph %s not found in %s", qPrintable(fileName), qPrintable(folder_));
        if (notice_)
            notice_(QStringLiteral("Не найден файл изображения \"%1\" в папке программы. Кнопка будет показана без "
                                   "рисунка.")
                        .arg(fileName));
    }
    // A failed load is stored too, as an empty pixmap, so each missing file is read and reported
    // only once.
    cache_.insert(fileName, pm);
    return pm;
}

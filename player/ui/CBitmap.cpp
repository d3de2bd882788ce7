/*
 * Wraps a QImage converted once to 32-bit RGB, so canvas blits of it skip per-draw conversion;
 * create returns null instead of throwing when allocation fails.
 */
#include "player/ui/CBitmap.h"

#include <new>

CBitmap::CBitmap(const QImage& image)
    : image_(image.isNull() ? QImage() : image.convertToFormat(QImage::Format_RGB32))
{
}

CBitmap* CBitmap::create(const QImage& bitmap) { return new (std::nothrow) CBitmap(bitmap); }

void CBitmap::destroy(CBitmap* bitmap) { delete bitmap; }

void CBitmap::getSize(int& width, int& height) const
{
    width = image_.width();
    height = image_.height();
}

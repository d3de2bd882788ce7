#pragma once

#include <QImage>

// A bitmap held ready to be copied onto a canvas (kept as a 32-bit image).
class CBitmap {
public:
    // Null only when the holder cannot be allocated.
    static CBitmap* create(const QImage& bitmap);
    static void destroy(CBitmap* bitmap);   // null is ignored

    void getSize(int& width, int& height) const;
    const QImage& getDC() const { return image_; }

private:
    explicit CBitmap(const QImage& image);
    ~CBitmap() = default;
    QImage image_;
};

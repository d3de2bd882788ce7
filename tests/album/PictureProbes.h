#pragma once
#include <QImage>
#include <cstdlib>

// Fixtures and pixel checks for the tests of the pictures the export makes.
namespace probes {

inline const QRgb TopLeft = qRgb(230, 30, 30), TopRight = qRgb(30, 200, 40), BottomLeft = qRgb(30, 60, 220),
                  BottomRight = qRgb(240, 220, 20), Black = qRgb(0, 0, 0), White = qRgb(255, 255, 255);

// Equal within a tolerance per channel (scaling and JPEG move colours a little).
inline bool near(QRgb a, QRgb b, int tolerance = 12) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Four coloured quadrants split a quarter of the way across and a third of the way down, so
// that the split's place on a canvas shows both where the picture starts and its scale.
inline QImage quadrants(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, y < h / 3 ? (x < w / 4 ? TopLeft : TopRight) : (x < w / 4 ? BottomLeft : BottomRight));
    return img;
}

} // namespace probes

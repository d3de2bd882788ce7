#pragma once
#include <QImage>
#include <QString>

namespace forms {

// Loads BMP, JPG, GIF (first frame), PNG or TIF; a null image when the file cannot be read.
QImage LoadPicture(const QString& path);

// Writes a 24-bit BMP, replacing an existing file.
bool SavePicture(const QImage& image, const QString& path);

} // namespace forms

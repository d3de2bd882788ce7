#pragma once
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

class QImageReader;

namespace forms {

// Loads BMP, JPG, GIF (first frame), PNG or TIF; a null image when the file cannot be read.
QImage LoadPicture(const QString& path);

// The size a picture of size W x H in its file will be drawn at; an invalid size draws it whole.
using ShownSize = std::function<QSize(QSize original)>;

// Reads the reader's picture for drawing at shownSize(original): a picture larger than that is
// decoded and smoothed down to it (a JPEG decodes at a reduced scale, far cheaper for a photo),
// and the result remembers the size it had in the file (OriginalSize). Null when unreadable.
QImage ReadPictureFor(QImageReader& reader, const ShownSize& shownSize);

// The size a picture had in its file: recorded by ReadPictureFor when it read it smaller,
// otherwise its own size. Survives copies and format conversions of the image.
QSize OriginalSize(const QImage& picture);

// Writes a 24-bit BMP, replacing an existing file.
bool SavePicture(const QImage& image, const QString& path);

} // namespace forms

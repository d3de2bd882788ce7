#include "Picture.h"

#include "platform/gdi/Gdi.h"
#include "platform/system/AppFolder.h"

#include <QImageReader>
#include <QSaveFile>

namespace forms {

QImage LoadPicture(const QString& path) {
    if (path.isEmpty())
        return {};
    QImageReader reader(sys::AppFolder::resolve(path));
    reader.setDecideFormatFromContent(true);
    QImage img = reader.read();
    if (img.isNull())
        return {};
    return gdi::toRaster(img);
}

bool SavePicture(const QImage& image, const QString& path) {
    if (image.isNull() || path.isEmpty())
        return false;
    QSaveFile out(sys::AppFolder::resolve(path));
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (!image.convertToFormat(QImage::Format_RGB888).save(&out, "BMP"))
        return false;
    return out.commit();
}

} // namespace forms

#include "Picture.h"

#include "platform/gdi/Gdi.h"
#include "platform/system/AppFolder.h"

#include <QImageReader>
#include <QFile>
#include <QtEndian>

#include <cstdio>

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

namespace {
// A literal each time, not a shared QString: pictures are read on several threads.
QString originalSizeKey() { return QStringLiteral("zu.originalSize"); }
} // namespace

QImage ReadPictureFor(QImageReader& reader, const ShownSize& shownSize) {
    reader.setDecideFormatFromContent(true);
    const QSize original = reader.size();
    QSize want;
    if (original.isValid() && shownSize) {
        want = shownSize(original);
        // Only ever smaller: a picture drawn larger than it is keeps its own pixels.
        if (!want.isValid() || want.width() >= original.width() || want.height() >= original.height())
            want = QSize();
    }
    if (want.isValid())
        reader.setScaledSize(want);
    QImage img = reader.read();
    if (img.isNull())
        return {};
    img = gdi::toRaster(img);
    if (want.isValid())
        img.setText(originalSizeKey(), QStringLiteral("%1x%2").arg(original.width()).arg(original.height()));
    return img;
}

QSize OriginalSize(const QImage& picture) {
    const QString recorded = picture.text(originalSizeKey());
    const qsizetype x = recorded.indexOf(QLatin1Char('x'));
    if (x > 0) {
        bool okW = false, okH = false;
        const int w = recorded.left(x).toInt(&okW), h = recorded.mid(x + 1).toInt(&okH);
        if (okW && okH && w > 0 && h > 0)
            return {w, h};
    }
    return picture.size();
}

namespace {

void put16(char* p, uint16_t v) { qToLittleEndian(v, p); }
void put32(char* p, uint32_t v) { qToLittleEndian(v, p); }

} // namespace

bool SavePicture(const QImage& image, const QString& path) {
    if (image.isNull() || path.isEmpty())
        return false;
    const QImage src = gdi::toRaster(image);
    // 24-bit BI_RGB, rows bottom-up and padded to four bytes, 96 dpi: built in one buffer.
    const int w = src.width(), h = src.height();
    const qsizetype stride = (static_cast<qsizetype>(w) * 3 + 3) & ~qsizetype(3);
    const qsizetype pixels = stride * h;
    QByteArray bmp(54 + pixels, '\0');
    char* d = bmp.data();
    d[0] = 'B';
    d[1] = 'M';
    put32(d + 2, static_cast<uint32_t>(bmp.size()));
    put32(d + 10, 54);
    put32(d + 14, 40);
    put32(d + 18, static_cast<uint32_t>(w));
    put32(d + 22, static_cast<uint32_t>(h));
    put16(d + 26, 1);
    put16(d + 28, 24);
    put32(d + 34, static_cast<uint32_t>(pixels));
    put32(d + 38, 3780);
    put32(d + 42, 3780);
    for (int y = 0; y < h; ++y) {
        const QRgb* s = reinterpret_cast<const QRgb*>(src.constScanLine(h - 1 - y));
        uchar* out = reinterpret_cast<uchar*>(d + 54 + stride * y);
        for (int x = 0; x < w; ++x) {
            out[3 * x] = static_cast<uchar>(qBlue(s[x]));
            out[3 * x + 1] = static_cast<uchar>(qGreen(s[x]));
            out[3 * x + 2] = static_cast<uchar>(qRed(s[x]));
        }
    }
    // Written whole under a temporary name, then renamed over the target: a reader never sees
    // half a picture, and a failed write leaves the old file.
    const QString target = sys::AppFolder::resolve(path);
    const QString part = target + QStringLiteral(".part");
    QFile out(part);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool written = out.write(bmp) == bmp.size() && out.flush();
    out.close();
    if (!written || std::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(part);
        return false;
    }
    return true;
}

} // namespace forms

#include "Picture.h"

#include "platform/gdi/Gdi.h"
#include "platform/system/AppFolder.h"

#include <QImageReader>
#include <QFile>
#include <QtEndian>

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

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

namespace {

struct JpegErrors {
    jpeg_error_mgr mgr;
    std::jmp_buf back;
};

[[noreturn]] void jpegFailed(j_common_ptr c) { std::longjmp(reinterpret_cast<JpegErrors*>(c->err)->back, 1); }
void jpegQuiet(j_common_ptr) {}

// A whole JPEG photo decoded by libjpeg-turbo straight into 32-bit rows: the same pixels as
// Qt's reader gives, without its 24-bit rows converted afterwards. Null when the data is not a
// colour or grey JPEG this path takes (CMYK, damaged), so that Qt's reader decides.
QImage readWholeJpeg(const QByteArray& data) {
    QImage img;
    JpegErrors errors;
    jpeg_decompress_struct c;
    c.err = jpeg_std_error(&errors.mgr);
    errors.mgr.error_exit = jpegFailed;
    errors.mgr.output_message = jpegQuiet;
    jpeg_create_decompress(&c);
    if (setjmp(errors.back)) {
        jpeg_destroy_decompress(&c);
        return {};
    }
    jpeg_mem_src(&c, reinterpret_cast<const unsigned char*>(data.constData()), static_cast<unsigned long>(data.size()));
    if (jpeg_read_header(&c, TRUE) == JPEG_HEADER_OK &&
        (c.jpeg_color_space == JCS_YCbCr || c.jpeg_color_space == JCS_GRAYSCALE || c.jpeg_color_space == JCS_RGB)) {
        c.out_color_space = JCS_EXT_BGRX;
        jpeg_start_decompress(&c);
        img = QImage(static_cast<int>(c.output_width), static_cast<int>(c.output_height), QImage::Format_RGB32);
        // A truncated file counts as damaged here; Qt's reader then decides what it shows.
        if (img.isNull() || c.output_components != 4)
            std::longjmp(errors.back, 1);
        while (c.output_scanline < c.output_height) {
            JSAMPROW rows[16];
            const int n = static_cast<int>(std::min<JDIMENSION>(16, c.output_height - c.output_scanline));
            for (int i = 0; i < n; ++i)
                rows[i] = img.scanLine(static_cast<int>(c.output_scanline) + i);
            jpeg_read_scanlines(&c, rows, static_cast<JDIMENSION>(n));
        }
        if (errors.mgr.num_warnings > 0)
            std::longjmp(errors.back, 1);
        jpeg_finish_decompress(&c);
    }
    jpeg_destroy_decompress(&c);
    return img;
}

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
    // A whole JPEG that Qt would not turn goes straight through libjpeg-turbo.
    QIODevice* device = reader.device();
    if (!want.isValid() && device && !device->isSequential() && reader.format() == "jpeg" &&
        (!reader.autoTransform() || reader.transformation() == QImageIOHandler::TransformationNone)) {
        const qint64 at = device->pos();
        if (device->seek(0)) {
            const QImage whole = readWholeJpeg(device->readAll());
            if (!whole.isNull())
                return whole;
        }
        device->seek(at);
    }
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

/*
 * Computes where a picture goes on the 1920 x 1080 wide canvas or the 800 x 600 template canvas,
 * reads picture files decoded to about the size of that place, and paints them there. loadFor
 * hands the place function to the reader, so the decode target follows each picture's own size.
 * drawTemplateFrame combines fullTemplate and templatePlacement into one finished frame.
 */
#include "FramePictures.h"

#include "album/compose/PictureDecoder.h"
#include "platform/forms/Picture.h"
#include "platform/gdi/Gdi.h"
#include "platform/system/AppFolder.h"

#include <QImageReader>
#include <cmath>

namespace framepics {

QRectF widePlacement(int W, int H) {
    if (W <= 0 || H <= 0)
        return {};
    // 16/9 x 0.95 <= W/H <= 16/9 x 1.05, in integers so that both ends count exactly.
    const long long w = W, h = H;
    // A 4000 x 3000 photo misses this band and dx is (1440 - 1920) / 2 < 0. So dy = (1440 - 1080)
    // / 2 = 180, and the photo is drawn at (0, -180), 1920 x 1440.
    if (900 * w >= 1520 * h && 900 * w <= 1680 * h)
        return {0, 0, double(WideWidth), double(WideWidth) * H / W};
    const double dx = (double(WideHeight) * W / H - WideWidth) / 2;
    if (dx >= 0)
        return {-dx, 0, double(WideHeight) * W / H, double(WideHeight)};
    const double dy = (double(WideWidth) * H / W - WideHeight) / 2;
    return {0, -dy, double(WideWidth), double(WideWidth) * H / W};
}

QRectF wideTitlePlacement(int, int) { return {0, 0, double(WideWidth), WideWidth * 1000.0 / 1596}; }

QRectF templatePlacement(int, int) { return {80, 60, 640, 480}; }
QRectF fullTemplate(int, int) { return {0, 0, 800, 600}; }

QImage loadFor(const QString& path, QRectF (*place)(int W, int H), QSize* original) {
    const QString file = sys::AppFolder::resolve(path);
    auto read = [file, place] {
        QImageReader reader(file);
        return forms::ReadPictureFor(reader, [place](QSize s) {
            const QRectF r = place(s.width(), s.height());
            // Rounded up, so the decoded size is never below its rectangle.
            return QSize(static_cast<int>(std::ceil(r.width())), static_cast<int>(std::ceil(r.height())));
        });
    };
    // A large photo is read on a thread of its own while the window goes on answering.
    QImageReader probe(file);
    probe.setDecideFormatFromContent(true);
    const QSize size = probe.size();
    // A file whose size cannot be probed counts as small and is read on the calling thread.
    const bool large = size.isValid() && qint64(size.width()) * size.height() > album::LargePicturePixels;
    const QImage img = large ? album::decodeAnswering(read) : read();
    if (!img.isNull() && original)
        *original = forms::OriginalSize(img);
    return img;
}

void draw(QImage& canvas, const QImage& picture, const QRectF& place) {
    gdi::paintPicture(canvas, picture, place.x(), place.y(), place.width(), place.height());
}

void drawTemplateFrame(QImage& canvas, const QImage& templ, const QImage& picture) {
    draw(canvas, templ, fullTemplate(templ.width(), templ.height()));
    draw(canvas, picture, templatePlacement(picture.width(), picture.height()));
    const QRgb white = qRgb(255, 255, 255);
    for (int k = 0; k < 4; ++k)
        gdi::box(canvas, 79 + k, 59 + k, 721 - k, 541 - k, white);
    for (int k = 0; k < 5; ++k)
        gdi::box(canvas, 78 - k, 58 - k, 82 + k, 62 + k, white);
}

} // namespace framepics

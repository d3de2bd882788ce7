// The frames a captured tick writes for every transition, pixel for pixel, on pictures whose
// every pixel differs from its neighbours, with a decorative frame and a text: a block, a line
// or a blend taken from the wrong place, or a frame drawn a pixel off, changes the checksum,
// where the tests on one-colour pictures see nothing. The checksums are those the slideshow
// wrote before its drawing moved into the composer.
#include "tests/album/export/ExportFixture.h"

#include "platform/forms/Picture.h"

#include <QCryptographicHash>

namespace {

QImage pattern(int seed) {
    QImage img(800, 600, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, seed == 0 ? qRgb(x % 256, y % 256, (x ^ y) & 255)
                                         : qRgb((x * y) & 255, 255 - x % 256, (y * 3 + x) % 200));
    return img;
}

// A decorative frame: transparent with opaque bars and a grey grid, so that AND shows where it lands.
QImage decoration() {
    QImage img(640, 480, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (y < 40 || x % 97 == 0 || y % 61 == 0)
                img.setPixel(x, y, qRgba((x * 5) & 255, 0x80, (y * 7) & 255, 255));
    return img;
}

class SlideshowFramesTest : public ExportFixture {
protected:
    QStringList frames() {
        QStringList names = QDir(path("jpg-s/av")).entryList({"*.bmp"}, QDir::Files);
        std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
            return a.section('-', 2).section('.', 0, 0).toInt() < b.section('-', 2).section('.', 0, 0).toInt();
        });
        return names;
    }
    QString checksum(const QStringList& names, const QImage& screen) {
        QCryptographicHash hash(QCryptographicHash::Md5);
        for (const QString& name : names) {
            const QImage img = forms::LoadPicture(path("jpg-s/av/" + name)).convertToFormat(QImage::Format_RGB32);
            for (int y = 0; y < img.height(); ++y)
                hash.addData(QByteArrayView(reinterpret_cast<const char*>(img.constScanLine(y)), img.width() * 4));
        }
        const QImage s = screen.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < s.height(); ++y)
            hash.addData(QByteArrayView(reinterpret_cast<const char*>(s.constScanLine(y)), s.width() * 4));
        return QString::fromLatin1(hash.result().toHex());
    }
};

TEST_F(SlideshowFramesTest, EveryTransitionWritesTheFramesItWroteBefore) {
    struct Case { const char* effect; bool text; int frames; const char* md5; };
    const Case cases[] = {
        {"马赛克", true, 21, "2c41ead455f7ea17397d451efe12e7ae"},
        {"竖式百叶", true, 24, "aec63446f37966a81906390e966451c2"},
        {"横式百叶", false, 24, "b672b647627ff14eca0e726c7350d494"},
        {"缤纷阵点", true, 24, "a6cf1b85b79c688ef1344a277058d0f2"},
        {"惟梦渐变", true, 22, "98533ebd90ba51247b50c8d00e34c6a8"},
        {"惟梦渐变", false, 22, "e4de33b4bd207b7fb4e4d66daccf7b23"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.effect) + (c.text ? " with text" : ""));
        Form1& f = main();
        random.rest = sys::SeededRandom(5);
        QDir(path("jpg-s/av")).removeRecursively();
        QDir().mkpath(path("jpg-s/av"));
        f.P1.setPicture(pattern(0));
        f.P2.setPicture(pattern(1));
        f.I1.setPicture(decoration());
        QImage band(89, 89, QImage::Format_RGB32);
        band.fill(qRgb(255, 255, 255));
        f.I2.setPicture(band);
        f.CurrentAlbum = 2;
        f.CurrentPicture = 4;
        Form5& w = f.form5();
        w.Cb0.setText("专辑2");
        w.setFrameMode(c.text ? Form5::FrameMode::TextFrame : Form5::FrameMode::CurrentFrame, "默认");
        w.Text1.setText("宝宝周岁Baby1234");
        w.setStage(Form5::Stage::Drawing);
        f.fff[6].setText(QString::fromUtf8(c.effect));
        f.Timer2_Timer();
        const QStringList names = frames();
        EXPECT_EQ(names.size(), c.frames);
        EXPECT_EQ(checksum(names, f.P1.Image()), QString::fromLatin1(c.md5));
    }
}

} // namespace

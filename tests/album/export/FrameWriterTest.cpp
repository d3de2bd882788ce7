#include "ExportFixture.h"

#include "platform/forms/Picture.h"

namespace {

const QRgb W = qRgb(255, 255, 255);
const QRgb G = qRgb(10, 200, 100);

QImage solid(QRgb c, int w = 800, int h = 600) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

class FrameWriterTest : public ExportFixture {
protected:
    // The main window with a photo on screen, album 3 picture 7 being captured.
    Form1& capturing(const QImage& photo) {
        Form1& f = main();
        QDir().mkpath(path("jpg-s/av"));
        f.CurrentAlbum = 3;
        f.CurrentPicture = 7;
        f.P1.setPicture(photo);
        f.I1.setPicture(QImage());
        f.I2.setPicture(solid(W, 89, 89));
        return f;
    }
    QImage written(Form1& f) {
        f.SaveFramePicture();
        return forms::LoadPicture(path(QString("jpg-s/av/3-7-%1.bmp").arg(f.frameCounter())));
    }
    // White pixels where the text goes, inside the top band.
    static int whiteInTextArea(const QImage& img) {
        int n = 0;
        for (int y = 5; y < 44; ++y)
            for (int x = 480; x < 800; ++x)
                n += img.pixel(x, y) == W;
        return n;
    }
    // A decorative frame: transparent, opaque black over the top 60 rows, a grey block.
    static QImage decoration() {
        QImage img(800, 600, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 800; ++x)
                img.setPixel(x, y, qRgba(0, 0, 0, 255));
        for (int y = 300; y < 320; ++y)
            for (int x = 400; x < 420; ++x)
                img.setPixel(x, y, qRgba(0x80, 0x80, 0x80, 255));
        return img;
    }
};

TEST_F(FrameWriterTest, MarginOctagonFilledCornersAndBands) {
    Form1& f = capturing(solid(G));
    const QImage img = written(f);
    ASSERT_EQ(img.size(), QSize(800, 600));
    EXPECT_EQ(f.frameCounter(), 1);
    struct Px { int x, y; QRgb c; const char* what; };
    const Px cases[] = {
        {0, 300, W, "column 0"}, {400, 0, W, "row 0"},
        {400, 43, W, "top band"}, {400, 556, W, "bottom band"}, {20, 300, W, "left band"}, {790, 300, W, "right band"},
        {48, 300, W, "filled strip left of the octagon"}, {400, 49, W, "filled strip above it"},
        {55, 60, W, "filled corner"}, {745, 540, W, "filled corner"},
        {400, 50, W, "octagon top"}, {735, 65, W, "octagon cut corner"}, {50, 300, W, "octagon left"},
        {51, 300, G, "inside"}, {400, 51, G, "inside"}, {400, 300, G, "inside"}, {749, 300, G, "inside"},
        {400, 549, G, "inside"}, {60, 75, G, "inside the cut corner"},
    };
    for (const Px& p : cases)
        EXPECT_EQ(img.pixel(p.x, p.y), p.c) << p.what << " " << p.x << "," << p.y;
    // The file is a 24-bit BMP.
    QFile file(path("jpg-s/av/3-7-1.bmp"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray header = file.read(54);
    EXPECT_EQ(header.left(2), "BM");
    EXPECT_EQ(static_cast<unsigned char>(header[28]), 24);
    // The next call writes the next step.
    f.SaveFramePicture();
    EXPECT_TRUE(QFileInfo::exists(path("jpg-s/av/3-7-2.bmp")));
}

TEST_F(FrameWriterTest, WhitePixelAtTheFillStartFillsNothing) {
    QImage photo = solid(G);
    photo.setPixel(11, 11, W);
    Form1& f = capturing(photo);
    f.I2.setPicture(QImage());   // no bands either: the outline and the octagon alone
    const QImage img = written(f);
    EXPECT_EQ(img.pixel(400, 0), W);
    EXPECT_EQ(img.pixel(0, 300), W);
    EXPECT_EQ(img.pixel(1, 1), G);
    EXPECT_EQ(img.pixel(400, 1), G);
    EXPECT_EQ(img.pixel(400, 49), G);
    EXPECT_EQ(img.pixel(400, 50), W);
    EXPECT_EQ(img.pixel(55, 60), G);
    // Bands alone, with the fill still blocked.
    f.I2.setPicture(solid(W, 89, 89));
    const QImage banded = written(f);
    EXPECT_EQ(banded.pixel(400, 43), W);
    EXPECT_EQ(banded.pixel(400, 44), G);
    EXPECT_EQ(banded.pixel(756, 300), W);
    EXPECT_EQ(banded.pixel(755, 300), G);
    EXPECT_EQ(banded.pixel(400, 556), W);
    EXPECT_EQ(banded.pixel(400, 555), G);
}

TEST_F(FrameWriterTest, DecorativeFrameCombinesByAnd) {
    Form1& f = capturing(solid(G));
    f.I1.setPicture(decoration());
    const QImage img = written(f);
    EXPECT_EQ(img.pixel(410, 310), qRgb(10 & 0x80, 200 & 0x80, 100 & 0x80));   // darkened by the grey
    // Stretched to 804 x 604: the block's left edge at 400 reaches the frame at 402.
    EXPECT_EQ(img.pixel(402, 305), qRgb(0, 128, 0));
    EXPECT_EQ(img.pixel(401, 305), G);
    EXPECT_EQ(img.pixel(300, 300), G);   // transparent keeps the photo
    EXPECT_EQ(img.pixel(400, 20), qRgb(0, 0, 0));   // the white band under black
    EXPECT_EQ(img.pixel(400, 100), G);
}

TEST_F(FrameWriterTest, TextOnlyInTheTextModeWithATextAndAtMostTenCharacters) {
    Form1& f = capturing(solid(G));
    f.I1.setPicture(decoration());
    Form5& w = f.form5();
    auto frameWith = [&](Form5::FrameMode mode, const QString& text, const QString& frame = {}) {
        w.setFrameMode(mode, frame);
        w.Text1.setText(text);
        return written(f);
    };
    const Form5::FrameMode textMode = Form5::FrameMode::TextFrame;
    const QImage none = frameWith(textMode, "");
    EXPECT_EQ(whiteInTextArea(none), 0);
    EXPECT_EQ(whiteInTextArea(frameWith(Form5::FrameMode::NoFrame, "ABCDEFGHIJ")), 0);
    const QImage ten = frameWith(textMode, "ABCDEFGHIJ");
    EXPECT_GT(whiteInTextArea(ten), 50);
    // Fourteen characters print as ten; nine differ.
    EXPECT_EQ(frameWith(textMode, "ABCDEFGHIJKLMN"), ten);
    EXPECT_NE(frameWith(textMode, "ABCDEFGHI"), ten);
    // The current-frame mode with the frame named 文字相框 prints too.
    EXPECT_EQ(frameWith(Form5::FrameMode::CurrentFrame, "ABCDEFGHIJ", "文字相框"), ten);
    // Characters, not UTF-16 units: ten supplementary characters are twenty units.
    QString wide;
    for (char32_t c = 0x1F600; c < 0x1F60C; ++c)
        wide += QString::fromUcs4(&c, 1);
    ASSERT_EQ(wide.size(), 24);
    EXPECT_EQ(frameWith(textMode, wide), frameWith(textMode, wide.left(20)));
    EXPECT_NE(frameWith(textMode, wide.left(20)), frameWith(textMode, wide.left(18)));
    // The text starts at 484 pixels: nothing white left of it.
    int leftOfText = 0;
    for (int y = 5; y < 44; ++y)
        for (int x = 60; x < 480; ++x)
            leftOfText += ten.pixel(x, y) == W;
    EXPECT_EQ(leftOfText, 0);
}

} // namespace

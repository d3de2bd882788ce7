// Album pictures whose names are not what a program would build: a name with backslashes and
// "..", and a name in GBK bytes that is not UTF-8.
#include "AlbumFixture.h"

#include "platform/forms/Picture.h"

#include <QBuffer>
#include <fstream>

namespace {

const QRgb kAlbumColour = qRgb(20, 40, 220);
const QRgb kShippedColour = qRgb(30, 200, 30);
const QRgb kGbkColour = qRgb(230, 120, 10);

// "..\..\mid\opion5.jpg": on a Windows machine a path up to the shipped backgrounds, here one name.
const std::string kBackslashName = "..\\..\\mid\\opion5.jpg";
// 照片.png in GBK, as a copy from a Chinese Windows machine names it; invalid as UTF-8.
const std::string kGbkName = "\xd5\xd5\xc6\xac.png";

QByteArray png(int w, int h, QRgb colour) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

class ListedNamesTest : public AlbumFixture {
protected:
    // Writes a file under a folder of the application folder with a name given as raw bytes.
    std::string writeRaw(const QString& folder, const std::string& name, const QByteArray& bytes) {
        QDir().mkpath(path(folder));
        const std::string full = path(folder).toStdString() + "/" + name;
        std::ofstream out(full, std::ios::binary);
        out.write(bytes.constData(), bytes.size());
        EXPECT_TRUE(out.good()) << full;
        return full;
    }
    static bool onDisk(const std::string& bytes) { return std::ifstream(bytes).good(); }

    // Album 1 holds the backslash name (first in the listing) and the GBK name; the shipped
    // background that the backslash name spells on Windows is there too, in another colour.
    Form1& library() {
        writePicture("mid/opion5.jpg", 800, 600, kShippedColour);
        backslashFile = writeRaw("JPG/1", kBackslashName, png(200, 100, kAlbumColour));
        gbkFile = writeRaw("JPG/1", kGbkName, png(320, 240, kGbkColour));
        Form1& f = start();
        f.fff[6].setText("无");
        return f;
    }

    std::string backslashFile, gbkFile;
};

TEST_F(ListedNamesTest, BothNamesAreIndexedAsPicturesOfTheirAlbumWithTheirBytes) {
    Form1& f = library();
    const sys::FilePath& first = f.AlbumPicturePaths[1][1];
    const sys::FilePath& second = f.AlbumPicturePaths[1][2];
    EXPECT_EQ(first.bytes(), backslashFile);
    EXPECT_EQ(first.folder(), file("JPG/1"));
    EXPECT_EQ(second.bytes(), gbkFile);
    EXPECT_EQ(second.displayName(), QStringLiteral("照片.png"));
    EXPECT_TRUE(f.AlbumPicturePaths[1][3].isEmpty());
    EXPECT_EQ(f.StandardPaths[1][2], path("jpg-s/1-02.bmp"));
}

TEST_F(ListedNamesTest, GbkNamedPictureIsShownAndComposed) {
    Form1& f = library();
    f.CurrentAlbum = 1;
    f.CurrentPicture = 1;
    f.Timer2_Timer();

    ASSERT_EQ(f.CurrentAlbum, 1);
    ASSERT_EQ(f.CurrentPicture, 2);
    EXPECT_EQ(f.p20.Picture().size(), QSize(320, 240));
    EXPECT_EQ(f.p20.Picture().pixel(5, 5), kGbkColour);
    // Composed: small, so centred at its own size inside a white double outline.
    const QImage standard = forms::LoadPicture(path("jpg-s/1-02.bmp"));
    ASSERT_FALSE(standard.isNull());
    EXPECT_EQ(standard.size(), QSize(800, 600));
    EXPECT_EQ(standard.pixel(400, 300), kGbkColour);
    EXPECT_EQ(standard.pixel(240, 180), qRgb(255, 255, 255));
    EXPECT_EQ(standard.pixel(242, 182), kGbkColour);
    // Waiting in P2 for the next tick, which puts it on screen.
    EXPECT_EQ(f.P2.Image().pixel(400, 300), kGbkColour);
    EXPECT_EQ(f.CurrentPicturePath.bytes(), gbkFile);
    EXPECT_EQ(f.Label7.Caption(), "当前图片位置: " + (root + "/JPG/1/照片.png").toUpper());
    f.Timer2_Timer();
    EXPECT_EQ(f.P1.Image().pixel(400, 300), kGbkColour);
}

TEST_F(ListedNamesTest, GbkNamedPictureIsShownByTheAlbumArrows) {
    writeRaw("JPG/2", kGbkName, png(30, 20, kGbkColour));
    writePicture("JPG/1/a.png", 8, 8, qRgb(0, 0, 0));
    Form1& f = start();
    f.CurrentAlbum = 1;
    f.lr_Click(2);
    EXPECT_EQ(f.CurrentAlbum, 2);
    EXPECT_EQ(f.P1.Image().pixel(0, 0), kGbkColour);
    EXPECT_EQ(f.P1.Image().pixel(29, 19), kGbkColour);
}

TEST_F(ListedNamesTest, BackslashNameIsReadFromItsAlbumAndRemovedAlone) {
    Form1& f = library();
    // From the album's last picture the slideshow comes round to picture 1: the backslash name.
    f.CurrentAlbum = 1;
    f.CurrentPicture = 2;
    f.Timer2_Timer();
    ASSERT_EQ(f.CurrentAlbum, 1);
    ASSERT_EQ(f.CurrentPicture, 1);

    // What was read is the album's own file, not the shipped background.
    EXPECT_EQ(f.p20.Picture().size(), QSize(200, 100));
    EXPECT_EQ(f.p20.Picture().pixel(10, 10), kAlbumColour);
    EXPECT_EQ(f.P2.Image().pixel(400, 300), kAlbumColour);
    EXPECT_EQ(f.CurrentPicturePath.bytes(), backslashFile);
    EXPECT_EQ(f.Label7.Caption(),
              "当前图片位置: " + QString::fromStdString(backslashFile).toUpper());

    // Removing it removes it and nothing else.
    EXPECT_TRUE(sys::AppFolder::removeFile(f.CurrentPicturePath));
    EXPECT_FALSE(onDisk(backslashFile));
    EXPECT_TRUE(onDisk(gbkFile));
    const QImage shipped(path("mid/opion5.jpg"));
    ASSERT_FALSE(shipped.isNull());
    EXPECT_EQ(shipped.size(), QSize(800, 600));

    // Gone from the album, the next round skips it.
    f.CurrentPicture = 2;
    f.Timer2_Timer();
    EXPECT_EQ(f.CurrentAlbum, 1);
    EXPECT_EQ(f.CurrentPicture, 2);
}

} // namespace

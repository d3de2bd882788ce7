// The bm2jpg tool as zu starts it: BMP in, JPEG of quality 90 out, exit status 0 only when the
// JPEG is complete.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Path of the built tool; ZU_APP_DIR comes from the build.
const QString kTool = QString(ZU_APP_DIR) + "/bm2jpg";

struct ToolRun {
    int status;
    QByteArray err;
};

// Runs the tool for at most a minute: -1 when it does not finish or start, -2 when it does not
// exit normally, otherwise its exit code; only stderr is kept.
ToolRun bm2jpg(const QStringList& args) {
    QProcess p;
    p.start(kTool, args);
    if (!p.waitForFinished(60000))
        return {-1, "timed out"};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2, p.readAllStandardError()};
}

// Codec, width, height and pixel format per stream, without section names; empty when ffprobe
// fails or the file is missing.
QString probe(const QString& file) {
    QProcess p;
    p.start("ffprobe", {"-v", "error", "-show_entries", "stream=codec_name,width,height,pix_fmt", "-of", "csv=p=0", file});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput().trimmed());
}

// A picture with four coloured quarters, so orientation and colours can be checked.
QImage quarters(int w, int h) {
    // Red top left, green bottom left, blue top right, near-white bottom right; at 800x600 the
    // split lies at x 400 and y 300.
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, x < w / 2 ? (y < h / 2 ? qRgb(220, 30, 30) : qRgb(30, 200, 30))
                                         : (y < h / 2 ? qRgb(30, 30, 220) : qRgb(240, 240, 240)));
    return img;
}

// JPEG is lossy, so colours count as equal when each channel differs by less than 16.
bool near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) < 16 && std::abs(qGreen(a) - qGreen(b)) < 16 && std::abs(qBlue(a) - qBlue(b)) < 16;
}

class Bm2jpgTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString at(const QString& name) const { return tmp.path() + "/" + name; }
};

TEST_F(Bm2jpgTest, ConvertsBmpsOfEveryCommonDepth) {
    struct Case { const char* name; QImage::Format format; int w, h; };
    // 643 pixels of three bytes make 1929 bytes, padded to 1932 per row, so the odd case checks
    // that padding is skipped.
    const Case cases[] = {
        {"rgb24.bmp", QImage::Format_RGB888, 800, 600},
        {"rgb32.bmp", QImage::Format_RGB32, 800, 600},
        {"odd.bmp", QImage::Format_RGB888, 643, 479},   // rows padded to four bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage source = quarters(c.w, c.h).convertToFormat(c.format);
        ASSERT_TRUE(source.save(at(c.name), "BMP"));
        const QString out = at(QString(c.name) + ".jpg");
        const ToolRun r = bm2jpg({at(c.name), out});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        // startsWith, because the pixel format follows the size.
        EXPECT_TRUE(probe(out).startsWith(QString("mjpeg,%1,%2").arg(c.w).arg(c.h))) << probe(out).toStdString();
        const QImage jpeg(out);
        ASSERT_EQ(jpeg.size(), QSize(c.w, c.h));
        // Samples the centre of three quarters; the near-white quarter is not checked.
        EXPECT_TRUE(near(jpeg.pixel(c.w / 4, c.h / 4), qRgb(220, 30, 30)));
        EXPECT_TRUE(near(jpeg.pixel(c.w / 4, 3 * c.h / 4), qRgb(30, 200, 30)));
        EXPECT_TRUE(near(jpeg.pixel(3 * c.w / 4, c.h / 4), qRgb(30, 30, 220)));
        // The tool writes under the output name plus a suffix and renames at the end, so any
        // *.jpg.* file here is leftover work.
        EXPECT_TRUE(QDir(tmp.path()).entryList({"*.jpg.*"}, QDir::Files | QDir::Hidden).isEmpty()) << "no work file left";
    }
}

TEST_F(Bm2jpgTest, TopDownRowsKeepTheirOrder) {
    // The same picture stored top-down (negative height): rows first to last.
    ASSERT_TRUE(quarters(800, 600).save(at("up.bmp"), "BMP"));
    QFile f(at("up.bmp"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    f.close();
    // Bytes 10 and 11 are the low half of the pixel data offset; its upper two bytes are taken as
    // zero.
    const int offset = static_cast<uchar>(bytes[10]) | static_cast<uchar>(bytes[11]) << 8;
    // The test takes rows of three bytes per pixel; 2400 is a multiple of four, so there is no
    // padding to skip.
    const int pitch = 800 * 3;
    QByteArray flipped = bytes.left(offset);
    // Copies rows from the last stored to the first, turning bottom-up order into top-down.
    for (int row = 599; row >= 0; --row)
        flipped += bytes.mid(offset + row * pitch, pitch);
    const qint32 negative = -600;
    // Writes -600 little-endian into the height field at byte 22; a negative height marks rows
    // stored top-down.
    for (int i = 0; i < 4; ++i)
        flipped[22 + i] = static_cast<char>((negative >> (8 * i)) & 0xff);
    QFile out(at("down.bmp"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(flipped);
    out.close();
    ASSERT_EQ(bm2jpg({at("down.bmp"), at("down.jpg")}).status, 0);
    const QImage jpeg(at("down.jpg"));
    ASSERT_EQ(jpeg.size(), QSize(800, 600));
    // Red must still be at the top and green at the bottom, as before flipping.
    EXPECT_TRUE(near(jpeg.pixel(200, 150), qRgb(220, 30, 30)));
    EXPECT_TRUE(near(jpeg.pixel(200, 450), qRgb(30, 200, 30)));
}

TEST_F(Bm2jpgTest, QualityIsNinety) {
    // The same picture through the reference encoder at quality 90 gives the same size, within a little.
    QImage source(800, 600, QImage::Format_RGB888);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            source.setPixel(x, y, qRgb((x * 7 ^ y * 3) & 255, (x + y) & 255, (x * y / 40) & 255));
    ASSERT_TRUE(source.save(at("q.bmp"), "BMP"));
    ASSERT_EQ(bm2jpg({at("q.bmp"), at("q.jpg")}).status, 0);
    QProcess cjpeg;
    // cjpeg encodes the same BMP as a reference; the tool's file must be within 5 % of its size.
    cjpeg.start("cjpeg", {"-quality", "90", "-outfile", at("ref.jpg"), at("q.bmp")});
    ASSERT_TRUE(cjpeg.waitForFinished(30000));
    ASSERT_EQ(cjpeg.exitCode(), 0) << cjpeg.readAllStandardError().toStdString();
    const qint64 ours = QFileInfo(at("q.jpg")).size(), theirs = QFileInfo(at("ref.jpg")).size();
    EXPECT_NEAR(static_cast<double>(ours), static_cast<double>(theirs), theirs * 0.05);
    // Quality 75 would be clearly smaller.
    cjpeg.start("cjpeg", {"-quality", "75", "-outfile", at("q75.jpg"), at("q.bmp")});
    ASSERT_TRUE(cjpeg.waitForFinished(30000));
    // Shows the 5 % margin can tell qualities apart: at 75 the file is more than 5 % smaller than
    // the tool's.
    EXPECT_LT(QFileInfo(at("q75.jpg")).size(), ours * 0.95);
}

TEST_F(Bm2jpgTest, FailuresLeaveNoOutputAndAFailingStatus) {
    ASSERT_TRUE(quarters(800, 600).save(at("good.bmp"), "BMP"));
    QFile good(at("good.bmp"));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray bytes = good.readAll();
    // An ASSERT here returns only from the lambda; each file closes when f goes out of scope.
    auto write = [&](const QString& name, const QByteArray& data) {
        QFile f(at(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    };
    write("truncated.bmp", bytes.left(bytes.size() / 2));
    write("header.bmp", bytes.left(20));
    write("notbmp.bmp", "hello, not a picture");
    // The four bytes set the 32-bit width to its largest positive value, little-endian, leaving
    // the rest of the file as it was.
    QByteArray huge = bytes;
    // Width field of the info header: a width far beyond the data.
    huge[18] = '\xff';
    huge[19] = '\xff';
    huge[20] = '\xff';
    huge[21] = '\x7f';
    write("huge.bmp", huge);

    struct Case { QStringList args; const char* out; };
    // g.jpg is never passed; for the one-argument call the check only confirms that no such output
    // appears.
    const Case cases[] = {
        {{at("missing.bmp"), at("a.jpg")}, "a.jpg"},
        {{at("truncated.bmp"), at("b.jpg")}, "b.jpg"},
        {{at("header.bmp"), at("c.jpg")}, "c.jpg"},
        {{at("notbmp.bmp"), at("d.jpg")}, "d.jpg"},
        {{at("huge.bmp"), at("e.jpg")}, "e.jpg"},
        {{at("good.bmp"), at("nofolder/f.jpg")}, "nofolder/f.jpg"},
        {{at("good.bmp")}, "g.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ToolRun r = bm2jpg(c.args);
        // Greater than zero rather than non-zero, so a timeout (-1) or crash (-2) does not count
        // as a proper failure.
        EXPECT_GT(r.status, 0);
        EXPECT_FALSE(r.err.isEmpty());
        EXPECT_FALSE(QFile::exists(at(c.out)));
    }
    // *.jpg* covers both the outputs and the temporary names the tool writes beside them.
    EXPECT_EQ(QDir(tmp.path()).entryList({"*.jpg*"}, QDir::Files | QDir::Hidden), QStringList{}) << "no work file left";
}

} // namespace

/*
 * Tests cDIB, which loads BMP files and packed DIBs into memory, exposes their header fields and
 * pixel bytes, and writes them back out as files. Local helpers build 24-bit BMPs by hand and read
 * a loaded object's pixel bytes back into a QImage, so results can be compared against Qt's own
 * decoding. Each test runs in a fixture that holds a temporary directory and a scripted prompter,
 * whose record of shown messages shows when loading failures are reported. Several tests check
 * that a refused load leaves the previously loaded picture in place.
 */
#include "album/export/cDIB.h"
#include "tests/fakes/Fakes.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cstring>
#include <functional>

namespace {

// Stores v least significant byte first, which is the byte order of every BMP header field.
void put16(QByteArray& b, int at, uint16_t v) { b[at] = char(v); b[at + 1] = char(v >> 8); }
void put32(QByteArray& b, int at, uint32_t v) { for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (8 * i)); }
// Starts from the highest byte and shifts each earlier one left, so bytes 0x36 0 0 0 read as 54.
uint32_t get32(const QByteArray& b, int at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(b[at + i]);
    return v;
}

// Colours vary with both x and y, so a swapped row order or channel order changes the picture; &
// 255 keeps each channel in range, e.g. pixel (1,2) is red 9, green 6, blue 3.
QImage pattern(int w, int h) {
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((x * 7 + y) & 255, (y * 3) & 255, (x ^ y) & 255));
    return img;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    // An unreadable file gives an empty array, so a byte comparison fails instead of the test
    // aborting.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
void writeAll(const QString& path, const QByteArray& b) {
    QFile f(path);
    // ASSERT_TRUE inside a void helper returns only from the helper, not from the calling test.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(b);
}

// A 24-bit BMP written by hand: rows bottom-up (or top-down), padded to 4 bytes.
QByteArray bmp24(const QImage& img, bool topDown, int headerSize = 40, bool sizeImage = true) {
    // Each row is rounded up to a multiple of 4 bytes: width 799 gives 2397 bytes, padded to 2400,
    // hence the 2400 * 31 in the cases below.
    const int w = img.width(), h = img.height(), stride = (w * 3 + 3) / 4 * 4;
    QByteArray b(14 + headerSize + stride * h, '\0');
    b[0] = 'B'; b[1] = 'M';
    // Fields go at fixed offsets: bfSize 2, bfOffBits 10, biSize 14, width 18, height 22, planes
    // 26, bit count 28, biSizeImage 34; all others stay zero.
    put32(b, 2, uint32_t(b.size()));
    put32(b, 10, uint32_t(14 + headerSize));
    put32(b, 14, uint32_t(headerSize));
    put32(b, 18, uint32_t(w));
    // uint32_t(-h) keeps the two's complement bits, so the field reads back as a negative height
    // that marks top-down rows.
    put32(b, 22, uint32_t(topDown ? -h : h));
    put16(b, 26, 1);
    put16(b, 28, 24);
    // With sizeImage false the field is 0, and the loader has to work out the pixel size itself.
    put32(b, 34, sizeImage ? uint32_t(stride * h) : 0);
    for (int y = 0; y < h; ++y) {
        // In a bottom-up file, picture row y is stored as file row h - 1 - y.
        const int row = topDown ? y : h - 1 - y;
        char* out = b.data() + 14 + headerSize + row * stride;
        for (int x = 0; x < w; ++x) {
            const QRgb c = img.pixel(x, y);
            // Each pixel is stored as blue, green, red.
            out[3 * x] = char(qBlue(c)); out[3 * x + 1] = char(qGreen(c)); out[3 * x + 2] = char(qRed(c));
        }
    }
    return b;
}

// The picture the object holds, read back from its pixel bytes (24-bit only).
QImage fromBits(const cDIB& d) {
    // A negative Height means top-down rows; its absolute value is the row count, and the sign
    // picks the row order the same way bmp24 writes it.
    const int w = d.Width(), h = std::abs(d.Height()), stride = (w * 3 + 3) / 4 * 4;
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = d.PointerToBits() + int64_t(d.Height() < 0 ? y : h - 1 - y) * stride;
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]));
    }
    return img;
}

class cDIBTest : public ::testing::Test {
protected:
    // Each test gets a fresh directory, removed along with the fixture.
    QTemporaryDir tmp;
    // Records every message shown, so tests can check that bad data stays silent.
    fakes::ScriptedPrompter prompter;
    QString file(const QString& name) const { return tmp.path() + "/" + name; }
};

struct GoodCase {
    const char* name;
    // make writes a file into the given directory and returns its path.
    std::function<QString(const QString& dir)> make;   // returns the file
    int width, height, bits;
    uint32_t sizeImage;
    // Header size in bytes; BitOffset is expected at 14 plus this, as 24-bit pictures carry no
    // colour table.
    int bitmapInfoBytes;
};

TEST_F(cDIBTest, LoadsWhatRealToolsAndOtherWritersMake) {
    const QImage pic = pattern(800, 600);
    const QImage odd = pattern(799, 31);
    const GoodCase cases[] = {
        {"Qt", [&](const QString& d) { QString p = d + "/qt.bmp"; pic.save(p, "BMP"); return p; },
         800, 600, 24, 800 * 600 * 3, 40},
        {"ffmpeg", [&](const QString& d) {
             QString p = d + "/ff.bmp";
             pic.save(d + "/src.png");
             // QProcess::execute waits for the converter to finish; bgr24 asks it for 24-bit
             // output.
             QProcess::execute("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-i", d + "/src.png",
                                          "-pix_fmt", "bgr24", p});
             return p; },
         800, 600, 24, 800 * 600 * 3, 40},
        {"top-down", [&](const QString& d) { QString p = d + "/td.bmp"; writeAll(p, bmp24(pic, true)); return p; },
         800, -600, 24, 800 * 600 * 3, 40},
        {"width 799", [&](const QString& d) { QString p = d + "/w799.bmp"; odd.save(p, "BMP"); return p; },
         799, 31, 24, 2400 * 31, 40},
        {"biSizeImage 0", [&](const QString& d) {
             // biSizeImage is 0 here, so the expected 2400 * 31 must come from the padded stride.
             QString p = d + "/s0.bmp"; writeAll(p, bmp24(odd, false, 40, false)); return p; },
         799, 31, 24, 2400 * 31, 40},
        {"V5 header", [&](const QString& d) { QString p = d + "/v5.bmp"; writeAll(p, bmp24(pic, false, 124)); return p; },
         800, 600, 24, 800 * 600 * 3, 124},
    };
    for (const GoodCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = c.make(tmp.path());
        cDIB d(prompter);
        ASSERT_TRUE(d.CreateFromFile(path));
        EXPECT_EQ(d.Width(), c.width);
        EXPECT_EQ(d.Height(), c.height);
        EXPECT_EQ(d.BitCount(), c.bits);
        EXPECT_EQ(d.Planes(), 1);
        EXPECT_EQ(uint32_t(d.SizeImage()), c.sizeImage);
        EXPECT_EQ(d.SizeBitmapInfo(), c.bitmapInfoBytes);
        EXPECT_EQ(d.BitOffset(), 14 + c.bitmapInfoBytes);
        EXPECT_EQ(d.FileType(), 0x4D42);
        // Qt decodes the same file independently; matching it shows that row order and padding
        // were honoured.
        const QImage expected = QImage(path).convertToFormat(QImage::Format_RGB888);
        ASSERT_FALSE(expected.isNull());
        EXPECT_TRUE(fromBits(d) == expected);
    }
    EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(cDIBTest, EightBitKeepsItsColourTable) {
    // An indexed picture with a full 256-entry palette, which sits between the 40-byte header and
    // the pixels.
    QImage img(64, 8, QImage::Format_Indexed8);
    img.setColorCount(256);
    for (int i = 0; i < 256; ++i) img.setColor(i, qRgb(i, 255 - i, 7));
    for (int y = 0; y < 8; ++y) for (int x = 0; x < 64; ++x) img.setPixel(x, y, (x * 3 + y) % 256);
    ASSERT_TRUE(img.save(file("p8.bmp"), "BMP"));
    const QByteArray raw = readAll(file("p8.bmp"));
    // bfOffBits says where the pixels start, so header plus colour table spans off - 14 bytes.
    const uint32_t off = get32(raw, 10);
    cDIB d(prompter);
    ASSERT_TRUE(d.CreateFromFile(file("p8.bmp")));
    EXPECT_EQ(d.BitCount(), 8);
    EXPECT_EQ(d.SizeImage(), 64 * 8);
    EXPECT_EQ(uint32_t(d.SizeBitmapInfo()), off - 14);
    // Palette bytes from 54 (14 + 40) up to off must be kept as they are; 64 one-byte pixels need
    // no row padding, so the pixels are 512 bytes.
    EXPECT_EQ(0, std::memcmp(d.PointerToBitmapInfo() + 40, raw.constData() + 54, off - 54));
    EXPECT_EQ(0, std::memcmp(d.PointerToBits(), raw.constData() + off, 64 * 8));
}

TEST_F(cDIBTest, RefusesBrokenHeadersAndKeepsThePreviousPicture) {
    const QByteArray good = bmp24(pattern(40, 30), false);
    struct Bad { const char* name; std::function<void(QByteArray&)> spoil; };
    const Bad cases[] = {
        {"truncated", [](QByteArray& b) { b.chop(100); }},
        {"bfOffBits past the end", [](QByteArray& b) { put32(b, 10, uint32_t(b.size() + 10)); }},
        {"biSize 12", [](QByteArray& b) { put32(b, 14, 12); }},
        {"65536 x 65536", [](QByteArray& b) { put32(b, 18, 65536); put32(b, 22, 65536); put32(b, 34, 0); }},
        {"planes 0", [](QByteArray& b) { put16(b, 26, 0); }},
        {"not BM", [](QByteArray& b) { b[0] = 'X'; }},
        {"width 0", [](QByteArray& b) { put32(b, 18, 0); }},
        {"height 0", [](QByteArray& b) { put32(b, 22, 0); }},
        {"bit count 7", [](QByteArray& b) { put16(b, 28, 7); }},
        {"biSizeImage below the rows", [](QByteArray& b) { put32(b, 34, 100); }},
        {"colour table past bfOffBits", [](QByteArray& b) { put16(b, 28, 8); }},
        {"header only", [](QByteArray& b) { b.truncate(30); }},
        {"bfSize lies, pixels missing", [](QByteArray& b) { b.chop(1); put32(b, 2, 999999); }},
    };
    // Loaded before every spoiled file; the expectations after each failed load check this 16x16
    // picture is still intact.
    const QImage first = pattern(16, 16);
    writeAll(file("first.bmp"), bmp24(first, false));
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.name);
        cDIB d(prompter);
        ASSERT_TRUE(d.CreateFromFile(file("first.bmp")));
        QByteArray bad = good;
        c.spoil(bad);
        writeAll(file("bad.bmp"), bad);
        EXPECT_FALSE(d.CreateFromFile(file("bad.bmp")));
        EXPECT_EQ(d.Width(), 16);
        EXPECT_EQ(d.Height(), 16);
        EXPECT_EQ(d.FileType(), 0x4D42);
        EXPECT_EQ(d.BitOffset(), 54);
        EXPECT_EQ(d.SizeBitmapInfo(), 40);
        EXPECT_TRUE(fromBits(d) == first);
    }
    EXPECT_TRUE(prompter.shown.empty());
}

// A missing path is reported on its first attempt only; a repeat is silent, while a different path
// is reported again.
TEST_F(cDIBTest, MissingFileIsReportedOncePerFile) {
    cDIB d(prompter);
    EXPECT_FALSE(d.CreateFromFile(file("gone.bmp")));
    EXPECT_FALSE(d.CreateFromFile(file("gone.bmp")));
    EXPECT_FALSE(d.CreateFromFile(file("other.bmp")));
    ASSERT_EQ(prompter.shown.size(), 2u);
    EXPECT_EQ(prompter.shown[0].text, "File does not exist:\n" + file("gone.bmp"));
    EXPECT_EQ(prompter.shown[0].buttons, 16);
    EXPECT_EQ(prompter.shown[0].title, "zu");
    EXPECT_EQ(prompter.shown[1].text, "File does not exist:\n" + file("other.bmp"));
    // After failures alone there is still no pixel buffer and no header.
    EXPECT_EQ(d.PointerToBits(), nullptr);
    EXPECT_EQ(d.SizeBitmapInfo(), 0);
}

TEST_F(cDIBTest, PackedDibRoundTripsThroughAFile) {
    const QByteArray file24 = bmp24(pattern(30, 20), false);
    // Dropping the 14-byte file header leaves a packed DIB: the info header followed directly by
    // the pixels.
    const QByteArray packed = file24.mid(14);
    cDIB d(prompter);
    ASSERT_TRUE(d.CreateFromPackedDIBPointer(packed.constData(), size_t(packed.size())));
    // Here SizeFileHeader is the whole file size: 30 pixels need 90 bytes, padded to 92, times 20
    // rows is 1840, giving 1894.
    EXPECT_EQ(d.SizeFileHeader(), 54 + d.SizeImage());
    EXPECT_EQ(d.BitOffset(), 54);
    ASSERT_TRUE(d.WriteToFile(file("out.bmp")));
    // A byte-for-byte match shows the rebuilt file header carries the same fields bmp24 wrote.
    EXPECT_EQ(readAll(file("out.bmp")), file24);

    // Too short for its pixels, or an 8-bit picture: refused, and nothing changes.
    EXPECT_FALSE(d.CreateFromPackedDIBPointer(packed.constData(), size_t(packed.size() - 1)));
    QByteArray eight = packed;
    // Offset 14 in the packed data is the bit count (28 in the file minus 14); at 8 bits the data
    // lacks the colour table it would need.
    put16(eight, 14, 8);
    EXPECT_FALSE(d.CreateFromPackedDIBPointer(eight.constData(), size_t(eight.size())));
    // 39 bytes cannot hold the 40-byte info header.
    EXPECT_FALSE(d.CreateFromPackedDIBPointer(packed.constData(), 39));
    EXPECT_EQ(d.BitCount(), 24);
    EXPECT_EQ(d.Width(), 30);
    // None of the refused loads changed the file written earlier.
    EXPECT_EQ(readAll(file("out.bmp")), file24);
}

TEST_F(cDIBTest, WriteToFileReportsFailure) {
    cDIB d(prompter);
    // With nothing loaded there is nothing to write.
    EXPECT_FALSE(d.WriteToFile(file("empty.bmp")));   // nothing loaded
    const QByteArray packed = bmp24(pattern(8, 8), false).mid(14);
    ASSERT_TRUE(d.CreateFromPackedDIBPointer(packed.constData(), size_t(packed.size())));
    EXPECT_FALSE(d.WriteToFile(file("no/such/folder/x.bmp")));
    // /dev/full accepts the open but fails the write, so the write result itself must be checked.
    EXPECT_FALSE(d.WriteToFile("/dev/full"));
}

} // namespace

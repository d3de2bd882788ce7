/*
 * Tests the AVI writer API by writing files into a temporary folder and reading them back through
 * libavformat packets and the ffprobe and ffmpeg command-line tools. The fixture's open() makes
 * the writer calls in order: init, open the file, create the raw stream, ask the scripted dialog
 * for options, make the compressed stream, set the first format. write() then appends one keyframe
 * per call, and release() frees both streams and the file and calls AVIFileExit. Tests call
 * release() before they inspect a file, and the checks only pass on a file read after that.
 * Helpers build 24-bit DIBs from QImages and the expected top-down BGR frames.
 */
#include "platform/avifile/AviFile.h"
#include "tests/fakes/Fakes.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/resource.h>

extern "C" {
#include <libavformat/avformat.h>
}

using namespace avi;

// Lets gtest print a failing QString comparison, such as a probe() result, as quoted text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// A packed 24-bit DIB: 40-byte header and rows (bottom-up unless topDown).
struct Dib {
    // header follows the 40-byte BITMAPINFOHEADER layout; bits holds the rows, each padded to a
    // 4-byte stride.
    QByteArray header, bits;
};

// Little-endian store: byte i takes bits 8i to 8i+7, so 40 becomes 28 00 00 00 in hex.
void put32(QByteArray& b, int at, uint32_t v) { for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (8 * i)); }
// Little-endian load, built from the byte at at+3 down; the uint8_t cast stops a byte such as 0xFF
// from sign-extending into the higher bits.
uint32_t get32(const QByteArray& b, int at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(b[at + i]);
    return v;
}

Dib dibOf(const QImage& img, bool topDown = false, int bitCount = 24) {
    // Row bits are rounded up to a multiple of 32: 800 pixels at 24 bits give (19200+31)/32*4 =
    // 2400 bytes, and 64 pixels at 8 bits give 64.
    const int w = img.width(), h = img.height(), stride = (w * bitCount + 31) / 32 * 4;
    Dib d;
    d.header = QByteArray(40, '\0');
    put32(d.header, 0, 40);
    put32(d.header, 4, uint32_t(w));
    // A negative height marks a top-down DIB; uint32_t(-600) keeps the two's-complement bits, and
    // int32_t(get32(...)) reads -600 back.
    put32(d.header, 8, uint32_t(topDown ? -h : h));
    d.header[12] = 1;
    d.header[14] = char(bitCount);
    put32(d.header, 20, uint32_t(stride * h));
    d.bits = QByteArray(stride * h, '\0');
    for (int y = 0; y < h; ++y) {
        // Bottom-up DIBs put image row y at h-1-y, so the picture's top row comes last in memory.
        char* row = d.bits.data() + (topDown ? y : h - 1 - y) * stride;
        // Only 24-bit DIBs get pixels; other depths keep zeroed rows of the right size, which is
        // all the format and size checks need.
        for (int x = 0; x < w && bitCount == 24; ++x) {
            const QRgb c = img.pixel(x, y);
            row[3 * x] = char(qBlue(c)); row[3 * x + 1] = char(qGreen(c)); row[3 * x + 2] = char(qRed(c));
        }
    }
    return d;
}

// The seed shifts all three channels, so frames with different seeds differ and a mix-up between
// frames shows in the byte comparisons.
QImage frame(int w, int h, int seed) {
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((x + seed * 40) & 255, (y * 2 + seed) & 255, (x * y + seed * 9) & 255));
    return img;
}

// Top-down packed BGR rows, as a raw AVI frame holds them.
QByteArray topDownBgr(const QImage& img) {
    // Rows carry no padding, so this equals a packed frame only when 3*width is a multiple of 4,
    // as with the 800-pixel frames compared against it.
    QByteArray out;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            out.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c)));
        }
    return out;
}

// Returns every packet's payload in file order, or an empty vector when libavformat cannot open
// the file.
std::vector<QByteArray> packetsOf(const QString& path) {
    std::vector<QByteArray> out;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return out;
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(fmt, pkt) >= 0) {
        out.emplace_back(reinterpret_cast<const char*>(pkt->data), pkt->size);
        // Unreferencing after each read frees the payload before av_read_frame fills the packet
        // again.
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
    return out;
}

// "codec,width,height,frames,rate" of the first video stream, as ffprobe reads it.
QString probe(const QString& path) {
    // The output lists the rate before the packet count, as in "rawvideo,800,600,12/1,3"; the
    // ten-minute wait covers -count_packets reading the whole 1 GB file.
    QProcess p;
    p.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
                        "stream=codec_name,width,height,nb_read_packets,r_frame_rate", "-of", "csv=p=0", path});
    p.waitForFinished(600000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

class AviFileTest : public ::testing::Test {
protected:
    // Removed with the fixture, so each test starts with an empty folder.
    QTemporaryDir tmp;
    // open() hands this to AVISaveOptions, so tests set dialog.answer before calling open(); tests
    // read dialog.offered to see what the dialog was given.
    fakes::ScriptedCompressorDialog dialog;
    QString path() const { return tmp.path() + "/z.avi"; }

    // Set by open() and cleared by release(), which checks each for null so that it also works
    // after an open() that failed partway.
    PAVIFILE file = nullptr;
    PAVISTREAM raw = nullptr, compressed = nullptr;

    // Calls 1 to 7 of a writer; returns the first failure.
    HRESULT open(const Dib& first, uint32_t rate = 12, const QString& where = {}) {
        AVIFileInit();
        HRESULT hr = AVIFileOpen(&file, where.isEmpty() ? path() : where, OF_WRITE | OF_CREATE, nullptr);
        if (hr)
            return hr;
        AVISTREAMINFO info;
        info.fccType = mmioStringToFOURCC("vids", 0);
        info.dwScale = 1;
        // With dwScale 1 the stream runs at rate frames per second, which ffprobe shows as 12/1.
        info.dwRate = rate;
        info.dwSuggestedBufferSize = uint32_t(first.bits.size());
        // The absolute height keeps the frame rectangle positive for a top-down header.
        info.rcFrame = {0, 0, int32_t(get32(first.header, 4)), std::abs(int32_t(get32(first.header, 8)))};
        if ((hr = AVIFileCreateStream(file, &raw, &info)))
            return hr;
        AVICOMPRESSOPTIONS opts;
        AVICOMPRESSOPTIONS* list[1] = {&opts};
        if (AVISaveOptions(dialog, ICMF_CHOOSE_KEYFRAME | ICMF_CHOOSE_DATARATE, 1, &raw, list) != 1)
            return 1;
        if ((hr = AVIMakeCompressedStream(&compressed, raw, &opts, nullptr)))
            return hr;
        // The first frame's format goes to position 0 of the compressed stream; later positions
        // may take a new format of the same size.
        return AVIStreamSetFormat(compressed, 0, first.header.constData(), int32_t(first.header.size()));
    }
    HRESULT write(int pos, const Dib& d) {
        return AVIStreamWrite(compressed, pos, 1, d.bits.constData(), int32_t(d.bits.size()), AVIIF_KEYFRAME,
                              nullptr, nullptr);
    }
    // Keeps the first nonzero result of the three releases and drops later ones; error receives
    // the message AVIFileRelease reports.
    HRESULT release(QString* error = nullptr) {
        HRESULT hr = AVIERR_OK;
        if (raw) hr = AVIStreamRelease(raw);
        if (compressed) if (HRESULT c = AVIStreamRelease(compressed); c && !hr) hr = c;
        if (file) if (HRESULT f = AVIFileRelease(file, error); f && !hr) hr = f;
        // Cleared even on failure, so a second release() frees nothing twice.
        raw = compressed = nullptr;
        file = nullptr;
        AVIFileExit();
        return hr;
    }
};

TEST_F(AviFileTest, FullFramesAreTheBitmapsUprightByteForByte) {
    // 800 pixels make rows of exactly 2400 bytes, so topDownBgr matches the packets with no
    // padding.
    const QImage a = frame(800, 600, 1), b = frame(800, 600, 2), c = frame(800, 600, 3);
    ASSERT_EQ(open(dibOf(a)), AVIERR_OK);
    ASSERT_EQ(write(0, dibOf(a)), AVIERR_OK);
    // A top-down frame among bottom-up ones: the format turns, the picture stays upright.
    const Dib topDown = dibOf(b, true);
    ASSERT_EQ(AVIStreamSetFormat(compressed, 1, topDown.header.constData(), 40), AVIERR_OK);
    ASSERT_EQ(write(1, topDown), AVIERR_OK);
    // A 640x480 format cannot replace an 800x600 one.
    EXPECT_EQ(AVIStreamSetFormat(compressed, 2, dibOf(frame(640, 480, 0)).header.constData(), 40), AVIERR_BADFORMAT);
    // Position 0 already holds a frame, so its format can no longer change.
    EXPECT_EQ(AVIStreamSetFormat(compressed, 0, dibOf(a).header.constData(), 40), AVIERR_UNSUPPORTED);
    ASSERT_EQ(AVIStreamSetFormat(compressed, 2, dibOf(c).header.constData(), 40), AVIERR_OK);
    ASSERT_EQ(write(2, dibOf(c)), AVIERR_OK);
    ASSERT_EQ(release(), AVIERR_OK);
    const auto packets = packetsOf(path());
    ASSERT_EQ(packets.size(), 3u);
    // The writer flips bottom-up rows, so every packet is the top-down picture whichever way its
    // DIB was stored.
    EXPECT_TRUE(packets[0] == topDownBgr(a));
    EXPECT_TRUE(packets[1] == topDownBgr(b));
    EXPECT_TRUE(packets[2] == topDownBgr(c));
    EXPECT_EQ(probe(path()), "rawvideo,800,600,12/1,3");
    // The dialog was called exactly once, given the value 3.
    EXPECT_EQ(dialog.offered, std::vector<unsigned>{3u});
}

TEST_F(AviFileTest, EveryCompressorKeepsEveryFrame) {
    struct Case { FOURCC handler; unsigned flags; uint32_t keyEvery; uint32_t rate; const char* codec; };
    const Case cases[] = {
        {kMotionJpeg, 0, 0, 0, "mjpeg"},
        {kMpeg4Part2, AVICOMPRESSF_KEYFRAMES, 5, 0, "mpeg4"},
        {kMpeg4Part2, AVICOMPRESSF_DATARATE, 0, 100000, "mpeg4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codec);
        AVICOMPRESSOPTIONS o;
        o.fccHandler = c.handler;
        o.dwFlags = c.flags;
        o.dwKeyFrameEvery = c.keyEvery;
        o.dwBytesPerSecond = c.rate;
        dialog.answer = o;
        // Six frames per second, so ffprobe shows 6/1; the options must be set before open(),
        // which asks the dialog.
        ASSERT_EQ(open(dibOf(frame(320, 240, 0)), 6), AVIERR_OK);
        // Seventeen frames: not a multiple of the keyframe interval of 5.
        for (int i = 0; i < 17; ++i)
            ASSERT_EQ(write(i, dibOf(frame(320, 240, i))), AVIERR_OK);
        ASSERT_EQ(release(), AVIERR_OK);
        // Encoders that hold frames back are drained: all 17 are in the file.
        EXPECT_EQ(probe(path()), QString(c.codec) + ",320,240,6/1,17");
        // Removed so the colour check below creates a new file.
        QFile::remove(path());
        // Colours survive the conversion (full range for Motion JPEG, limited for MPEG-4).
        QImage solid(320, 240, QImage::Format_RGB888);
        solid.fill(qRgb(200, 50, 100));
        ASSERT_EQ(open(dibOf(solid), 6), AVIERR_OK);
        ASSERT_EQ(write(0, dibOf(solid)), AVIERR_OK);
        ASSERT_EQ(release(), AVIERR_OK);
        QProcess dec;
        // Decodes the first frame to packed rgb24 on standard output.
        dec.start("ffmpeg", {"-v", "error", "-i", path(), "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
        dec.waitForFinished();
        const QByteArray rgb = dec.readAllStandardOutput();
        // 320*240*3 = 230400 bytes: one whole decoded frame.
        ASSERT_EQ(rgb.size(), 320 * 240 * 3);
        const QRgb want = solid.pixel(160, 120);
        // The centre pixel starts at byte (120*320+160)*3 = 115680.
        const char* got = rgb.constData() + (120 * 320 + 160) * 3;
        // Four steps per channel allow for lossy coding and the RGB to YUV rounding.
        EXPECT_NEAR(uint8_t(got[0]), qRed(want), 4);
        EXPECT_NEAR(uint8_t(got[1]), qGreen(want), 4);
        EXPECT_NEAR(uint8_t(got[2]), qBlue(want), 4);
        QFile::remove(path());
    }
}

TEST_F(AviFileTest, CancelledDialogLeavesAFileWithItsStreamAndNoFrames) {
    // With no answer the dialog reports no choice, so open() returns 1 before any compressed
    // stream exists.
    dialog.answer.reset();
    const Dib first = dibOf(frame(800, 600, 0));
    EXPECT_EQ(open(first), 1);
    EXPECT_EQ(compressed, nullptr);
    // The raw stream and its header are still written when the file is released, so ffprobe finds
    // the stream.
    EXPECT_EQ(release(), AVIERR_OK);
    // ffprobe has no count for a stream without packets.
    EXPECT_EQ(probe(path()), "rawvideo,800,600,12/1,N/A");
    EXPECT_TRUE(packetsOf(path()).empty());
}

TEST_F(AviFileTest, RefusesWhatIsNotOneFrameOfTheFormat) {
    const Dib first = dibOf(frame(64, 48, 0));
    // Formats: 8-bit and 32-bit pictures, a compressed one, no width.
    for (int bits : {8, 32}) {
        SCOPED_TRACE(bits);
        // 8-bit and 32-bit headers are refused by one of the writer calls in open().
        EXPECT_EQ(open(dibOf(frame(64, 48, 0), false, bits)), AVIERR_BADFORMAT);
        // Resets the fixture so the next open() starts fresh.
        release();
    }
    Dib rle = first;
    // A nonzero compression field makes the format compressed.
    rle.header[16] = 1;
    EXPECT_EQ(open(rle), AVIERR_BADFORMAT);
    release();

    // Frames: another size, another depth, a short buffer.
    ASSERT_EQ(open(first), AVIERR_OK);
    // The stream expects 64x48 frames of 192*48 = 9216 bytes; a 640x480 frame has 921600.
    EXPECT_EQ(write(0, dibOf(frame(640, 480, 0))), AVIERR_BADSIZE);
    // Same size in pixels, but 32-bit rows are 256 bytes, 12288 bytes in all.
    EXPECT_EQ(write(0, dibOf(frame(64, 48, 0), false, 32)), AVIERR_BADSIZE);
    Dib shortOne = first;
    shortOne.bits.chop(1);
    // One byte short: 9215.
    EXPECT_EQ(write(0, shortOne), AVIERR_BADSIZE);
    // Refused writes do not use up a position, so position 0 is still free.
    EXPECT_EQ(write(0, first), AVIERR_OK);
    EXPECT_EQ(write(0, first), AVIERR_BADPARAM);   // positions only grow
    EXPECT_EQ(release(), AVIERR_OK);
    EXPECT_EQ(probe(path()), "rawvideo,64,48,12/1,1");
}

TEST_F(AviFileTest, UnwritableFolderFailsTheOpen) {
    QDir().mkpath(tmp.path() + "/ro");
    // Owner may read and list but not create, so the open fails for any user but root.
    QFile::setPermissions(tmp.path() + "/ro", QFile::ReadOwner | QFile::ExeOwner);
    if (::geteuid() == 0) {
        // root writes anywhere: a path through a regular file fails for everyone.
        QFile f(tmp.path() + "/plain");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        EXPECT_EQ(open(dibOf(frame(8, 8, 0)), 12, tmp.path() + "/plain/z.avi"), AVIERR_FILEOPEN);
    } else {
        EXPECT_EQ(open(dibOf(frame(8, 8, 0)), 12, tmp.path() + "/ro/z.avi"), AVIERR_FILEOPEN);
    }
    // A failed open leaves file null, so release() has no file to free.
    EXPECT_EQ(file, nullptr);
}

TEST_F(AviFileTest, FileSizeLimitIsAFailedWriteNotACrash) {
    const Dib d = dibOf(frame(800, 600, 0));
    // The stream is opened before the limit is lowered, so only the frame writes run into it.
    ASSERT_EQ(open(d), AVIERR_OK);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // A 4 MiB limit holds only two frames of 1,440,000 bytes, and the third one would run past it.
    small.rlim_cur = 4 * 1024 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    HRESULT hr = AVIERR_OK;
    int i = 0;
    // i counts attempted writes, the failed one included; the loop stops at the first failure.
    for (; i < 20 && hr == AVIERR_OK; ++i)
        hr = write(i, d);
    QString error;
    const HRESULT rel = release(&error);
    // Restored straight after release(), before the checks, so later tests write without the
    // limit.
    setrlimit(RLIMIT_FSIZE, &old);
    // The failure may show on a write or when release() finishes the file.
    EXPECT_TRUE(hr == AVIERR_FILEWRITE || rel == AVIERR_FILEWRITE) << hr << " " << rel;
    // Below 20 means a write itself failed before all frames were tried.
    EXPECT_LT(i, 20);
    // The reported text is the system's message for a file over the size limit.
    EXPECT_EQ(error, "File too large");
}

// The muxer goes past 1 GB with the OpenDML extension; every frame stays countable.
TEST_F(AviFileTest, EightHundredFullFramesPastOneGigabyte) {
    // The process id in the name keeps runs at the same time from sharing the file.
    const QString big = QDir::tempPath() + "/zu-avifile-1gb-" + QString::number(::getpid()) + ".avi";
    std::vector<Dib> frames;
    for (int k = 0; k < 4; ++k)
        frames.push_back(dibOf(frame(800, 600, k)));
    ASSERT_EQ(open(frames[0], 12, big), AVIERR_OK);
    // 800 frames of 1,440,000 bytes make 1,152,000,000 bytes, past 1,073,741,824.
    for (int i = 0; i < 800; ++i)
        ASSERT_EQ(write(i, frames[size_t(i % 4)]), AVIERR_OK) << i;
    ASSERT_EQ(release(), AVIERR_OK);
    EXPECT_GT(QFileInfo(big).size(), 1024LL * 1024 * 1024);
    EXPECT_EQ(probe(big), "rawvideo,800,600,12/1,800");
    QFile::remove(big);
}

} // namespace

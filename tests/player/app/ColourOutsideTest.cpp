// Decoded pictures on the screen of the real program are in the colours ffmpeg's own decoding
// gives them, with either renderer: flat red, green, blue, grey and a skin tone as MPEG-4 Visual
// in MP4 and as H.263 in 3GP, shown in BT.601 limited range when the stream says nothing, and in
// the matrix and range the stream signals when it does (the visual object header's
// video_signal_type, written into a clip of the ffmpeg CLI, whose encoder leaves it unsaid).
#include "OutsideDriver.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace outside;

struct Stripe {
    const char* name;
    const char* colour;   // as lavfi's color source takes it
};
const Stripe kStripes[] = {
    {"red", "0xFF0000"}, {"green", "0x00FF00"}, {"blue", "0x0000FF"}, {"grey", "0x808080"}, {"skin", "0xE0AC69"},
};
constexpr int kStripeCount = static_cast<int>(std::size(kStripes));

struct Signal {
    bool given = false;
    int matrix = 0;   // matrix_coefficients of ISO/IEC 23091-2: 1 BT.709, 6 BT.601 (525)
    bool fullRange = false;
    const char* probed = "";   // what ffprobe reports for the raw stream: "colour_space|range"
};

struct ClipCase {
    const char* name;
    const char* extension;
    QStringList encode;   // the ffmpeg output options
    int width, height;
    int stripeWidth;      // a whole number of macroblocks, so that every stripe's blocks are flat
    Signal signal;
    // What ffprobe reports of the file ("colour_space|range") where only its colr box states the
    // colour (ffmpeg's mpeg4 encoder writes none into the stream); null where the box says nothing.
    const char* boxSays = nullptr;
};

void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.name; }

const ClipCase kClips[] = {
    {"mp4_mpeg4_says_nothing", "mp4", {"-c:v", "mpeg4", "-q:v", "2"}, 320, 240, 64, {}},
    {"3gp_h263", "3gp", {"-c:v", "h263", "-q:v", "2"}, 176, 144, 32, {}},
    {"mp4_mpeg4_bt709", "mp4", {"-c:v", "mpeg4", "-q:v", "2"}, 320, 240, 64, {true, 1, false, "bt709|tv"}},
    {"mp4_mpeg4_bt601_full_range", "mp4", {"-c:v", "mpeg4", "-q:v", "2"}, 320, 240, 64, {true, 6, true, "smpte170m|pc"}},
    {"mp4_mpeg4_bt709_in_the_box",
     "mp4",
     {"-c:v", "mpeg4", "-q:v", "2", "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
      "-color_range", "tv"},
     320,
     240,
     64,
     {},
     "bt709|tv"},
};

// Bits written most significant first.
struct BitWriter {
    std::vector<uint8_t> bytes;
    int used = 8;
    void put(unsigned value, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            if (used == 8) {
                bytes.push_back(0);
                used = 0;
            }
            if ((value >> i) & 1u)
                bytes.back() |= static_cast<uint8_t>(0x80u >> used);
            ++used;
        }
    }
};

// Rewrites every visual object header of an MPEG-4 Visual elementary stream so that it signals
// the matrix and range (video_signal_type with a colour description, ISO/IEC 14496-2 6.2.2);
// empty when a header is not the plain one this needs (an identifier, a video object, no signal).
QByteArray withSignal(const QByteArray& stream, const Signal& s)
{
    static const QByteArray kStart("\x00\x00\x01\xB5", 4);
    QByteArray out;
    int from = 0, at = 0, rewritten = 0;
    while ((at = stream.indexOf(kStart, from)) >= 0) {
        const int header = at + 4;
        if (header + 2 > stream.size())
            return {};
        const auto b0 = static_cast<uint8_t>(stream[header]), b1 = static_cast<uint8_t>(stream[header + 1]);
        // is_visual_object_identifier 1, verid 4, priority 3; visual_object_type 4 (1: video);
        // video_signal_type 0 followed by the stuffing to the byte's end.
        if (!(b0 & 0x80) || (b1 >> 4) != 1 || (b1 & 0x08))
            return {};
        BitWriter w;
        w.put(b0, 8);
        w.put(1, 4);            // visual_object_type: video
        w.put(1, 1);            // video_signal_type
        w.put(5, 3);            // video_format: unspecified
        w.put(s.fullRange, 1);  // video_range
        w.put(1, 1);            // colour_description
        w.put(s.matrix == 1 ? 1 : 6, 8);   // colour_primaries
        w.put(s.matrix == 1 ? 1 : 6, 8);   // transfer_characteristics
        w.put(static_cast<unsigned>(s.matrix), 8);
        w.put(0, 1);            // next_start_code: a 0, then 1s to the byte's end
        while (w.used != 8)
            w.put(1, 1);
        out += stream.mid(from, header - from);
        out += QByteArray(reinterpret_cast<const char*>(w.bytes.data()), static_cast<int>(w.bytes.size()));
        from = header + 2;
        ++rewritten;
    }
    if (rewritten == 0)
        return {};
    return out + stream.mid(from);
}

// Where the stripes' middles lie in the picture, and a small block around each.
struct Sample {
    int stripe, x, y;
};
std::vector<Sample> samplePoints(int stripeWidth, int h)
{
    std::vector<Sample> points;
    for (int i = 0; i < kStripeCount; ++i) {
        const int cx = stripeWidth * i + stripeWidth / 2;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                points.push_back({i, cx + dx, h / 2 + dy * 5});
    }
    return points;
}

QRgb rgbAt(const QByteArray& rgb24, int w, int x, int y)
{
    const auto* p = reinterpret_cast<const uint8_t*>(rgb24.constData()) + (static_cast<size_t>(y) * w + x) * 3;
    return qRgb(p[0], p[1], p[2]);
}

int difference(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

QString describe(QRgb c)
{
    return QStringLiteral("(%1,%2,%3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

class ColourOutsideTest : public Driver, public ::testing::WithParamInterface<ClipCase> {
protected:
    // The clip's first picture as ffmpeg decodes it to RGB by itself.
    QByteArray reference(const QString& clip)
    {
        return run("ffmpeg", {"-v", "error", "-i", clip, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"},
                   60000);
    }

    QImage grab()
    {
        const QByteArray raw = run("ffmpeg", {"-v", "error", "-f", "x11grab", "-draw_mouse", "0", "-video_size",
                                              QStringLiteral("%1x%2").arg(kScreenW).arg(kScreenH), "-i", display,
                                              "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
        if (raw.size() != kScreenW * kScreenH * 3)
            return {};
        return QImage(reinterpret_cast<const uchar*>(raw.constData()), kScreenW, kScreenH, kScreenW * 3,
                      QImage::Format_RGB888)
            .copy();
    }

    // The picture's top-left corner on the screen: the left end of the red stripe, the only
    // long run of red (loosely: any matrix's red) on its rows. Null when not found whole.
    static QPoint pictureCorner(const QImage& shot, int stripeWidth, int h)
    {
        const int run = stripeWidth * 4 / 5;
        int top = -1, left = -1, rows = 0;
        for (int y = 0; y < shot.height(); ++y) {
            int length = 0;
            for (int x = 0; x < shot.width(); ++x) {
                const QRgb p = shot.pixel(x, y);
                length = qRed(p) > 150 && qGreen(p) < 100 && qBlue(p) < 100 ? length + 1 : 0;
                if (length == run) {
                    if (top < 0)
                        top = y, left = x - run + 1;
                    ++rows;
                    break;
                }
            }
        }
        if (top < 0 || std::abs(rows - h) > 2)
            return {};
        return {left, top};
    }

    // Plays the clip with the renderer kind; the screen's colours at the sample points once two
    // screenshots in a row agree.
    std::vector<QRgb> shown(const QString& clip, const char* directX)
    {
        const ClipCase& c = GetParam();
        const std::vector<Sample> points = samplePoints(c.stripeWidth, c.height);
        player.setProcessEnvironment(env);
        player.start(kPlayer, {"-directx", directX, "-zoom", "100", clip});
        EXPECT_TRUE(player.waitForStarted(10000));
        std::vector<QRgb> now, before;
        const bool settled = waitFor([&] {
            const QImage shot = grab();
            const QPoint corner = shot.isNull() ? QPoint() : pictureCorner(shot, c.stripeWidth, c.height);
            before = now;
            now.clear();
            if (corner.isNull())
                return false;
            for (const Sample& s : points)
                now.push_back(shot.pixel(corner.x() + s.x, corner.y() + s.y));
            return now == before;
        }, 600);
        EXPECT_TRUE(settled) << "renderer " << directX << ": the picture did not settle on the screen";
        player.terminate();
        EXPECT_TRUE(player.waitForFinished(20000));
        return settled ? now : std::vector<QRgb>{};
    }
};

TEST_P(ColourOutsideTest, BothRenderersShowFfmpegsColours)
{
    const ClipCase& c = GetParam();
    QStringList make = {"-v", "error", "-y"};
    QString stack;
    for (int i = 0; i < kStripeCount; ++i) {
        make << "-f" << "lavfi" << "-i"
             << QStringLiteral("color=c=%1:size=%2x%3:rate=25:duration=30")
                    .arg(kStripes[i].colour)
                    .arg(c.stripeWidth)
                    .arg(c.height);
        stack += QStringLiteral("[%1:v]").arg(i);
    }
    // Black to the picture's width where the stripes end short of it.
    make << "-filter_complex"
         << stack + QStringLiteral("hstack=inputs=%1,pad=%2:%3[v]").arg(kStripeCount).arg(c.width).arg(c.height)
         << "-map" << "[v]" << c.encode;
    const QString plain = dir.filePath(QStringLiteral("stripes.%1").arg(c.extension));
    run("ffmpeg", make << plain, 120000);
    ASSERT_TRUE(QFile::exists(plain));
    QString clip = plain;

    if (c.signal.given) {
        // The elementary stream with its headers in band, the signal written in, put back in MP4.
        const QString raw = dir.filePath("stripes.m4v"), signalled = dir.filePath("signalled.m4v");
        run("ffmpeg", {"-v", "error", "-y", "-i", plain, "-c", "copy", "-bsf:v", "dump_extra", "-f", "m4v", raw});
        QFile in(raw);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray rewritten = withSignal(in.readAll(), c.signal);
        ASSERT_FALSE(rewritten.isEmpty()) << "no plain visual object header in the encoder's stream";
        QFile out(signalled);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(rewritten);
        out.close();
        // The stream itself carries the signal (no container around it to say it instead).
        const QByteArray probed = run("ffprobe", {"-v", "error", "-show_entries", "stream=color_space,color_range",
                                                  "-of", "csv=p=0:s=|", signalled});
        const QList<QByteArray> fields = probed.trimmed().split('|');
        ASSERT_EQ(fields.size(), 2) << probed.toStdString();
        EXPECT_EQ(fields[1] + "|" + fields[0], QByteArray(c.signal.probed));
        clip = dir.filePath("signalled.mp4");
        run("ffmpeg", {"-v", "error", "-y", "-r", "25", "-i", signalled, "-c", "copy", clip});
        ASSERT_TRUE(QFile::exists(clip));
    }

    if (c.boxSays) {
        const QByteArray probed = run("ffprobe", {"-v", "error", "-select_streams", "v", "-show_entries",
                                                  "stream=color_space,color_range", "-of", "csv=p=0:s=|", clip});
        const QList<QByteArray> fields = probed.trimmed().split('|');
        ASSERT_EQ(fields.size(), 2) << probed.toStdString();
        EXPECT_EQ(fields[1] + "|" + fields[0], QByteArray(c.boxSays));
    }

    const QByteArray want = reference(clip);
    ASSERT_EQ(want.size(), c.width * c.height * 3);
    const std::vector<Sample> points = samplePoints(c.stripeWidth, c.height);
    if (c.signal.given) {
        // The signal changes what ffmpeg shows: the same samples read as saying nothing differ.
        const QByteArray unsaid = reference(plain);
        ASSERT_EQ(unsaid.size(), want.size());
        int most = 0;
        for (const Sample& s : points)
            most = std::max(most, difference(rgbAt(want, c.width, s.x, s.y), rgbAt(unsaid, c.width, s.x, s.y)));
        EXPECT_GT(most, 10) << "ffmpeg shows the signalled clip as one that says nothing";
    }

    for (const char* directX : {"0", "1"}) {
        SCOPED_TRACE(std::string("-directx ") + directX);
        const std::vector<QRgb> got = shown(clip, directX);
        ASSERT_EQ(got.size(), points.size());
        std::vector<int> worst(kStripeCount, 0);
        std::vector<QString> seen(kStripeCount);
        for (size_t i = 0; i < points.size(); ++i) {
            const Sample& s = points[i];
            const QRgb expected = rgbAt(want, c.width, s.x, s.y);
            const int d = difference(got[i], expected);
            if (d >= worst[static_cast<size_t>(s.stripe)]) {
                worst[static_cast<size_t>(s.stripe)] = d;
                seen[static_cast<size_t>(s.stripe)] = describe(got[i]) + " where ffmpeg gives " + describe(expected);
            }
        }
        for (int i = 0; i < kStripeCount; ++i)
            EXPECT_LE(worst[static_cast<size_t>(i)], 3) << kStripes[i].name << ": " << seen[static_cast<size_t>(i)].toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Clips, ColourOutsideTest, ::testing::ValuesIn(kClips),
                         [](const ::testing::TestParamInfo<ClipCase>& i) { return std::string(i.param.name); });

} // namespace

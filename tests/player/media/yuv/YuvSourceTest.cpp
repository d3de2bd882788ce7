#include <gtest/gtest.h>

#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "player/media/CColorConverter.h"
#include "player/media/CYuvSource.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/zu-yuv-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made)
            path = made;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path.empty())
            fs::remove_all(path, ec);
    }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
    fs::path path;
};

using Bytes = std::vector<uint8_t>;

// Byte j of frame i: every frame differs from every other at almost every byte.
uint8_t patternByte(int frame, size_t j) { return static_cast<uint8_t>(frame * 31 + j * 7 + (j >> 8)); }

Bytes patternFrame(int frame, size_t size) {
    Bytes b(size);
    for (size_t j = 0; j < size; ++j)
        b[j] = patternByte(frame, j);
    return b;
}

void writeFile(const std::string& path, const Bytes& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    ASSERT_TRUE(out.good()) << path;
}

// frames whole pattern frames followed by extra bytes of a part frame.
void writePatternFile(const std::string& path, size_t frameSize, int frames, size_t extra = 0) {
    Bytes all;
    for (int i = 0; i < frames; ++i) {
        Bytes f = patternFrame(i, frameSize);
        all.insert(all.end(), f.begin(), f.end());
    }
    all.resize(all.size() + extra, 0x55);
    writeFile(path, all);
}

// Writes bytes at an offset of a (usually sparse) file.
void writeAt(const std::string& path, uint64_t offset, const Bytes& data) {
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>(offset));
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    ASSERT_TRUE(f.good()) << path << " at " << offset;
}

void makeSparse(const std::string& path, uint64_t size) {
    writeFile(path, {});
    fs::resize_file(path, size);
}

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the ffmpeg CLI with the arguments as they stand (no shell); true on exit status 0.
bool ffmpeg(std::vector<std::string> args) {
    // One filter thread: ffmpeg's scaler cuts a picture into a slice per thread, and with six of
    // them its nearest-neighbour chroma differs at the cuts from the one-slice result.
    args.insert(args.begin(), {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-filter_threads", "1"});
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::unique_ptr<CYuvSource> openYuv(const std::string& path, int w, int h, int rate, int layout, int format = 5) {
    return std::make_unique<CYuvSource>(path.c_str(), w, h, rate, layout, format);
}

size_t frameSize(int w, int h, int layout) {
    return layout == 1 ? static_cast<size_t>(w) * h * 3 / 2 : static_cast<size_t>(w) * h * 2;
}

// The renderer's buffer: rows of the output format's width plus padding, filled with a
// sentinel, sized exactly so the sanitizer run sees any write past it.
struct Dest {
    Dest(int w, int h, int format, int padding = 0)
        : row(static_cast<int>(CMediaSource::bytesPerPixel(format) * w)), pitch(row + padding), height(h),
          bytes(static_cast<size_t>(pitch) * h, kSentinel) {}
    bool get(CMediaSource& s, int mode, int* pos) { return s.getVideoFrame(mode, pitch, nullptr, 0, 0, bytes.data(), pos); }
    // The picture rows without the padding.
    Bytes picture() const {
        Bytes out;
        for (int r = 0; r < height; ++r)
            out.insert(out.end(), bytes.begin() + static_cast<ptrdiff_t>(r) * pitch,
                       bytes.begin() + static_cast<ptrdiff_t>(r) * pitch + row);
        return out;
    }
    bool paddingUntouched() const {
        for (int r = 0; r < height; ++r)
            for (int x = row; x < pitch; ++x)
                if (bytes[static_cast<size_t>(r) * pitch + x] != kSentinel)
                    return false;
        return true;
    }
    bool untouched() const {
        for (uint8_t b : bytes)
            if (b != kSentinel)
                return false;
        return true;
    }
    void reset() { std::fill(bytes.begin(), bytes.end(), kSentinel); }

    static constexpr uint8_t kSentinel = 0xA5;
    int row, pitch, height;
    Bytes bytes;
};

// ---------------------------------------------------------------------------------------------
// Opening: frame count, duration and what the source refuses.

struct OpenCase {
    const char* what;
    int width, height, rate, layout;
    uint64_t fileBytes;   // the file is made sparse at this size
    int hasVideo, frames, duration;
};

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.what; }

class YuvOpenTable : public ::testing::TestWithParam<OpenCase> {};

TEST_P(YuvOpenTable, CountsWholeFramesAndRefusesUnusableSizes) {
    const OpenCase& c = GetParam();
    TempDir dir;
    const std::string path = dir / "clip.yuv";
    makeSparse(path, c.fileBytes);
    auto s = openYuv(path, c.width, c.height, c.rate, c.layout);
    EXPECT_EQ(s->hasVideo, c.hasVideo);
    EXPECT_EQ(s->hasAudio, 0);
    EXPECT_EQ(s->frameCount, c.frames);
    EXPECT_EQ(s->duration, c.duration);
    int pos = 0;
    Dest d(16, 16, 5);
    if (!c.hasVideo) {
        // Whatever the size, asking for a picture is refused without touching anything.
        for (int mode : {0, 1, 2, 3, 7})
            EXPECT_FALSE(s->getVideoFrame(mode, d.pitch, nullptr, 0, 0, d.bytes.data(), &pos)) << mode;
        EXPECT_TRUE(d.untouched());
        return;
    }
    EXPECT_STREQ(s->name, path.c_str());
    EXPECT_EQ(s->pictureWidth, c.width);
    EXPECT_EQ(s->pictureHeight, c.height);
    EXPECT_EQ(s->displayWidth, c.width);
    EXPECT_EQ(s->displayHeight, c.height);
    EXPECT_EQ(s->outputFormat, 5);
    EXPECT_FALSE(s->isAudioOnly());
    EXPECT_FALSE(s->hasAlpha());
    EXPECT_EQ(s->getVideoBytes(), -1);
    CAudioBuffer* blocks = reinterpret_cast<CAudioBuffer*>(&pos);
    EXPECT_FALSE(s->getAudioFrame(3, &blocks, &pos));
    EXPECT_EQ(blocks, nullptr);
}

constexpr uint64_t kQcif420 = 38016;   // 176 x 144 x 3 / 2

INSTANTIATE_TEST_SUITE_P(
    Sizes, YuvOpenTable,
    ::testing::Values(
        OpenCase{"ten_qcif_frames_25fps", 176, 144, 25, 1, 10 * kQcif420, 1, 10, 400},
        OpenCase{"trailing_part_frame_ignored", 176, 144, 25, 1, 10 * kQcif420 + 100, 1, 10, 400},
        OpenCase{"frame_short_of_eleven", 176, 144, 25, 1, 11 * kQcif420 - 1, 1, 10, 400},
        OpenCase{"thirty_fps_truncates", 176, 144, 30, 1, 10 * kQcif420, 1, 10, 333},
        OpenCase{"packed_422", 176, 144, 25, 5, 10 * 176 * 144 * 2 + 7, 1, 10, 400},
        OpenCase{"odd_size_420", 175, 143, 10, 1, 3 * 37537, 1, 3, 300},
        OpenCase{"one_frame", 2, 2, 1, 1, 6, 1, 1, 1000},
        OpenCase{"less_than_one_frame", 176, 144, 25, 1, kQcif420 - 1, 0, 0, 0},
        OpenCase{"empty_file", 176, 144, 25, 1, 0, 0, 0, 0},
        OpenCase{"width_0", 0, 144, 25, 1, 10 * kQcif420, 0, 0, 0},
        OpenCase{"height_0", 176, 0, 25, 5, 10 * kQcif420, 0, 0, 0},
        OpenCase{"rate_0", 176, 144, 0, 1, 10 * kQcif420, 0, 0, 0},
        OpenCase{"negative_width", -176, 144, 25, 1, 10 * kQcif420, 0, 0, 0},
        OpenCase{"negative_rate", 176, 144, -25, 1, 10 * kQcif420, 0, 0, 0},
        OpenCase{"unknown_layout", 176, 144, 25, 3, 10 * kQcif420, 0, 0, 0},
        // 65536 x 65536 wraps a 32-bit product to 0, 65536 x 65537 to 65536: either would
        // find frames in a small file.
        OpenCase{"product_wraps_to_0", 65536, 65536, 25, 1, 1 << 20, 0, 0, 0},
        OpenCase{"product_wraps_small", 65536, 65537, 25, 5, 1 << 20, 0, 0, 0},
        OpenCase{"int_max_width", INT_MAX, 2, 25, 1, 1 << 20, 0, 0, 0},
        // One frame is really there, but its 32-bit output would not be counted in an int.
        OpenCase{"output_beyond_int", 1 << 29, 1, 25, 1, (3ull << 29) / 2 + 10, 0, 0, 0}));

TEST(YuvSourceOpen, MissingFileAndOverlongNameGiveNoVideo) {
    TempDir dir;
    EXPECT_EQ(openYuv(dir / "absent.yuv", 176, 144, 25, 1)->hasVideo, 0);
    EXPECT_EQ(openYuv(dir.path.string(), 176, 144, 25, 1)->hasVideo, 0);   // a folder

    // A real file whose path does not fit the name field is refused rather than cut short.
    const fs::path deep = dir.path / std::string(120, 'd') / std::string(120, 'e');
    fs::create_directories(deep);
    const std::string longPath = (deep / "clip.yuv").string();
    ASSERT_GE(longPath.size(), 256u);
    writePatternFile(longPath, kQcif420, 2);
    EXPECT_EQ(openYuv(longPath, 176, 144, 25, 1)->hasVideo, 0);
}

// ---------------------------------------------------------------------------------------------
// Frame modes. The file is packed 4:2:2 shown as YUY2, so every picture is its frame's bytes.

struct Step {
    int mode;
    int positionIn;
    bool ok;
    int frame;   // the frame shown when ok
};

void PrintTo(const Step& s, std::ostream* os) { *os << "mode " << s.mode << " in " << s.positionIn; }

TEST(YuvSourceModes, WalkThroughTenFramesAt25Fps) {
    TempDir dir;
    const int w = 176, h = 144;
    const size_t fs422 = frameSize(w, h, 5);
    writePatternFile(dir / "clip.yuv", fs422, 10, 123);
    auto s = openYuv(dir / "clip.yuv", w, h, 25, 5);
    ASSERT_EQ(s->hasVideo, 1);

    const Step steps[] = {
        {0, 0, true, 0},        // the first frame is in the buffer after opening
        {4, 0, false, 0},       // no frame before the first
        {0, 0, true, 0},        // ... and the index stays on it
        {6, 0, false, 0},
        {3, 0, true, 1},
        {3, 0, true, 2},
        {5, 0, true, 3},
        {4, 0, true, 2},
        {6, 0, true, 1},
        {2, 0, true, 9},
        {3, 0, false, 9},       // past the last: the end
        {5, 0, false, 9},
        {0, 0, true, 9},        // ... and the index stays on the last frame
        {4, 0, true, 8},
        {3, 0, true, 9},
        {7, 390, true, 9},      // 9.75 truncated
        {7, 1000, true, 9},     // beyond the end: the last frame
        {7, 120, true, 3},
        {7, 119, true, 2},
        {7, 0, true, 0},
        {7, -50, true, 0},      // before the start: the first frame
        {7, INT_MAX, true, 9},  // rate x position beyond 32 bits
        {7, INT_MIN, true, 0},
        {3, 0, true, 1},        // frames in order after a seek
        {1, 0, true, 0},
        {3, 0, true, 1},
        {42, 0, true, 1},       // an unknown mode shows the current frame again
    };
    Dest d(w, h, 5, 8);
    for (const Step& step : steps) {
        SCOPED_TRACE(::testing::PrintToString(step));
        d.reset();
        int pos = step.positionIn;
        const bool ok = d.get(*s, step.mode, &pos);
        ASSERT_EQ(ok, step.ok);
        if (!ok) {
            EXPECT_TRUE(d.untouched());
            EXPECT_EQ(pos, step.positionIn);
            continue;
        }
        EXPECT_EQ(pos, step.frame * 40);
        EXPECT_EQ(d.picture(), patternFrame(step.frame, fs422));
        EXPECT_TRUE(d.paddingUntouched());
    }
}

TEST(YuvSourceModes, PositionOfAFrameIsItsTimeTruncated) {
    TempDir dir;
    writePatternFile(dir / "clip.yuv", frameSize(16, 16, 1), 10);
    auto s = openYuv(dir / "clip.yuv", 16, 16, 30, 1);
    ASSERT_EQ(s->hasVideo, 1);
    EXPECT_EQ(s->duration, 333);
    Dest d(16, 16, 5);
    const std::pair<int, int> wanted[] = {{100, 100}, {99, 66}, {34, 33}, {333, 300}, {5000, 300}};
    for (auto [in, out] : wanted) {
        int pos = in;
        ASSERT_TRUE(d.get(*s, 7, &pos)) << in;
        EXPECT_EQ(pos, out) << in;
    }
    int pos = 0;
    ASSERT_TRUE(d.get(*s, 2, &pos));
    EXPECT_EQ(pos, 300);
}

// ---------------------------------------------------------------------------------------------
// Pictures.

struct Pictures {
    TempDir dir;
    std::string planar, packed, packedFromPlanar;
    static constexpr int w = 176, h = 144, frames = 10;

    Pictures() {
        planar = dir / "testsrc420.yuv";
        packed = dir / "testsrc422.yuv";
        packedFromPlanar = dir / "neighbour422.yuv";
        const std::string src = "testsrc=size=176x144:rate=25";
        ok = ffmpeg({"-f", "lavfi", "-i", src, "-frames:v", "10", "-pix_fmt", "yuv420p", "-f", "rawvideo", planar}) &&
             ffmpeg({"-f", "lavfi", "-i", src, "-frames:v", "10", "-pix_fmt", "yuyv422", "-f", "rawvideo", packed}) &&
             // Nearest-neighbour chroma: each chroma row serves the two picture rows it covers.
             ffmpeg({"-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", "176x144", "-i", planar, "-sws_flags",
                     "neighbor", "-pix_fmt", "yuyv422", "-f", "rawvideo", packedFromPlanar});
    }
    bool ok = false;
};

Bytes slice(const Bytes& all, size_t index, size_t size) {
    return Bytes(all.begin() + static_cast<ptrdiff_t>(index * size), all.begin() + static_cast<ptrdiff_t>((index + 1) * size));
}

TEST(YuvSourcePictures, YuyvOutputEqualsTheFfmpegConversion) {
    Pictures p;
    ASSERT_TRUE(p.ok) << "the ffmpeg CLI could not make the test files";
    const Bytes expected = readFile(p.packedFromPlanar);
    const Bytes packedFile = readFile(p.packed);
    const size_t size422 = frameSize(p.w, p.h, 5);
    ASSERT_EQ(expected.size(), size422 * p.frames);

    for (auto [file, layout, reference] : {std::tuple{p.planar, 1, &expected}, std::tuple{p.packed, 5, &packedFile}}) {
        SCOPED_TRACE(file);
        auto s = openYuv(file, p.w, p.h, 25, layout);
        ASSERT_EQ(s->hasVideo, 1);
        ASSERT_EQ(s->frameCount, p.frames);
        Dest d(p.w, p.h, 5, 20);
        int pos = 0;
        for (int k = 0; k < p.frames; ++k) {
            d.reset();
            ASSERT_TRUE(d.get(*s, k == 0 ? 1 : 3, &pos));
            EXPECT_EQ(pos, k * 40);
            EXPECT_EQ(d.picture(), slice(*reference, k, size422)) << "frame " << k;
            EXPECT_TRUE(d.paddingUntouched());
        }
    }
}

// RGB output is the colour converter's: the same frame of the file, converted directly,
// must come out byte for byte, for every frame reached by any mode.
TEST(YuvSourcePictures, RgbOutputIsTheConvertersPictureOfTheRightFrame) {
    Pictures p;
    ASSERT_TRUE(p.ok) << "the ffmpeg CLI could not make the test files";
    const Bytes file = readFile(p.planar);
    const size_t size420 = frameSize(p.w, p.h, 1);
    std::unique_ptr<CColorConverter> conv(CColorConverter::createInstance(true));
    ASSERT_NE(conv, nullptr);

    for (int format : {10, 11}) {
        SCOPED_TRACE(format);
        auto s = openYuv(p.planar, p.w, p.h, 25, 1);
        ASSERT_EQ(s->hasVideo, 1);
        ASSERT_TRUE(s->setOutputFormat(format));   // the engine settles the format after opening
        Dest d(p.w, p.h, format, 12);
        Dest ref(p.w, p.h, format, 12);
        const std::pair<int, int> requests[] = {{0, 0}, {3, 0}, {2, 0}, {4, 0}, {7, 200}, {1, 0}};
        const int frames[] = {0, 1, 9, 8, 5, 0};
        for (size_t i = 0; i < std::size(requests); ++i) {
            int pos = requests[i].second;
            d.reset();
            ASSERT_TRUE(d.get(*s, requests[i].first, &pos)) << i;
            const Bytes frame = slice(file, static_cast<size_t>(frames[i]), size420);
            const uint8_t* y = frame.data();
            const uint8_t* u = y + p.w * p.h;
            const uint8_t* v = u + p.w * p.h / 4;
            ref.reset();
            if (format == 10)
                conv->toBgr24(ref.bytes.data(), ref.pitch, y, p.w, p.h, p.w, u, v, p.w / 2, p.h / 2, p.w / 2, 0);
            else
                conv->toRgb32(ref.bytes.data(), ref.pitch, y, p.w, p.h, p.w, u, v, p.w / 2, p.h / 2, p.w / 2, 1, 0);
            EXPECT_EQ(d.bytes, ref.bytes) << "request " << i;
            EXPECT_EQ(pos, frames[i] * 40);
        }
        // testsrc is colourful: a real picture was compared, not two blank buffers.
        EXPECT_GT(std::set<uint8_t>(d.bytes.begin(), d.bytes.end()).size(), 20u);
    }
}

// Odd sizes: the planes lie at w*h and w*h*5/4 of a w*h*3/2 frame; nothing is read or
// written beyond the frame or the buffer (the sanitizer run checks), the last odd row and
// column are left as they were.
TEST(YuvSourcePictures, OddSizesStayInsideFrameAndBuffer) {
    TempDir dir;
    std::unique_ptr<CColorConverter> conv(CColorConverter::createInstance(true));
    for (auto [w, h] : {std::pair{175, 143}, std::pair{3, 3}, std::pair{1, 1}, std::pair{7, 2}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const size_t size = frameSize(w, h, 1);
        writePatternFile(dir / "odd.yuv", size, 2);
        for (int format : {5, 10, 11}) {
            auto s = openYuv(dir / "odd.yuv", w, h, 25, 1, format);
            ASSERT_EQ(s->hasVideo, 1);
            Dest d(w, h, format, 4), ref(w, h, format, 4);
            int pos = 0;
            ASSERT_TRUE(d.get(*s, 2, &pos));
            const Bytes frame = patternFrame(1, size);
            const uint8_t* y = frame.data();
            const uint8_t* u = y + w * h;
            const uint8_t* v = y + w * h * 5 / 4;
            if (format == 5)
                conv->toYuy2(ref.bytes.data(), ref.pitch / 2, y, w, h, w, u, v, w / 2, h / 2, w / 2);
            else if (format == 10)
                conv->toBgr24(ref.bytes.data(), ref.pitch, y, w, h, w, u, v, w / 2, h / 2, w / 2, 0);
            else
                conv->toRgb32(ref.bytes.data(), ref.pitch, y, w, h, w, u, v, w / 2, h / 2, w / 2, 1, 0);
            EXPECT_EQ(d.bytes, ref.bytes) << format;
            if (h % 2) {
                const size_t last = static_cast<size_t>(h - 1) * d.pitch;
                EXPECT_TRUE(std::all_of(d.bytes.begin() + static_cast<ptrdiff_t>(last), d.bytes.end(),
                                        [](uint8_t b) { return b == Dest::kSentinel; }));
            }
        }
    }
}

TEST(YuvSourcePictures, FormatsWithoutAConversionFail) {
    TempDir dir;
    writePatternFile(dir / "p.yuv", frameSize(16, 8, 5), 3);
    writePatternFile(dir / "q.yuv", frameSize(16, 8, 1), 3);
    struct Case {
        const char* file;
        int layout, format;
    };
    // A packed file has no way to RGB; planar output and unknown codes are not produced.
    const Case cases[] = {{"p.yuv", 5, 10}, {"p.yuv", 5, 11}, {"p.yuv", 5, 1}, {"q.yuv", 1, 1},
                          {"q.yuv", 1, 3},  {"q.yuv", 1, 0},  {"q.yuv", 1, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " format " + std::to_string(c.format));
        auto s = openYuv(dir / c.file, 16, 8, 25, c.layout, c.format);
        ASSERT_EQ(s->hasVideo, 1);   // the source opens; only its pictures are refused
        Dest d(16, 8, 11);
        for (int mode : {0, 1, 2, 3, 4, 7}) {
            int pos = 40;
            EXPECT_FALSE(d.get(*s, mode, &pos)) << mode;
            EXPECT_EQ(pos, 40);
        }
        EXPECT_TRUE(d.untouched());
    }
}

// ---------------------------------------------------------------------------------------------
// Reads.

// A file cut short while it plays: a frame that cannot be read whole is a failure, and the
// buffer's old frame is never shown in its place.
TEST(YuvSourceReads, ShortReadFailsAndShowsNoStaleFrame) {
    TempDir dir;
    const std::string path = dir / "clip.yuv";
    const int w = 32, h = 16;
    const size_t size = frameSize(w, h, 5);
    writePatternFile(path, size, 10);
    auto s = openYuv(path, w, h, 25, 5);
    ASSERT_EQ(s->frameCount, 10);
    Dest d(w, h, 5);
    int pos = 0;
    ASSERT_TRUE(d.get(*s, 3, &pos));   // frame 1 in the buffer

    fs::resize_file(path, size * 5 + size / 2);   // frames 0-4 whole, 5 in part
    struct {
        int mode, in;
        bool ok;
        int frame;
    } const steps[] = {
        {7, 320, false, 0},   // frame 8 is gone
        {0, 0, false, 0},     // frame 1 is not shown in its place
        {7, 200, false, 0},   // frame 5 is there only in part
        {0, 0, false, 0},
        {4, 0, true, 4},
        {0, 0, true, 4},
        {3, 0, false, 0},     // on to the part frame
        {0, 0, false, 0},
        {2, 0, false, 0},     // the last frame counted at opening
        {1, 0, true, 0},
        {3, 0, true, 1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE("mode " + std::to_string(step.mode) + " in " + std::to_string(step.in));
        d.reset();
        pos = step.in;
        ASSERT_EQ(d.get(*s, step.mode, &pos), step.ok);
        if (step.ok) {
            EXPECT_EQ(d.picture(), patternFrame(step.frame, size));
            EXPECT_EQ(pos, step.frame * 40);
        } else {
            EXPECT_TRUE(d.untouched());
            EXPECT_EQ(pos, step.in);
        }
    }
}

// Frames past 4 GiB are reached at their own offset (a sparse file: no disk is used).
TEST(YuvSourceReads, FramesBeyondFourGibibytes) {
    TempDir dir;
    const std::string path = dir / "long.yuv";
    const int w = 176, h = 144;
    const uint64_t size = frameSize(w, h, 1);
    const int frames = 150000;                                      // 5.7 GB
    const int far = static_cast<int>((4ull << 30) / size) + 3;      // just beyond 4 GiB
    ASSERT_GT(far * size, 1ull << 32);
    ASSERT_LT(far, frames);
    makeSparse(path, frames * size + 17);
    writeAt(path, far * size, patternFrame(far, size));
    writeAt(path, (frames - 1) * size, patternFrame(frames - 1, size));
    writeAt(path, 0, patternFrame(0, size));

    // Wrapping the offset to 32 bits would land on this frame instead.
    const uint64_t wrapped = (far * size) & 0xffffffffull;
    writeAt(path, wrapped, patternFrame(7, size));

    auto s = openYuv(path, w, h, 25, 1);
    ASSERT_EQ(s->hasVideo, 1);
    EXPECT_EQ(s->frameCount, frames);
    EXPECT_EQ(s->duration, frames * 40);

    std::unique_ptr<CColorConverter> conv(CColorConverter::createInstance(true));
    auto expectFrame = [&](int mode, int in, int frame) {
        SCOPED_TRACE("mode " + std::to_string(mode) + " frame " + std::to_string(frame));
        Dest d(w, h, 5), ref(w, h, 5);
        int pos = in;
        ASSERT_TRUE(d.get(*s, mode, &pos));
        EXPECT_EQ(pos, frame * 40);
        const Bytes f = patternFrame(frame, size);
        conv->toYuy2(ref.bytes.data(), ref.pitch / 2, f.data(), w, h, w, f.data() + w * h, f.data() + w * h * 5 / 4,
                     w / 2, h / 2, w / 2);
        EXPECT_EQ(d.bytes, ref.bytes);
    };
    expectFrame(7, far * 40, far);
    expectFrame(2, 0, frames - 1);
    expectFrame(7, far * 40 + 39, far);
    expectFrame(1, 0, 0);
}

// More whole frames than an int counts: the count, the duration and the last position stop at
// INT_MAX instead of overflowing, and the last counted frame lies 12 GiB into the file.
TEST(YuvSourceReads, FrameCountBeyondIntStopsAtIntMax) {
    TempDir dir;
    const std::string path = dir / "tiny.yuv";
    const uint64_t size = frameSize(2, 2, 1);   // 6 bytes
    makeSparse(path, (static_cast<uint64_t>(INT_MAX) + 5) * size);
    const uint64_t last = static_cast<uint64_t>(INT_MAX) - 1;
    const Bytes frame = {10, 20, 30, 40, 100, 200};
    writeAt(path, last * size, frame);

    auto s = openYuv(path, 2, 2, 25, 1);
    ASSERT_EQ(s->hasVideo, 1);
    EXPECT_EQ(s->frameCount, INT_MAX);
    EXPECT_EQ(s->duration, INT_MAX);

    Dest d(2, 2, 5);
    int pos = 0;
    ASSERT_TRUE(d.get(*s, 2, &pos));
    EXPECT_EQ(pos, INT_MAX);
    EXPECT_EQ(d.bytes, (Bytes{10, 100, 20, 200, 30, 100, 40, 200}));
    EXPECT_FALSE(d.get(*s, 3, &pos));

    // 25 x INT_MAX ms is frame 53687091 at 2147483640 ms; the next one's time is past INT_MAX.
    pos = INT_MAX;
    ASSERT_TRUE(d.get(*s, 7, &pos));
    EXPECT_EQ(pos, 2147483640);
    EXPECT_EQ(d.bytes, Bytes(8, 0));
    ASSERT_TRUE(d.get(*s, 3, &pos));
    EXPECT_EQ(pos, INT_MAX);
}

}  // namespace

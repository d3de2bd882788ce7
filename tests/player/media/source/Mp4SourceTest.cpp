#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "player/media/CAudioOut.h"
#include "player/media/CMp4Source.h"
#include "tests/fixtures/media/MediaFixtures.h"
#include "tests/player/media/audio/FakeAudioStream.h"

namespace fs = std::filesystem;

namespace {

struct Options {
    int format = 5;
    int postFilter = 0;
    std::string videoES, audioES, yuv, pcm;
    int separate = 0;
    int aoWidth = 0, aoHeight = 0;
    const uint32_t* aoPixels = nullptr;
};

std::unique_ptr<CMediaSource> openSource(const std::string& file, const Options& o = {}) {
    auto cstr = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
    return std::unique_ptr<CMediaSource>(CMediaSource::createInstance(
        nullptr, fixtures::media(file).c_str(), o.format, o.postFilter, 6970, 2000, 10000, cstr(o.videoES),
        cstr(o.audioES), cstr(o.yuv), cstr(o.pcm), o.separate, o.aoWidth, o.aoHeight, o.aoPixels));
}

// The renderer's buffer: exactly pitch x height bytes, so the sanitizer run sees any overrun.
struct Frame {
    explicit Frame(const CMediaSource& s)
        : pitch(static_cast<int>(CMediaSource::bytesPerPixel(s.outputFormat) * s.pictureWidth)),
          bytes(static_cast<size_t>(pitch) * s.pictureHeight) {}
    bool get(CMediaSource& s, int mode, int* pos) {
        return s.getVideoFrame(mode, pitch, nullptr, 0, 0, bytes.data(), pos);
    }
    int pitch;
    std::vector<uint8_t> bytes;
};

struct OpenCase {
    const char* file;
    int hasVideo, hasAudio, videoType, audioType, frames, width, height, displayWidth, duration, rate, channels;
};

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.file; }

class OpenTable : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenTable, DescribesTheMedium) {
    const OpenCase& c = GetParam();
    auto s = openSource(c.file);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->hasVideo, c.hasVideo);
    EXPECT_EQ(s->hasAudio, c.hasAudio);
    EXPECT_EQ(s->videoType, c.videoType);
    EXPECT_EQ(s->audioType, c.audioType);
    EXPECT_EQ(s->frameCount, c.frames);
    EXPECT_EQ(s->pictureWidth, c.width);
    EXPECT_EQ(s->pictureHeight, c.height);
    EXPECT_EQ(s->displayWidth, c.displayWidth);
    EXPECT_EQ(s->displayHeight, c.height);
    EXPECT_EQ(s->duration, c.duration);
    EXPECT_EQ(s->decodedRate, c.rate);
    EXPECT_EQ(s->decodedChannels, c.channels);
    // Without video no decoder takes the format; the engine sets it before it draws.
    EXPECT_EQ(s->outputFormat, c.hasVideo ? 5 : 0);
    EXPECT_FALSE(s->hasAlpha());
    EXPECT_EQ(s->isAudioOnly(), !c.hasVideo);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, OpenTable,
    ::testing::Values(OpenCase{"mp4v_aac.mp4", 1, 1, 1, 2, 50, 176, 144, 176, 2000, 44100, 2},
                      OpenCase{"h263_amrnb.3gp", 1, 1, 4, 6, 30, 176, 144, 176, 1001, 8000, 1},
                      OpenCase{"h263_amrwb.3gp", 1, 1, 4, 5, 30, 176, 144, 176, 1001, 16000, 1},
                      OpenCase{"video_only.mp4", 1, 0, 1, 0, 30, 352, 288, 352, 1001, 0, 0},
                      OpenCase{"audio_only.mp4", 0, 1, 0, 2, 0, 0, 0, 0, 1046, 22050, 1},
                      // the first video track and the last audio track
                      OpenCase{"two_tracks.mp4", 1, 1, 1, 2, 25, 176, 144, 176, 1000, 22050, 1},
                      OpenCase{"sar.mp4", 1, 0, 1, 0, 10, 176, 144, 192, 400, 0, 0}));

TEST(Mp4Source, DamagedFilesAreRefusedOrLoseTheDamagedTrack) {
    for (const char* name : {"empty.mp4", "garbage.mp4", "truncated.mp4", "zero_movie_timescale.mp4",
                             "huge_metadata.mp4"})
        EXPECT_EQ(openSource(name), nullptr) << name;
    // A sample beyond the end of the file, a time scale of 0, a picture size of 0 and a layer
    // with a shape the decoder cannot show each cost the video only.
    for (const char* name : {"huge_sample.mp4", "zero_media_timescale.mp4", "zero_picture_size.mp4", "shaped_vol.mp4"}) {
        auto s = openSource(name);
        ASSERT_NE(s, nullptr) << name;
        EXPECT_FALSE(s->hasVideo) << name;
        EXPECT_TRUE(s->hasAudio) << name;
        EXPECT_EQ(s->getVideoBytes(), -1) << name;
        Frame f(*s);
        int pos = 0;
        EXPECT_TRUE(s->getVideoFrame(3, f.pitch, nullptr, 0, 0, f.bytes.data(), &pos)) << name;
    }
    // A name longer than the name field is refused whole, not cut.
    const std::string longName = std::string(300, 'a') + ".mp4";
    CMp4Source direct(longName.c_str(), 5, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, nullptr);
    EXPECT_FALSE(direct.hasVideo);
    EXPECT_FALSE(direct.hasAudio);
    EXPECT_STREQ(direct.name, "");
}

std::vector<std::vector<uint8_t>> sequential(const char* file, int format, int count) {
    Options o;
    o.format = format;
    auto s = openSource(file, o);
    Frame f(*s);
    std::vector<std::vector<uint8_t>> pictures;
    int pos = 0;
    EXPECT_TRUE(f.get(*s, 0, &pos));
    pictures.push_back(f.bytes);
    while (static_cast<int>(pictures.size()) < count && f.get(*s, 3, &pos))
        pictures.push_back(f.bytes);
    return pictures;
}

TEST(Mp4Source, PicturesEqualTheCliDecode) {
    const auto pictures = sequential("h263_amrnb.3gp", 1, 100);
    ASSERT_EQ(pictures.size(), 30u);
    std::vector<uint8_t> ours;
    for (const auto& p : pictures)
        ours.insert(ours.end(), p.begin(), p.end());
    const std::vector<uint8_t> cli = fixtures::bytes("ffmpeg -v error -flags +bitexact -threads 1 -i '" +
                                                     fixtures::media("h263_amrnb.3gp") +
                                                     "' -map 0:v -fps_mode passthrough -f rawvideo -pix_fmt yuv420p -");
    EXPECT_TRUE(ours == cli);
}

TEST(Mp4Source, FrameModesAndSeeking) {
    auto s = openSource("mp4v_aac.mp4");
    ASSERT_NE(s, nullptr);
    const auto all = sequential("mp4v_aac.mp4", 5, 50);
    ASSERT_EQ(all.size(), 50u);
    Frame f(*s);
    int pos = -1;
    struct Step {
        int mode;
        int in;          // wanted position for mode 7
        bool ok;
        int pos;         // position of the delivered picture
        int picture;     // index into the sequential pictures
    };
    const Step steps[] = {
        {0, 0, true, 0, 0},          // current
        {3, 0, true, 40, 1},         // next
        {4, 0, true, 0, 0},          // previous
        {4, 0, true, 0, 0},          // previous on the first picture stays there
        {7, 500, true, 480, 12},     // 500 ms at 25 per second with a sync picture every 10
        {5, 0, true, 520, 13},       // next while far behind
        {6, 0, true, 520, 13},       // previous (second form) keeps the picture
        {4, 0, true, 480, 12},
        {7, 1999, true, 1960, 49},
        {2, 0, true, 1960, 49},      // last
        {3, 0, false, 0, -1},        // past the end
        {0, 0, false, 0, -1},        // nothing current any more
        {1, 0, true, 0, 0},          // first: decoding starts again
        {7, 0, true, 0, 0},
        {7, 999, true, 960, 24},
        {9, 0, true, 960, 24},       // unknown modes keep the picture
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(testing::Message() << "mode " << st.mode << " at " << st.in);
        pos = st.in;
        const bool ok = f.get(*s, st.mode, &pos);
        ASSERT_EQ(ok, st.ok);
        if (!ok)
            continue;
        EXPECT_EQ(pos, st.pos);
        EXPECT_TRUE(f.bytes == all[static_cast<size_t>(st.picture)]);
    }
}

TEST(Mp4Source, Timecodes) {
    struct Case {
        const char* file;
        int steps;
        int expect[4];
        int pos;
    };
    for (const Case& c : {Case{"video_only.mp4", 27, {0, 0, 0, 27}, 900}, Case{"video_only.mp4", 29, {0, 0, 0, 29}, 967},
                          Case{"mp4v_aac.mp4", 37, {0, 0, 1, 12}, 1480},
                          Case{"h263_amrwb.3gp", 12, {0, 0, 0, 0}, 400}}) {
        SCOPED_TRACE(c.file);
        auto s = openSource(c.file);
        Frame f(*s);
        int pos = 0;
        for (int i = 0; i < c.steps; ++i)
            ASSERT_TRUE(f.get(*s, 3, &pos));
        EXPECT_EQ(pos, c.pos);
        int t[4] = {-1, -1, -1, -1};
        EXPECT_TRUE(s->getTimecode(&t[0], &t[1], &t[2], &t[3]));
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(t[k], c.expect[k]) << k;
    }
    // 30000 units per second: time 30030 is second 1, frame 0.
    auto s = openSource("video_only.mp4");
    Frame f(*s);
    int pos = 0;
    for (int i = 0; i < 29; ++i)
        f.get(*s, 3, &pos);
    EXPECT_FALSE(f.get(*s, 3, &pos));   // 30 pictures: 0 .. 29029
    // H.263 computes frames by its 2997 time scale but reports 0.
    auto h = openSource("h263_amrwb.3gp");
    Frame g(*h);
    for (int i = 0; i < 29; ++i)
        g.get(*h, 3, &pos);
    int t[4];
    h->getTimecode(&t[0], &t[1], &t[2], &t[3]);
    EXPECT_EQ(t[2], 0);
    EXPECT_EQ(h->timecode[3], 29);
    EXPECT_EQ(t[3], 0);
    EXPECT_TRUE(h->setTimecode(1, 2, 3, 4));
}

TEST(Mp4Source, AudioBlocksToTheEnd) {
    auto s = openSource("mp4v_aac.mp4");
    ASSERT_NE(s, nullptr);
    s->deviceRate = 48000;
    s->deviceChannels = 1;
    s->deviceBits = 8;
    CAudioBuffer* blocks = nullptr;
    int pos = 0;
    ASSERT_TRUE(s->getAudioFrame(7, &blocks, &pos));
    ASSERT_NE(blocks, nullptr);
    // 1024 samples at 44100 Hz stereo 16-bit become trunc(1024 * 48000 / 44100) 8-bit mono frames.
    EXPECT_EQ(blocks->size, 1114);
    int delivered = 1;
    while (blocks) {
        CAudioBuffer* next = blocks->next;
        delete blocks;
        blocks = next;
    }
    for (;;) {
        if (!s->getAudioFrame(3, &blocks, &pos))
            break;
        ++delivered;
        for (CAudioBuffer* b = blocks; b;) {
            CAudioBuffer* next = b->next;
            delete b;
            b = next;
        }
    }
    EXPECT_EQ(blocks, nullptr);
    // The last sample is never delivered: the end is reached at the sample count.
    EXPECT_EQ(delivered, s->audioSampleCount - 1);
    EXPECT_FALSE(s->getAudioFrame(3, &blocks, &pos));
    ASSERT_TRUE(s->getAudioFrame(2, &blocks, &pos));
    for (CAudioBuffer* b = blocks; b;) {
        CAudioBuffer* next = b->next;
        delete b;
        b = next;
    }
    EXPECT_FALSE(s->getAudioFrame(3, &blocks, &pos));
    ASSERT_TRUE(s->getAudioFrame(1, &blocks, &pos));
    delete blocks;
    ASSERT_TRUE(s->getAudioFrame(4, &blocks, &pos));   // back from 1 stays at 1
    delete blocks;
    EXPECT_FALSE(openSource("video_only.mp4")->getAudioFrame(1, &blocks, &pos));
}

TEST(Mp4Source, AudioOnlyPicture) {
    const int w = 16, h = 8;
    std::vector<uint32_t> picture(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = 0xFF000000u | static_cast<uint32_t>(i * 977);
    Options o;
    o.format = 11;
    o.aoWidth = w;
    o.aoHeight = h;
    o.aoPixels = picture.data();
    auto s = openSource("audio_only.mp4", o);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->setOutputFormat(11));
    EXPECT_EQ(s->pictureWidth, w);
    EXPECT_EQ(s->displayWidth, w);
    const int pitch = w * 4 + 8;
    std::vector<uint8_t> dst(static_cast<size_t>(pitch) * h, 0x11);
    int pos = -1;
    ASSERT_TRUE(s->getVideoFrame(3, pitch, nullptr, 0, 0, dst.data(), &pos));
    EXPECT_EQ(pos, 0);
    for (int y = 0; y < h; ++y) {
        EXPECT_EQ(std::memcmp(&dst[static_cast<size_t>(y) * pitch], &picture[static_cast<size_t>(y) * w], w * 4), 0);
        EXPECT_EQ(dst[static_cast<size_t>(y) * pitch + w * 4], 0x11);
    }
    // The position follows the audio sample index.
    CAudioBuffer* blocks = nullptr;
    ASSERT_TRUE(s->getAudioFrame(7, &blocks, &pos));
    delete blocks;
    ASSERT_TRUE(s->getAudioFrame(3, &blocks, &pos));
    delete blocks;
    ASSERT_TRUE(s->getVideoFrame(0, pitch, nullptr, 0, 0, dst.data(), &pos));
    EXPECT_EQ(pos, 1024 * 1000 / 22050);
    // Past the last sample there is no picture.
    ASSERT_TRUE(s->getAudioFrame(2, &blocks, &pos));
    delete blocks;
    ASSERT_TRUE(s->getVideoFrame(0, pitch, nullptr, 0, 0, dst.data(), &pos));
    for (int i = 0; i < 3; ++i)
        s->getAudioFrame(3, &blocks, &pos);
    EXPECT_FALSE(s->getVideoFrame(0, pitch, nullptr, 0, 0, dst.data(), &pos));
    // In a 2-byte format the picture is not drawn.
    o.format = 5;
    auto yuy2 = openSource("audio_only.mp4", o);
    yuy2->setOutputFormat(5);
    std::vector<uint8_t> untouched(static_cast<size_t>(w) * h * 2, 0x22);
    ASSERT_TRUE(yuy2->getVideoFrame(3, w * 2, nullptr, 0, 0, untouched.data(), &pos));
    for (uint8_t b : untouched)
        ASSERT_EQ(b, 0x22);
}

TEST(Mp4Source, APictureSizeChangeIsCutToTheBuffer) {
    Options o;
    o.format = 10;
    auto s = openSource("size_change.mp4", o);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->pictureWidth, 176);
    EXPECT_EQ(s->pictureHeight, 144);
    Frame f(*s);
    int pos = 0, count = 1;
    while (f.get(*s, 3, &pos))
        ++count;
    EXPECT_EQ(count, 20);
    // The last pictures are 352x288; their top-left 176x144 corner was delivered.
    const auto cli = fixtures::bytes("ffmpeg -v error -flags +bitexact -threads 1 -i '" +
                                     fixtures::media("size_change.mp4") +
                                     "' -map 0:v -autoscale 0 -sws_flags bicubic"
                                     " -f rawvideo -pix_fmt bgr24 -");
    const size_t big = 352 * 288 * 3;
    ASSERT_EQ(cli.size(), 10 * 176 * 144 * 3 + 10 * big);
    const uint8_t* last = cli.data() + cli.size() - big;
    for (int y = 0; y < 144; ++y)
        ASSERT_EQ(std::memcmp(&f.bytes[static_cast<size_t>(y) * f.pitch], last + static_cast<size_t>(y) * 352 * 3,
                              176 * 3),
                  0)
            << y;
}

// A renderer's buffer of exactly pitch x height bytes that ends where an unreadable, unwritable
// page begins: a write past its end, even one by a library the sanitizer does not see, stops the
// test there.
class GuardedFrame {
public:
    explicit GuardedFrame(const CMediaSource& s)
        : pitch(static_cast<int>(CMediaSource::bytesPerPixel(s.outputFormat) * s.pictureWidth)),
          size_(static_cast<size_t>(pitch) * s.pictureHeight) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        span_ = (size_ + page - 1) / page * page + page;
        void* m = mmap(nullptr, span_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base_ = m == MAP_FAILED ? nullptr : static_cast<uint8_t*>(m);
        if (base_ && mprotect(base_ + span_ - page, page, PROT_NONE) != 0) {
            munmap(base_, span_);
            base_ = nullptr;
        }
        data = base_ ? base_ + span_ - page - size_ : nullptr;
    }
    ~GuardedFrame() {
        if (base_)
            munmap(base_, span_);
    }
    GuardedFrame(const GuardedFrame&) = delete;
    GuardedFrame& operator=(const GuardedFrame&) = delete;
    std::vector<uint8_t> bytes() const { return std::vector<uint8_t>(data, data + size_); }

    const int pitch;
    uint8_t* data = nullptr;

private:
    size_t size_, span_ = 0;
    uint8_t* base_ = nullptr;
};

struct RawLayout {
    int format;
    const char* pixFmt;   // the same layout as the ffmpeg CLI names it
};

void PrintTo(const RawLayout& c, std::ostream* os) { *os << c.pixFmt; }

class WholeBuffer : public ::testing::TestWithParam<RawLayout> {};

// libswscale writes rows in blocks of pixels; a width that is no multiple of them must still
// not write past the renderer's buffer, and every picture equals the CLI's conversion.
TEST_P(WholeBuffer, PicturesOfAnyWidthStayInsideTheRenderersBuffer) {
    for (const char* file : {"odd_width.mp4", "mp4v_aac.mp4"}) {
        Options o;
        o.format = GetParam().format;
        auto s = openSource(file, o);
        ASSERT_NE(s, nullptr) << file;
        GuardedFrame f(*s);
        ASSERT_NE(f.data, nullptr);
        std::vector<uint8_t> ours;
        int pos = 0;
        for (int mode = 0; s->getVideoFrame(mode, f.pitch, nullptr, 0, 0, f.data, &pos); mode = 3) {
            const std::vector<uint8_t> picture = f.bytes();
            ours.insert(ours.end(), picture.begin(), picture.end());
        }
        const std::vector<uint8_t> cli = fixtures::bytes(
            "ffmpeg -v error -flags +bitexact -threads 1 -i '" + fixtures::media(file) +
            "' -map 0:v -fps_mode passthrough -sws_flags bicubic -f rawvideo -pix_fmt " + GetParam().pixFmt + " -");
        ASSERT_FALSE(cli.empty()) << file;
        EXPECT_EQ(ours.size(), cli.size()) << file;
        EXPECT_TRUE(ours == cli) << file;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, WholeBuffer,
                         ::testing::Values(RawLayout{OF_RGB24, "bgr24"}, RawLayout{OF_RGB32, "bgra"}));

TEST(Mp4Source, OutputFormatChangeDecodesTheCurrentPictureAgain) {
    auto s = openSource("mp4v_aac.mp4");
    Frame f(*s);
    int pos = 700;
    ASSERT_TRUE(f.get(*s, 7, &pos));
    EXPECT_EQ(pos, 680);
    EXPECT_FALSE(s->setOutputFormat(3));   // no decoder format: nothing changes
    EXPECT_EQ(s->outputFormat, 5);
    ASSERT_TRUE(s->setOutputFormat(10));
    EXPECT_EQ(s->outputFormat, 10);
    EXPECT_TRUE(s->hasVideo);
    Frame rgb(*s);
    ASSERT_TRUE(rgb.get(*s, 0, &pos));
    EXPECT_EQ(pos, 680);
    EXPECT_TRUE(rgb.bytes == sequential("mp4v_aac.mp4", 10, 18)[17]);
    ASSERT_TRUE(rgb.get(*s, 3, &pos));
    EXPECT_EQ(pos, 720);
}

TEST(Mp4Source, PostFilterReachesTheDecoder) {
    Options o;
    o.postFilter = 4;
    auto filtered = openSource("quant.mp4", o);
    auto plain = openSource("quant.mp4");
    Frame a(*filtered), b(*plain);
    int pos = 0;
    a.get(*filtered, 0, &pos);
    b.get(*plain, 0, &pos);
    EXPECT_FALSE(a.bytes == b.bytes);
    filtered->setPostFilter(0);
    pos = 0;
    a.get(*filtered, 7, &pos);
    EXPECT_TRUE(a.bytes == b.bytes);
}

class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/zu-mp4-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempDir() { fs::remove_all(path); }
    std::string operator/(const std::string& n) const { return (fs::path(path) / n).string(); }
    fs::path path;
};

TEST(Mp4Source, SaveFiles) {
    TempDir dir;
    Options o;
    o.format = 1;
    o.videoES = dir / "v.m4v";
    o.audioES = dir / "a.aac";
    o.yuv = dir / "all.yuv";
    o.pcm = dir / "out.pcm";
    auto s = openSource("mp4v_aac.mp4", o);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->metadata, "Title: Garden walk; Description: spring;");
    EXPECT_EQ(s->metadataLength, std::strlen(s->metadata));
    s->deviceRate = 22050;
    s->deviceChannels = 1;
    s->deviceBits = 16;
    Frame f(*s);
    int pos = 0;
    std::vector<uint8_t> shown;
    for (int i = 0; i < 9; ++i) {
        ASSERT_TRUE(f.get(*s, 3, &pos));
        shown.insert(shown.end(), f.bytes.begin(), f.bytes.end());
    }
    CAudioBuffer* blocks = nullptr;
    pos = 0;
    ASSERT_TRUE(s->getAudioFrame(7, &blocks, &pos));
    int converted = blocks->size;
    delete blocks;
    ASSERT_TRUE(s->getAudioFrame(3, &blocks, &pos));
    converted += blocks->size;
    delete blocks;

    // The YUV file holds the pictures handed out, as they were handed out.
    const auto saved = fixtures::readFile(o.yuv);
    ASSERT_EQ(saved.size(), shown.size());
    EXPECT_TRUE(saved == shown);
    // The PCM file holds the decoded blocks before their conversion to the device format.
    const auto pcm = fixtures::readFile(o.pcm);
    const auto cli = fixtures::bytes("ffmpeg -v error -flags +bitexact -threads 1 -i '" +
                                     fixtures::media("mp4v_aac.mp4") + "' -map 0:a -f s16le -");
    ASSERT_EQ(pcm.size(), 2u * 1024 * 4);
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), cli.begin()));
    EXPECT_EQ(converted, 2 * (1024 * 22050 / 44100) * 2);
    // The video stream starts at the video object header and holds samples 1 to 10.
    const auto es = fixtures::readFile(o.videoES);
    ASSERT_GT(es.size(), 4u);
    EXPECT_EQ(std::vector<uint8_t>(es.begin(), es.begin() + 4), (std::vector<uint8_t>{0, 0, 1, 0}));
    const int64_t expectedSize = [&] {
        // configuration from its video object header, then the first ten samples
        const auto file = fixtures::readFile(fixtures::media("mp4v_aac.mp4"));
        const uint8_t vo[] = {0, 0, 1, 0};
        const uint8_t vos[] = {0, 0, 1, 0xB0};
        const auto c = std::search(file.begin(), file.end(), std::begin(vos), std::end(vos));
        const auto v = std::search(c, file.end(), std::begin(vo), std::end(vo));
        const int64_t configTail = 30 - (v - c);
        int64_t total = configTail;
        const std::string sizes = fixtures::run("ffprobe -v error -select_streams 0 -show_entries packet=size -of csv=p=0 '" +
                                                fixtures::media("mp4v_aac.mp4") + "' | head -10");
        size_t at = 0;
        while (at < sizes.size()) {
            total += std::stoll(sizes.substr(at));
            at = sizes.find('\n', at) + 1;
            if (at == 0)
                break;
        }
        return total;
    }();
    EXPECT_EQ(static_cast<int64_t>(es.size()), expectedSize);
    // The audio stream is ADTS: each sample read behind a header made from the configuration,
    // so that it plays from its first byte.
    const auto aes = fixtures::readFile(o.audioES);
    ASSERT_GE(aes.size(), 7u);
    uint8_t asc[5];
    {
        const auto file = fixtures::readFile(fixtures::media("mp4v_aac.mp4"));
        const uint8_t tag[] = {0x05, 0x80, 0x80, 0x80, 0x05};   // decoder-specific descriptor
        auto it = std::search(file.begin(), file.end(), std::begin(tag), std::end(tag));
        ASSERT_NE(it, file.end());
        std::copy(it + 5, it + 10, asc);
    }
    size_t frames = 0, at = 0;
    while (at + 7 <= aes.size()) {
        const uint8_t* h = aes.data() + at;
        ASSERT_EQ(h[0], 0xFF);
        ASSERT_EQ(h[1], 0xF1);
        EXPECT_EQ(h[2] >> 6, (asc[0] >> 3) - 1);                                  // profile
        EXPECT_EQ((h[2] >> 2) & 15, ((asc[0] & 7) << 1) | (asc[1] >> 7));         // rate index
        EXPECT_EQ(((h[2] & 1) << 2) | (h[3] >> 6), (asc[1] >> 3) & 15);           // channels
        const size_t length = (size_t(h[3] & 3) << 11) | (size_t(h[4]) << 3) | (h[5] >> 5);
        ASSERT_GT(length, 7u);
        at += length;
        ++frames;
    }
    EXPECT_EQ(at, aes.size());
    EXPECT_GE(frames, 2u);
    // Two frames are too few for probing to guess the format: it is named.
    EXPECT_EQ(fixtures::run("ffprobe -v error -f aac -count_packets -show_entries stream=codec_name,nb_read_packets -of csv=p=0 '" +
                            o.audioES + "'"),
              "aac," + std::to_string(frames) + "\n");

    // Separate YUV files, and the reopened pictures equal the decoded ones.
    TempDir other;
    Options sep;
    sep.format = 1;
    sep.yuv = other / "pic.yuv";
    sep.separate = 1;
    auto t = openSource("mp4v_aac.mp4", sep);
    Frame g(*t);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(g.get(*t, 3, &pos));
    EXPECT_TRUE(fixtures::readFile(other / "pic0002.yuv") == g.bytes);
    EXPECT_TRUE(fs::exists(other / "pic0000.yuv"));
    EXPECT_FALSE(fs::exists(other / "pic0003.yuv"));
    EXPECT_FALSE(fs::exists(other / "pic.yuv"));
}

TEST(Mp4Source, ByteTotals) {
    auto s = openSource("mp4v_aac.mp4");
    auto total = [](const char* stream) {
        const std::string sizes = fixtures::run("ffprobe -v error -select_streams " + std::string(stream) +
                                                " -show_entries packet=size -of csv=p=0 '" +
                                                fixtures::media("mp4v_aac.mp4") + "'");
        int64_t sum = 0;
        for (size_t at = 0; at < sizes.size();) {
            sum += std::stoll(sizes.substr(at));
            const size_t nl = sizes.find('\n', at);
            if (nl == std::string::npos)
                break;
            at = nl + 1;
        }
        return sum;
    };
    EXPECT_EQ(s->getVideoBytes(), total("0"));
    EXPECT_EQ(s->getAudioBytes(), total("1"));
    EXPECT_EQ(openSource("video_only.mp4")->getAudioBytes(), -1);
}

// The B-frame file: 100 pictures, coded I0 P3 B1 B2 P6 ... with a sync picture every 12. The
// ffmpeg CLI's decode gives the pictures in the order they are shown, picture i at i x 40 ms,
// converted by libswscale's usual path as the source converts them.
std::vector<std::vector<uint8_t>> cliPictures(const char* file, const char* pixFmt, size_t pictureSize) {
    const auto all = fixtures::bytes("ffmpeg -v error -flags +bitexact -threads 1 -i '" + fixtures::media(file) +
                                     "' -map 0:v -fps_mode passthrough -autoscale 0"
                                     " -sws_flags bicubic -f rawvideo -pix_fmt " +
                                     pixFmt + " -");
    std::vector<std::vector<uint8_t>> pictures;
    for (size_t at = 0; at + pictureSize <= all.size(); at += pictureSize)
        pictures.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(at),
                              all.begin() + static_cast<std::ptrdiff_t>(at + pictureSize));
    return pictures;
}

constexpr size_t kI420Size = 176 * 144 * 3 / 2;
constexpr size_t kBgrSize = 176 * 144 * 3;

// Which of the reference pictures this is; -1 when none.
int whichPicture(const std::vector<std::vector<uint8_t>>& reference, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < reference.size(); ++i)
        if (reference[i] == bytes)
            return static_cast<int>(i);
    return -1;
}

// Made with composition offsets from 0 up and an edit list at the first offset, and with
// negative offsets and an edit list at 0: both show picture i at i x 40 ms.
class BFrameFiles : public ::testing::TestWithParam<const char*> {};

INSTANTIATE_TEST_SUITE_P(Fixtures, BFrameFiles, ::testing::Values("mp4v_bframes.mp4", "mp4v_bframes_negcts.mp4"));

TEST_P(BFrameFiles, PicturesComeInTheOrderShownWithTheirOwnPositions) {
    const auto reference = cliPictures(GetParam(), "yuv420p", kI420Size);
    ASSERT_EQ(reference.size(), 100u);
    // Every picture differs from every other, so a picture names its frame.
    for (size_t i = 0; i < reference.size(); ++i)
        for (size_t k = i + 1; k < reference.size(); ++k)
            ASSERT_FALSE(reference[i] == reference[k]) << i << " and " << k;

    Options o;
    o.format = 1;
    auto s = openSource(GetParam(), o);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->frameCount, 100);
    EXPECT_EQ(s->duration, 4000);
    Frame f(*s);
    std::vector<int> positions, shown;
    int pos = -1;
    for (bool ok = f.get(*s, 0, &pos); ok; ok = f.get(*s, 3, &pos)) {
        positions.push_back(pos);
        shown.push_back(whichPicture(reference, f.bytes));
        if (positions.size() == 43) {
            // Picture 42 at 1680 ms: second 1, frame 17.
            int t[4] = {-1, -1, -1, -1};
            s->getTimecode(&t[0], &t[1], &t[2], &t[3]);
            EXPECT_EQ(std::vector<int>(t, t + 4), (std::vector<int>{0, 0, 1, 17}));
        }
    }
    std::vector<int> wantPositions, wantShown;
    for (int i = 0; i < 100; ++i) {
        wantPositions.push_back(i * 40);
        wantShown.push_back(i);
    }
    EXPECT_EQ(positions, wantPositions);
    EXPECT_EQ(shown, wantShown);
}

TEST_P(BFrameFiles, SeeksShowAndReportThePictureOnShow) {
    const auto reference = cliPictures(GetParam(), "yuv420p", kI420Size);
    ASSERT_EQ(reference.size(), 100u);
    Options o;
    o.format = 1;
    auto s = openSource(GetParam(), o);
    ASSERT_NE(s, nullptr);
    Frame f(*s);
    struct Step {
        int mode;
        int in;        // wanted position for mode 7
        int picture;   // the picture shown; its position is picture x 40 ms
    };
    const Step steps[] = {
        {7, 1700, 42},   // a P-picture's neighbour: 1680 ms is on show at 1700 ms
        {4, 0, 41},      // previous
        {3, 0, 42},      // next
        {3, 0, 43},
        {7, 1680, 42},
        {7, 1679, 41},
        {7, 440, 11},    // B-pictures coded after the sync picture at 480 ms but shown before it
        {7, 400, 10},
        {7, 479, 11},
        {7, 480, 12},    // the sync picture itself
        {3, 0, 13},
        {4, 0, 12},
        {4, 0, 11},
        {2, 0, 99},      // last
        {4, 0, 98},
        {7, 3999, 99},
        {1, 0, 0},       // first
        {4, 0, 0},       // previous on the first stays there
        {7, 39, 0},
        {7, 40, 1},
        {7, 120, 3},     // the first P-picture, coded second
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(testing::Message() << "mode " << st.mode << " at " << st.in);
        int pos = st.in;
        ASSERT_TRUE(f.get(*s, st.mode, &pos));
        EXPECT_EQ(pos, st.picture * 40);
        EXPECT_EQ(whichPicture(reference, f.bytes), st.picture);
    }
}

TEST_P(BFrameFiles, AFormatChangeKeepsThePictureOnShow) {
    const auto bgr = cliPictures(GetParam(), "bgr24", kBgrSize);
    ASSERT_EQ(bgr.size(), 100u);
    // Picture 42 reached by a seek and by stepping; picture 11 is a B-picture of the group
    // before its sync picture.
    struct Case {
        const char* how;
        int seekMs;    // -1: step from the first picture
        int picture;
    };
    for (const Case& c : {Case{"seek", 1700, 42}, Case{"steps", -1, 42}, Case{"seek", 450, 11}}) {
        SCOPED_TRACE(testing::Message() << c.how << " to " << c.picture);
        Options o;
        o.format = 1;
        auto s = openSource(GetParam(), o);
        ASSERT_NE(s, nullptr);
        Frame f(*s);
        int pos = c.seekMs;
        if (c.seekMs >= 0) {
            ASSERT_TRUE(f.get(*s, 7, &pos));
        } else {
            for (int i = 0; i < c.picture; ++i)
                ASSERT_TRUE(f.get(*s, 3, &pos));
        }
        ASSERT_EQ(pos, c.picture * 40);
        ASSERT_TRUE(s->setOutputFormat(10));
        Frame rgb(*s);
        pos = -1;
        ASSERT_TRUE(rgb.get(*s, 0, &pos));
        EXPECT_EQ(pos, c.picture * 40);
        EXPECT_EQ(whichPicture(bgr, rgb.bytes), c.picture);
        ASSERT_TRUE(rgb.get(*s, 3, &pos));
        EXPECT_EQ(pos, (c.picture + 1) * 40);
        EXPECT_EQ(whichPicture(bgr, rgb.bytes), c.picture + 1);
    }
}

// Blocks of one getAudioFrame call, joined (the device format equals the decoded one).
std::vector<uint8_t> takeBlocks(CAudioBuffer* blocks) {
    std::vector<uint8_t> pcm;
    while (blocks) {
        pcm.insert(pcm.end(), blocks->data, blocks->data + blocks->size);
        CAudioBuffer* next = blocks->next;
        delete blocks;
        blocks = next;
    }
    return pcm;
}

// count blocks from a jump by mode (1 first, 7 to a position), then the next ones.
std::vector<uint8_t> playStretch(CMediaSource& s, int mode, int ms, int count) {
    std::vector<uint8_t> pcm;
    CAudioBuffer* blocks = nullptr;
    int pos = ms;
    EXPECT_TRUE(s.getAudioFrame(mode, &blocks, &pos));
    for (int i = 0;; ++i) {
        const auto some = takeBlocks(blocks);
        pcm.insert(pcm.end(), some.begin(), some.end());
        if (i + 1 == count || !s.getAudioFrame(3, &blocks, &pos))
            break;
    }
    return pcm;
}

TEST(Mp4SourceAudio, AStretchPlayedTwiceGivesTheSamePcm) {
    struct Case {
        const char* file;
        int mode;
        int ms;
        int blocks;
    };
    for (const Case& c : {Case{"mp4v_aac.mp4", 7, 500, 20}, Case{"mp4v_aac.mp4", 1, 0, 20},
                          Case{"h263_amrnb.3gp", 7, 300, 15}, Case{"h263_amrnb.3gp", 1, 0, 15},
                          Case{"h263_amrwb.3gp", 7, 300, 15}, Case{"audio_only.mp4", 7, 200, 8}}) {
        SCOPED_TRACE(testing::Message() << c.file << " mode " << c.mode << " at " << c.ms);
        auto s = openSource(c.file);
        ASSERT_NE(s, nullptr);
        const auto first = playStretch(*s, c.mode, c.ms, c.blocks);
        ASSERT_FALSE(first.empty());
        playStretch(*s, 3, 0, 5);   // play on: the decoder holds later state now
        const auto again = playStretch(*s, c.mode, c.ms, c.blocks);
        EXPECT_EQ(again.size(), first.size());
        EXPECT_TRUE(again == first);
        // A step back gives the same block each time.
        CAudioBuffer* blocks = nullptr;
        int pos = 0;
        ASSERT_TRUE(s->getAudioFrame(4, &blocks, &pos));
        const auto back = takeBlocks(blocks);
        ASSERT_TRUE(s->getAudioFrame(3, &blocks, &pos));
        takeBlocks(blocks);
        ASSERT_TRUE(s->getAudioFrame(4, &blocks, &pos));
        EXPECT_FALSE(back.empty());
        EXPECT_TRUE(takeBlocks(blocks) == back);
    }
}

// AAC decodes each frame with the overlap of the frame before; after a jump the source primes the
// decoder with that frame, so the first block after a seek is whole (unprimed it is a fade-in,
// up to 11933 off here). It starts at the very sample of the position, not at the start of the
// frame holding it, so the sound starts where the clock does. It is not bit-identical to
// decoding straight through: the decoder's noise substitution draws from a generator that a
// fresh decoder starts anew.
TEST(Mp4SourceAudio, TheFirstBlockAfterASeekIsWhole) {
    const auto cli = fixtures::bytes("ffmpeg -v error -flags +bitexact -threads 1 -i '" +
                                     fixtures::media("mp4v_aac.mp4") + "' -map 0:a -f s16le -");
    const size_t sampleBytes = 2 * 2;   // stereo 16-bit
    const size_t frameBytes = 1024 * sampleBytes;   // one AAC frame
    auto s = openSource("mp4v_aac.mp4");
    ASSERT_NE(s, nullptr);
    for (int ms : {1000, 300, 1500, 24, 0}) {
        SCOPED_TRACE(testing::Message() << "at " << ms);
        const auto pcm = playStretch(*s, 7, ms, 1);
        const size_t sample = static_cast<size_t>(ms) * 44100 / 1000;
        const size_t frame = sample / 1024;   // counted from 0
        // The rest of the frame holding the position.
        ASSERT_EQ(pcm.size(), (frame + 1) * frameBytes - sample * sampleBytes);
        ASSERT_LE((frame + 1) * frameBytes, cli.size());
        int worst = 0;
        for (size_t i = 0; i < pcm.size(); i += 2) {
            const size_t at = sample * sampleBytes + i;
            const int ours = static_cast<int16_t>(pcm[i] | pcm[i + 1] << 8);
            const int straight = static_cast<int16_t>(cli[at] | cli[at + 1] << 8);
            worst = std::max(worst, std::abs(ours - straight));
        }
        EXPECT_LE(worst, 8);
    }
}

// An encoder's delay (AAC's first 1024 samples) is in the file as the sound track's edit: those
// samples are decoded but never heard, so sound and pictures start together, as the ffmpeg CLI
// plays the same file. A file written without edits keeps its first samples.
TEST(Mp4SourceAudio, TheEncodersDelayIsNotHeard) {
    const fs::path dir = fs::temp_directory_path() / ("zu_edit_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    struct Case {
        const char* name;
        const char* mux;
    };
    for (const Case& c : {Case{"edited.mp4", ""}, Case{"unedited.mp4", "-use_editlist 0"}}) {
        SCOPED_TRACE(c.name);
        const std::string file = (dir / c.name).string();
        // Silence, then a tone from 0.25 s on.
        ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i \"aevalsrc=exprs='if(gte(t\\,0.25)\\,0.5*sin(2*PI*440*t)\\,0)'"
                               ":sample_rate=48000:duration=1\" -c:a aac -ac 1 " + std::string(c.mux) + " '" + file + "'")
                                  .c_str()),
                  0);
        const auto cli = fixtures::bytes("ffmpeg -v error -i '" + file + "' -f s16le -");
        auto s = std::unique_ptr<CMediaSource>(CMediaSource::createInstance(
            nullptr, file.c_str(), 5, 0, 6970, 2000, 10000, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, nullptr));
        ASSERT_NE(s, nullptr);
        const auto pcm = playStretch(*s, 1, 0, 40);
        auto onset = [](const std::vector<uint8_t>& b) {
            for (size_t i = 0; i + 1 < b.size(); i += 2)
                if (std::abs(static_cast<int16_t>(b[i] | b[i + 1] << 8)) > 3000)
                    return static_cast<long>(i / 2);
            return -1L;
        };
        ASSERT_GT(onset(cli), 0);
        // Within a few samples of the CLI's onset (the tone's first peak).
        EXPECT_NEAR(onset(pcm), onset(cli), 4);
    }
    fs::remove_all(dir);
}

// The PCM file holds the sound as it is heard: what the source hands to the audio output, from
// where playing starts to the end, and nothing the source decodes only to drop (the encoder's
// delay that the sound track's edit skips, the start of the frame holding a position).
struct SavedPcmCase {
    const char* name;
    const char* file;      // made under the test's folder by the ffmpeg lines below
    int startMode;         // 1 first block, 7 the block at startMs
    int startMs;
    int jumpAfter;         // blocks before a seek to jumpMs (0: none)
    int jumpMs;
};

void PrintTo(const SavedPcmCase& c, std::ostream* os) { *os << c.name; }

class SavedPcm : public ::testing::TestWithParam<SavedPcmCase> {
protected:
    // The files are made once: a movie with AAC as the ffmpeg CLI writes it (an edit that skips
    // the encoder's 1024 priming samples), the same cut by stream copy at 0.3 s (an edit starting
    // inside a frame), and the movie without edits.
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        const std::string movie = *dir_ / "edited.mp4";
        const std::vector<std::string> lines = {
            "ffmpeg -v error -y -f lavfi -i \"aevalsrc=exprs='0.4*sin(2*PI*440*t)|0.3*sin(2*PI*660*t)':sample_rate=48000:duration=2\" "
            "-f lavfi -i testsrc=size=176x144:rate=25:duration=2 -c:v mpeg4 -c:a aac '" + movie + "'",
            "ffmpeg -v error -y -ss 0.3 -i '" + movie + "' -c copy '" + (*dir_ / "cut.mp4") + "'",
            "ffmpeg -v error -y -i '" + movie + "' -c copy -use_editlist 0 '" + (*dir_ / "unedited.mp4") + "'",
        };
        for (const std::string& line : lines)
            ASSERT_EQ(std::system(line.c_str()), 0) << line;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // The first sound packet's time and the samples it says to skip, as ffprobe reads the edit.
    static std::string firstSoundPacket(const std::string& file) {
        return fixtures::run("ffprobe -v error -select_streams a -read_intervals %+#1 -show_entries "
                             "packet=pts:packet_side_data=skip_samples -of csv=p=0 '" + file + "'");
    }
    static TempDir* dir_;
};
TempDir* SavedPcm::dir_ = nullptr;

TEST_P(SavedPcm, ThePcmFileHoldsWhatIsHeard) {
    const SavedPcmCase& c = GetParam();
    const std::string file = *dir_ / c.file;
    const std::string packet = firstSoundPacket(file);
    if (std::string(c.file) == "unedited.mp4")
        EXPECT_EQ(packet.rfind("0", 0), 0u) << packet;      // starts at 0, nothing to skip
    else
        EXPECT_EQ(packet.rfind("-", 0), 0u) << packet;      // starts before 0: the edit skips it

    TempDir out;
    const std::string saved = out / "heard.pcm";
    auto s = std::unique_ptr<CMediaSource>(CMediaSource::createInstance(
        nullptr, file.c_str(), 5, 0, 6970, 2000, 10000, nullptr, nullptr, nullptr, saved.c_str(), 0, 0, 0, nullptr));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->decodedRate, 48000);
    ASSERT_EQ(s->decodedChannels, 2);

    // The device plays the decoded format, so what it plays is what the source decoded; the
    // audio output and its device run in virtual time.
    auto device = std::make_unique<FakeAudioStream>();
    device->device.rates = {44100.0, 48000.0};
    FakeAudioStream* fake = device.get();
    CAudioOut audio(std::move(device));
    double rate = s->decodedRate;
    int channels = s->decodedChannels, bits = s->decodedBits;
    ASSERT_TRUE(CAudioOut::checkFormat(*fake, rate, channels, bits));
    ASSERT_EQ(rate, 48000.0);
    s->deviceRate = static_cast<int>(rate);
    s->deviceChannels = channels;
    s->deviceBits = bits;
    ASSERT_TRUE(audio.open(rate, channels, bits, 100));

    // As the engine asks: the block where playing starts, the next ones to the end of the sound,
    // with a seek on the way.
    int64_t handedOver = 0;
    int blocks = 0;
    auto give = [&](CAudioBuffer* chain) {
        for (CAudioBuffer* b = chain; b; b = b->next)
            handedOver += b->size;
        ++blocks;
        audio.queue(chain);
    };
    CAudioBuffer* chain = nullptr;
    int pos = c.startMs;
    ASSERT_TRUE(s->getAudioFrame(c.startMode, &chain, &pos));
    give(chain);
    for (;;) {
        chain = nullptr;
        pos = 0;
        int mode = FM_NEXT;
        if (c.jumpAfter > 0 && blocks == c.jumpAfter) {
            mode = FM_POSITION;
            pos = c.jumpMs;
        }
        if (!s->getAudioFrame(mode, &chain, &pos)) {
            ASSERT_EQ(chain, nullptr);
            break;
        }
        give(chain);
    }
    ASSERT_GT(blocks, 10);

    // Played to the end of what was queued; the device's buffers after that are silence.
    audio.play();
    const int bytesPerFrame = 4;
    std::vector<uint8_t> heard;
    while (audio.getQueuedBytes() > 0) {
        const auto some = fake->pump(1);
        ASSERT_FALSE(some.empty());
        heard.insert(heard.end(), some.begin(), some.end());
    }
    ASSERT_EQ(audio.getPlayedFrames() * bytesPerFrame, handedOver);
    ASSERT_GE(static_cast<int64_t>(heard.size()), handedOver);
    EXPECT_TRUE(std::all_of(heard.begin() + handedOver, heard.end(), [](uint8_t b) { return b == 0; }));
    heard.resize(static_cast<size_t>(handedOver));
    audio.close();

    const auto pcm = fixtures::readFile(saved);
    // Sample for sample, and not a frame short at either end.
    ASSERT_EQ(pcm.size(), heard.size());
    size_t first = 0;
    while (first < pcm.size() && pcm[first] == heard[first])
        ++first;
    EXPECT_EQ(first, pcm.size()) << "first difference at sample frame " << first / bytesPerFrame;
}

INSTANTIATE_TEST_SUITE_P(
    Plays, SavedPcm,
    ::testing::Values(SavedPcmCase{"edited_from_the_start", "edited.mp4", FM_FIRST, 0, 0, 0},
                      SavedPcmCase{"edited_from_a_picture", "edited.mp4", FM_POSITION, 520, 0, 0},
                      SavedPcmCase{"edited_with_a_seek", "edited.mp4", FM_POSITION, 0, 12, 1234},
                      SavedPcmCase{"cut_from_the_start", "cut.mp4", FM_POSITION, 0, 0, 0},
                      SavedPcmCase{"cut_with_a_seek_back", "cut.mp4", FM_FIRST, 0, 30, 90},
                      SavedPcmCase{"unedited_from_a_picture", "unedited.mp4", FM_POSITION, 520, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

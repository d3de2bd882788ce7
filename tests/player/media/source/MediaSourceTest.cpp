/*
 * Exercises CMediaSource's own code with no decoding: the factory's checks on name, extension and
 * base URL, the static format tables, compositing an RGBA object over a background, the fifteen
 * PCM converters with rate conversion, and the save files for elementary streams, PCM and YUV.
 * BareSource makes both frame getters fail, so the base class can be built alone, and it lifts the
 * protected append and write helpers into public reach. TempDir gives a test a scratch folder that
 * is removed, with its contents, when the test ends. Each test builds its own sources, so no state
 * passes from one test to the next.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "player/media/CMediaSource.h"
#include "tests/fixtures/media/MediaFixtures.h"

namespace fs = std::filesystem;

namespace {

// The base class alone, with its save-file appends reachable.
class BareSource : public CMediaSource {
public:
    // Both getters report failure, so any result seen in these tests comes from the base class.
    bool getVideoFrame(int, int, const uint8_t*, int, int, uint8_t*, int*) override { return false; }
    bool getAudioFrame(int, CAudioBuffer**, int*) override { return false; }
    using CMediaSource::appendAudioES;
    using CMediaSource::appendPCM;
    using CMediaSource::appendVideoES;
    using CMediaSource::writeYUV;
};

// Creates a unique folder under /tmp on construction and deletes it recursively on destruction;
// operator/ joins a leaf name onto it and returns a string.
class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/zu-source-XXXXXX";
        // mkdtemp overwrites the XXXXXX in place, which is why the pattern is a writable local
        // array and not a string literal.
        path = mkdtemp(pattern);
    }
    ~TempDir() { fs::remove_all(path); }
    std::string operator/(const std::string& name) const { return (fs::path(path) / name).string(); }
    fs::path path;
};

// Calls the factory with output format 5, post filter 0, the given base URL, and no save files or
// audio-only picture; the remaining numbers are fixed values that these tests never vary.
CMediaSource* open(const std::string& name, const char* baseUrl = nullptr) {
    return CMediaSource::createInstance(baseUrl, name.c_str(), 5, 0, 6970, 2000, 10000, nullptr, nullptr, nullptr,
                                        nullptr, 0, 0, 0, nullptr);
}

TEST(MediaSourceFactory, ExtensionTable) {
    TempDir dir;
    struct Case {
        const char* name;
        bool opens;
    };
    // Every copy holds the same valid MP4, so only the spelling of the name's end decides the
    // outcome: .mp4, .MP4, .3gp and .3GP open, while mixed case, a trailing suffix, no extension,
    // .yuv and .sdp are all refused.
    for (const Case& c : {Case{"clip.mp4", true}, Case{"clip.MP4", true}, Case{"clip.3gp", true},
                          Case{"clip.3GP", true}, Case{"clip.Mp4", false}, Case{"clip.mp4.bak", false},
                          Case{"clip", false}, Case{"clip.3Gp", false}, Case{"clip.yuv", false},
                          Case{"clip.sdp", false}, Case{"clip.SDP", false}}) {
        const std::string path = dir / c.name;
        fs::copy_file(fixtures::media("mp4v_aac.mp4"), path);
        std::unique_ptr<CMediaSource> s(open(path));
        EXPECT_EQ(s != nullptr, c.opens) << c.name;
        if (s) {
            // A source that opens keeps the path exactly as it was passed in.
            EXPECT_STREQ(s->name, path.c_str());
            EXPECT_TRUE(s->hasVideo);
        }
    }
    // Content and existence are checked as well: garbage bytes, a missing file, an empty name and
    // a null name each yield null.
    EXPECT_EQ(open(fixtures::media("garbage.mp4")), nullptr);
    EXPECT_EQ(open(dir / "missing.mp4"), nullptr);
    EXPECT_EQ(open(""), nullptr);
    EXPECT_EQ(CMediaSource::createInstance(nullptr, nullptr, 5, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, 0,
                                           0, nullptr),
              nullptr);
    // A base URL must begin with "rtsp:" exactly.
    EXPECT_EQ(open("clip", "RTSP://10.0.0.5/media"), nullptr);
    EXPECT_EQ(open("clip", "http://10.0.0.5/media"), nullptr);
}

TEST(MediaSourceFactory, NamesLongerThanTheNameFieldAreRefused) {
    TempDir dir;
    // A real file reached through a path of exactly 255 characters opens; 256 does not.
    for (size_t length : {255u, 256u}) {
        // The prefix ends with a separator, so the leaf is sized to make the whole path exactly
        // length characters; with a 22-character prefix, 255 needs 229 'a's plus ".mp4".
        const std::string prefix = (dir.path / "").string();
        const std::string leaf = std::string(length - prefix.size() - 4, 'a') + ".mp4";
        const std::string path = prefix + leaf;
        ASSERT_EQ(path.size(), length);
        // A symlink lets the long path reach the fixture without copying it.
        fs::create_symlink(fixtures::media("mp4v_aac.mp4"), path);
        std::unique_ptr<CMediaSource> s(open(path));
        EXPECT_EQ(s != nullptr, length == 255) << length;
        if (s) {
            EXPECT_EQ(std::string(s->name), path);
        }
    }
}

TEST(MediaSource, BytesPerPixelAndDecoderCodes) {
    // Both tables are indexed by format code 0 to 12; a code can have a byte size but no decoder
    // code, as code 3 shows (1.5 bytes, decoder code 0).
    const double bpp[] = {0.0, 1.5, 2.5, 1.5, 2.0, 2.0, 2.0, 3.0, 4.0, 2.0, 3.0, 4.0, 0.0};
    const int codes[] = {0, 100, 101, 0, 102, 150, 140, 141, 142, 143, 144, 145, 0};
    for (int code = 0; code <= 12; ++code) {
        EXPECT_EQ(CMediaSource::bytesPerPixel(code), bpp[code]) << code;
        EXPECT_EQ(CMediaSource::decoderFormatCode(code), codes[code]) << code;
    }
    EXPECT_EQ(CMediaSource::bytesPerPixel(-1), 0.0);
    BareSource s;
    // Format 11 has a decoder code, so the change is accepted and stored.
    EXPECT_TRUE(s.setOutputFormat(11));
    EXPECT_EQ(s.outputFormat, 11);
    // With no medium open, the byte count is -1 and the receive count is 0.
    EXPECT_EQ(s.getVideoBytes(), -1);
    EXPECT_EQ(s.getAudioRecvCount(), 0);
    // The seed of 7 shows that a failing getTimecode leaves its output untouched.
    int h = 7;
    EXPECT_FALSE(s.getTimecode(&h, nullptr, nullptr, nullptr));
    EXPECT_EQ(h, 7);
    EXPECT_FALSE(s.hasAlpha());
}

// Byte 0 holds x, byte 1 holds y and byte 2 holds 200; alpha is 255 only inside the middle half in
// each direction, which for 8x6 means columns 2 to 5 and rows 1 to 3.
std::vector<uint8_t> shape(int w, int h) {
    // An opaque square in the middle of a transparent picture; pixel bytes tell their position.
    std::vector<uint8_t> p(static_cast<size_t>(w) * h * 4, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* px = &p[(static_cast<size_t>(y) * w + x) * 4];
            px[0] = static_cast<uint8_t>(x);
            px[1] = static_cast<uint8_t>(y);
            px[2] = 200;
            px[3] = (x >= w / 4 && x < 3 * w / 4 && y >= h / 4 && y < 3 * h / 4) ? 255 : 0;
        }
    return p;
}

TEST(MediaSource, Composite) {
    const int w = 8, h = 6;
    const std::vector<uint8_t> pic = shape(w, h);
    BareSource s;
    // In place over black.
    std::vector<uint8_t> dst(static_cast<size_t>(w) * h * 4, 0xEE);
    // With a null background, every transparent pixel becomes four zero bytes and every opaque
    // pixel is copied with its alpha; the 0xEE prefill shows that every byte gets written.
    EXPECT_TRUE(s.composite(pic.data(), w, h, nullptr, 0, 0, w * 4, dst.data()));
    for (size_t i = 0; i < dst.size(); i += 4) {
        const bool opaque = pic[i + 3] != 0;
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ(dst[i + k], opaque ? pic[i + k] : 0) << i;
    }
    // At (0, 0) over a background, with a wider pitch: only the lower right quarter of the object
    // lands at the top left; the background shows elsewhere; the pitch padding stays untouched.
    std::vector<uint8_t> bg(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < bg.size(); ++i)
        bg[i] = static_cast<uint8_t>(i * 7);
    // 44 bytes per row for 8 pixels leave 12 bytes of padding, prefilled with 0x55.
    const int pitch = w * 4 + 12;
    std::vector<uint8_t> out(static_cast<size_t>(pitch) * h, 0x55);
    // Position (0, 0) puts the object's centre on the top-left corner: output (x, y) shows object
    // pixel (x + 4, y + 3), so output (0, 0) takes the opaque object pixel (4, 3).
    s.setObjectPosition(0.0f, 0.0f);
    s.composite(pic.data(), w, h, bg.data(), w, h, pitch, out.data());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint8_t* o = &out[static_cast<size_t>(y) * pitch + x * 4];
            const int sx = x + w / 2, sy = y + h / 2;
            // Object pixels that fall outside the object's bounds, or that are transparent, show
            // the background pixel at the same place.
            const bool fromObject = sx < w && sy < h && pic[(static_cast<size_t>(sy) * w + sx) * 4 + 3] != 0;
            const uint8_t* expect = fromObject ? &pic[(static_cast<size_t>(sy) * w + sx) * 4]
                                               : &bg[(static_cast<size_t>(y) * w + x) * 4];
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(o[k], expect[k]) << x << "," << y;
        }
        for (int k = w * 4; k < pitch; ++k)
            ASSERT_EQ(out[static_cast<size_t>(y) * pitch + k], 0x55);
    }
}

// Copies the bytes into a new buffer of exactly their size; the caller deletes it.
CAudioBuffer* block(const std::vector<uint8_t>& bytes) {
    auto* b = new CAudioBuffer(static_cast<int>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), b->data);
    return b;
}

// Writes each value as a little-endian signed 16-bit sample, so -1 becomes FF FF and 256 becomes
// 00 01.
std::vector<uint8_t> s16(std::initializer_list<int> v) {
    std::vector<uint8_t> out;
    for (int x : v) {
        const uint16_t u = static_cast<uint16_t>(static_cast<int16_t>(x));
        out.push_back(static_cast<uint8_t>(u & 0xFF));
        out.push_back(static_cast<uint8_t>(u >> 8));
    }
    return out;
}

struct Conversion {
    const char* name;
    int inChannels, inBits, outChannels, outBits;
    std::vector<uint8_t> in, out;
};

TEST(MediaSourceConvertAudio, FifteenConverters) {
    // Worked values: unsigned 8-bit 128 maps to signed 16-bit 0 and 255 to (255 - 128) * 256 =
    // 32512; 16-bit to 8-bit keeps the high byte plus 128, so 256 gives 129 and -1 gives 127;
    // stereo to mono averages the pair and rounds down, so (-3, 0) gives -2 and (0, 255) gives
    // 127.
    const std::vector<Conversion> table = {
        {"u8MonoToU8Mono", 1, 8, 1, 8, {0, 128, 255}, {0, 128, 255}},
        {"u8MonoToS16Mono", 1, 8, 1, 16, {128, 255, 0}, s16({0, 32512, -32768})},
        {"u8MonoToU8Stereo", 1, 8, 2, 8, {7, 200}, {7, 7, 200, 200}},
        {"u8MonoToS16Stereo", 1, 8, 2, 16, {129, 0}, s16({256, 256, -32768, -32768})},
        {"s16MonoToU8Mono", 1, 16, 1, 8, s16({32767, -32768, 0, -1}), {255, 0, 128, 127}},
        {"copy16BitFrames (8-bit stereo)", 2, 8, 2, 8, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"s16MonoToU8Stereo", 1, 16, 2, 8, s16({256, -256}), {129, 129, 127, 127}},
        {"s16MonoToS16Stereo", 1, 16, 2, 16, s16({-1, 1000}), s16({-1, -1, 1000, 1000})},
        {"u8StereoToU8Mono", 2, 8, 1, 8, {0, 255, 255, 255}, {127, 255}},
        {"u8StereoToS16Mono", 2, 8, 1, 16, {0, 0, 255, 255, 128, 129}, s16({-32768, 32512, 128})},
        {"u8StereoToS16Stereo", 2, 8, 2, 16, {0, 255}, s16({-32768, 32512})},
        {"s16StereoToU8Mono", 2, 16, 1, 8, s16({32767, 32767, -32768, -32768, 0, 0}), {255, 0, 128}},
        {"s16StereoToS16Mono", 2, 16, 1, 16, s16({32767, 32767, -32768, -32767, -3, 0}), s16({32767, -32768, -2})},
        {"s16StereoToU8Stereo", 2, 16, 2, 8, s16({-32768, 32767}), {0, 255}},
        {"copy32BitFrames", 2, 16, 2, 16, s16({5, -5}), s16({5, -5})},
        {"copy16BitFrames (16-bit mono)", 1, 16, 1, 16, s16({-9, 9}), s16({-9, 9})},
    };
    for (const Conversion& c : table) {
        BareSource s;
        const bool same = c.inChannels == c.outChannels && c.inBits == c.outBits;
        // Equal formats are left alone, so the copying converters run at twice the rate.
        s.decodedRate = 8000;
        // Because equal formats would come back unconverted, those cases double the rate so that
        // their converter actually runs.
        s.deviceRate = same ? 16000 : 8000;
        s.decodedChannels = c.inChannels;
        s.decodedBits = c.inBits;
        s.deviceChannels = c.outChannels;
        s.deviceBits = c.outBits;
        std::vector<uint8_t> expected = c.out;
        // At double rate each frame is expected twice; 8-bit stereo {1, 2, 3, 4} with 2-byte
        // frames becomes {1, 2, 1, 2, 3, 4, 3, 4}.
        if (same) {
            const size_t frame = static_cast<size_t>(c.outBits / 8 * c.outChannels);
            expected.clear();
            for (size_t i = 0; i < c.out.size(); i += frame)
                for (int twice = 0; twice < 2; ++twice)
                    expected.insert(expected.end(), c.out.begin() + i, c.out.begin() + i + frame);
        }
        CAudioBuffer* b = block(c.in);
        // convertAudio takes the block's address and may leave a different block there, so the
        // test reads and deletes whatever b points to afterwards.
        s.convertAudio(&b);
        EXPECT_EQ(std::vector<uint8_t>(b->data, b->data + b->size), expected) << c.name;
        delete b;
    }
    // Equal formats leave the very same block in place.
    BareSource s;
    s.decodedRate = s.deviceRate = 44100;
    s.decodedChannels = s.deviceChannels = 2;
    s.decodedBits = s.deviceBits = 16;
    CAudioBuffer* b = block(s16({1, 2}));
    CAudioBuffer* before = b;
    s.convertAudio(&b);
    EXPECT_EQ(b, before);
    delete b;
}

TEST(MediaSourceConvertAudio, RatesAreConvertedByPickingFrames) {
    BareSource s;
    s.decodedRate = 22050;
    s.decodedChannels = 1;
    s.decodedBits = 16;
    s.deviceRate = 44100;
    s.deviceChannels = 2;
    s.deviceBits = 16;
    std::vector<uint8_t> in;
    // The values run from -12000 to 12244 in steps of 11, so every output frame shows which input
    // frame it came from.
    for (int i = 0; i < 2205; ++i) {
        const auto v = s16({i * 11 - 12000});
        in.insert(in.end(), v.begin(), v.end());
    }
    CAudioBuffer* b = block(in);
    s.convertAudio(&b);
    // 2205 mono frames at double the rate become 4410 stereo frames of 4 bytes each, 17640 bytes,
    // with input frame i / 2 feeding output frame i.
    ASSERT_EQ(b->size, 17640);
    for (int i = 0; i < 4410; ++i) {
        int16_t l, r;
        std::memcpy(&l, b->data + i * 4, 2);
        std::memcpy(&r, b->data + i * 4 + 2, 2);
        ASSERT_EQ(l, (i / 2) * 11 - 12000) << i;
        ASSERT_EQ(r, l);
    }
    delete b;

    s.decodedRate = 44100;
    s.decodedChannels = 2;
    s.deviceRate = 48000;
    b = new CAudioBuffer(4410 * 4);
    std::memset(b->data, 0, static_cast<size_t>(b->size));
    s.convertAudio(&b);
    // 4410 frames at 44100 Hz scale to 4410 * 48000 / 44100 = 4800 frames at 48000 Hz.
    EXPECT_EQ(b->size, 4800 * 4);
    delete b;
}

TEST(MediaSourceConvertAudio, APartialTrailingFrameIsNeverRead) {
    // 16-bit stereo block of one whole frame and three stray bytes, to 8-bit mono at twice the
    // rate: only the whole frame is used (the sanitizer run sees any read past the 7 bytes).
    BareSource s;
    s.decodedRate = 8000;
    s.deviceRate = 16000;
    s.decodedChannels = 2;
    s.decodedBits = 16;
    s.deviceChannels = 1;
    s.deviceBits = 8;
    std::vector<uint8_t> in = s16({32767, 32767});
    // The block is 7 bytes long, which is not a multiple of the 4-byte frame.
    in.insert(in.end(), {1, 2, 3});
    CAudioBuffer* b = block(in);
    s.convertAudio(&b);
    EXPECT_EQ(std::vector<uint8_t>(b->data, b->data + b->size), (std::vector<uint8_t>{255, 255}));
    delete b;
}

TEST(MediaSourceSaveFiles, ElementaryStreamFilesStartAtTheVideoObjectHeader) {
    TempDir dir;
    BareSource s;
    // The encoder's header before the video object is 11 bytes here: a fixed cut of 10 would
    // leave a stray byte in front of the stream.
    const std::vector<uint8_t> config = {0x00, 0x00, 0x01, 0xB0, 0x01, 0x00, 0x00, 0x01, 0xB5, 0x89, 0x13,
                                         0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x20, 0x00, 0xC4};
    s.setVideoESFile((dir / "v.m4v").c_str(), config.data(), static_cast<int>(config.size()));
    // Two arbitrary bytes serve as one frame, appended after the configuration's tail.
    s.appendVideoES(config.data() + 3, 2);
    // The video object start code sits at offset 11, so the file holds the 10 configuration bytes
    // from there on, followed by the appended pair.
    EXPECT_EQ(fixtures::readFile(dir / "v.m4v"),
              (std::vector<uint8_t>{0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x20, 0x00, 0xC4, 0xB0, 0x01}));
    // A configuration of exactly 10 bytes writes nothing of it; the frames still follow.
    s.setVideoESFile((dir / "ten.m4v").c_str(), config.data(), 10);
    EXPECT_EQ(fs::file_size(dir / "ten.m4v"), 0u);
    s.appendVideoES(config.data(), 4);
    EXPECT_EQ(fs::file_size(dir / "ten.m4v"), 4u);
    // The audio configuration is written whole.
    const uint8_t asc[] = {0x12, 0x10};
    s.setAudioESFile((dir / "a.aac").c_str(), asc, 2);
    s.appendAudioES(asc, 1);
    EXPECT_EQ(fixtures::readFile(dir / "a.aac"), (std::vector<uint8_t>{0x12, 0x10, 0x12}));
    // Empty names turn saving off and create nothing; a file that cannot be created too.
    s.setVideoESFile("", config.data(), 20);
    EXPECT_EQ(s.videoESFile, nullptr);
    s.setAudioESFile((dir / "no/such/dir.aac").c_str(), asc, 2);
    EXPECT_EQ(s.audioESFile, nullptr);
    // With no audio file open, this append must leave nothing behind and must not fail.
    s.appendAudioES(asc, 2);
    s.setPCMFile(nullptr);
    EXPECT_EQ(s.pcmFile, nullptr);
    s.setPCMFile((dir / "p.pcm").c_str());
    ASSERT_NE(s.pcmFile, nullptr);
    EXPECT_EQ(fs::file_size(dir / "p.pcm"), 0u);
    // PCM is appended raw with no header: 2 + 1 bytes make the 3-byte file.
    s.appendPCM(asc, 2);
    s.appendPCM(asc, 1);
    EXPECT_EQ(fs::file_size(dir / "p.pcm"), 3u);
}

TEST(MediaSourceSaveFiles, AacUnitsAreSavedWithAdtsHeaders) {
    TempDir dir;
    struct Case {
        const char* what;
        std::vector<uint8_t> config;
        std::vector<uint8_t> file;   // after one unit of 3 bytes
    };
    const std::vector<uint8_t> unit = {0xA1, 0xA2, 0xA3};
    const Case cases[] = {
        // AAC LC, 44100 Hz, 2 channels: a 10-byte frame.
        {"LC", {0x12, 0x10}, {0xFF, 0xF1, 0x50, 0x80, 0x01, 0x5F, 0xFC, 0xA1, 0xA2, 0xA3}},
        // HE-AAC (SBR over LC at 22050 Hz, mono): saved as its core.
        {"SBR", {0x2B, 0x8A, 0x08, 0x00}, {0xFF, 0xF1, 0x5C, 0x40, 0x01, 0x5F, 0xFC, 0xA1, 0xA2, 0xA3}},
        // A configuration ADTS cannot carry keeps the old form: configuration, then bare units.
        {"unreadable", {0x12}, {0x12, 0xA1, 0xA2, 0xA3}},
        {"main profile with a PCE", {0x0A, 0x00}, {0x0A, 0x00, 0xA1, 0xA2, 0xA3}},
    };
    for (const Case& c : cases) {
        BareSource s;
        // Type 2 is what the AAC fixture reports when it is opened; the ADTS length field counts
        // the 7-byte header plus the 3-byte unit.
        s.audioType = 2;
        const std::string name = dir / "a.aac";
        // Each case reuses the same file name, and the exact contents checked show that
        // setAudioESFile starts the file afresh each time.
        s.setAudioESFile(name.c_str(), c.config.data(), static_cast<int>(c.config.size()));
        s.appendAudioES(unit.data(), static_cast<int>(unit.size()));
        EXPECT_EQ(fixtures::readFile(name), c.file) << c.what;
    }
}

TEST(MediaSourceSaveFiles, SeparateYuvFilesAreNamedByTheNameUpToItsFirstDot) {
    TempDir dir;
    fs::create_directory(dir / "a.b");
    BareSource s;
    const std::string name = dir / "a.b/out.yuv";
    // A second argument of 1 selects one file per picture; nothing is created until the first
    // write.
    s.setYUVFile(name.c_str(), 1);
    EXPECT_FALSE(fs::exists(name));
    const uint8_t one[] = {1}, two[] = {2, 2};
    s.writeYUV(one, 1);
    s.writeYUV(two, 2);
    // The name is cut at the first dot of the whole path, which here lies in the folder "a.b", so
    // the files land beside that folder as "a" plus a four-digit counter plus ".yuv".
    EXPECT_EQ(fixtures::readFile(dir / "a0000.yuv"), (std::vector<uint8_t>{1}));
    EXPECT_EQ(fixtures::readFile(dir / "a0001.yuv"), (std::vector<uint8_t>{2, 2}));
    // From 9999 the counter wraps: 9999 is written, then 0000, leaving the counter at 1.
    s.yuvFileCounter = 9999;
    s.writeYUV(two, 2);
    s.writeYUV(one, 1);
    EXPECT_EQ(fixtures::readFile(dir / "a9999.yuv"), (std::vector<uint8_t>{2, 2}));
    EXPECT_EQ(fixtures::readFile(dir / "a0000.yuv"), (std::vector<uint8_t>{1}));
    EXPECT_EQ(s.yuvFileCounter, 1);
    // One file: created empty at once, then appended.
    s.setYUVFile((dir / "all.yuv").c_str(), 0);
    EXPECT_EQ(fs::file_size(dir / "all.yuv"), 0u);
    s.writeYUV(two, 2);
    s.writeYUV(one, 1);
    EXPECT_EQ(fixtures::readFile(dir / "all.yuv"), (std::vector<uint8_t>{2, 2, 1}));
}

}  // namespace

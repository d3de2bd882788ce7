/*
 * Tests the MPEG-4/H.263 decoder behind Mpeg4CodecIf against frames decoded by the ffmpeg command
 * line. A Decoder wraps one codec fed from the first track of an MP4 or 3GP fixture: it sets the
 * output code, post filter, picture size and track configuration, then initialises the codec.
 * run() queues samples on the input pin, calls decode after each one and drains the output pins
 * into Picture records. The tests compare those bytes with cliDecode output and check colour
 * conversions against a double-precision reference. They also cover seeking with setStartTime, the
 * post filter, damaged input and stream headers far larger than announced.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "platform/boxexa/CMp4File.h"
#include "platform/videxa/Mpeg4CodecIf.h"
#include "tests/fixtures/media/MediaFixtures.h"

extern "C" {
#include <libavutil/mem.h>
}

namespace {

// One drained output buffer: the timestamp, size and not-displayable flag from its description,
// plus a copy of its bytes, so the buffer can be given back to the pin at once.
struct Picture {
    uint64_t time;
    int width, height;
    bool notDisplayable;
    std::vector<uint8_t> bytes;
};

// A decoder set up as the MP4 source does it, fed from the first track of a file.
class Decoder {
public:
    // Everything the control needs is set before init: output code, pins, picture size, H.263 mode
    // and the track's configuration. codeAccepted records whether setOutputCode took the code. The
    // && below skips init when the code was refused, so ready is true only when the code was taken
    // and init also succeeded. Checks use EXPECT because ASSERT can't be used in a constructor.
    Decoder(const std::string& file, int code, int postFilter = 0, bool yuvPin = false) {
        CMp4File::createInstance(&file_);
        EXPECT_EQ(file_->open(fixtures::media(file).c_str(), 0, 0), 0);
        EXPECT_EQ(file_->getTrack(1, &track_), 0);
        codec_ = Mpeg4CodecIf::createInstance(0);
        in_ = CInStrmPin::createInstance(1024);
        out_ = COutStrmPin::createInstance(1024);
        Mpeg4DecoderControl* c = codec_->getControl(2, 0);
        c->setPostFilter(static_cast<PostfilterMode>(postFilter));
        codeAccepted = c->setOutputCode(code, 0) != 0;
        c->connectInput(in_, 0);
        c->connectOutput(out_, 0);
        // A second output pin at index 1 gets a further copy of each picture, which
        // EveryOutputCode compares with the CLI's yuv420p frames.
        if (yuvPin) {
            yuv_ = COutStrmPin::createInstance(1024);
            c->connectOutput(yuv_, 1);
        }
        int16_t w = 0, h = 0;
        track_->getPictureSize(&w, &h);
        c->setPictureSize(w, h);
        uint32_t type = 0;
        track_->getObjectType(&type);
        if (type == 4)
            c->setH263();
        uint32_t length = 0;
        track_->getConfigLength(1, &length);
        // A track without decoder configuration skips setConfig. Otherwise the configuration bytes
        // are read into a fresh buffer element, and that element is handed to the control.
        if (length) {
            CBufferElem* e = nullptr;
            CIOStrmPin::allocateBufferElem(&e, static_cast<int>(length));
            uint32_t got = 0;
            track_->getConfig(1, length, &got, e->data());
            c->setConfig(e, 0);
        }
        ready = codeAccepted && c->init() != 0;
    }
    // Releases the codec before the pins it was connected to, and the track before the file that
    // made it; yuv_ is still null here when no second pin was made.
    ~Decoder() {
        Mpeg4CodecIf::destroyInstance(&codec_);
        CInStrmPin::destroyInstance(&in_);
        COutStrmPin::destroyInstance(&out_);
        COutStrmPin::destroyInstance(&yuv_);
        file_->releaseTrack(track_);
        CMp4File::destroyInstance(&file_);
    }
    Mpeg4DecoderControl* control() { return codec_->getControl(2, 0); }
    uint32_t samples() {
        uint32_t n = 0;
        track_->getSampleCount(&n);
        return n;
    }
    uint64_t sampleTime(uint32_t n) {
        uint64_t t = 0;
        track_->getSampleTime(n, &t);
        return t;
    }
    // Samples are numbered from 1, as the track counts them. Reads sample n into a buffer of its
    // exact size, stamps the buffer with the sample's time and queues it on the input pin.
    void put(uint32_t n) {
        uint32_t size = 0, got = 0;
        ASSERT_EQ(track_->getSampleSize(n, &size), 0);
        CBufferElem* e = nullptr;
        CIOStrmPin::allocateBufferElem(&e, static_cast<int>(size));
        ASSERT_EQ(track_->readSample(n, size, &got, e->data()), 0);
        e->desc().setTimestamp(sampleTime(n));
        in_->put(e);
    }
    // Feeds samples first..last, then (optionally) the end of input, collecting every picture.
    std::vector<Picture> run(uint32_t first, uint32_t last, bool end, std::vector<Picture>* second = nullptr) {
        std::vector<Picture> pictures;
        // One decode step followed by draining, so pictures are collected in output order after
        // each input sample. The second pin is drained only when both a second vector and that pin
        // exist.
        auto collect = [&] {
            int flag = 1;
            codec_->decode(&flag);
            drain(out_, pictures);
            if (second && yuv_)
                drain(yuv_, *second);
        };
        for (uint32_t n = first; n <= last; ++n) {
            put(n);
            collect();
        }
        // After the end of input the codec may still hand out held pictures, so steps continue
        // while its status stays 0.
        if (end) {
            in_->setEndOfInput();
            while (codec_->getStatus() == 0)
                collect();
        }
        return pictures;
    }
    // Takes buffers until the pin returns none. Each buffer's description and bytes are copied
    // into a Picture, and the buffer is given back before the next one is taken.
    static void drain(COutStrmPin* pin, std::vector<Picture>& into) {
        CBufferElem* e = nullptr;
        for (pin->take(&e); e; pin->take(&e)) {
            CVidStreamPayloadDesc* d = nullptr;
            CIOStrmPin::getDesc(e, &d);
            into.push_back({d->getTimestamp(), d->getWidth(), d->getHeight(), d->isNotDisplayable() != 0,
                            std::vector<uint8_t>(e->data(), e->data() + e->size())});
            pin->giveBack(e);
        }
    }

    // These members are public so that tests can drive the codec and pins directly, as the
    // output-code, damaged-input and header tests do.
    bool codeAccepted = false;
    bool ready = false;
    Mpeg4CodecIf* codec_ = nullptr;
    CInStrmPin* in_ = nullptr;
    COutStrmPin* out_ = nullptr;
    COutStrmPin* yuv_ = nullptr;

private:
    CMp4File* file_ = nullptr;
    CMp4Track* track_ = nullptr;
};

// Concatenates picture bytes in order, which matches the layout of the CLI's rawvideo output for
// the same frames.
std::vector<uint8_t> joined(const std::vector<Picture>& pictures) {
    std::vector<uint8_t> all;
    for (const Picture& p : pictures)
        all.insert(all.end(), p.bytes.begin(), p.bytes.end());
    return all;
}

// The reference decode uses ffmpeg with bit-exact flags, one thread and only the first video
// stream. Passthrough timing keeps every decoded frame as it is, and raw frames are written to
// stdout in pixFmt. filter is placed before the scaler flags and carries frame limits or a -vf
// chain.
std::vector<uint8_t> cliDecode(const std::string& file, const std::string& pixFmt, const std::string& filter = "") {
    return fixtures::bytes("ffmpeg -v error -flags +bitexact -threads 1 -export_side_data venc_params -i '" + fixtures::media(file) +
                           "' -map 0:v:0 -fps_mode passthrough " + filter + " -sws_flags bilinear+bitexact+accurate_rnd"
                           " -f rawvideo -pix_fmt " + pixFmt + " - 2>/dev/null");
}

class EveryVideoFixture : public ::testing::TestWithParam<const char*> {};

// Output code 100 must give exactly the CLI's yuv420p frames. There must be one picture per
// sample, carrying that sample's timestamp, once the end of input has flushed every held picture.
TEST_P(EveryVideoFixture, PicturesEqualTheCliDecodeWithTimestampsCarried) {
    Decoder d(GetParam(), 100);
    ASSERT_TRUE(d.ready);
    const uint32_t n = d.samples();
    const std::vector<Picture> pictures = d.run(1, n, true);
    ASSERT_EQ(pictures.size(), n);
    for (uint32_t i = 0; i < n; ++i)
        EXPECT_EQ(pictures[i].time, d.sampleTime(i + 1)) << "picture " << i;
    const std::vector<uint8_t> ours = joined(pictures);
    const std::vector<uint8_t> cli = cliDecode(GetParam(), "yuv420p");
    ASSERT_EQ(ours.size(), cli.size());
    EXPECT_TRUE(ours == cli);
    // Decoding is reproducible.
    Decoder again(GetParam(), 100);
    // A second decoder over the same file must produce the same bytes, compared here by MD5
    // digest.
    EXPECT_EQ(fixtures::md5(ours.data(), ours.size()), fixtures::md5(joined(again.run(1, n, true)).data(), ours.size()));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, EveryVideoFixture,
                         ::testing::Values("mp4v_aac.mp4", "h263_amrnb.3gp", "h263_amrwb.3gp", "video_only.mp4",
                                           "quant.mp4", "sar.mp4"));

// Every output code on real pictures: the usual fast conversion stays within 3 of the accurate
// one on every byte, alpha is opaque, the I420 copy is exact, and a picture written straight
// into a buffer at a padded pitch gives the same rows as its bytes, padding untouched.
struct CodeCase {
    const char* file;
    int code;
    const char* pixFmt;
    int bytesPerPixel;
};

// Lets gtest name a failing parameter by its file and code rather than by raw bytes.
void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.file << " code " << c.code; }

class EveryOutputCode : public ::testing::TestWithParam<CodeCase> {};

TEST_P(EveryOutputCode, WithinThreeOfTheAccurateConversion) {
    const CodeCase& c = GetParam();
    // At most twelve samples are decoded, fewer if the track is shorter.
    constexpr uint32_t kPictures = 12;
    Decoder d(c.file, c.code, 0, true);
    ASSERT_TRUE(d.ready);
    std::vector<uint8_t> ours, i420;
    std::vector<uint64_t> oursTimes, i420Times;
    int width = 0, height = 0;
    // Counts main pictures checked through writePicture; the test requires every main picture to
    // be checked, so this must equal the picture count.
    int pitchChecked = 0;
    auto take = [&](COutStrmPin* pin, std::vector<uint8_t>& into, bool main) {
        CBufferElem* e = nullptr;
        for (pin->take(&e); e; pin->take(&e)) {
            CVidStreamPayloadDesc* desc = nullptr;
            CIOStrmPin::getDesc(e, &desc);
            width = desc->getWidth();
            height = desc->getHeight();
            (main ? oursTimes : i420Times).push_back(desc->getTimestamp());
            // A main buffer holds width*height*bytesPerPixel bytes and an I420 buffer holds
            // width*height*3/2. At 176x144 that is 101376 bytes for BGRA and 38016 for I420.
            EXPECT_EQ(e->size(), width * height * (main ? c.bytesPerPixel : 1) * (main ? 2 : 3) / 2);
            if (main && e->deferred()) {
                // Straight into a renderer-like buffer: rows at a pitch 12 bytes wider.
                const int row = width * c.bytesPerPixel, pitch = row + 12;
                // The buffer is filled with 0xA5 first, so any write past a row's width shows up
                // as a changed padding byte. For example, 176 pixels of BGR24 give a row of 528
                // bytes and a pitch of 540.
                std::vector<uint8_t> padded(static_cast<size_t>(pitch) * height, 0xA5);
                EXPECT_TRUE(e->writePicture(padded.data(), pitch));
                EXPECT_TRUE(e->deferred()) << "writing it out must not keep a copy";
                for (int y = 0; y < height; ++y) {
                    ASSERT_EQ(0, std::memcmp(padded.data() + static_cast<size_t>(y) * pitch,
                                             e->data() + static_cast<size_t>(y) * row, row))
                        << "row " << y;
                    for (int k = row; k < pitch; ++k)
                        ASSERT_EQ(padded[static_cast<size_t>(y) * pitch + k], 0xA5) << "padding of row " << y;
                }
                ++pitchChecked;
            }
            into.insert(into.end(), e->data(), e->data() + e->size());
            pin->giveBack(e);
        }
    };
    // Both pins are drained after each decode, which keeps main and I420 pictures in step; their
    // timestamps are compared afterwards.
    for (uint32_t n = 1; n <= kPictures && n <= d.samples(); ++n) {
        d.put(n);
        int flag = 1;
        d.codec_->decode(&flag);
        take(d.out_, ours, true);
        take(d.yuv_, i420, false);
    }
    // Counts pictures from the main bytes: 12 BGRA pictures of 176x144 give 1216512 / 101376 = 12.
    // width and height come from the last picture taken, so all pictures are assumed to share one
    // size.
    const uint32_t got = static_cast<uint32_t>(ours.size() / (static_cast<size_t>(width) * height * c.bytesPerPixel));
    ASSERT_GT(got, 0u);
    EXPECT_EQ(pitchChecked, static_cast<int>(got));
    // The decoded pictures are exactly the CLI's.
    std::vector<uint8_t> planar = cliDecode(c.file, "yuv420p", "-frames:v " + std::to_string(got));
    // Exact equality of the I420 copy with the CLI's first got frames shows the decoding is right.
    // Any difference left in the main output therefore comes from the conversion.
    ASSERT_TRUE(i420 == planar);
    EXPECT_EQ(oursTimes, i420Times);
    // The accurate conversion of those pictures: BT.601 studio range in double precision,
    // rounded once, each chroma sample for its 2 x 2 pixels (the siting every fast path uses).
    const size_t lumaSize = static_cast<size_t>(width) * height;
    // One I420 frame is the luma plane plus two chroma planes of rounded-up half width and height.
    // At 176x144 that is 25344 + 2*88*72 = 38016 bytes.
    const size_t frameSize = lumaSize + 2 * static_cast<size_t>((width + 1) / 2) * ((height + 1) / 2);
    const int cw = (width + 1) / 2;
    // Clamps to 0..255 and then rounds once to the nearest integer.
    auto clip = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0))); };
    int worst = 0;
    size_t over = 0, at = 0;
    for (uint32_t n = 0; n < got; ++n) {
        const uint8_t* yp = i420.data() + n * frameSize;
        const uint8_t* up = yp + lumaSize;
        const uint8_t* vp = up + static_cast<size_t>(cw) * ((height + 1) / 2);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int Y = yp[static_cast<size_t>(y) * width + x];
                const int U = up[static_cast<size_t>(y / 2) * cw + x / 2];
                const int V = vp[static_cast<size_t>(y / 2) * cw + x / 2];
                std::vector<int> want;
                // For code 150 each pixel gives two bytes: Y, then U on even columns and V on odd
                // ones, in yuyv422 order. Other codes give blue, green and red from BT.601
                // coefficients, with 255 alpha added for code 145. For example, Y 235 with U and V
                // at 128 gives l = 1.164383*219, about 255.0, so white is 255,255,255.
                if (c.code == 150) {
                    want = {Y, (x & 1) ? V : U};
                } else {
                    const double l = 1.164383 * (Y - 16);
                    const int r = clip(l + 1.596027 * (V - 128));
                    const int g = clip(l - 0.391762 * (U - 128) - 0.812968 * (V - 128));
                    const int b = clip(l + 2.017232 * (U - 128));
                    want = {b, g, r};
                    if (c.code == 145)
                        want.push_back(255);
                }
                // at walks the main output byte by byte in pixel order, so it must stay in step
                // with ours. worst keeps the largest difference, and over counts the bytes beyond
                // 3 for the failure message.
                for (int k = 0; k < c.bytesPerPixel; ++k, ++at) {
                    const int diff = std::abs(int(ours[at]) - want[static_cast<size_t>(k)]);
                    worst = std::max(worst, diff);
                    over += diff > 3;
                }
            }
    }
    EXPECT_LE(worst, 3) << over << " bytes differ by more than 3";
    if (c.code == 145) {   // no shape is decoded: every pixel opaque, set by the conversion itself
        for (size_t i = 3; i < ours.size(); i += 4)
            ASSERT_EQ(ours[i], 255) << "byte " << i;
    }
    // Adds the largest difference to the test's report.
    RecordProperty("worst", worst);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EveryOutputCode,
    ::testing::Values(CodeCase{"mp4v_aac.mp4", 150, "yuyv422", 2}, CodeCase{"mp4v_aac.mp4", 144, "bgr24", 3},
                      CodeCase{"mp4v_aac.mp4", 145, "bgra", 4}, CodeCase{"bench_640.mp4", 150, "yuyv422", 2},
                      CodeCase{"bench_640.mp4", 144, "bgr24", 3}, CodeCase{"bench_640.mp4", 145, "bgra", 4},
                      CodeCase{"quant.mp4", 144, "bgr24", 3}, CodeCase{"quant.mp4", 145, "bgra", 4},
                      CodeCase{"h263_amrnb.3gp", 144, "bgr24", 3}, CodeCase{"h263_amrnb.3gp", 145, "bgra", 4},
                      CodeCase{"sar.mp4", 150, "yuyv422", 2}, CodeCase{"video_only.mp4", 145, "bgra", 4}),
    [](const auto& info) {
        // Parameter names may hold only letters, digits and underscores, so every other character
        // becomes an underscore; mp4v_aac.mp4 with 150 becomes mp4v_aac_mp4_150.
        std::string name = std::string(info.param.file) + "_" + std::to_string(info.param.code);
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// Each listed code must be refused by setOutputCode, and a refused code leaves the decoder not
// ready.
TEST(Videxa, RefusesCodesWithoutALayout) {
    for (int code : {0, 101, 102, 140, 141, 142, 143, 146, 999}) {
        Decoder d("mp4v_aac.mp4", code);
        EXPECT_FALSE(d.codeAccepted) << code;
        EXPECT_FALSE(d.ready) << code;
    }
}

// Once all 50 samples and the end of input are through, setStartTime must reset both the codec
// status and the output pin's end flag. Decoding can then resume, and the restarted pictures must
// match the first pass byte for byte.
TEST(Videxa, StartTimeRestartsDecodingAfterASeekAndAfterTheEnd) {
    Decoder d("mp4v_aac.mp4", 100);
    ASSERT_TRUE(d.ready);
    const std::vector<Picture> all = d.run(1, 50, true);
    ASSERT_EQ(all.size(), 50u);
    EXPECT_NE(d.codec_->getStatus(), 0);
    EXPECT_NE(d.out_->isAtEnd(), 0);
    // After the end: back to the sync sample 21 (time 20); pictures equal the sequential ones.
    d.control()->setStartTime(20);
    EXPECT_EQ(d.codec_->getStatus(), 0);
    EXPECT_EQ(d.out_->isAtEnd(), 0);
    std::vector<Picture> again = d.run(21, 30, false);
    ASSERT_EQ(again.size(), 10u);
    for (size_t i = 0; i < again.size(); ++i) {
        // again[i] comes from sample 21+i, whose first-pass picture is all[20+i] because all is
        // indexed from sample 1.
        EXPECT_EQ(again[i].time, all[20 + i].time);
        EXPECT_TRUE(again[i].bytes == all[20 + i].bytes) << i;
        EXPECT_FALSE(again[i].notDisplayable);
    }
    // Mid-way, without the end: waiting input is dropped and decoding restarts at sample 11.
    d.put(40);
    d.control()->setStartTime(10);
    // setStartTime empties the input pin, so sample 40, queued just before, never reaches the
    // decoder.
    EXPECT_EQ(d.in_->getCount(), 0);
    again = d.run(11, 13, false);
    ASSERT_EQ(again.size(), 3u);
    // again[2] comes from sample 13, which the first pass stored at all[12].
    EXPECT_TRUE(again[2].bytes == all[12].bytes);
    // Starting inside a group of pictures marks the pictures as not displayable until a sync one.
    d.control()->setStartTime(14);
    again = d.run(15, 21, false);
    ASSERT_EQ(again.size(), 7u);
    // Sample 15 follows a start inside a group, so its picture is flagged. The seventh picture is
    // sample 21, the sync sample, so it is displayable again.
    EXPECT_TRUE(again[0].notDisplayable);
    EXPECT_FALSE(again[6].notDisplayable);
}

// The aspect ratio, picture size and alpha flag must be known right after init, before any sample
// is decoded. sar.mp4 is expected to report 12:11 and the other fixtures 1:1.
TEST(Videxa, AspectIsKnownBeforeTheFirstPicture) {
    struct Case {
        const char* file;
        unsigned num, den;
    };
    for (const Case& c : {Case{"sar.mp4", 12, 11}, Case{"mp4v_aac.mp4", 1, 1}, Case{"h263_amrnb.3gp", 1, 1}}) {
        Decoder d(c.file, 150);
        ASSERT_TRUE(d.ready) << c.file;
        unsigned num = 0, den = 0, third = 7;
        d.control()->getAspect(&num, &den, &third);
        EXPECT_EQ(num, c.num) << c.file;
        EXPECT_EQ(den, c.den) << c.file;
        int w = 0, h = 0;
        d.control()->getPictureSize(&w, &h);
        EXPECT_EQ(w, 176);
        EXPECT_EQ(h, 144);
        int alpha = 1;
        EXPECT_EQ(d.control()->getAlpha(&alpha), 0);
        EXPECT_EQ(alpha, 0);
    }
}

// Counts the positions whose bytes differ. Vectors of different sizes count as wholly different,
// at the larger size.
size_t differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size())
        return std::max(a.size(), b.size());
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        n += a[i] != b[i];
    return n;
}

// Sum of luma steps across the 8-pixel block edges, against the steps inside the blocks.
double blockiness(const std::vector<uint8_t>& y, int w, int h) {
    // Sums steps at columns that are multiples of 8 separately from the other steps. It divides
    // the first sum by w/8 and the second by w - w/8, which is 44 and 308 for width 352, then
    // takes the ratio. A higher value means block edges stand out more against the texture inside
    // the blocks.
    double edge = 0, inner = 0;
    for (int r = 0; r < h; ++r)
        for (int x = 1; x < w; ++x) {
            const int step = std::abs(y[r * w + x] - y[r * w + x - 1]);
            (x % 8 == 0 ? edge : inner) += step;
        }
    return (edge / (w / 8)) / (inner / (w - w / 8));
}

// Post filter modes 3 and 4 are compared with no filter on quant.mp4. Filtering must change every
// picture and cut blockiness by more than 10%, and modes 3 and 4 must agree on all but 0.1% of
// bytes.
TEST(Videxa, PostFilterUsesTheQuantisersOfEachPicture) {
    Decoder plain("quant.mp4", 100, 0);
    Decoder filtered("quant.mp4", 100, 3);
    Decoder automatic("quant.mp4", 100, 4);
    const auto a = plain.run(1, 5, false), b = filtered.run(1, 5, false), c = automatic.run(1, 5, false);
    ASSERT_EQ(a.size(), 5u);
    ASSERT_EQ(b.size(), 5u);
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_FALSE(a[i].bytes == b[i].bytes);
        EXPECT_LT(differing(b[i].bytes, c[i].bytes), b[i].bytes.size() / 1000);
        // The first 352*288 bytes of a code-100 picture are its luma plane, which is all the
        // blockiness measure reads.
        const std::vector<uint8_t> ya(a[i].bytes.begin(), a[i].bytes.begin() + 352 * 288);
        const std::vector<uint8_t> yb(b[i].bytes.begin(), b[i].bytes.begin() + 352 * 288);
        EXPECT_LT(blockiness(yb, 352, 288), blockiness(ya, 352, 288) * 0.9) << i;
    }
    // The same filter chain as the CLI's post-processing filter fed with the same quantisers.
    const std::vector<uint8_t> cli = cliDecode("quant.mp4", "yuv420p", "-frames:v 5 -vf 'pp=hb|a/vb|a/dr|a'");
    // (the filter's own working memory makes a few pixels differ between two contexts).
    EXPECT_LT(differing(joined(b), cli), cli.size() / 1000);
    // Switching the filter off on the way gives the plain pictures again.
    filtered.control()->setPostFilter(PF_NONE);
    // Seeded with a different mode so the check shows that getPostFilter really wrote PF_NONE.
    PostfilterMode mode = PF_BOTH;
    filtered.control()->getPostFilter(&mode);
    EXPECT_EQ(mode, PF_NONE);
    // Both decoders have taken five samples, so sample 6 finds them at the same point, and with
    // the filter off the pictures must match exactly.
    const auto d = filtered.run(6, 6, false);
    const auto e = plain.run(6, 6, false);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_TRUE(d[0].bytes == e[0].bytes);
}

// Twenty buffers of pseudo-random bytes, sized 3, 40, 77 and so on up to 706, must not stop the
// codec: its status stays 0. Any picture it still emits must have the two bytes per pixel of code
// 150.
TEST(Videxa, DamagedAccessUnitsAreSkipped) {
    Decoder d("mp4v_aac.mp4", 150);
    ASSERT_TRUE(d.ready);
    for (int i = 0; i < 20; ++i) {
        CBufferElem* e = nullptr;
        CIOStrmPin::allocateBufferElem(&e, 37 * i + 3);
        for (int k = 0; k < e->size(); ++k)
            e->data()[k] = static_cast<uint8_t>(k * 131 + i);
        d.in_->put(e);
        int flag = 1;
        d.codec_->decode(&flag);
    }
    EXPECT_EQ(d.codec_->getStatus(), 0);
    std::vector<Picture> pictures;
    Decoder::drain(d.out_, pictures);
    for (const Picture& p : pictures)
        EXPECT_EQ(p.bytes.size(), static_cast<size_t>(p.width) * p.height * 2);
    // A sync picture gets decoding back on track.
    d.control()->setStartTime(0);
    EXPECT_EQ(d.run(1, 3, false).size(), 3u);
}

// A stream's own header may announce another picture size than its configuration: up to twice
// the announced width and height decodes at the stream's size, a far larger one is refused (it
// would cost seconds per picture) without failing the decoder. The fixture announces 176x144.
TEST(Videxa, PicturesFarLargerThanAnnouncedAreRefused) {
    // shown is true for sizes up to twice the announced 176x144 on each side; 704x576 is four
    // times each side.
    struct Case { const char* size; int width, height; bool shown; };
    const Case cases[] = {
        {"176x144", 176, 144, true},
        {"352x288", 352, 288, true},
        {"704x576", 704, 576, false},
        {"1280x720", 1280, 720, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        Decoder d("mp4v_aac.mp4", 150);
        ASSERT_TRUE(d.ready);
        // One sync picture with its own sequence and layer headers, as ffmpeg writes a raw stream.
        const std::vector<uint8_t> unit = fixtures::bytes(
            std::string("ffmpeg -v error -f lavfi -i testsrc=size=") + c.size +
            ":rate=25 -frames:v 1 -c:v mpeg4 -flags +bitexact -f m4v - 2>/dev/null");
        // Makes sure ffmpeg produced a stream before it is fed to the decoder.
        ASSERT_GT(unit.size(), 100u);
        CBufferElem* e = nullptr;
        ASSERT_EQ(CIOStrmPin::allocateBufferElem(&e, static_cast<int>(unit.size())), 0);
        std::memcpy(e->data(), unit.data(), unit.size());
        e->desc().setTimestamp(0);
        d.in_->put(e);
        // End of input follows the single unit, so the loop below stops once the codec reports it
        // is done; ten steps bound the loop if it never does.
        d.in_->setEndOfInput();
        std::vector<Picture> pictures;
        for (int i = 0; i < 10 && d.codec_->getStatus() == 0; ++i) {
            int flag = 1;
            d.codec_->decode(&flag);
            Decoder::drain(d.out_, pictures);
        }
        EXPECT_EQ(d.codec_->getStatus(), 1) << "the decoder ends its input rather than failing";
        if (c.shown) {
            ASSERT_EQ(pictures.size(), 1u);
            EXPECT_EQ(pictures[0].width, c.width);
            EXPECT_EQ(pictures[0].height, c.height);
        } else {
            EXPECT_TRUE(pictures.empty());
        }
    }
}

// A stream's own layer header far beyond the announced size is refused before libavcodec sizes
// its tables for it, and so are the pictures under it, until a header of an acceptable size.
// Allocations are limited to 1 MB meanwhile: tables sized for 2048x1152 pictures would not fit,
// and failing to make them would fail the decoder.
TEST(Videxa, AFarLargerLayerHeaderIsRefusedBeforeTheDecoderSizesItsTables) {
    // -g 1 makes every encoded picture a sync picture.
    auto unit = [](const char* size, int pictures) {
        return fixtures::bytes(std::string("ffmpeg -v error -f lavfi -i testsrc=size=") + size + ":rate=25 -frames:v " +
                               std::to_string(pictures) + " -g 1 -c:v mpeg4 -flags +bitexact -f m4v - 2>/dev/null");
    };
    const std::vector<uint8_t> big = unit("2048x1152", 1), small = unit("176x144", 1);
    ASSERT_GT(big.size(), 100u);
    ASSERT_GT(small.size(), 100u);
    // The big stream's header, then a picture with no header of its own (the small stream's
    // picture with the headers cut off), then the small stream whole.
    size_t vop = 0;
    // Looks for 00 00 01 B6, the MPEG-4 picture (VOP) start code. bare then starts at the small
    // stream's first picture, without the sequence and layer headers in front of it.
    while (vop + 3 < small.size() && !(small[vop] == 0 && small[vop + 1] == 0 && small[vop + 2] == 1 && small[vop + 3] == 0xB6))
        ++vop;
    ASSERT_LT(vop + 3, small.size());
    const std::vector<uint8_t> bare(small.begin() + static_cast<std::ptrdiff_t>(vop), small.end());

    Decoder d("mp4v_aac.mp4", 150);
    ASSERT_TRUE(d.ready);
    uint64_t time = 0;
    // Timestamps 0, 1 and 2 label big, bare and small, so a picture at time 2 can only come from
    // the small stream whole.
    for (const std::vector<uint8_t>* u : {&big, &bare, &small}) {
        CBufferElem* e = nullptr;
        ASSERT_EQ(CIOStrmPin::allocateBufferElem(&e, static_cast<int>(u->size())), 0);
        std::memcpy(e->data(), u->data(), u->size());
        e->desc().setTimestamp(time++);
        d.in_->put(e);
    }
    d.in_->setEndOfInput();
    std::vector<Picture> pictures;
    // Caps libavutil allocations at 1 MiB (1 << 20 bytes) while decoding, and restores INT_MAX
    // straight afterwards so that later tests are unaffected.
    av_max_alloc(1 << 20);
    for (int i = 0; i < 10 && d.codec_->getStatus() == 0; ++i) {
        int flag = 1;
        d.codec_->decode(&flag);
        Decoder::drain(d.out_, pictures);
    }
    av_max_alloc(INT_MAX);
    EXPECT_EQ(d.codec_->getStatus(), 1) << "the decoder ends its input rather than failing";
    ASSERT_EQ(pictures.size(), 1u);
    // Neither the big header nor the bare picture under it yields a picture, so the only one is
    // the small stream's.
    EXPECT_EQ(pictures[0].time, 2u);
    EXPECT_EQ(pictures[0].width, 176);
    EXPECT_EQ(pictures[0].height, 144);
}

}  // namespace

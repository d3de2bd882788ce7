/*
 * Tests the MP4 and 3GP reader against what the ffmpeg and ffprobe CLIs report for fixture files:
 * sample counts, sizes, decode and presentation times, MD5s of sample bytes, sync samples and
 * decoder configurations. Further tests cover presentation lookups with B-frames, seek lookups and
 * durations, and the text metadata built from tagged or asset boxes, using files generated by
 * ffmpeg and one patched in place. Damaged files must be refused. Each test runs createInstance,
 * open, getTrack, then releaseTrack and destroyInstance; reader calls return 0 on success, and
 * tracks and samples are counted from 1.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/boxexa/CMp4File.h"
#include "tests/fixtures/media/MediaFixtures.h"

namespace {

// One framemd5 line of the ffmpeg CLI, plus the key flag ffprobe reports for the same packet.
struct Packet {
    int64_t dts;
    int64_t pts;        // decode time plus composition offset, before any edit
    uint32_t size;
    std::string md5;
    bool key;
};

// extradataSize stays 0 and extradataMd5 empty when the track has no decoder configuration.
struct Reference {
    std::vector<Packet> packets;
    uint32_t extradataSize = 0;
    std::string extradataMd5;
};

// What the ffmpeg CLI reads from one track: every packet's time (as stored: -copyts keeps the CLI
// from moving the first to 0), size and bytes, and the track's decoder configuration.
Reference reference(const std::string& file, int stream) {
    // The two outputs are paired line by line: each packet line takes the next flags line, so both
    // tools must list the same packets in the same order.
    Reference ref;
    const std::string idx = std::to_string(stream);
    std::istringstream md5s(fixtures::run("ffmpeg -v error -ignore_editlist 1 -copyts -i '" + file + "' -map 0:" + idx +
                                          " -c copy -f framemd5 - 2>/dev/null"));
    std::istringstream flags(fixtures::run("ffprobe -v error -ignore_editlist 1 -select_streams " + idx +
                                           " -show_entries packet=flags -of csv=p=0 '" + file + "'"));
    std::string line;
    while (std::getline(md5s, line)) {
        if (line.rfind("#extradata 0,", 0) == 0) {
            // Skips the 13 characters of "#extradata 0,", leaving the size, a comma and the MD5.
            std::istringstream s(line.substr(13));
            char comma;
            s >> ref.extradataSize >> comma >> ref.extradataMd5;
            continue;
        }
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream s(line);
        Packet p{};
        int streamIndex;
        int64_t pts, dur;
        char c;
        // Fields are stream, dts, pts, duration, size and MD5, each comma swallowed by c; the
        // duration is read and dropped.
        s >> streamIndex >> c >> p.dts >> c >> pts >> c >> dur >> c >> p.size >> c >> p.md5;
        p.pts = pts;
        std::string f;
        std::getline(flags, f);
        // A flags field starting with K marks a key packet.
        p.key = !f.empty() && f[0] == 'K';
        ref.packets.push_back(p);
    }
    return ref;
}

// kind is compared with CMp4Track::kVideo for video; editStart and dtsShift are subtracted from or
// added to the CLI's times before comparison.
struct TrackCase {
    const char* file;
    uint32_t track;
    uint32_t kind;
    uint32_t type;
    uint32_t timeScale;
    int width, height;      // video
    uint32_t rate;          // audio
    int64_t editStart = 0;  // media time of the edit list's first edit
    int64_t dtsShift = 0;   // how far libavformat moves decode times back for negative offsets
};

// Names each parameter case in test output by file and track.
void PrintTo(const TrackCase& c, std::ostream* os) { *os << c.file << " track " << c.track; }

class TrackTable : public ::testing::TestWithParam<TrackCase> {};

TEST_P(TrackTable, SamplesMatchWhatFfmpegReads) {
    const TrackCase& c = GetParam();
    const std::string path = fixtures::media(c.file);
    CMp4File* file = nullptr;
    ASSERT_EQ(CMp4File::createInstance(&file), 0);
    ASSERT_EQ(file->open(path.c_str(), 0, 0), 0);
    CMp4Track* track = nullptr;
    ASSERT_EQ(file->getTrack(c.track, &track), 0);

    uint32_t v = 0;
    ASSERT_EQ(track->getKind(&v), 0);
    EXPECT_EQ(v, c.kind);
    ASSERT_EQ(track->getObjectType(&v), 0);
    EXPECT_EQ(v, c.type);
    ASSERT_EQ(track->getTimeScale(&v), 0);
    EXPECT_EQ(v, c.timeScale);
    // For audio, getAmrParamB is expected to give the track's sample rate.
    if (c.kind == CMp4Track::kVideo) {
        int16_t w = 0, h = 0;
        track->getPictureSize(&w, &h);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
    } else {
        uint32_t rate = 0;
        track->getAmrParamB(&rate);
        EXPECT_EQ(rate, c.rate);
    }

    // The CLI counts streams from 0, the reader tracks from 1.
    const Reference ref = reference(path, static_cast<int>(c.track - 1));
    const std::string probed = fixtures::run("ffprobe -v error -ignore_editlist 1 -count_packets -select_streams " +
                                             std::to_string(c.track - 1) +
                                             " -show_entries stream=nb_read_packets -of csv=p=0 '" + path + "'");
    uint32_t count = 0;
    ASSERT_EQ(track->getSampleCount(&count), 0);
    // Only the first output line is compared, since ffprobe ends with a line break.
    EXPECT_EQ(std::to_string(count), probed.substr(0, probed.find_first_of("\r\n")));
    // Equal counts keep the indexing into ref.packets below in range.
    ASSERT_EQ(count, ref.packets.size());
    ASSERT_GT(count, 0u);

    uint32_t configLength = 0;
    ASSERT_EQ(track->getConfigLength(1, &configLength), 0);
    EXPECT_EQ(configLength, ref.extradataSize);
    if (configLength) {
        std::vector<uint8_t> config(configLength);
        uint32_t got = 0;
        ASSERT_EQ(track->getConfig(1, configLength, &got, config.data()), 0);
        EXPECT_EQ(fixtures::md5(config.data(), got), ref.extradataMd5);
        // A buffer one byte short must be refused.
        EXPECT_NE(track->getConfig(1, configLength - 1, &got, config.data()), 0) << "buffer too small";
    }

    // Read backwards: reading by offset must not depend on the order.
    std::vector<uint8_t> buf;
    // Counts down from count to 1; count is above 0, so n never wraps.
    for (uint32_t n = count; n >= 1; --n) {
        const Packet& p = ref.packets[n - 1];
        uint32_t size = 0;
        uint64_t time = 0;
        ASSERT_EQ(track->getSampleSize(n, &size), 0);
        ASSERT_EQ(size, p.size) << "sample " << n;
        ASSERT_EQ(track->getSampleTime(n, &time), 0);
        // For the negative-offset fixture libavformat moves decode times back by one, so the
        // reader's times are one ahead of the CLI's.
        EXPECT_EQ(static_cast<int64_t>(time), p.dts + c.dtsShift) << "sample " << n;
        buf.assign(size, 0);
        uint32_t got = 0;
        ASSERT_EQ(track->readSample(n, size, &got, buf.data()), 0);
        EXPECT_EQ(fixtures::md5(buf.data(), got), p.md5) << "sample " << n;
        uint32_t sync = 0;
        ASSERT_EQ(track->getSyncSampleAt(time, &sync), 0);
        // A key sample is its own sync sample; any other maps to an earlier one.
        if (p.key)
            EXPECT_EQ(sync, n);
        else
            EXPECT_LT(sync, n);
        uint32_t at = 0;
        ASSERT_EQ(track->getSampleAtTime(time, &at), 0);
        // Decode time leads back to the same sample, so no two samples share one.
        EXPECT_EQ(at, n);

        // Shown at the composition time, counted from where the edit list starts; every
        // picture has its own presentation time and decoding from its sync sample reaches it.
        uint64_t shown = 0;
        ASSERT_EQ(track->getSamplePresentationTime(n, &shown), 0);
        // For mp4v_bframes.mp4 the edit starts at media time 1, so the sample whose stored pts is
        // 1 is shown at 0.
        EXPECT_EQ(static_cast<int64_t>(shown), p.pts - c.editStart) << "sample " << n;
        ASSERT_EQ(track->getSampleAtPresentationTime(shown, &at), 0);
        EXPECT_EQ(at, n) << "sample " << n;
        ASSERT_EQ(track->getSyncSampleFor(n, &sync), 0);
        EXPECT_LE(sync, n);
        // Decoding from the sync sample must start at a key packet shown no later.
        EXPECT_TRUE(ref.packets[sync - 1].key) << "sample " << n;
        EXPECT_LE(ref.packets[sync - 1].pts, p.pts) << "sample " << n;
    }
    uint32_t size = 0;
    // Only 1 to count are valid sample numbers.
    EXPECT_NE(track->getSampleSize(count + 1, &size), 0);
    EXPECT_NE(track->getSampleSize(0, &size), 0);
    file->releaseTrack(track);
    file->close();
    CMp4File::destroyInstance(&file);
}

// Audio rows give 0 for width and height, video rows 0 for rate; the mp4v_bframes row sets
// editStart to 1 and the negcts row sets dtsShift to 1.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, TrackTable,
    ::testing::Values(TrackCase{"mp4v_aac.mp4", 1, 1, 1, 25, 176, 144, 0},
                      TrackCase{"mp4v_aac.mp4", 2, 2, 2, 44100, 0, 0, 44100},
                      TrackCase{"h263_amrnb.3gp", 1, 1, 4, 30000, 176, 144, 0},
                      TrackCase{"h263_amrnb.3gp", 2, 2, 6, 8000, 0, 0, 8000},
                      TrackCase{"h263_amrwb.3gp", 1, 1, 4, 2997, 176, 144, 0},
                      TrackCase{"h263_amrwb.3gp", 2, 2, 5, 16000, 0, 0, 16000},
                      TrackCase{"audio_only.mp4", 1, 2, 2, 22050, 0, 0, 22050},
                      TrackCase{"video_only.mp4", 1, 1, 1, 30000, 352, 288, 0},
                      TrackCase{"two_tracks.mp4", 2, 1, 1, 25, 128, 96, 0},
                      TrackCase{"two_tracks.mp4", 4, 2, 2, 22050, 0, 0, 22050},
                      TrackCase{"mp4v_bframes.mp4", 1, 1, 1, 25, 176, 144, 0, 1},
                      TrackCase{"mp4v_bframes_negcts.mp4", 1, 1, 1, 25, 176, 144, 0, 0, 1}));

// Decode order I0 P3 B1 B2 P6 B4 B5 P9 B7 B8 I12 B10 B11 ...: B10 and B11 follow the second sync
// sample but are shown before it, so they are decoded from the first.
TEST(Boxexa, PresentationLookupsWithBFrames) {
    CMp4File* file = nullptr;
    CMp4File::createInstance(&file);
    ASSERT_EQ(file->open(fixtures::media("mp4v_bframes.mp4").c_str(), 0, 0), 0);
    CMp4Track* video = nullptr;
    ASSERT_EQ(file->getTrack(1, &video), 0);
    struct Case {
        uint64_t time;      // presentation time in 1/25 s
        uint32_t sample;    // the sample on show then
        uint32_t sync;      // where decoding starts for it
    };
    // At 12 the picture shown is I12, eleventh in decode order, so its own sync; times past the
    // end keep the last picture shown, sample 98.
    for (const Case& c : {Case{0, 1, 1}, Case{1, 3, 1}, Case{2, 4, 1}, Case{3, 2, 1}, Case{9, 8, 1},
                          Case{10, 12, 1}, Case{11, 13, 1}, Case{12, 11, 11}, Case{13, 15, 11},
                          Case{42, 41, 35}, Case{99, 98, 95}, Case{100000, 98, 95}}) {
        SCOPED_TRACE(testing::Message() << "time " << c.time);
        uint32_t n = 0, sync = 0;
        ASSERT_EQ(video->getSampleAtPresentationTime(c.time, &n), 0);
        EXPECT_EQ(n, c.sample);
        ASSERT_EQ(video->getSyncSampleFor(n, &sync), 0);
        EXPECT_EQ(sync, c.sync);
    }
    uint64_t t = 0;
    EXPECT_NE(video->getSamplePresentationTime(0, &t), 0);
    // The track has 100 samples, so 0 and 101 are out of range.
    EXPECT_NE(video->getSamplePresentationTime(101, &t), 0);
    uint32_t n = 0;
    EXPECT_NE(video->getSyncSampleFor(0, &n), 0);
    file->releaseTrack(video);
    CMp4File::destroyInstance(&file);
}

TEST(Boxexa, SeekLookupsOnAGroupOfTen) {
    CMp4File* file = nullptr;
    CMp4File::createInstance(&file);
    ASSERT_EQ(file->open(fixtures::media("mp4v_aac.mp4").c_str(), 0, 0), 0);
    CMp4Track* video = nullptr;
    ASSERT_EQ(file->getTrack(1, &video), 0);
    uint32_t n = 0;
    // Decode times step by one unit of 1/25 s from 0, so time 12 is sample 13; with a sync sample
    // every ten, it decodes from 11.
    video->getSampleAtTime(12, &n);
    EXPECT_EQ(n, 13u);
    video->getSyncSampleAt(12, &n);
    EXPECT_EQ(n, 11u);
    // Past the end, the last sample, 50, and its sync sample, 41.
    video->getSampleAtTime(1000000, &n);
    EXPECT_EQ(n, 50u);
    video->getSyncSampleAt(1000000, &n);
    EXPECT_EQ(n, 41u);
    uint32_t scale = 0;
    ASSERT_EQ(file->getTimeScale(&scale), 0);
    EXPECT_EQ(scale, 1000u);   // the muxer's movie time scale
    uint64_t duration = 0;
    ASSERT_EQ(video->getDuration(&duration), 0);
    // 50 samples at 25 per second are 2 s, 2000 in the movie time scale.
    EXPECT_EQ(duration, 2000u);
    uint32_t dw = 0, dh = 0;
    video->getDisplaySize(&dw, &dh);
    EXPECT_EQ(dw, 176u);
    EXPECT_EQ(dh, 144u);

    uint32_t length = 0;
    // A null buffer asks only for the length.
    ASSERT_EQ(file->getTextMetadata("eng", nullptr, &length, 0), 0);
    std::string text(length, '\0');
    ASSERT_EQ(file->getTextMetadata("eng", text.data(), &length, 0), 0);
    EXPECT_EQ(text, "Title: Garden walk; Description: spring;");
    EXPECT_EQ(text.find("major_brand"), std::string::npos);
    uint32_t small = 5;
    char five[5];
    // A five-byte buffer gets the first five bytes with no terminator, and the length stays 5.
    ASSERT_EQ(file->getTextMetadata("eng", five, &small, 0), 0);
    EXPECT_EQ(small, 5u);
    EXPECT_EQ(std::string(five, 5), "Title");

    CMp4Track* none = nullptr;
    // Track numbers start at 1 and this file has two.
    EXPECT_NE(file->getTrack(0, &none), 0);
    EXPECT_NE(file->getTrack(3, &none), 0);
    file->releaseTrack(video);
    CMp4File::destroyInstance(&file);
}

// The text metadata of files the ffmpeg CLI made, in the tagged form the movie information reads.
class TextMetadata : public ::testing::Test {
protected:
    // mkdtemp writes the folder name over the XXXXXX in place, so dir keeps its size; c_str() is
    // used to read it.
    void SetUp() override { ASSERT_NE(mkdtemp(dir.data()), nullptr); }
    void TearDown() override { fixtures::run("rm -rf '" + std::string(dir.c_str()) + "'"); }

    // A one-second clip; args are fixed texts of the test.
    std::string make(const std::string& name, const std::string& args) {
        const std::string path = std::string(dir.c_str()) + "/" + name;
        // 3GP files get an H.263 stream, others MPEG-4 Part 2.
        const bool is3gp = name.size() > 4 && name.compare(name.size() - 4, 4, ".3gp") == 0;
        fixtures::run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=176x144:rate=10:duration=1 -c:v " +
                      std::string(is3gp ? "h263" : "mpeg4") + " " + args + " '" + path + "'");
        return path;
    }
    static std::string writer(const std::string& path) {
        // The encoder tag ffprobe reads, with trailing line breaks removed.
        std::string w = fixtures::run("ffprobe -v error -show_entries format_tags=encoder -of csv=p=0 '" + path + "'");
        while (!w.empty() && (w.back() == '\n' || w.back() == '\r'))
            w.pop_back();
        return w;
    }
    // The whole text through the length query, or "<failed>".
    static std::string textOf(const std::string& path, const char* language = "eng") {
        CMp4File* file = nullptr;
        CMp4File::createInstance(&file);
        std::string text = "<failed>";
        uint32_t length = 0;
        // Both the open and the length query must succeed, and the second call must give back the
        // same length.
        if (file->open(path.c_str(), 0, 0) == 0 && file->getTextMetadata(language, nullptr, &length, 0) == 0) {
            text.assign(length, '\0');
            uint32_t got = length;
            if (file->getTextMetadata(language, text.data(), &got, 0) != 0 || got != length)
                text = "<failed>";
        }
        CMp4File::destroyInstance(&file);
        return text;
    }

    // testing::TempDir() ends with a separator, so the name is appended directly.
    std::string dir = testing::TempDir() + "boxexa-meta-XXXXXX";
};

TEST_F(TextMetadata, TaggedFromRealFiles) {
    struct Case {
        const char* what;
        const char* name;
        std::string args;
        std::string expected;   // "<writer>" stands for the encoder the file names
    };
    // Expected texts show the rules: tags in order Title, Date, (c), Description, then the
    // untagged writer; ';' inside a value becomes ',', a line break a space, blank values are left
    // out, and text without a writer ends with ';'. Cases made with bitexact expect no writer.
    const Case cases[] = {
        {"four tags, the description before the comment, the writer last", "all.mp4",
         "-metadata title='Garden walk' -metadata date=2026-05-01 -metadata copyright=Orvantek "
         "-metadata description='A walk' -metadata comment=spring -metadata artist=Someone",
         "Title: Garden walk; Date: 2026-05-01; (c): Orvantek; Description: A walk; <writer>"},
        {"the comment stands for the description; no writer ends with ';'", "comment.mp4",
         "-fflags +bitexact -metadata comment=spring", "Description: spring;"},
        {"';' and line breaks inside values", "semicolon.mp4",
         "-fflags +bitexact -metadata title='A; B' -metadata description='one\ntwo;'",
         "Title: A, B; Description: one two,;"},
        {"blank values count as absent", "blank.mp4", "-fflags +bitexact -metadata title='  ' -metadata date=2026",
         "Date: 2026;"},
        {"the writer alone is untagged", "writer.mp4", "", "<writer>"},
        {"nothing at all", "none.mp4", "-fflags +bitexact", ""},
        {"3GP asset boxes", "assets.3gp",
         "-metadata title='Garden walk' -metadata date=2026 -metadata copyright=Orvantek -metadata comment=spring",
         "Title: Garden walk; Date: 2026; (c): Orvantek; Description: spring;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = make(c.name, c.args);
        std::string expected = c.expected;
        // 8 is the length of "<writer>".
        const size_t at = expected.find("<writer>");
        if (at != std::string::npos) {
            const std::string w = writer(path);
            // The encoder name must start with Lavf, the libavformat writer, or the expectation
            // would be built from something else.
            ASSERT_EQ(w.rfind("Lavf", 0), 0u) << w;
            expected.replace(at, 8, w);
        }
        EXPECT_EQ(textOf(path), expected);
    }
}

TEST_F(TextMetadata, AssetBoxesInUtf16AndOtherLanguages) {
    const std::string path =
        make("utf16.3gp", "-metadata title='Garden walk' -metadata copyright=Orvantek -metadata comment=spring");
    std::vector<uint8_t> bytes = fixtures::readFile(path);
    // Finds a box by the first place its four-letter type appears in the file; when none does,
    // bytes.size() makes the bound checks below fail instead of writing out of range.
    auto box = [&](const char* type) {
        const std::string all(bytes.begin(), bytes.end());
        const size_t at = all.find(type);
        EXPECT_NE(at, std::string::npos) << type;
        return at == std::string::npos ? bytes.size() : at;
    };
    // titl: type, version and flags, language, "Garden walk" and its NUL: 12 bytes that hold a
    // byte-order mark, "Gard" in UTF-16 and a NUL as well.
    const size_t titl = box("titl") + 4 + 4 + 2;
    ASSERT_LE(titl + 12, bytes.size());
    // FE FF marks UTF-16 big-endian; the NUL ends the title after "Gard".
    const uint8_t utf16[12] = {0xFE, 0xFF, 0, 'G', 0, 'a', 0, 'r', 0, 'd', 0, 0};
    std::copy(std::begin(utf16), std::end(utf16), bytes.begin() + static_cast<long>(titl));
    // cprt in French: "fra" packed in three five-bit letters.
    const size_t cprt = box("cprt") + 4 + 4;
    ASSERT_LE(cprt + 2, bytes.size());
    // Each letter minus 0x60 takes five bits: f, r, a give 6<<10 | 18<<5 | 1 = 6721, written high
    // byte first.
    const unsigned fra = ('f' - 0x60) << 10 | ('r' - 0x60) << 5 | ('a' - 0x60);
    bytes[cprt] = static_cast<uint8_t>(fra >> 8);
    bytes[cprt + 1] = static_cast<uint8_t>(fra);
    // Writes the whole patched file over the original.
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
    // A value in another language still shows when none is in the one asked for.
    EXPECT_EQ(textOf(path), "Title: Gard; (c): Orvantek; Description: spring;");
}

TEST(Boxexa, DamagedFiles) {
    for (const char* name : {"empty.mp4", "garbage.mp4", "missing.mp4"}) {
        CMp4File* file = nullptr;
        CMp4File::createInstance(&file);
        // Each of these files must fail to open, and the track count must fail afterwards as well.
        EXPECT_NE(file->open(fixtures::media(name).c_str(), 0, 0), 0) << name;
        uint32_t count = 0;
        EXPECT_NE(file->getTrackCount(&count), 0);
        CMp4File::destroyInstance(&file);
    }
    // Sample tables that point beyond the end of the file refuse their tracks.
    struct Refused {
        const char* name;
        std::vector<uint32_t> refused;
    };
    for (const Refused& r : {Refused{"truncated.mp4", {1, 2}}, Refused{"huge_sample.mp4", {1}}}) {
        CMp4File* file = nullptr;
        CMp4File::createInstance(&file);
        ASSERT_EQ(file->open(fixtures::media(r.name).c_str(), 0, 0), 0) << r.name;
        for (uint32_t t : r.refused) {
            // A non-null placeholder, never dereferenced, shows that a refused getTrack writes
            // nullptr.
            CMp4Track* track = reinterpret_cast<CMp4Track*>(1);
            EXPECT_NE(file->getTrack(t, &track), 0) << r.name << " track " << t;
            EXPECT_EQ(track, nullptr);
        }
        CMp4File::destroyInstance(&file);
    }
    // Time scales are reported as the file states them, 0 included.
    CMp4File* file = nullptr;
    CMp4File::createInstance(&file);
    ASSERT_EQ(file->open(fixtures::media("zero_media_timescale.mp4").c_str(), 0, 0), 0);
    CMp4Track* track = nullptr;
    ASSERT_EQ(file->getTrack(1, &track), 0);
    // Preset to 1 so a stored 0 is seen as written.
    uint32_t scale = 1;
    track->getTimeScale(&scale);
    EXPECT_EQ(scale, 0u);
    uint64_t duration = 0;
    // A zero time scale gives no duration.
    EXPECT_NE(track->getDuration(&duration), 0);
    file->releaseTrack(track);
    // The same instance is opened again on another file.
    ASSERT_EQ(file->open(fixtures::media("zero_movie_timescale.mp4").c_str(), 0, 0), 0);
    ASSERT_EQ(file->getTimeScale(&scale), 0);
    EXPECT_EQ(scale, 0u);
    ASSERT_EQ(file->open(fixtures::media("zero_picture_size.mp4").c_str(), 0, 0), 0);
    ASSERT_EQ(file->getTrack(1, &track), 0);
    // Preset to 1 so the stored zeros are seen as written.
    int16_t w = 1, h = 1;
    track->getPictureSize(&w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    file->releaseTrack(track);
    CMp4File::destroyInstance(&file);
}

}  // namespace

// Checks the delivered files that the build wrote into the application folder: names,
// pixel sizes and formats as the program and the player read them.
#include <QImage>
#include <QString>
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ZU_APP_DIR must be defined when this file is compiled, and every path below is built on it, so a
// relative value would be resolved against the working directory of the test run.
const std::string kApp = ZU_APP_DIR;
const std::string kPlayer = kApp + "/KelvoVU4-3ZErir";

// A missing or unreadable file yields an empty vector rather than an error, so each reader below
// has to treat short input as failure.
std::vector<uint8_t> readAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Reads a little-endian 32-bit number at offset o, the byte order of BMP headers, with no bounds
// check: the caller keeps o + 3 inside the buffer. For example, bytes 20 03 00 00 give 0x320,
// which is 800.
uint32_t le32(const std::vector<uint8_t>& b, size_t o) {
    return uint32_t(b[o]) | uint32_t(b[o + 1]) << 8 | uint32_t(b[o + 2]) << 16 | uint32_t(b[o + 3]) << 24;
}
uint32_t be32(const std::vector<uint8_t>& b, size_t o) {
    return uint32_t(b[o]) << 24 | uint32_t(b[o + 1]) << 16 | uint32_t(b[o + 2]) << 8 | uint32_t(b[o + 3]);
}
// b[o] is promoted to int before the shift, so the high byte survives until the cast; bytes 03 20
// give 800.
uint16_t be16(const std::vector<uint8_t>& b, size_t o) { return uint16_t(b[o] << 8 | b[o + 1]); }

// The default 0x0 is what every reader returns for an unreadable file, so a failure shows up in
// EXPECT_EQ as 0x0 against the expected size.
struct Size {
    int w = 0, h = 0;
    bool operator==(const Size& o) const { return w == o.w && h == o.h; }
};

// ---- BMP

struct Bmp {
    Size size;
    int bits = 0;
    // Starts at 99 so that a file which fails the header check can never pass the tests' check for
    // 0 (uncompressed).
    uint32_t compression = 99;
};

// The offsets used here come from the 14-byte file header followed by the 40-byte info header,
// which is why 54 bytes is the minimum. The height is taken as an absolute value because a
// negative height stores the rows top-down.
Bmp readBmp(const std::string& path) {
    auto b = readAll(path);
    Bmp r;
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return r;
    r.size = {int(le32(b, 18)), std::abs(int32_t(le32(b, 22)))};
    r.bits = b[28] | b[29] << 8;
    r.compression = le32(b, 30);
    // Each pixel row is padded to a multiple of 4 bytes: a width of 15 at 24 bits gives 45 bytes,
    // and (45 + 3) & ~3 gives 48.
    size_t stride = (size_t(r.size.w) * size_t(r.bits) / 8 + 3) & ~size_t(3);
    // The value at offset 10 is where the pixel data starts. If the padded rows run past the end
    // of the file, bits becomes -1, so the 24-bit expectation fails even though the header was
    // read.
    if (le32(b, 10) + stride * size_t(r.size.h) > b.size()) r.bits = -1;  // truncated pixel data
    return r;
}

// ---- PNG and JPEG sizes

Size pngSize(const std::string& path) {
    auto b = readAll(path);
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // IHDR must be the first chunk: its 4-byte length sits at 8, its type at 12, the width at 16
    // and the height at 20.
    if (b.size() < 24 || std::memcmp(b.data(), sig, 8) != 0 || std::memcmp(&b[12], "IHDR", 4) != 0) return {};
    return {int(be32(b, 16)), int(be32(b, 20))};
}

Size jpegSize(const std::string& path) {
    auto b = readAll(path);
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return {};
    // A file cut short keeps its header but loses the closing FF D9, so it reads as 0x0 even
    // though its frame header is intact.
    if (b[b.size() - 2] != 0xFF || b[b.size() - 1] != 0xD9) return {};  // no end of image
    size_t o = 2;
    // The bound keeps the bytes up to o + 8 readable, because the frame header's height sits at o
    // + 5 and its width at o + 7.
    while (o + 9 < b.size()) {
        // Any byte other than FF where a marker should begin, such as one reached after a wrong
        // segment length, ends the scan with 0x0.
        if (b[o] != 0xFF) return {};
        uint8_t m = b[o + 1];
        uint16_t len = be16(b, o + 2);
        // Markers C0 to CF are frame headers except C4, C8 and CC. The header stores the height
        // before the width, so the result swaps them to {width, height}.
        if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) return {be16(b, o + 7), be16(b, o + 5)};
        // The segment length counts its own two bytes but not the marker's, so an APP0 segment of
        // length 16 moves o forward by 18.
        o += 2 + len;
    }
    return {};
}

// ---- GIF through giflib

struct Gif {
    bool ok = false;
    bool gif89 = false;
    Size size;
    int frames = 0;
    // Starts true and is cleared by any frame without a transparent index, so a file with no
    // frames keeps it true.
    bool everyFrameTransparent = true;  // each frame names a transparent index
    double transparentShare = 0;        // in the first frame
    // Set only when a later frame with the same pixel count as the first has different palette
    // indices.
    bool framesDiffer = false;
    std::vector<bool> firstFrameClear;  // per pixel of the first frame
};

// The version is taken straight from the first six bytes, apart from the giflib decode. A file
// shorter than that compares unequal and counts as not 89a.
Gif readGif(const std::string& path) {
    Gif g;
    {
        std::ifstream f(path, std::ios::binary);
        char sig[6] = {};
        f.read(sig, 6);
        g.gif89 = std::string(sig, 6) == "GIF89a";
    }
    int err = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &err);
    if (!gif) return g;
    // DGifSlurp decodes every frame into SavedImages, and ok is set only when it succeeds. The
    // handle is closed below on either outcome.
    if (DGifSlurp(gif) == GIF_OK) {
        g.ok = true;
        g.size = {gif->SWidth, gif->SHeight};
        g.frames = gif->ImageCount;
        std::vector<GifByteType> first;
        for (int i = 0; i < gif->ImageCount; ++i) {
            GraphicsControlBlock gcb{};
            // Preset so that a frame counts as lacking a transparent index unless the call finds
            // one. In giflib this value is -1, which no raster byte can equal, so such a frame has
            // no clear pixels.
            gcb.TransparentColor = NO_TRANSPARENT_COLOR;
            DGifSavedExtensionToGCB(gif, i, &gcb);
            if (gcb.TransparentColor == NO_TRANSPARENT_COLOR) g.everyFrameTransparent = false;
            const SavedImage& im = gif->SavedImages[i];
            // The pixel count covers the frame's own rectangle, not the logical screen. The
            // 800x600 assertion in the tests therefore also checks that the first frame fills the
            // screen.
            size_t n = size_t(im.ImageDesc.Width) * size_t(im.ImageDesc.Height);
            if (i == 0) {
                first.assign(im.RasterBits, im.RasterBits + n);
                size_t clear = 0;
                g.firstFrameClear.resize(n);
                for (size_t k = 0; k < n; ++k) {
                    bool c = int(im.RasterBits[k]) == gcb.TransparentColor;
                    g.firstFrameClear[k] = c;
                    clear += c;
                }
                // For example, 120000 clear pixels out of 480000 give 0.25. An empty frame gives 0
                // instead of dividing by zero.
                g.transparentShare = n ? double(clear) / double(n) : 0;
            } else if (n == first.size() && std::memcmp(first.data(), im.RasterBits, n) != 0) {
                g.framesDiffer = true;
            }
        }
    }
    DGifCloseFile(gif, &err);
    return g;
}

// ---- MIDI

struct Midi {
    bool ok = false;
    int format = -1;
    int tracks = 0;
    double seconds = 0;
    // Channel 9 (zero-based) is the drum channel: its program changes are left out, and its notes
    // are counted as drum notes.
    std::set<int> programs;  // programs on melodic channels
    int drumNotes = 0;
    int notes = 0;
    std::vector<int> melody;  // pitches of the first track with notes
};

// Reads at most four bytes of 7 bits each; a set high bit means another byte follows. Bytes 81 40
// give (1 << 7) | 0x40 = 192, and the read stops early at end.
uint32_t vlq(const std::vector<uint8_t>& b, size_t& o, size_t end) {
    uint32_t v = 0;
    for (int i = 0; i < 4 && o < end; ++i) {
        uint8_t c = b[o++];
        v = (v << 7) | (c & 0x7F);
        if (!(c & 0x80)) break;
    }
    return v;
}

Midi readMidi(const std::string& path) {
    Midi m;
    auto b = readAll(path);
    // The header chunk must be MThd with a length of 6; the format is at 8, the declared track
    // count at 10 and the division at 12.
    if (b.size() < 14 || std::memcmp(b.data(), "MThd", 4) != 0 || be32(b, 4) != 6) return m;
    m.format = be16(b, 8);
    int declared = be16(b, 10);
    int division = be16(b, 12);
    // A set top bit means SMPTE timing rather than ticks per quarter note. That case is rejected,
    // as is zero, which the duration formula divides by; m.ok then stays false.
    if (division & 0x8000 || division == 0) return m;
    // 500000 microseconds per quarter note is the tempo in force before any Set Tempo event.
    std::map<uint64_t, uint32_t> tempos{{0, 500000}};
    uint64_t lastTick = 0;
    size_t o = 14;
    bool fine = true;
    while (o + 8 <= b.size()) {
        if (std::memcmp(&b[o], "MTrk", 4) != 0) { fine = false; break; }
        size_t len = be32(b, o + 4), p = o + 8, end = p + len;
        if (end > b.size()) { fine = false; break; }
        ++m.tracks;
        uint64_t tick = 0;
        uint8_t status = 0;
        // Fixed when a track starts: melody is taken from the first track that contributes a
        // melodic note. A track with only drum notes leaves melody empty, so the next track still
        // qualifies.
        bool endOfTrack = false, melodyTrack = m.melody.empty();
        while (p < end) {
            tick += vlq(b, p, end);
            if (p >= end) { fine = false; break; }
            uint8_t c = b[p];
            if (c == 0xFF) {
                uint8_t type = b[p + 1];
                p += 2;
                uint32_t l = vlq(b, p, end);
                // A Set Tempo event stores its 3-byte microseconds-per-quarter value at its tick,
                // and a later one at the same tick overwrites it.
                if (type == 0x51 && l == 3) tempos[tick] = uint32_t(b[p]) << 16 | uint32_t(b[p + 1]) << 8 | b[p + 2];
                if (type == 0x2F) endOfTrack = true;
                p += l;
                continue;
            }
            if (c == 0xF0 || c == 0xF7) {
                ++p;
                p += vlq(b, p, end);
                continue;
            }
            // A data byte in the status position reuses the previous status (running status).
            if (c & 0x80) { status = c; ++p; }
            int kind = status >> 4, ch = status & 15;
            // Program change (C) and channel pressure (D) carry one data byte; the other channel
            // messages carry two.
            int d1 = b[p], d2 = (kind == 0xC || kind == 0xD) ? 0 : b[p + 1];
            p += (kind == 0xC || kind == 0xD) ? 1 : 2;
            if (kind == 0xC && ch != 9) m.programs.insert(d1);
            // A note-on with velocity 0 acts as a note-off, so it is not counted.
            if (kind == 0x9 && d2 > 0) {
                ++m.notes;
                if (ch == 9) ++m.drumNotes;
                else if (melodyTrack && m.melody.size() < 64) m.melody.push_back(d1);
            }
            // Only channel events reach this line, because meta and sysex events continue before
            // it. The end-of-track delta therefore does not lengthen the piece.
            lastTick = std::max(lastTick, tick);
        }
        // A track is well formed only if it holds an end-of-track event and the walk lands exactly
        // on the chunk's end.
        if (!endOfTrack || p != end) fine = false;
        o = end;
    }
    // Duration through the tempo map.
    double sec = 0;
    uint64_t at = 0;
    uint32_t tempo = 500000;
    // The map is ordered by tick, and each stretch is timed with the tempo in force at its start.
    // With division 480 and tempo 500000, 960 ticks give 960 × 0.5 / 480 = 1 second; tempo changes
    // at or after lastTick are ignored.
    for (auto [tick, t] : tempos) {
        if (tick >= lastTick) break;
        sec += double(tick - at) * tempo / 1e6 / division;
        at = tick;
        tempo = t;
    }
    sec += double(lastTick - at) * tempo / 1e6 / division;
    m.seconds = sec;
    // Any leftover bytes after the last chunk leave o short of the file size, which fails the
    // result along with a mismatched track count.
    m.ok = fine && declared == m.tracks && o == b.size();
    return m;
}

// ---- text

bool validUtf8(const std::string& s, int& cjk) {
    cjk = 0;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = s[i];
        // The lead byte gives the number of continuation bytes: 110xxxxx gives 1, 1110xxxx gives
        // 2, 11110xxx gives 3. A stray continuation byte or an 11111 lead gives -1.
        int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // For n > 0 this rejects a sequence whose last continuation byte would fall past the end;
        // for ASCII (n = 0) the added 1 makes the test never fire.
        if (n < 0 || i + size_t(n) >= s.size() + (n == 0 ? 1 : 0)) return false;
        // 0x3F >> n leaves the lead byte's payload bits: 0x1F, 0x0F or 0x07. E4 B8 80 builds 0x4 →
        // 0x138 → 0x4E00.
        uint32_t cp = n == 0 ? c : c & (0x3F >> n);
        for (int k = 1; k <= n; ++k) {
            unsigned char d = s[i + size_t(k)];
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Counts only the CJK Unified Ideographs block from U+4E00 to U+9FFF.
        if (cp >= 0x4E00 && cp <= 0x9FFF) ++cjk;
        i += size_t(n) + 1;
    }
    return true;
}

std::string readText(const std::string& path) {
    auto b = readAll(path);
    return std::string(b.begin(), b.end());
}

// Each name has to exist both as a full frame in the frame folder and as an A-prefixed decoration.
// The first entry is treated as the empty frame in the tests.
const std::vector<std::string> kFrames{"无", "默认相框", "婚礼爱情", "同学少年", "友情记忆", "战友兵团",
                                       "宝宝爱爱", "缤纷旅途", "奇幻空间", "阿猫阿狗", "月圆花好", "真情无敌",
                                       "罗马假日", "非诚勿扰", "感恩", "吉祥", "生日", "祝福",
                                       "辉煌", "回忆", "馈赠", "春节", "圣诞", "文字相框"};

}  // namespace

TEST(DeliveredFiles, WelcomePictureAndBackgroundsHaveTheirSizes) {
    Bmp t = readBmp(kApp + "/tavik.bmp");
    EXPECT_EQ(t.size, (Size{800, 600}));
    EXPECT_EQ(t.bits, 24);
    EXPECT_EQ(t.compression, 0u);
    // The composer picks 0..29, the title designer names numbers up to 33.
    for (int k = 0; k <= 33; ++k) {
        std::string p = kApp + "/mid/opion" + std::to_string(k) + ".jpg";
        EXPECT_EQ(jpegSize(p), (Size{800, 600})) << p;
    }
}

TEST(DeliveredFiles, StyleTemplatesAreWindowSizedPictures) {
    std::set<std::string> names;
    for (auto& e : fs::directory_iterator(kApp + "/风格模板")) {
        std::string name = e.path().filename().string();
        // ASSERT ends the test at the first entry that is not a .jpg, subfolders included.
        ASSERT_TRUE(name.size() > 4 && name.substr(name.size() - 4) == ".jpg") << name;
        Size s = jpegSize(e.path().string());
        EXPECT_GE(s.w, 1280) << name;
        EXPECT_GE(s.h, 800) << name;
        names.insert(name);
    }
    EXPECT_TRUE(names.count("宝宝成长.jpg"));
    EXPECT_GE(names.size(), 5u);
}

TEST(DeliveredFiles, EveryFrameNameHasATransparentFramePicture) {
    for (const auto& name : kFrames) {
        std::string p = kApp + "/相框/" + name + ".gif";
        Gif g = readGif(p);
        ASSERT_TRUE(g.ok) << p;
        EXPECT_TRUE(g.gif89) << p;
        EXPECT_EQ(g.size, (Size{800, 600})) << p;
        EXPECT_TRUE(g.everyFrameTransparent) << p;
        // Asserted before the pixel lookups so that the indices below stay inside the vector; the
        // centre (400, 300) is index 300 × 800 + 400 = 240400.
        ASSERT_EQ(g.firstFrameClear.size(), size_t(800 * 600)) << p;
        // The opening shows the photo; the empty frame has nothing else.
        EXPECT_TRUE(g.firstFrameClear[300 * 800 + 400]) << p;
        if (name == "无") {
            // The empty frame must be entirely clear.
            EXPECT_DOUBLE_EQ(g.transparentShare, 1.0) << p;
        } else {
            EXPECT_GE(g.frames, 4) << p;
            EXPECT_TRUE(g.framesDiffer) << p;
            // The band covers the white margin that the frame writer cuts (about 50 pixels).
            for (auto [x, y] : {std::pair{10, 300}, {400, 10}, {790, 300}, {400, 590}, {45, 45}, {5, 5}})
                EXPECT_FALSE(g.firstFrameClear[size_t(y) * 800 + size_t(x)]) << p << " at " << x << "," << y;
        }
    }
}

TEST(DeliveredFiles, DecorationsAreSmallTransparentAnimations) {
    std::vector<std::string> files;
    for (int n = 1; n <= 20; ++n) files.push_back(kApp + "/相框/GIF/" + std::to_string(n) + ".gif");
    files.push_back(kApp + "/相框/GIF/A.gif");
    // 20 numbered files, A.gif and one file per frame name make 45 decorations in all.
    for (const auto& name : kFrames) files.push_back(kApp + "/相框/GIF/A" + name + ".gif");
    for (const auto& p : files) {
        Gif g = readGif(p);
        ASSERT_TRUE(g.ok) << p;
        EXPECT_TRUE(g.gif89) << p;
        EXPECT_GE(g.frames, 8) << p;
        EXPECT_TRUE(g.framesDiffer) << p;
        EXPECT_TRUE(g.everyFrameTransparent) << p;
        // Both bounds together require some clear area and some visible content.
        EXPECT_GT(g.transparentShare, 0.2) << p;
        EXPECT_LT(g.transparentShare, 0.95) << p;
        EXPECT_LE(g.size.w, 200) << p;
        EXPECT_LE(g.size.h, 200) << p;
    }
}

TEST(DeliveredFiles, TunesAreStandardMidiFilesOfOneToThreeMinutes) {
    std::set<std::vector<int>> melodies;
    std::set<std::set<int>> instrumentations;
    for (int n = 1; n <= 19; ++n) {
        std::string p = kApp + "/mid/" + std::to_string(n) + ".mid";
        Midi m = readMidi(p);
        ASSERT_TRUE(m.ok) << p;
        EXPECT_EQ(m.format, 1) << p;
        EXPECT_GE(m.tracks, 4) << p;
        EXPECT_GE(m.seconds, 60.0) << p;
        EXPECT_LE(m.seconds, 180.0) << p;
        EXPECT_GE(m.programs.size(), 3u) << p;  // melody, harmony and bass at least
        EXPECT_GT(m.drumNotes, 50) << p;
        EXPECT_GT(m.notes, 400) << p;
        melodies.insert(m.melody);
        instrumentations.insert(m.programs);
    }
    // Every one of the 19 files must have a different opening melody, and at least 15 different
    // sets of instruments.
    EXPECT_EQ(melodies.size(), 19u);
    EXPECT_GE(instrumentations.size(), 15u);
}

TEST(DeliveredFiles, FinishMarkerAndManuals) {
    std::string marker = readText(kApp + "/mid/完成.txt");
    // Read as one line by any reader: no carriage return to strip.
    EXPECT_EQ(marker.substr(0, marker.find('\n')), "完成");
    for (const char* name : {"软件使用说明.txt", "Kelvo相册使用说明.txt"}) {
        std::string text = readText(kApp + "/" + name);
        int cjk = 0;
        EXPECT_TRUE(validUtf8(text, cjk)) << name;
        EXPECT_GT(cjk, 300) << name;
    }
}

TEST(DeliveredFiles, WindowPicturesHaveTheirSizes) {
    const std::vector<std::pair<std::string, Size>> table{
        {"toolbar.png", {96, 586}},  {"close.png", {15, 13}},        {"minimize.png", {15, 13}},
        {"icon.png", {37, 35}},      {"I2.png", {89, 89}},           {"P1.png", {800, 600}},
        {"form5_image1.png", {294, 250}}, {"gg.png", {15, 12}},      {"title_image2.png", {435, 286}},
    };
    // A missing picture reads as 0x0 and fails against its expected size.
    for (auto& [name, size] : table) EXPECT_EQ(pngSize(kApp + "/res/" + name), size) << name;
    // The corner piece is stretched into the white margins of exported frames.
    QImage white(QString::fromStdString(kApp + "/res/I2.png"));
    ASSERT_FALSE(white.isNull());
    // QImage::pixel includes alpha, so a transparent or off-white pixel fails; ASSERT stops at the
    // first one found.
    for (int y = 0; y < white.height(); ++y)
        for (int x = 0; x < white.width(); ++x) ASSERT_EQ(white.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;
}

TEST(DeliveredFiles, PlayerSkinBitmapsAre24BitOfTheirSizes) {
    std::vector<std::pair<int, Size>> table{
        {133, {15, 13}}, {134, {17, 13}}, {135, {15, 72}}, {136, {122, 72}},
        {137, {15, 216}}, {138, {17, 216}}, {139, {369, 13}}, {140, {303, 72}},
        {166, {4, 8}}, {167, {4, 8}}, {168, {1, 8}}, {169, {16, 8}}, {179, {250, 94}},
    };
    for (int id : {132, 141, 142, 143, 145, 146, 147, 148, 151, 149, 152, 150, 156, 153, 154, 155, 161, 157, 158, 160,
                   162, 163, 164, 165})
        table.push_back({id, {28, 28}});
    // 13 listed sizes plus 24 button ids make 37, so an id dropped or added in the lists above
    // fails here.
    ASSERT_EQ(table.size(), 37u);
    for (auto& [id, size] : table) {
        Bmp b = readBmp(kPlayer + "/skin/" + std::to_string(id) + ".bmp");
        EXPECT_EQ(b.size, size) << id;
        EXPECT_EQ(b.bits, 24) << id;
        EXPECT_EQ(b.compression, 0u) << id;
    }
    Size icon = pngSize(kPlayer + "/skin/icon.png");
    EXPECT_GT(icon.w, 15);
    // The icon must be square and wider than 15 pixels.
    EXPECT_EQ(icon.w, icon.h);
}

TEST(DeliveredFiles, WorkFoldersExist) {
    std::vector<std::string> dirs{"jpg-s/av", "avi", "temp"};
    for (int n = 1; n <= 10; ++n) dirs.push_back("JPG/" + std::to_string(n));
    // Only existence as a directory is checked, so empty folders pass.
    for (auto& d : dirs) EXPECT_TRUE(fs::is_directory(kApp + "/" + d)) << d;
}

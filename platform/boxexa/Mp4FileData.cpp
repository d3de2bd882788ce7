/*
 * Reads values from the MP4 box tree with plain stdio, apart from libavformat. These are the movie
 * time scale and, for each track, its id, display and picture size, media time scale, first
 * playing edit and composition offsets, plus the 3GPP text assets of the movie's user data.
 * readHeaderTimeScales opens the file, finds the first top-level moov and walks its children;
 * readTrak and readAssets go deeper with eachChild. readBox checks every box against the end of
 * its parent, and Reader checks every read against the file size, so a damaged file yields missing
 * values rather than reads outside a box. Results go into the Mp4FileData that the file and its
 * tracks share.
 */
#include "platform/boxexa/Mp4FileData.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/log/Log.h"

#include <QString>

extern "C" {
#include <libavformat/avformat.h>
}

// Frees the demuxer context opened for this file, if any. Tracks hold this data through a shared
// pointer, so it lasts until the last holder lets go.
Mp4FileData::~Mp4FileData() {
    if (fmt)
        avformat_close_input(&fmt);
}

namespace {

struct Reader {
    FILE* f;
    int64_t size;

    // Fails without reading when any byte of [pos, pos+n) lies outside the size measured at open,
    // and also on a short read.
    bool read(int64_t pos, unsigned char* buf, size_t n) {
        if (pos < 0 || pos + static_cast<int64_t>(n) > size || fseeko(f, pos, SEEK_SET) != 0)
            return false;
        return fread(buf, 1, n, f) == n;
    }
};

uint32_t be32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

struct Box {
    int64_t body;   // first byte after the header
    int64_t end;
    char type[5];
};

// Reads the box header at pos inside [pos, limit). False for a malformed header.
bool readBox(Reader& r, int64_t pos, int64_t limit, Box& box) {
    unsigned char h[16];
    if (pos + 8 > limit || !r.read(pos, h, 8))
        return false;
    uint64_t size = be32(h);
    int64_t header = 8;
    // Size 1 means a 64-bit size follows the type. Size 0 means the box runs to the limit, which
    // is the end of the file or of the parent.
    if (size == 1) {
        if (pos + 16 > limit || !r.read(pos + 8, h + 8, 8))
            return false;
        size = (uint64_t(be32(h + 8)) << 32) | be32(h + 12);
        header = 16;
    } else if (size == 0) {
        size = static_cast<uint64_t>(limit - pos);
    }
    // A size below the header length would make the walk stand still or go backward, and one past
    // the limit would leave the parent. Example: size 24 at pos 100 gives body 108 and end 124.
    if (size < static_cast<uint64_t>(header) || size > static_cast<uint64_t>(limit - pos))
        return false;
    std::memcpy(box.type, h + 4, 4);
    box.type[4] = 0;
    box.body = pos + header;
    box.end = pos + static_cast<int64_t>(size);
    return true;
}

// Time scale of an mvhd or mdhd body (version 0: 32-bit times, version 1: 64-bit times).
bool headerTimeScale(Reader& r, const Box& box, uint32_t& scale) {
    unsigned char v[4];
    if (!r.read(box.body, v, 1))
        return false;
    // After 4 bytes of version and flags come the creation and modification times, 4 bytes each in
    // version 0 and 8 in version 1, so the scale sits at 4+8=12 or 4+16=20.
    const int64_t at = box.body + (v[0] == 1 ? 20 : 12);
    if (at + 4 > box.end || !r.read(at, v, 4))
        return false;
    scale = be32(v);
    return true;
}

// Calls f for every child box of parent.
template <typename F>
void eachChild(Reader& r, const Box& parent, int64_t skip, F f) {
    // Stops at the first malformed child, so any later siblings are not seen; skip steps over
    // fields that come before the children.
    for (int64_t pos = parent.body + skip; pos < parent.end;) {
        Box b;
        if (!readBox(r, pos, parent.end, b))
            return;
        f(b);
        pos = b.end;
    }
}

bool isType(const Box& b, const char* type) { return std::strcmp(b.type, type) == 0; }

uint64_t be64(const unsigned char* p) { return (uint64_t(be32(p)) << 32) | be32(p + 4); }

// A full box's body after version and flags, cut to what its entry count promises and the box
// holds. False when the body is too short for the count itself.
bool readTable(Reader& r, const Box& b, size_t entrySize, unsigned& version, std::vector<unsigned char>& table,
               uint32_t& count) {
    unsigned char h[8];
    if (b.body + 8 > b.end || !r.read(b.body, h, 8))
        return false;
    version = h[0];
    // Example: a stated count of 100, 20 bytes after the header and 8-byte entries give room 2, so
    // count is 2 and only 16 bytes are read.
    const uint64_t room = static_cast<uint64_t>(b.end - b.body - 8) / entrySize;
    count = static_cast<uint32_t>(std::min<uint64_t>(be32(h + 4), room));
    table.resize(static_cast<size_t>(count) * entrySize);
    return table.empty() || r.read(b.body + 8, table.data(), table.size());
}

// Composition offsets: version 0 states them unsigned, but writers put negative values there
// too; both versions read as signed, as libavformat does.
void readCtts(Reader& r, const Box& b, Mp4TrackHeader& header) {
    unsigned version = 0;
    uint32_t count = 0;
    std::vector<unsigned char> table;
    if (!readTable(r, b, 8, version, table, count)) {
        qCDebug(lcMedia) << "boxexa: composition offset box cut short";
        return;
    }
    header.compositionOffsets.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const unsigned char* e = table.data() + static_cast<size_t>(i) * 8;
        // Runs stay as stored, as (sample count, offset); a stored 0xFFFFFFF6 reads as offset -10.
        header.compositionOffsets.emplace_back(be32(e), static_cast<int32_t>(be32(e + 4)));
    }
}

void readElst(Reader& r, const Box& b, Mp4TrackHeader& header) {
    unsigned char v[1];
    if (!r.read(b.body, v, 1))
        return;
    // The version is read first because it sets the entry size, 8-byte duration and media time in
    // version 1 and 4-byte ones in version 0; readTable reads it again along with the flags.
    const size_t entrySize = v[0] == 1 ? 20 : 12;
    unsigned version = 0;
    uint32_t count = 0;
    std::vector<unsigned char> table;
    if (!readTable(r, b, entrySize, version, table, count)) {
        qCDebug(lcMedia) << "boxexa: edit list cut short";
        return;
    }
    // Empty edits (media time -1) are passed over: the audio keeps no edits either, so the two
    // stay on one time line.
    for (uint32_t i = 0; i < count; ++i) {
        const unsigned char* e = table.data() + static_cast<size_t>(i) * entrySize;
        // Media time follows the segment duration, at offset 8 in version 1 and offset 4 in
        // version 0; only the first edit with a media time of 0 or more is kept.
        const int64_t mediaTime =
            version == 1 ? static_cast<int64_t>(be64(e + 8)) : static_cast<int64_t>(static_cast<int32_t>(be32(e + 4)));
        if (mediaTime >= 0) {
            header.editMediaTime = mediaTime;
            return;
        }
    }
}

void readTrak(Reader& r, const Box& trak, Mp4FileData& data) {
    uint32_t id = 0;
    bool haveId = false, video = false;
    Mp4TrackHeader header;
    eachChild(r, trak, 0, [&](const Box& b) {
        if (isType(b, "tkhd")) {
            unsigned char v[4];
            if (!r.read(b.body, v, 1))
                return;
            const bool wide = v[0] == 1;
            // The track id follows version/flags and the two times, at offset 12 in version 0 and
            // 20 in version 1.
            const int64_t at = b.body + (wide ? 20 : 12);
            if (at + 4 <= b.end && r.read(at, v, 4)) {
                id = be32(v);
                haveId = true;
            }
            // Width and height follow duration, reserved words, layer, group, volume and the
            // 36-byte matrix, at offset 76 in version 0 and 88 in version 1. Each is 16.16 fixed
            // point, so >>16 keeps the integer part.
            const int64_t size = b.body + (wide ? 88 : 76);
            unsigned char wh[8];
            if (size + 8 <= b.end && r.read(size, wh, 8)) {
                header.displayWidth = be32(wh) >> 16;
                header.displayHeight = be32(wh + 4) >> 16;
            }
        } else if (isType(b, "edts")) {
            eachChild(r, b, 0, [&](const Box& e) {
                if (isType(e, "elst"))
                    readElst(r, e, header);
            });
        } else if (isType(b, "mdia")) {
            eachChild(r, b, 0, [&](const Box& m) {
                if (isType(m, "mdhd")) {
                    headerTimeScale(r, m, header.timeScale);
                } else if (isType(m, "hdlr")) {
                    unsigned char h[4];
                    // handler_type follows version/flags and a 4-byte pre_defined field; if mdia
                    // holds several hdlr boxes, the last one decides.
                    video = m.body + 12 <= m.end && r.read(m.body + 8, h, 4) && std::memcmp(h, "vide", 4) == 0;
                } else if (isType(m, "minf")) {
                    eachChild(r, m, 0, [&](const Box& i) {
                        if (!isType(i, "stbl"))
                            return;
                        eachChild(r, i, 0, [&](const Box& t) {
                            if (isType(t, "ctts"))
                                readCtts(r, t, header);
                            if (!isType(t, "stsd"))
                                return;
                            // The first sample description: its picture width and height.
                            Box entry;
                            unsigned char wh[4];
                            // The first entry starts after version/flags and the entry count, 8
                            // bytes in all. A visual sample entry's width and height sit 24 bytes
                            // into its body, after its reserved, data reference and pre_defined
                            // fields.
                            if (readBox(r, t.body + 8, t.end, entry) && entry.body + 28 <= entry.end &&
                                r.read(entry.body + 24, wh, 4)) {
                                header.entryWidth = static_cast<uint16_t>((wh[0] << 8) | wh[1]);
                                header.entryHeight = static_cast<uint16_t>((wh[2] << 8) | wh[3]);
                            }
                        });
                    });
                }
            });
        }
    });
    // Other entry kinds hold different fields at that offset, so non-video tracks report 0 by 0.
    if (!video)
        header.entryWidth = header.entryHeight = 0;
    // A track without a readable tkhd id is dropped, and a repeated id replaces the earlier
    // track's values.
    if (haveId)
        data.tracks[id] = header;
}

// A 3GPP asset string: UTF-8, or UTF-16 after a byte-order mark, ending at a NUL or the box's end.
std::string assetText(const unsigned char* p, size_t n) {
    // UTF-16 in the order the mark gives, stopping at a NUL unit; an odd trailing byte is ignored.
    if (n >= 2 && ((p[0] == 0xFE && p[1] == 0xFF) || (p[0] == 0xFF && p[1] == 0xFE))) {
        const bool big = p[0] == 0xFE;
        std::u16string units;
        for (size_t i = 2; i + 1 < n; i += 2) {
            const char16_t u = big ? char16_t(p[i] << 8 | p[i + 1]) : char16_t(p[i + 1] << 8 | p[i]);
            if (u == 0)
                break;
            units += u;
        }
        return QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size())).toStdString();
    }
    // strnlen stops at a NUL or at n, so a string without a terminator ends at the box end.
    const size_t len = ::strnlen(reinterpret_cast<const char*>(p), n);
    // Invalid sequences become U+FFFD rather than reach the drawing as they are.
    return QString::fromUtf8(reinterpret_cast<const char*>(p), static_cast<qsizetype>(len)).toStdString();
}

// The asset boxes of a udta box that the movie information shows (3GPP TS 26.244): a full box header, a packed language code, then
// the string; the recording year holds a 16-bit year instead.
void readAssets(Reader& r, const Box& udta, Mp4FileData& data) {
    static const char* const kinds[][2] = {
        {"titl", "title"}, {"dscp", "description"}, {"cprt", "copyright"}, {"yrrc", "date"}};
    constexpr int64_t kMaxAsset = 4096;   // more is no title or description anyone reads
    eachChild(r, udta, 0, [&](const Box& b) {
        const char* key = nullptr;
        for (const auto& k : kinds)
            if (isType(b, k[0]))
                key = k[1];
        if (!key)
            return;
        const bool year = isType(b, "yrrc");
        unsigned char buf[kMaxAsset];
        // Longer boxes are read only up to kMaxAsset, so their text is cut. The 6-byte minimum
        // covers version/flags plus the language or year field.
        const int64_t n = std::min<int64_t>(b.end - b.body, kMaxAsset);
        if (n < 6 || !r.read(b.body, buf, static_cast<size_t>(n))) {
            qCDebug(lcMedia) << "boxexa: asset box" << b.type << "cut short";
            return;
        }
        Mp4Asset a;
        a.key = key;
        if (year) {
            const int y = buf[4] << 8 | buf[5];
            if (y == 0)
                return;   // no year recorded
            a.value = std::to_string(y);
        } else {
            const unsigned code = buf[4] << 8 | buf[5];
            // Three 5-bit letters, each stored as its code minus 0x60: 0x15C7 splits into 5, 14
            // and 7 and gives "eng". Codes 0 and 0x7FFF leave the language empty.
            if (code != 0 && code != 0x7FFF) {
                for (int shift : {10, 5, 0})
                    a.language += static_cast<char>(0x60 + ((code >> shift) & 0x1F));
            }
            a.value = assetText(buf + 6, static_cast<size_t>(n - 6));
        }
        // Repeated boxes of one kind are all kept, in file order.
        data.assets.push_back(std::move(a));
    });
}

}  // namespace

bool readHeaderTimeScales(const char* name, Mp4FileData& data) {
    const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(name, "rb"), &std::fclose);
    if (!file) {
        qCDebug(lcMedia) << "boxexa: cannot open" << name;
        return false;
    }
    FILE* f = file.get();
    Reader r{f, 0};
    // If the end cannot be found, the size stays 0 and nothing is read, so the result is false.
    if (fseeko(f, 0, SEEK_END) == 0)
        r.size = ftello(f);
    bool found = false;
    for (int64_t pos = 0; pos < r.size;) {
        Box top;
        if (!readBox(r, pos, r.size, top))
            break;
        // Only the first moov counts: the walk stops after it, and a malformed top-level box ends
        // the search.
        if (std::strcmp(top.type, "moov") == 0) {
            found = true;
            for (int64_t p = top.body; p < top.end;) {
                Box b;
                if (!readBox(r, p, top.end, b))
                    break;
                if (std::strcmp(b.type, "mvhd") == 0)
                    data.haveMovieHeader = headerTimeScale(r, b, data.movieTimeScale);
                else if (std::strcmp(b.type, "trak") == 0)
                    readTrak(r, b, data);
                else if (std::strcmp(b.type, "udta") == 0)
                    readAssets(r, b, data);
                p = b.end;
            }
            break;
        }
        pos = top.end;
    }
    if (!found)
        qCDebug(lcMedia) << "boxexa: no movie box in" << name;
    return found;
}

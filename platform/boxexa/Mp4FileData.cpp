#include "platform/boxexa/Mp4FileData.h"

#include <cstdio>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
}

Mp4FileData::~Mp4FileData() {
    if (fmt)
        avformat_close_input(&fmt);
}

namespace {

struct Reader {
    FILE* f;
    int64_t size;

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
    if (size == 1) {
        if (pos + 16 > limit || !r.read(pos + 8, h + 8, 8))
            return false;
        size = (uint64_t(be32(h + 8)) << 32) | be32(h + 12);
        header = 16;
    } else if (size == 0) {
        size = static_cast<uint64_t>(limit - pos);
    }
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
    const int64_t at = box.body + (v[0] == 1 ? 20 : 12);
    if (at + 4 > box.end || !r.read(at, v, 4))
        return false;
    scale = be32(v);
    return true;
}

// Calls f for every child box of parent.
template <typename F>
void eachChild(Reader& r, const Box& parent, int64_t skip, F f) {
    for (int64_t pos = parent.body + skip; pos < parent.end;) {
        Box b;
        if (!readBox(r, pos, parent.end, b))
            return;
        f(b);
        pos = b.end;
    }
}

bool isType(const Box& b, const char* type) { return std::strcmp(b.type, type) == 0; }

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
            const int64_t at = b.body + (wide ? 20 : 12);
            if (at + 4 <= b.end && r.read(at, v, 4)) {
                id = be32(v);
                haveId = true;
            }
            const int64_t size = b.body + (wide ? 88 : 76);
            unsigned char wh[8];
            if (size + 8 <= b.end && r.read(size, wh, 8)) {
                header.displayWidth = be32(wh) >> 16;
                header.displayHeight = be32(wh + 4) >> 16;
            }
        } else if (isType(b, "mdia")) {
            eachChild(r, b, 0, [&](const Box& m) {
                if (isType(m, "mdhd")) {
                    headerTimeScale(r, m, header.timeScale);
                } else if (isType(m, "hdlr")) {
                    unsigned char h[4];
                    video = m.body + 12 <= m.end && r.read(m.body + 8, h, 4) && std::memcmp(h, "vide", 4) == 0;
                } else if (isType(m, "minf")) {
                    eachChild(r, m, 0, [&](const Box& i) {
                        if (!isType(i, "stbl"))
                            return;
                        eachChild(r, i, 0, [&](const Box& t) {
                            if (!isType(t, "stsd"))
                                return;
                            // The first sample description: its picture width and height.
                            Box entry;
                            unsigned char wh[4];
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
    if (!video)
        header.entryWidth = header.entryHeight = 0;
    if (haveId)
        data.tracks[id] = header;
}

}  // namespace

bool readHeaderTimeScales(const char* name, Mp4FileData& data) {
    FILE* f = std::fopen(name, "rb");
    if (!f)
        return false;
    Reader r{f, 0};
    if (fseeko(f, 0, SEEK_END) == 0)
        r.size = ftello(f);
    bool found = false;
    for (int64_t pos = 0; pos < r.size;) {
        Box top;
        if (!readBox(r, pos, r.size, top))
            break;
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
                p = b.end;
            }
            break;
        }
        pos = top.end;
    }
    std::fclose(f);
    return found;
}

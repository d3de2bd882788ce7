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

void readTrak(Reader& r, const Box& trak, Mp4FileData& data) {
    uint32_t id = 0, scale = 0;
    bool haveId = false, haveScale = false;
    for (int64_t pos = trak.body; pos < trak.end;) {
        Box b;
        if (!readBox(r, pos, trak.end, b))
            break;
        if (std::strcmp(b.type, "tkhd") == 0) {
            unsigned char v[4];
            if (r.read(b.body, v, 1)) {
                const int64_t at = b.body + (v[0] == 1 ? 20 : 12);
                if (at + 4 <= b.end && r.read(at, v, 4)) {
                    id = be32(v);
                    haveId = true;
                }
            }
        } else if (std::strcmp(b.type, "mdia") == 0) {
            for (int64_t p = b.body; p < b.end;) {
                Box m;
                if (!readBox(r, p, b.end, m))
                    break;
                if (std::strcmp(m.type, "mdhd") == 0)
                    haveScale = headerTimeScale(r, m, scale);
                p = m.end;
            }
        }
        pos = b.end;
    }
    if (haveId && haveScale)
        data.mediaTimeScales[id] = scale;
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

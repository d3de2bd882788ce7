/*
 * Builds a Standard MIDI File in memory and writes it in one go. Track collects events, each with
 * a tick and a tie-break order. chunk() sorts a copy of those events, turns their ticks into delta
 * times and wraps them in an MTrk chunk that ends with end-of-track. writeFile puts a format 1
 * header, with the track count and ticks per quarter, in front of every track's chunk in the given
 * order.
 */
#include "Midi.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace midi {

// Variable-length quantity: seven bits per byte, the most significant group first, with the high
// bit set on every byte but the last; 200 becomes 0x81 0x48.
static void putVlq(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t buf[5];
    int n = 0;
    buf[n++] = v & 0x7F;
    while (v >>= 7) buf[n++] = uint8_t((v & 0x7F) | 0x80);
    while (n) out.push_back(buf[--n]);
}

void Track::meta(int64_t tick, uint8_t type, const std::string& data) {
    Event e{tick, 0, {0xFF, type}};
    std::vector<uint8_t> len;
    putVlq(len, uint32_t(data.size()));
    e.bytes.insert(e.bytes.end(), len.begin(), len.end());
    e.bytes.insert(e.bytes.end(), data.begin(), data.end());
    events_.push_back(std::move(e));
}

void Track::tempo(int64_t tick, double bpm) {
    // Microseconds per quarter note as three big-endian bytes: 120 bpm gives 500000.
    uint32_t us = uint32_t(std::lround(60000000.0 / bpm));
    meta(tick, 0x51, std::string{char((us >> 16) & 0xFF), char((us >> 8) & 0xFF), char(us & 0xFF)});
}

void Track::timeSignature(int64_t tick, int num, int den) {
    // The denominator is stored as a power of two, so 8 becomes 3; a denominator that is not a
    // power of two rounds up.
    int pow2 = 0;
    while ((1 << pow2) < den) ++pow2;
    meta(tick, 0x58, std::string{char(num), char(pow2), char(24), char(8)});
}

void Track::keySignature(int64_t tick, int sharps, bool minor) {
    meta(tick, 0x59, std::string{char(int8_t(sharps)), char(minor ? 1 : 0)});
}

void Track::program(int64_t tick, int ch, int prog) {
    events_.push_back({tick, 1, {uint8_t(0xC0 | ch), uint8_t(std::clamp(prog, 0, 127))}});
}

void Track::control(int64_t tick, int ch, int cc, int v) {
    events_.push_back({tick, 1, {uint8_t(0xB0 | ch), uint8_t(cc), uint8_t(std::clamp(v, 0, 127))}});
}

void Track::note(int64_t tick, int64_t dur, int ch, int pitch, int vel) {
    // Out-of-range pitches and empty notes are dropped; velocity stays at 1 or more because a
    // note-on with velocity 0 reads as a note-off.
    if (pitch < 0 || pitch > 127 || dur <= 0) return;
    vel = std::clamp(vel, 1, 127);
    events_.push_back({tick, 3, {uint8_t(0x90 | ch), uint8_t(pitch), uint8_t(vel)}});
    events_.push_back({tick + dur, 2, {uint8_t(0x80 | ch), uint8_t(pitch), uint8_t(0)}});
}

std::vector<uint8_t> Track::chunk() const {
    std::vector<Event> ev = events_;
    // Stable, so events with equal tick and order keep the order of the calls that added them.
    std::stable_sort(ev.begin(), ev.end(), [](const Event& a, const Event& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    std::vector<uint8_t> data;
    // The track name, if set, comes first at delta 0.
    if (!name_.empty()) {
        data.push_back(0);
        data.push_back(0xFF);
        data.push_back(0x03);
        putVlq(data, uint32_t(name_.size()));
        data.insert(data.end(), name_.begin(), name_.end());
    }
    int64_t last = 0;
    for (auto& e : ev) {
        putVlq(data, uint32_t(std::max<int64_t>(0, e.tick - last)));
        last = std::max(last, e.tick);
        data.insert(data.end(), e.bytes.begin(), e.bytes.end());
    }
    putVlq(data, 0);
    data.push_back(0xFF);
    data.push_back(0x2F);
    data.push_back(0x00);
    std::vector<uint8_t> out{'M', 'T', 'r', 'k'};
    uint32_t n = uint32_t(data.size());
    // Chunk length as four big-endian bytes, counting the event data only.
    for (int i = 3; i >= 0; --i) out.push_back(uint8_t((n >> (8 * i)) & 0xFF));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

bool writeFile(const std::string& path, const std::vector<Track>& tracks, int ppq) {
    std::vector<uint8_t> out{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
    out.push_back(uint8_t(tracks.size() >> 8));
    out.push_back(uint8_t(tracks.size() & 0xFF));
    out.push_back(uint8_t(ppq >> 8));
    out.push_back(uint8_t(ppq & 0xFF));
    for (auto& t : tracks) {
        auto c = t.chunk();
        out.insert(out.end(), c.begin(), c.end());
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // The file is closed even when the write fell short, and both the write and the close must
    // succeed.
    return (std::fclose(f) == 0) && ok;
}

}  // namespace midi

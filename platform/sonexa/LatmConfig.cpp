/*
 * Extracts and reads AAC decoder configuration bits. The StreamMuxConfig conversion skips the mux
 * header, then copies every AudioSpecificConfig field it reads into a BitWriter through copy. The
 * output is exactly the bits read, packed from the first byte. sampleRateOfAudioSpecificConfig
 * reads the same leading fields without copying them.
 */
#include "platform/sonexa/LatmConfig.h"

#include "platform/bits/BitReader.h"

namespace {

using bits::BitReader;

// Appends bits, most significant first. A fresh zero byte is added at each byte boundary, so the
// last byte is padded with zero bits; put(0b101, 3) on an empty writer gives {0xA0}.
class BitWriter {
public:
    void put(uint32_t v, int count) {
        for (int i = count - 1; i >= 0; --i) {
            if ((bits_ & 7) == 0)
                out.push_back(0);
            if ((v >> i) & 1u)
                out.back() |= static_cast<uint8_t>(0x80u >> (bits_ & 7));
            ++bits_;
        }
    }
    std::vector<uint8_t> out;

private:
    size_t bits_ = 0;
};

// Copies count bits from r to w and returns them.
uint32_t copy(BitReader& r, BitWriter& w, int count) {
    const uint32_t v = r.get(count);
    w.put(v, count);
    return v;
}

uint32_t copyObjectType(BitReader& r, BitWriter& w) {
    uint32_t type = copy(r, w, 5);
    // Escape value: 31 is followed by 6 more bits, e.g. 31 then 5 gives type 37.
    if (type == 31)
        type = 32 + copy(r, w, 6);
    return type;
}

void copyFrequency(BitReader& r, BitWriter& w) {
    // Index 15 means an explicit 24-bit frequency follows.
    if (copy(r, w, 4) == 15)
        copy(r, w, 24);
}

}  // namespace

std::vector<uint8_t> audioSpecificConfigFromStreamMuxConfig(const uint8_t* data, size_t size) {
    if (!data || size < 2)
        return {};
    auto r = BitReader::ofBytes(data, size);
    if (r.get(1) != 0)          // audioMuxVersion: only version 0 carries the plain layout
        return {};
    r.get(1);                   // allStreamsSameTimeFraming
    r.get(6);                   // numSubFrames
    if (r.get(4) != 0 || r.get(3) != 0)   // numProgram, numLayer: one of each
        return {};
    BitWriter w;
    uint32_t type = copyObjectType(r, w);
    copyFrequency(r, w);
    const uint32_t channels = copy(r, w, 4);
    if (type == 5 || type == 29) {   // SBR / PS: the extension rate, then the core type
        copyFrequency(r, w);
        type = copyObjectType(r, w);
    }
    switch (type) {
    // Only object types with this general configuration are accepted; their flags are copied, and
    // any other type yields empty.
    case 1: case 2: case 3: case 4: case 6: case 7: case 17: case 19: case 20: case 21: case 22: case 23: {
        copy(r, w, 1);                              // frameLengthFlag
        if (copy(r, w, 1))                          // dependsOnCoreCoder
            copy(r, w, 14);
        const uint32_t extension = copy(r, w, 1);
        if (channels == 0)                          // a program config element would follow
            return {};
        if (type == 6 || type == 20)
            copy(r, w, 3);
        if (extension) {
            if (type == 22) {
                copy(r, w, 5);
                copy(r, w, 11);
            }
            if (type == 17 || type == 19 || type == 20 || type == 23)
                copy(r, w, 3);
            copy(r, w, 1);
        }
        break;
    }
    default:
        return {};
    }
    // A field read past the end of the input voids the result.
    if (r.overrun())
        return {};
    return w.out;
}

int sampleRateOfAudioSpecificConfig(const uint8_t* data, size_t size) {
    if (!data || size < 2)
        return 0;
    static const int rates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                  22050, 16000, 12000, 11025, 8000,  7350};
    auto r = BitReader::ofBytes(data, size);
    auto readRate = [&r]() -> int {
        const uint32_t index = r.get(4);
        if (index == 15)
            return static_cast<int>(r.get(24));
        return index < 13 ? rates[index] : 0;
    };
    uint32_t type = r.get(5);
    if (type == 31)
        type = 32 + r.get(6);
    int rate = readRate();
    r.get(4);   // channel configuration
    // For SBR and PS the extension rate replaces the core rate. A core index 6 (24000) with
    // extension index 3 gives 48000; indexes 13 and 14 give 0.
    if (type == 5 || type == 29)
        rate = readRate();
    return r.overrun() ? 0 : rate;
}

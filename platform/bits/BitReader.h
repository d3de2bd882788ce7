#pragma once
// Reads bits most significant first from a bounded span, for the headers of outside streams
// (AAC configurations, MPEG-4 VOL and VOP headers, RTP AU headers).
//
// The one end-of-data rule: bits past the end read as zero, and the reader remembers that it
// went past (overrun() stays true from then on). A caller that must refuse short data checks
// read()'s result or overrun(); a caller that parses on and judges at the end checks overrun()
// once. Nothing is ever read from outside the span.
#include <cstddef>
#include <cstdint>

namespace bits {

class BitReader {
public:
    // `sizeBits` bits starting at the first byte's most significant bit.
    BitReader(const uint8_t* data, size_t sizeBits) : data_(data), sizeBits_(data ? sizeBits : 0) {}

    static BitReader ofBytes(const uint8_t* data, size_t sizeBytes) { return BitReader(data, sizeBytes * 8); }

    // The next `count` bits (0..32) as a number. Missing bits are zeros; a count outside 0..32
    // reads nothing. Either one sets the overrun flag.
    uint32_t get(int count)
    {
        if (count < 0 || count > 32) {
            overrun_ = true;
            return 0;
        }
        uint32_t v = 0;
        for (int i = 0; i < count; ++i, ++pos_) {
            uint32_t bit = 0;
            if (pos_ < sizeBits_)
                bit = (data_[pos_ >> 3] >> (7 - (pos_ & 7))) & 1u;
            else
                overrun_ = true;
            v = (v << 1) | bit;
        }
        return v;
    }

    // As get(), and says whether these bits were all inside the span.
    bool read(int count, uint32_t& value)
    {
        const bool fits = count >= 0 && count <= 32 && static_cast<size_t>(count) <= left();
        value = get(count);
        return fits;
    }

    // Passes over `count` bits; false when they run past the end.
    bool skip(size_t count)
    {
        const bool fits = count <= left();
        if (fits) {
            pos_ += count;
        } else {
            if (pos_ <= sizeBits_)
                pos_ = sizeBits_ + 1;   // past the end, whatever the count
            overrun_ = true;
        }
        return fits;
    }

    size_t left() const { return pos_ < sizeBits_ ? sizeBits_ - pos_ : 0; }
    size_t position() const { return pos_; }
    bool overrun() const { return overrun_; }

private:
    const uint8_t* data_;
    size_t sizeBits_;
    size_t pos_ = 0;
    bool overrun_ = false;
};

}  // namespace bits

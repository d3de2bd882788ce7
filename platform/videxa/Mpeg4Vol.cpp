/*
 * Finds the first video object layer start code and reads its header fields in stream order with a
 * bit reader. It keeps only the pixel aspect ratio, the shape and, for a rectangular layer, the
 * picture size. The other fields are read only to step past them, so the reads must follow the
 * header's order exactly.
 */
#include "platform/videxa/Mpeg4Vol.h"

#include "platform/bits/BitReader.h"

bool Mpeg4Vol::parse(const uint8_t* data, size_t size) {
    if (!data)
        return false;
    size_t start = size;
    for (size_t i = 0; i + 3 < size; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && (data[i + 3] & 0xF0) == 0x20) {
            start = i + 4;
            break;
        }
    }
    // Without a start code, start stays at size. A code whose fourth byte is the last one also
    // leaves start equal to size. Both are refused.
    if (start >= size)
        return false;
    auto b = bits::BitReader::ofBytes(data + start, size - start);
    b.get(1);                      // random_accessible_vol
    b.get(8);                      // video_object_type_indication
    unsigned verid = 1;
    if (b.get(1)) {                // is_object_layer_identifier
        verid = b.get(4);
        b.get(3);                  // priority
    }
    const unsigned info = b.get(4);
    static const unsigned table[6][2] = {{1, 1}, {1, 1}, {12, 11}, {10, 11}, {16, 11}, {40, 33}};
    // Code 15 reads an explicit pair, and a zero in either falls back to 1:1. Codes 1 to 5 take
    // their row of the table. Code 0 and codes 6 to 14 give 1:1.
    if (info == 15) {
        aspectNum = b.get(8);
        aspectDen = b.get(8);
        if (!aspectNum || !aspectDen)
            aspectNum = aspectDen = 1;
    } else if (info >= 1 && info <= 5) {
        aspectNum = table[info][0];
        aspectDen = table[info][1];
    } else {
        aspectNum = aspectDen = 1;
    }
    if (b.get(1)) {                // vol_control_parameters
        b.get(2);                  // chroma_format
        b.get(1);                  // low_delay
        if (b.get(1)) {            // vbv_parameters
            b.get(15); b.get(1); b.get(15); b.get(1);
            b.get(15); b.get(1); b.get(3); b.get(11); b.get(1); b.get(15); b.get(1);
        }
    }
    shape = static_cast<int>(b.get(2));
    if (shape == 3 && verid != 1)
        b.get(4);                  // video_object_layer_shape_extension
    b.get(1);                      // marker
    const unsigned resolution = b.get(16);
    b.get(1);                      // marker
    // Skips the fewest bits, at least 1 and at most 16, for which 2^bits is not below resolution.
    // For 30: 16 is below 30 and 32 is not, so 5 bits are skipped.
    if (b.get(1)) {                // fixed_vop_rate
        int bits = 1;
        while (bits < 16 && (1u << bits) < resolution)
            ++bits;
        b.get(bits);
    }
    width = height = 0;
    if (shape == 0) {
        b.get(1);
        width = static_cast<int>(b.get(13));
        b.get(1);
        height = static_cast<int>(b.get(13));
    }
    // A read past the end is not caught at each field, only here as an overrun of the whole
    // header.
    return !b.overrun();
}

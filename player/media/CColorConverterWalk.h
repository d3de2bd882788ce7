#pragma once

// The row-pair walk shared by the plain and the fast converters: height / 2 row pairs, one
// chroma row per pair; with flip the first Y row lands on the last destination row.

#include <cstddef>
#include <cstdint>

namespace colour_walk {

struct RowPair {
    const uint8_t* y0;
    const uint8_t* y1;
    const uint8_t* a0;      // alpha rows, null without an alpha plane
    const uint8_t* a1;
    const uint8_t* u;
    const uint8_t* v;
    uint8_t* d0;
    uint8_t* d1;
};

// Offsets are computed in ptrdiff_t so that large strides times rows cannot overflow int.
template <class Fn>
inline void forEachRowPair(uint8_t* dst, std::ptrdiff_t ds, int height, const uint8_t* y,
                           const uint8_t* alpha, std::ptrdiff_t ys, const uint8_t* u,
                           const uint8_t* v, std::ptrdiff_t cs, bool flip, Fn&& fn) {
    const int pairs = height / 2;
    for (int k = 0; k < pairs; ++k) {
        const std::ptrdiff_t row = 2 * static_cast<std::ptrdiff_t>(k);
        RowPair p;
        p.y0 = y + row * ys;
        p.y1 = p.y0 + ys;
        p.a0 = alpha ? alpha + row * ys : nullptr;
        p.a1 = alpha ? p.a0 + ys : nullptr;
        p.u = u + k * cs;
        p.v = v + k * cs;
        if (flip) {
            p.d0 = dst + (static_cast<std::ptrdiff_t>(height) - 1 - row) * ds;
            p.d1 = p.d0 - ds;
        } else {
            p.d0 = dst + row * ds;
            p.d1 = p.d0 + ds;
        }
        fn(p);
    }
}

}  // namespace colour_walk

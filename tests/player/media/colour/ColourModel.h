/*
 * Provides the pictures, destinations and formula-based expected output that the converter tests
 * use. Picture holds the Y, alpha, U and V planes of a 4:2:0 image, and Target is a
 * sentinel-filled destination sized from a picture and a layout. convert() passes both to the
 * matching CColorConverter method, while model() writes into a copy of the Target what that call
 * should produce. Tests compare the two byte vectors, so agreement covers every pixel and every
 * pad byte. plainRgb gives the table-free arithmetic of the plain path, and quarterRgb gives that
 * of the fast 24-bit path.
 */
#pragma once

// Test pictures and an independent model of the conversions, written from the formulas
// (double arithmetic, no tables), against which the converters are checked.

#include "player/media/CColorConverter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace colour_test {

enum class Layout { Rgb565, Bgr24, Rgb24, Bgra32, Rgba32, Rgb32Rgb, Rgb32Bgr, Yuy2, Uyvy };

// Holds every Layout value once, for the loops that run over all layouts.
inline const Layout kAllLayouts[] = {Layout::Rgb565,   Layout::Bgr24,    Layout::Rgb24,
                                     Layout::Bgra32,   Layout::Rgba32,   Layout::Rgb32Rgb,
                                     Layout::Rgb32Bgr, Layout::Yuy2,     Layout::Uyvy};

inline std::string name(Layout l) {
    switch (l) {
    case Layout::Rgb565: return "Rgb565";
    case Layout::Bgr24: return "Bgr24";
    case Layout::Rgb24: return "Rgb24";
    case Layout::Bgra32: return "Bgra32";
    case Layout::Rgba32: return "Rgba32";
    case Layout::Rgb32Rgb: return "Rgb32Rgb";
    case Layout::Rgb32Bgr: return "Rgb32Bgr";
    case Layout::Yuy2: return "Yuy2";
    case Layout::Uyvy: return "Uyvy";
    }
    // Reached only for a value outside the enumerators.
    return "?";
}

inline int bytesPerPixel(Layout l) {
    switch (l) {
    case Layout::Bgr24:
    case Layout::Rgb24: return 3;
    case Layout::Rgb565:
    case Layout::Yuy2:
    case Layout::Uyvy: return 2;
    // The remaining four layouts are the 32-bit ones.
    default: return 4;
    }
}

inline bool isPacked(Layout l) { return l == Layout::Yuy2 || l == Layout::Uyvy; }
inline bool is24(Layout l) { return l == Layout::Bgr24 || l == Layout::Rgb24; }

// A 4:2:0 picture. Planes are allocated to exactly their last used byte, so reads past
// them show up under AddressSanitizer. The alpha plane uses the Y stride.
struct Picture {
    int width = 0, height = 0, yStride = 0, uvStride = 0;
    std::vector<uint8_t> y, u, v, a;

    Picture(int w, int h, int yPad = 0, int uvPad = 0) : width(w), height(h) {
        yStride = w + yPad;
        // Chroma sizes round up, so an odd width or height still has a chroma sample for its last
        // pixel; convert() passes the pair counts rounded down.
        const int cw = (w + 1) / 2, ch = (h + 1) / 2;
        uvStride = cw + uvPad;
        // Each plane is sized to its last used byte. Width 6, height 4 and yPad 5 give stride 11
        // and 11 * 3 + 6 = 39 bytes, with no pad after the last row, and zero height gives an
        // empty plane.
        y.assign(h > 0 ? static_cast<size_t>(yStride) * (h - 1) + w : 0, 0);
        // Alpha has the same size as Y and is indexed with yStride in A().
        a.assign(y.size(), 0);
        u.assign(ch > 0 ? static_cast<size_t>(uvStride) * (ch - 1) + cw : 0, 0);
        v.assign(u.size(), 0);
    }
    uint8_t& Y(int x, int r) { return y[static_cast<size_t>(r) * yStride + x]; }
    uint8_t& A(int x, int r) { return a[static_cast<size_t>(r) * yStride + x]; }
    uint8_t& U(int x, int r) { return u[static_cast<size_t>(r) * uvStride + x]; }
    uint8_t& V(int x, int r) { return v[static_cast<size_t>(r) * uvStride + x]; }

    void randomise(uint32_t seed) {
        // One generator fills Y, U, V and then alpha, keeping the low byte of each output, so the
        // same seed reproduces the same picture.
        std::mt19937 rng(seed);
        for (auto* plane : {&y, &u, &v, &a})
            for (auto& b : *plane)
                b = static_cast<uint8_t>(rng());
    }
};

constexpr uint8_t kSentinel = 0xA5;

// Destination of `rows` rows, `pitch` bytes apart (for the packed layouts the converter is
// given pitch / 2), allocated to the last byte of the last row and filled with sentinels.
struct Target {
    int pitch = 0, rowBytes = 0, rows = 0;
    std::vector<uint8_t> bytes;

    Target(const Picture& p, Layout l, int pad = 0) {
        rowBytes = p.width * bytesPerPixel(l);
        pitch = rowBytes + pad;
        rows = p.height;
        // Rows are pitch bytes apart, but the buffer ends at the last pixel of the last row, so a
        // write past it falls outside the vector. Pad bytes between rows keep kSentinel unless a
        // converter writes them.
        bytes.assign(rows > 0 ? static_cast<size_t>(pitch) * (rows - 1) + rowBytes : 0, kSentinel);
    }
    // The caller supplies bpp rather than taking it from a layout; packed callers pass 2 and
    // address pixel pairs.
    uint8_t* at(int x, int r, int bpp) { return bytes.data() + static_cast<size_t>(r) * pitch + x * bpp; }
};

inline int clip(int v) { return std::clamp(v, 0, 255); }
// Truncates toward zero, so -229.5 becomes -229; the expected table values depend on this
// rounding.
inline int trunc(double v) { return static_cast<int>(std::trunc(v)); }

struct Rgb {
    int r, g, b;
};

inline Rgb plainRgb(int y, int u, int v, bool scaledY) {
    // scaledY is set for the 24-bit layouts: Y loses 16 and is scaled by 1.164, so 16 maps to 0
    // and 235 to 254; otherwise Y is added unchanged. Each chroma term is truncated on its own
    // before the sums are clipped.
    const int yy = scaledY ? trunc((y - 16) * 1.164) : y;
    return Rgb{clip(yy + trunc(1.793 * (v - 128))),
               clip(yy - (trunc(0.213 * (u - 128)) + trunc(0.534 * (v - 128)))),
               clip(yy + trunc(2.115 * (u - 128)))};
}

// Quarter units with byte wrap and saturation, as the fast 24-bit path defines them.
inline Rgb quarterRgb(int y, int u, int v) {
    // Quarter Y lies between 64 and 128; Y 128 gives 64 + trunc(32.59) = 96.
    const int yq = 64 + std::clamp(trunc((y - 16) * 1.164 / 4), 0, 64);
    auto contribution = [](double c, int s) { return std::clamp(trunc(c * (s - 128) / 4), -64, 64); };
    auto channel = [&](int sum) {
        // Reduces the sum into 0..255 even when it is negative, since C++ % keeps the sign of the
        // dividend. Then 64 is taken off and the rest is scaled by 4 and capped at 255: 96 + 56 =
        // 152 gives 352, capped to 255.
        const int s = ((sum % 256) + 256) % 256;
        return std::min(255, 4 * std::max(0, s - 64));
    };
    return Rgb{channel(yq + contribution(1.793, v)),
               channel(yq + contribution(-0.213, u) + contribution(-0.534, v)),
               channel(yq + contribution(2.115, u))};
}

// Expected output of a conversion: the target's bytes with the converted pixels written.
// quarter24 selects the quarter-unit arithmetic for the 24-bit layouts.
inline void model(Layout l, Picture& p, Target& t, bool flip, bool quarter24) {
    // Only whole 2x2 blocks are produced, so an odd last column or row keeps the target's sentinel
    // bytes.
    const int pairsY = p.height / 2, pairsX = p.width / 2;
    const int bpp = bytesPerPixel(l);
    for (int k = 0; k < pairsY; ++k)
        for (int c = 0; c < pairsX; ++c) {
            const int u = p.U(c, k), v = p.V(c, k);
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const int x = 2 * c + dx, r = 2 * k + dy;
                    const int y = p.Y(x, r);
                    if (isPacked(l)) {
                        // Packed output ignores flip. Each column pair fills 4 bytes at offset 4 *
                        // c in its row, ordered Y, U, Y, V for Yuy2 and U, Y, V, Y for Uyvy, and
                        // both rows of a block repeat the same U and V.
                        uint8_t* d = t.at(2 * c, r, 2);
                        const uint8_t ys = static_cast<uint8_t>(y);
                        const int yo = l == Layout::Yuy2 ? 0 : 1, co = 1 - yo;
                        d[yo + 2 * dx] = ys;
                        d[co] = static_cast<uint8_t>(u);
                        d[co + 2] = static_cast<uint8_t>(v);
                        continue;
                    }
                    // Flip writes source row r to the mirrored destination row, while alpha below
                    // is still read from source row r.
                    const int dr = flip ? p.height - 1 - r : r;
                    uint8_t* d = t.at(x, dr, bpp);
                    const Rgb px = is24(l) && quarter24 ? quarterRgb(y, u, v) : plainRgb(y, u, v, is24(l));
                    const uint8_t R = static_cast<uint8_t>(px.r), G = static_cast<uint8_t>(px.g),
                                  B = static_cast<uint8_t>(px.b);
                    switch (l) {
                    case Layout::Rgb565: {
                        // 5 bits of red, 6 of green and 5 of blue, stored low byte first.
                        const unsigned w = ((px.r >> 3) << 11) | ((px.g >> 2) << 5) | (px.b >> 3);
                        d[0] = static_cast<uint8_t>(w & 0xff);
                        d[1] = static_cast<uint8_t>(w >> 8);
                        break;
                    }
                    case Layout::Bgr24: d[0] = B; d[1] = G; d[2] = R; break;
                    case Layout::Rgb24: d[0] = R; d[1] = G; d[2] = B; break;
                    case Layout::Bgra32: d[0] = B; d[1] = G; d[2] = R; d[3] = p.A(x, r); break;
                    case Layout::Rgba32: d[0] = R; d[1] = G; d[2] = B; d[3] = p.A(x, r); break;
                    case Layout::Rgb32Rgb: d[0] = R; d[1] = G; d[2] = B; d[3] = 255; break;
                    case Layout::Rgb32Bgr: d[0] = B; d[1] = G; d[2] = R; d[3] = 255; break;
                    default: break;
                    }
                }
        }
}

// Runs one conversion with the arguments a caller of the converter passes.
inline int convert(CColorConverter& cc, Layout l, Picture& p, Target& t, bool flip) {
    uint8_t* d = t.bytes.data();
    // Pair counts round down, matching the whole blocks that model() covers.
    const int cw = p.width / 2, ch = p.height / 2;
    const uint8_t f = flip ? 1 : 0;
    switch (l) {
    case Layout::Rgb565:
        return cc.toRgb565(d, t.pitch, p.y.data(), p.width, p.height, p.yStride, p.u.data(),
                           p.v.data(), cw, ch, p.uvStride, f);
    case Layout::Bgr24:
        return cc.toBgr24(d, t.pitch, p.y.data(), p.width, p.height, p.yStride, p.u.data(),
                          p.v.data(), cw, ch, p.uvStride, f);
    case Layout::Rgb24:
        return cc.toRgb24(d, t.pitch, p.y.data(), p.width, p.height, p.yStride, p.u.data(),
                          p.v.data(), cw, ch, p.uvStride, f);
    case Layout::Bgra32:
        return cc.toBgra32(d, t.pitch, p.y.data(), p.a.data(), p.width, p.height, p.yStride,
                           p.u.data(), p.v.data(), cw, ch, p.uvStride, f);
    case Layout::Rgba32:
        return cc.toRgba32(d, t.pitch, p.y.data(), p.a.data(), p.width, p.height, p.yStride,
                           p.u.data(), p.v.data(), cw, ch, p.uvStride, f);
    case Layout::Rgb32Rgb:
    case Layout::Rgb32Bgr:
        return cc.toRgb32(d, t.pitch, p.y.data(), p.width, p.height, p.yStride, p.u.data(),
                          p.v.data(), cw, ch, p.uvStride, l == Layout::Rgb32Bgr ? 1 : 0, f);
    case Layout::Yuy2:
        // Packed calls take a stride in 16-bit units, hence pitch / 2, and no flip argument.
        return cc.toYuy2(d, t.pitch / 2, p.y.data(), p.width, p.height, p.yStride, p.u.data(),
                         p.v.data(), cw, ch, p.uvStride);
    case Layout::Uyvy:
        return cc.toUyvy(d, t.pitch / 2, p.y.data(), p.width, p.height, p.yStride, p.u.data(),
                         p.v.data(), cw, ch, p.uvStride);
    }
    // Reached only for a value outside the listed enumerators; -1 differs from the 0 that the
    // tests expect on success.
    return -1;
}

}  // namespace colour_test

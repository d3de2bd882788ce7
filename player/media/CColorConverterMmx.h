#pragma once

#include "player/media/CColorConverter.h"

// The fast converter, on SSE2 and, where the processor has it, AVX2.
// 24-bit output of widths that are multiples of 4 uses quarter-unit arithmetic with byte
// saturation (every channel a multiple of 4, close to the plain values); other widths get
// the plain conversion. The packed 4:2:2 and opaque 32-bit outputs are byte for byte those
// of the plain converter, vectorised for widths that are multiples of 16.
class CColorConverterMmx : public CColorConverter {
public:
    enum class Level { Sse2, Avx2 };

    // The best level the processor offers.
    CColorConverterMmx();
    // At most the given level; AVX2 is only used where the processor supports it.
    explicit CColorConverterMmx(Level wanted);
    ~CColorConverterMmx() override;

    Level level() const { return m_level; }

    // One record of the quarter-unit tables: Y gives three equal bytes and a zero; U and V
    // give two pixels' worth of signed channel contributions in the layout's byte order.
    struct QuarterTables {
        uint8_t y[256][4];
        int8_t u[2][256][8];    // [0] blue-green-red order, [1] red-green-blue order
        int8_t v[2][256][8];
    };
    static const QuarterTables& quarterTables();

    int toBgr24(uint8_t* dst, int dstStride, const uint8_t* y, int width, int height, int yStride,
                const uint8_t* u, const uint8_t* v, int chromaWidth, int chromaHeight,
                int uvStride, uint8_t flip) override;
    int toRgb24(uint8_t* dst, int dstStride, const uint8_t* y, int width, int height, int yStride,
                const uint8_t* u, const uint8_t* v, int chromaWidth, int chromaHeight,
                int uvStride, uint8_t flip) override;
    int toRgb32(uint8_t* dst, int dstStride, const uint8_t* y, int width, int height, int yStride,
                const uint8_t* u, const uint8_t* v, int chromaWidth, int chromaHeight,
                int uvStride, uint8_t order, uint8_t flip) override;
    int toYuy2(uint8_t* dst, int dstStride16, const uint8_t* y, int width, int height,
               int yStride, const uint8_t* u, const uint8_t* v, int chromaWidth,
               int chromaHeight, int uvStride) override;
    int toUyvy(uint8_t* dst, int dstStride16, const uint8_t* y, int width, int height,
               int yStride, const uint8_t* u, const uint8_t* v, int chromaWidth,
               int chromaHeight, int uvStride) override;

private:
    void quarter24(uint8_t* dst, int dstStride, const uint8_t* y, int width, int height,
                   int yStride, const uint8_t* u, const uint8_t* v, int uvStride, bool flip,
                   bool rgb) const;
    void packed(uint8_t* dst, int dstStride16, const uint8_t* y, int width, int height,
                int yStride, const uint8_t* u, const uint8_t* v, int uvStride, bool yuy2) const;

    Level m_level;
};

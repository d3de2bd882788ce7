#pragma once

#include <cstdint>

// Processor features seen through CPUID. avx2 also requires the operating system to save
// the YMM registers, so it is only set when AVX2 code can really run.
struct CpuFeatures {
    bool mmx = false;
    bool sse = false;
    bool sse2 = false;
    bool cpuid = false;
    bool avx2 = false;
};

CpuFeatures getCpuFeatures();

// Converts one planar YUV 4:2:0 picture (Y plane, U and V planes of half width and half
// height) into a packed picture. The picture is walked in 2 x 2 blocks: an odd last row or
// column is left untouched. Strides are in bytes, except the destination stride of the
// packed 4:2:2 operations, which counts 16-bit units. Chroma width and height are accepted
// for the callers' sake and not used. Every conversion returns 0.
class CColorConverter {
public:
    // One record of the coefficient table, indexed by a sample value; all truncated toward zero.
    struct Coefficients {
        int32_t y;      // (s - 16) x 1.164
        int32_t vr;     // 1.793 x (s - 128)
        int32_t ug;     // 0.213 x (s - 128)
        int32_t vg;     // 0.534 x (s - 128)
        int32_t ub;     // 2.115 x (s - 128)
    };

    // With useSimd set and a processor that has the vector units, the fast converter;
    // otherwise the plain one. Null when memory runs out. The owner deletes it.
    static CColorConverter* createInstance(bool useSimd);

    // Builds the shared tables unless they exist. Every converter calls it when it is
    // made, so no conversion can run on missing tables; safe from any thread.
    static void initTables();

    static const Coefficients* coefficientTable();   // 256 records
    static const uint8_t* clipTable();                // 768 bytes for the values -256..511

    CColorConverter();
    virtual ~CColorConverter();
    CColorConverter(const CColorConverter&) = delete;
    CColorConverter& operator=(const CColorConverter&) = delete;

    // 16-bit 5:6:5, little-endian words.
    virtual int toRgb565(uint8_t* dst, int dstStride, const uint8_t* y, int width, int height,
                         int yStride, const uint8_t* u, const uint8_t* v, int chromaWidth,
                         int chromaHeight, int uvStride, uint8_t flip);
    // Bytes blue, green, red.
    virtual int toBgr24(uint8_t* dst, int dstStride, const uint8_t* y, int width, int height,
                        int yStride, const uint8_t* u, const uint8_t* v, int chromaWidth,
                        int chromaHeight, int uvStride, uint8_t flip);
    // Bytes red, green, blue.
    virtual int toRgb24(uint8_t* dst, int dstStride, const uint8_t* y, int width, int height,
                        int yStride, const uint8_t* u, const uint8_t* v, int chromaWidth,
                        int chromaHeight, int uvStride, uint8_t flip);
    // Bytes blue, green, red, alpha; the alpha plane is laid out like the Y plane (Y stride).
    virtual int toBgra32(uint8_t* dst, int dstStride, const uint8_t* y, const uint8_t* alpha,
                         int width, int height, int yStride, const uint8_t* u, const uint8_t* v,
                         int chromaWidth, int chromaHeight, int uvStride, uint8_t flip);
    // Bytes red, green, blue, alpha.
    virtual int toRgba32(uint8_t* dst, int dstStride, const uint8_t* y, const uint8_t* alpha,
                         int width, int height, int yStride, const uint8_t* u, const uint8_t* v,
                         int chromaWidth, int chromaHeight, int uvStride, uint8_t flip);
    // order 0: red, green, blue, 255; otherwise blue, green, red, 255 (a 32-bit DIB).
    virtual int toRgb32(uint8_t* dst, int dstStride, const uint8_t* y, int width, int height,
                        int yStride, const uint8_t* u, const uint8_t* v, int chromaWidth,
                        int chromaHeight, int uvStride, uint8_t order, uint8_t flip);
    // Y0 U Y1 V per pixel pair, chroma row repeated for both rows; never flipped.
    virtual int toYuy2(uint8_t* dst, int dstStride16, const uint8_t* y, int width, int height,
                       int yStride, const uint8_t* u, const uint8_t* v, int chromaWidth,
                       int chromaHeight, int uvStride);
    // U Y0 V Y1 per pixel pair.
    virtual int toUyvy(uint8_t* dst, int dstStride16, const uint8_t* y, int width, int height,
                       int yStride, const uint8_t* u, const uint8_t* v, int chromaWidth,
                       int chromaHeight, int uvStride);
};

#pragma once

#include "player/colour/YuvCoefficients.h"

#include <QByteArray>
#include <QOpenGLExtraFunctions>

#include <array>
#include <cstdint>

class QOpenGLShaderProgram;
class QOpenGLContext;

// Draws one picture held in memory over the whole viewport, scaled nearest-neighbour. The
// picture's bytes go up as they are, in one texture at the picture's pitch (four bytes to a
// texel for YUY2 and 32-bit pictures, one byte otherwise); one pass over the shown pixels picks
// the picture pixel under each and turns its YUV samples into RGB by the picture's colour rule
// (YuvCoefficients.h): under the table rule a picture read back equals the colour converter's
// 24-bit output; under BT.601 or BT.709 it is within a level or two of libswscale's.
// Threads: every call on the thread whose context is current, with that context current; the
// painter belongs to that context and is released before the context goes.
class CGlPicturePainter : protected QOpenGLExtraFunctions {
public:
    // Memory layouts of the pictures it can draw.
    enum Layout {
        L_IYUV,     // Y plane at the pitch, then U, then V at half the pitch and half the rows
        L_YV12,     // as IYUV with V before U
        L_YUY2,     // Y0 U Y1 V per pixel pair
        L_BGR24,    // blue, green, red
        L_BGRX32,   // blue, green, red, a fourth byte that is not shown
    };
    struct Picture {
        Layout layout = L_BGRX32;
        int width = 0;
        int height = 0;
        int pitch = 0;    // bytes per row (of the Y plane for planar layouts)
        int rows = 0;     // rows of the pitch that the bytes hold
        const uint8_t* bytes = nullptr;
        YuvColour colour;   // for the YUV layouts
    };

    // Whether the context can run the painter: desktop OpenGL 3.0 or later.
    static bool contextUsable(const QOpenGLContext* context);
    // Rows of pitch bytes a picture of the layout takes; 0 for an unusable size (planar
    // layouts need an even width and height).
    static int rowsFor(Layout layout, int height);

    CGlPicturePainter() = default;
    ~CGlPicturePainter();
    CGlPicturePainter(const CGlPicturePainter&) = delete;
    CGlPicturePainter& operator=(const CGlPicturePainter&) = delete;

    // Builds the programs and the quad; false (and nothing kept) when any fails.
    bool initialize();
    // Frees every GL object; the context must still be current.
    void release();
    bool initialized() const { return programs_[0][0] != nullptr; }
    int maxTextureSize() const { return maxTexture_; }

    // Uploads the picture (when upload is set; otherwise the last one is drawn again) and
    // draws it over the viewport of viewWidth x viewHeight in the framebuffer
    // bound at the call. False when the picture does not fit a texture or the painter is not
    // initialized.
    bool paint(const Picture& picture, bool upload, int viewWidth, int viewHeight);

private:
    void deletePrograms();
    static constexpr int kLayouts = 5;
    // Table, BT.601 limited and full, BT.709 limited and full.
    static constexpr int kRules = 5;
    static size_t ruleIndex(YuvColour c)
    {
        return c.matrix == YuvMatrix::Table ? 0 : 1 + (c.matrix == YuvMatrix::Bt709 ? 2 : 0) + (c.fullRange ? 1 : 0);
    }
    void upload(const Picture& picture);   // leaves the texture bound

    // One per colour rule and layout, scaling; the table rule's made at set-up.
    std::array<std::array<QOpenGLShaderProgram*, kLayouts>, kRules> programs_{};
    // The same for pictures at their own size, made when first needed.
    std::array<std::array<QOpenGLShaderProgram*, kLayouts>, kRules> unscaled_{};
    // Set once a build of the program above was tried: one that failed is not compiled again
    // for every picture.
    std::array<std::array<bool, kLayouts>, kRules> programTried_{}, unscaledTried_{};
    QByteArray version_;
    unsigned bytesTexture_ = 0;
    unsigned quad_ = 0;
    unsigned vao_ = 0;
    int textureWidth_ = 0;    // in texels
    int textureHeight_ = 0;
    bool textureWide_ = false;   // four bytes to a texel
    int maxTexture_ = 0;
};

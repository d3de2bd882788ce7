#pragma once

#include <QOpenGLExtraFunctions>

#include <cstdint>

class QOpenGLShaderProgram;
class QOpenGLContext;

// Draws one picture held in memory over the whole viewport, scaled nearest-neighbour. The
// picture's bytes go up as they are, one byte per texel at the picture's pitch; a first pass
// picks the samples and turns YUV into RGB with the colour converter's table (its 24-bit
// formula: Y term plus the chroma terms, clipped to 0..255) into a picture-sized texture, a
// second scales that over the viewport. A picture read back equals the converter's output.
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

    // Builds the program, the table and the quad; false (and nothing kept) when any fails.
    bool initialize();
    // Frees every GL object; the context must still be current.
    void release();
    bool initialized() const { return convert_ != nullptr; }
    int maxTextureSize() const { return maxTexture_; }

    // Uploads and converts the picture (when upload is set; otherwise the last one is drawn
    // again) and draws it over the viewport of viewWidth x viewHeight in the framebuffer
    // bound at the call. False when the picture does not fit a texture or the painter is not
    // initialized.
    bool paint(const Picture& picture, bool upload, int viewWidth, int viewHeight);

private:
    unsigned makeTexture();   // bound, nearest filtering
    bool convert(const Picture& picture);

    QOpenGLShaderProgram* convert_ = nullptr;   // picture bytes to RGB, one fragment per pixel
    QOpenGLShaderProgram* scale_ = nullptr;     // RGB over the viewport
    unsigned bytesTexture_ = 0;
    unsigned tableTexture_ = 0;
    unsigned rgbTexture_ = 0;
    unsigned framebuffer_ = 0;
    unsigned quad_ = 0;
    unsigned vao_ = 0;
    int textureWidth_ = 0;
    int textureHeight_ = 0;
    int rgbWidth_ = 0;
    int rgbHeight_ = 0;
    bool converted_ = false;   // rgbTexture_ holds the last uploaded picture
    int maxTexture_ = 0;
};

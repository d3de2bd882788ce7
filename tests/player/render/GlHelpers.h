#pragma once

#include "player/media/CColorConverter.h"
#include "player/render/CDDrawRenderer.h"
#include "player/render/CGlVideoWindow.h"
#include "player/ui/CCanvas.h"
#include "player/ui/CCanvasView.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

// A planar 4:2:0 test picture: light and colour change from pixel to pixel and reach both
// ends of the range, so that clipping, chroma placement and scaling all show.
struct YuvPattern {
    int w, h;
    std::vector<uint8_t> y, u, v;

    YuvPattern(int width, int height) : w(width), h(height)
    {
        y.resize(static_cast<size_t>(w) * h);
        u.resize(static_cast<size_t>(w / 2) * (h / 2));
        v.resize(u.size());
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
                y[static_cast<size_t>(r) * w + c] = static_cast<uint8_t>((c * 37 + r * 11) % 256);
        for (int r = 0; r < h / 2; ++r)
            for (int c = 0; c < w / 2; ++c) {
                u[static_cast<size_t>(r) * (w / 2) + c] = static_cast<uint8_t>((c * 53 + r * 29) % 256);
                v[static_cast<size_t>(r) * (w / 2) + c] = static_cast<uint8_t>((c * 19 + r * 71 + 128) % 256);
            }
    }

    // Writes the picture the way a source does for the output format, at the pitch.
    void write(int format, uint8_t* dst, int pitch) const
    {
        std::unique_ptr<CColorConverter> cc(CColorConverter::createInstance(false));
        switch (format) {
        case 1:
        case 3: {
            for (int r = 0; r < h; ++r)
                std::memcpy(dst + static_cast<size_t>(r) * pitch, &y[static_cast<size_t>(r) * w], w);
            uint8_t* first = dst + static_cast<size_t>(pitch) * h;
            uint8_t* second = first + static_cast<size_t>(pitch / 2) * (h / 2);
            const std::vector<uint8_t>& a = format == 1 ? u : v;
            const std::vector<uint8_t>& b = format == 1 ? v : u;
            for (int r = 0; r < h / 2; ++r) {
                std::memcpy(first + static_cast<size_t>(r) * (pitch / 2), &a[static_cast<size_t>(r) * (w / 2)], w / 2);
                std::memcpy(second + static_cast<size_t>(r) * (pitch / 2), &b[static_cast<size_t>(r) * (w / 2)], w / 2);
            }
            break;
        }
        case 5:
            cc->toYuy2(dst, pitch / 2, y.data(), w, h, w, u.data(), v.data(), w / 2, h / 2, w / 2);
            break;
        case 10:
            cc->toBgr24(dst, pitch, y.data(), w, h, w, u.data(), v.data(), w / 2, h / 2, w / 2, 0);
            break;
        default:
            cc->toRgb32(dst, pitch, y.data(), w, h, w, u.data(), v.data(), w / 2, h / 2, w / 2, 1, 0);
            break;
        }
    }

    // The colour converter's picture for the format, as 0xAARRGGBB per pixel: its 24-bit
    // conversion for the YUV formats and format 10, its 32-bit one for format 11.
    std::vector<uint32_t> expected(int format) const
    {
        std::unique_ptr<CColorConverter> cc(CColorConverter::createInstance(false));
        std::vector<uint32_t> out(static_cast<size_t>(w) * h);
        const bool rgb32 = format == 11;
        const int bpp = rgb32 ? 4 : 3;
        std::vector<uint8_t> px(static_cast<size_t>(w) * h * bpp);
        if (rgb32)
            cc->toRgb32(px.data(), w * 4, y.data(), w, h, w, u.data(), v.data(), w / 2, h / 2, w / 2, 1, 0);
        else
            cc->toBgr24(px.data(), w * 3, y.data(), w, h, w, u.data(), v.data(), w / 2, h / 2, w / 2, 0);
        for (size_t i = 0; i < out.size(); ++i) {
            const uint8_t* p = &px[i * bpp];
            out[i] = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        }
        return out;
    }
};

// A shown window with its canvas, as the player's video window.
struct GlWindow {
    std::unique_ptr<CCanvasView> view;
    std::unique_ptr<CCanvas> canvas;

    GlWindow(int w, int h)
    {
        view = std::make_unique<CCanvasView>();
        view->resize(w, h);
        canvas = std::make_unique<CCanvas>(view.get());
        view->show();
        QCoreApplication::processEvents();
    }

    // The video window's container over the canvas, and the video window in it.
    QWidget* overlay() const
    {
        return view ? view->findChild<QWidget*>(QStringLiteral("videoOverlay")) : nullptr;
    }
    CGlVideoWindow* video() const { return CGlVideoWindow::in(view.get()); }
};

// The engine's order for one picture: lock, write, unlock.
inline bool writePicture(CVideoRenderer& r, const YuvPattern& p)
{
    unsigned char* buffer = nullptr;
    int size = 0, pitch = 0;
    if (!r.lock(buffer, size, pitch))
        return false;
    p.write(r.getFormat(), buffer, pitch);
    return r.unlock();
}

// Writes the same grey into every byte: any format shows one flat colour.
inline bool writeFlat(CVideoRenderer& r, uint8_t value)
{
    unsigned char* buffer = nullptr;
    int size = 0, pitch = 0;
    if (!r.lock(buffer, size, pitch))
        return false;
    std::memset(buffer, value, static_cast<size_t>(size));
    return r.unlock();
}

// Tests of the renderer on a real X server, where Mesa gives OpenGL in software.
class GlRenderer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        ASSERT_TRUE(CDDrawRenderer::probeOpenGL()) << "no OpenGL under Xvfb";
    }
};

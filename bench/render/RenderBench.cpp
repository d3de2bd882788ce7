// Present cost per picture, 176x144 shown at 704x576, side by side in one run:
// - the OpenGL renderer's GUI-side work (upload of the picture's bytes, the shader's
//   conversion and scaling, glFinish so that the software rasteriser really did it), for
//   YUY2 and for a 32-bit DIB;
// - the renderer's own present on the playback thread (a buffer swap under its mutex);
// - the GDI renderer's nearest-neighbour stretch of a 24-bit DIB into the canvas;
// - libswscale with SWS_POINT doing the same scaling (YUY2 or BGR24 to 32-bit, 704x576).
// Needs an X server with OpenGL (Mesa llvmpipe under Xvfb is what the numbers below are for):
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/render/bench_render --benchmark_repetitions=5
//
// Mesa's rasteriser runs threads of its own: the GL runs report wall time (UseRealTime) and
// the CPU time of the whole process.

#include "bench/common/Ratios.h"
#include "player/render/CDDrawRenderer.h"
#include "player/render/CGdiRenderer.h"
#include "player/render/CGlPicturePainter.h"
#include "player/ui/CCanvas.h"
#include "player/ui/CCanvasView.h"

#include <QApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kPicW = 176, kPicH = 144;
constexpr int kOutW = 704, kOutH = 576;

std::vector<uint8_t> pictureBytes(int pitch, int rows)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(pitch) * rows);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>((i * 37 + i / pitch * 11) & 0xFF);
    return bytes;
}

// A current context with a 704x576 framebuffer to draw into.
struct GlTarget {
    QOpenGLContext context;
    QOffscreenSurface surface;
    std::unique_ptr<QOpenGLFramebufferObject> fbo;
    bool ok = false;

    GlTarget()
    {
        if (!context.create())
            return;
        surface.setFormat(context.format());
        surface.create();
        if (!context.makeCurrent(&surface))
            return;
        fbo = std::make_unique<QOpenGLFramebufferObject>(kOutW, kOutH);
        ok = fbo->bind();
        context.functions()->glViewport(0, 0, kOutW, kOutH);
    }
};

void glPresent(benchmark::State& state, CGlPicturePainter::Layout layout, int pitch)
{
    GlTarget target;
    CGlPicturePainter painter;
    if (!target.ok || !painter.initialize()) {
        state.SkipWithError("no usable OpenGL: run under xvfb-run");
        return;
    }
    const std::vector<uint8_t> bytes = pictureBytes(pitch, kPicH);
    CGlPicturePainter::Picture picture;
    picture.layout = layout;
    picture.width = kPicW;
    picture.height = kPicH;
    picture.pitch = pitch;
    picture.rows = kPicH;
    picture.bytes = bytes.data();
    for (auto _ : state) {
        if (!painter.paint(picture, true, kOutW, kOutH)) {
            state.SkipWithError("paint failed");
            break;
        }
        target.context.functions()->glFinish();
    }
    painter.release();
    target.context.doneCurrent();
}

void BM_GlUploadDrawYuy2(benchmark::State& state) { glPresent(state, CGlPicturePainter::L_YUY2, kPicW * 2); }
void BM_GlUploadDrawRgb32(benchmark::State& state) { glPresent(state, CGlPicturePainter::L_BGRX32, kPicW * 4); }

// The playback thread's part: lock, unlock and present (the picture's bytes are not
// rewritten, that is the source's work). The GUI thread drains the posted repaints.
void BM_GlRendererPresentCall(benchmark::State& state)
{
    CCanvasView view;
    view.resize(kOutW, kOutH);
    CCanvas canvas(&view);
    view.show();
    QCoreApplication::processEvents();
    CVideoRenderer* r = CVideoRenderer::createInstance(&canvas, 0, 0, kPicW, kPicH, VRT_DIRECTDRAW, 5);
    if (!r) {
        state.SkipWithError("no OpenGL renderer: run under xvfb-run");
        return;
    }
    r->setDestRect(CRect{0, 0, kOutW, kOutH});
    unsigned char* buffer = nullptr;
    int size = 0, pitch = 0;
    for (auto _ : state) {
        r->lock(buffer, size, pitch);
        r->unlock();
        r->present();
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    deleteRenderer(r);
    QCoreApplication::processEvents();
}

void BM_GdiStretchRgb24(benchmark::State& state)
{
    CCanvas canvas(nullptr);
    canvas.setClientSize(kOutW, kOutH);
    CVideoRenderer* r = CVideoRenderer::createInstance(&canvas, 0, 0, kPicW, kPicH, VRT_GDI, 10);
    if (!r) {
        state.SkipWithError("no GDI renderer");
        return;
    }
    unsigned char* buffer = nullptr;
    int size = 0, pitch = 0;
    r->lock(buffer, size, pitch);
    const std::vector<uint8_t> bytes = pictureBytes(pitch, kPicH);
    std::copy(bytes.begin(), bytes.end(), buffer);
    r->unlock();
    r->setDestRect(CRect{0, 0, kOutW, kOutH});
    for (auto _ : state)
        r->present();
    deleteRenderer(r);
}

void swsPoint(benchmark::State& state, AVPixelFormat from, int pitch)
{
    SwsContext* sws = sws_getContext(kPicW, kPicH, from, kOutW, kOutH, AV_PIX_FMT_BGRA, SWS_POINT,
                                     nullptr, nullptr, nullptr);
    if (!sws) {
        state.SkipWithError("no swscale context");
        return;
    }
    const std::vector<uint8_t> bytes = pictureBytes(pitch, kPicH);
    std::vector<uint8_t> out(static_cast<size_t>(kOutW) * kOutH * 4);
    const uint8_t* src[4] = {bytes.data(), nullptr, nullptr, nullptr};
    const int srcStride[4] = {pitch, 0, 0, 0};
    uint8_t* dst[4] = {out.data(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {kOutW * 4, 0, 0, 0};
    for (auto _ : state) {
        sws_scale(sws, src, srcStride, 0, kPicH, dst, dstStride);
        benchmark::DoNotOptimize(out.data());
    }
    sws_freeContext(sws);
}

void BM_SwsPointYuy2(benchmark::State& state) { swsPoint(state, AV_PIX_FMT_YUYV422, kPicW * 2); }
void BM_SwsPointRgb24(benchmark::State& state) { swsPoint(state, AV_PIX_FMT_BGR24, CGdiRenderer::pitchFor(kPicW, 24)); }
void BM_SwsPointRgb32(benchmark::State& state) { swsPoint(state, AV_PIX_FMT_BGRA, kPicW * 4); }

BENCHMARK(BM_GlUploadDrawYuy2)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SwsPointYuy2)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlUploadDrawRgb32)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SwsPointRgb32)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GdiStretchRgb24)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SwsPointRgb24)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
// A fixed count: the call itself takes microseconds, the paused repaints milliseconds.
BENCHMARK(BM_GlRendererPresentCall)->UseRealTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (!CDDrawRenderer::probeOpenGL())
        std::fprintf(stderr, "bench_render: no usable OpenGL here; run it under xvfb-run\n");
    benchutil::RatioReporter reporter;
    if (!benchutil::runBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\nwall time per picture, 176x144 shown at 704x576:\n");
    reporter.ratio("GL upload+draw YUY2 / swscale SWS_POINT YUY2", reporter.value("BM_GlUploadDrawYuy2"),
                   reporter.value("BM_SwsPointYuy2"));
    reporter.ratio("GL upload+draw RGB32 / swscale SWS_POINT RGB32", reporter.value("BM_GlUploadDrawRgb32"),
                   reporter.value("BM_SwsPointRgb32"));
    reporter.ratio("GDI stretch RGB24 / swscale SWS_POINT RGB24", reporter.value("BM_GdiStretchRgb24"),
                   reporter.value("BM_SwsPointRgb24"));
    std::printf("process CPU time per picture:\n");
    reporter.ratio("GL upload+draw YUY2 / swscale SWS_POINT YUY2", reporter.cpu("BM_GlUploadDrawYuy2"),
                   reporter.cpu("BM_SwsPointYuy2"));
    reporter.ratio("GL upload+draw RGB32 / swscale SWS_POINT RGB32", reporter.cpu("BM_GlUploadDrawRgb32"),
                   reporter.cpu("BM_SwsPointRgb32"));
    reporter.ratio("GDI stretch RGB24 / swscale SWS_POINT RGB24", reporter.cpu("BM_GdiStretchRgb24"),
                   reporter.cpu("BM_SwsPointRgb24"));
    return 0;
}

// I420 to BGR24, 32-bit BGRA and YUY2 at three picture sizes: the plain converter, the fast
// converter on SSE2 and on AVX2, libswscale and libyuv, in megapixels per second.
//
//   build/bench/colour/colour_bench [--benchmark_min_time=0.5]

#include "player/media/CColorConverter.h"
#include "player/media/CColorConverterMmx.h"

#include <benchmark/benchmark.h>
#include <libyuv.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

enum class Format { Bgr24, Bgra32, Yuy2 };

struct Size {
    int w, h;
};

int bytesPerPixel(Format f) { return f == Format::Bgr24 ? 3 : f == Format::Bgra32 ? 4 : 2; }

const char* formatName(Format f) {
    return f == Format::Bgr24 ? "BGR24" : f == Format::Bgra32 ? "RGB32" : "YUY2";
}

struct Frame {
    int w, h;
    std::vector<uint8_t> y, u, v, out;
    int pitch;

    Frame(Size s, Format f) : w(s.w), h(s.h) {
        std::mt19937 rng(12345);
        y.resize(static_cast<size_t>(w) * h);
        u.resize(static_cast<size_t>(w / 2) * (h / 2));
        v.resize(u.size());
        for (auto* plane : {&y, &u, &v})
            for (auto& b : *plane)
                b = static_cast<uint8_t>(rng());
        pitch = w * bytesPerPixel(f);
        out.assign(static_cast<size_t>(pitch) * h, 0);
    }
};

using Convert = std::function<void(Frame&)>;

void ours(CColorConverter& cc, Format f, Frame& fr) {
    const int cw = fr.w / 2, ch = fr.h / 2;
    switch (f) {
    case Format::Bgr24:
        cc.toBgr24(fr.out.data(), fr.pitch, fr.y.data(), fr.w, fr.h, fr.w, fr.u.data(), fr.v.data(),
                   cw, ch, cw, 0);
        break;
    case Format::Bgra32:
        cc.toRgb32(fr.out.data(), fr.pitch, fr.y.data(), fr.w, fr.h, fr.w, fr.u.data(), fr.v.data(),
                   cw, ch, cw, 1, 0);
        break;
    case Format::Yuy2:
        cc.toYuy2(fr.out.data(), fr.pitch / 2, fr.y.data(), fr.w, fr.h, fr.w, fr.u.data(),
                  fr.v.data(), cw, ch, cw);
        break;
    }
}

void yuv(Format f, Frame& fr) {
    const int cw = fr.w / 2;
    switch (f) {
    case Format::Bgr24:    // libyuv's RGB24 is blue, green, red in memory
        libyuv::I420ToRGB24(fr.y.data(), fr.w, fr.u.data(), cw, fr.v.data(), cw, fr.out.data(),
                            fr.pitch, fr.w, fr.h);
        break;
    case Format::Bgra32:   // libyuv's ARGB is blue, green, red, alpha in memory
        libyuv::I420ToARGB(fr.y.data(), fr.w, fr.u.data(), cw, fr.v.data(), cw, fr.out.data(),
                           fr.pitch, fr.w, fr.h);
        break;
    case Format::Yuy2:
        libyuv::I420ToYUY2(fr.y.data(), fr.w, fr.u.data(), cw, fr.v.data(), cw, fr.out.data(),
                           fr.pitch, fr.w, fr.h);
        break;
    }
}

void run(benchmark::State& state, Size size, Format f, const Convert& convert) {
    Frame fr(size, f);
    for (auto _ : state) {
        convert(fr);
        benchmark::DoNotOptimize(fr.out.data());
        benchmark::ClobberMemory();
    }
    state.counters["Mpix/s"] = benchmark::Counter(
        static_cast<double>(size.w) * size.h * static_cast<double>(state.iterations()) / 1e6,
        benchmark::Counter::kIsRate);
}

void registerAll() {
    static std::unique_ptr<CColorConverter> plain(CColorConverter::createInstance(false));
    static CColorConverterMmx sse2(CColorConverterMmx::Level::Sse2);
    static CColorConverterMmx avx2(CColorConverterMmx::Level::Avx2);
    const Size sizes[] = {{176, 144}, {640, 480}, {1280, 720}};
    const Format formats[] = {Format::Bgr24, Format::Bgra32, Format::Yuy2};
    for (Format f : formats)
        for (Size s : sizes) {
            const std::string base =
                std::string(formatName(f)) + "/" + std::to_string(s.w) + "x" + std::to_string(s.h) + "/";
            auto add = [&](const std::string& who, Convert c) {
                benchmark::RegisterBenchmark((base + who).c_str(), [s, f, c](benchmark::State& st) {
                    run(st, s, f, c);
                })->Unit(benchmark::kMicrosecond);
            };
            add("plain", [f](Frame& fr) { ours(*plain, f, fr); });
            add("fast_sse2", [f](Frame& fr) { ours(sse2, f, fr); });
            if (avx2.level() == CColorConverterMmx::Level::Avx2)
                add("fast_avx2", [f](Frame& fr) { ours(avx2, f, fr); });
            const AVPixelFormat dstFormat =
                f == Format::Bgr24 ? AV_PIX_FMT_BGR24 : f == Format::Bgra32 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_YUYV422;
            std::shared_ptr<SwsContext> sws(
                sws_getContext(s.w, s.h, AV_PIX_FMT_YUV420P, s.w, s.h, dstFormat, SWS_FAST_BILINEAR,
                               nullptr, nullptr, nullptr),
                sws_freeContext);
            if (sws)
                add("swscale", [sws](Frame& fr) {
                    const uint8_t* src[3] = {fr.y.data(), fr.u.data(), fr.v.data()};
                    const int srcStride[3] = {fr.w, fr.w / 2, fr.w / 2};
                    uint8_t* dst[1] = {fr.out.data()};
                    const int dstStride[1] = {fr.pitch};
                    sws_scale(sws.get(), src, srcStride, 0, fr.h, dst, dstStride);
                });
            add("libyuv", [f](Frame& fr) { yuv(f, fr); });
        }
}

}  // namespace

int main(int argc, char** argv) {
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

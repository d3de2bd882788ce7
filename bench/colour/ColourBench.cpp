// I420 to BGR24, 32-bit BGRA and YUY2 at three picture sizes: our plain converter, the fast one
// on SSE2 and on AVX2, libswscale and libyuv. All of them run interleaved in one loop (each
// iteration converts the same picture once with each, in a rotating order), so a change of load
// on the machine touches every side alike. libswscale and libyuv run twice: as they are
// usually called (their default BT.601 matrix, a different output) and set to our matrix.
// Our coefficients (1.164, 1.793, 0.213, 0.534, 2.115) are BT.709's, so the matched runs use
// them with chroma repeated, not interpolated; before timing, the bench checks that their
// output agrees with ours within a small tolerance. Prints the ratios of the matched runs.
//
//   taskset -c 7 build/bench/colour/colour_bench --benchmark_repetitions=5

#include "player/media/CColorConverter.h"
#include "player/media/CColorConverterMmx.h"
#include "bench/common/Ratios.h"

#include <benchmark/benchmark.h>
#include <libyuv.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

const char* formatName(Format f) { return f == Format::Bgr24 ? "BGR24" : f == Format::Bgra32 ? "RGB32" : "YUY2"; }

struct Picture {
    int w, h, pitch;
    std::vector<uint8_t> y, u, v;

    // A picture like a decoded frame: smooth light and colour in the legal range with fine
    // texture over it, the same at every run.
    Picture(Size s, Format f) : w(s.w), h(s.h), pitch(s.w * bytesPerPixel(f)) {
        std::mt19937 rng(12345);
        std::uniform_int_distribution<int> grain(-6, 6);
        y.resize(static_cast<size_t>(w) * h);
        u.resize(static_cast<size_t>(w / 2) * (h / 2));
        v.resize(u.size());
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
                y[static_cast<size_t>(r) * w + c] =
                    static_cast<uint8_t>(std::clamp(16 + 219 * (c + r) / (w + h) + grain(rng), 16, 235));
        for (int r = 0; r < h / 2; ++r)
            for (int c = 0; c < w / 2; ++c) {
                const size_t i = static_cast<size_t>(r) * (w / 2) + c;
                u[i] = static_cast<uint8_t>(std::clamp(16 + 224 * c / (w / 2) + grain(rng), 16, 240));
                v[i] = static_cast<uint8_t>(std::clamp(240 - 224 * r / (h / 2) + grain(rng), 16, 240));
            }
    }
};

using Convert = std::function<void(const Picture&, uint8_t* out)>;

struct Converter {
    std::string who;
    Convert convert;
    bool matched;   // another library set to give our output (checked); only these enter the ratios
};

void ours(CColorConverter& cc, Format f, const Picture& p, uint8_t* out) {
    const int cw = p.w / 2, ch = p.h / 2;
    switch (f) {
    case Format::Bgr24:
        cc.toBgr24(out, p.pitch, p.y.data(), p.w, p.h, p.w, p.u.data(), p.v.data(), cw, ch, cw, 0);
        break;
    case Format::Bgra32:
        cc.toRgb32(out, p.pitch, p.y.data(), p.w, p.h, p.w, p.u.data(), p.v.data(), cw, ch, cw, 1, 0);
        break;
    case Format::Yuy2:
        cc.toYuy2(out, p.pitch / 2, p.y.data(), p.w, p.h, p.w, p.u.data(), p.v.data(), cw, ch, cw);
        break;
    }
}

// libyuv's RGB24 is blue, green, red in memory and its ARGB blue, green, red, alpha; H420 is
// BT.709 limited range.
void yuv(Format f, bool bt709, const Picture& p, uint8_t* out) {
    const int cw = p.w / 2;
    const auto* m = bt709 ? &libyuv::kYuvH709Constants : &libyuv::kYuvI601Constants;
    switch (f) {
    case Format::Bgr24:
        libyuv::I420ToRGB24Matrix(p.y.data(), p.w, p.u.data(), cw, p.v.data(), cw, out, p.pitch, m, p.w, p.h);
        break;
    case Format::Bgra32:
        libyuv::I420ToARGBMatrix(p.y.data(), p.w, p.u.data(), cw, p.v.data(), cw, out, p.pitch, m, p.w, p.h);
        break;
    case Format::Yuy2:
        libyuv::I420ToYUY2(p.y.data(), p.w, p.u.data(), cw, p.v.data(), cw, out, p.pitch, p.w, p.h);
        break;
    }
}

// Our 24-bit layouts scale Y as limited range (1.164 x (y - 16)); our 32-bit layouts take the
// Y sample as it is, with the same chroma coefficients. libswscale gets both: limited range
// with the BT.709 table, or full range with that table widened by 255 / 224, which its
// full-range set-up narrows back.
std::shared_ptr<SwsContext> swsContext(Size s, Format f, bool ourMatrix) {
    const AVPixelFormat dst =
        f == Format::Bgr24 ? AV_PIX_FMT_BGR24 : f == Format::Bgra32 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_YUYV422;
    // Without accurate rounding the unscaled path converts with each chroma sample repeated over
    // its 2 x 2 block, as ours does.
    std::shared_ptr<SwsContext> sws(sws_getContext(s.w, s.h, AV_PIX_FMT_YUV420P, s.w, s.h, dst, SWS_FAST_BILINEAR,
                                                   nullptr, nullptr, nullptr),
                                    sws_freeContext);
    if (!sws || !ourMatrix)
        return sws;
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    if (f == Format::Bgra32) {
        const int widened[4] = {bt709[0] * 255 / 224, bt709[1] * 255 / 224, bt709[2] * 255 / 224, bt709[3] * 255 / 224};
        sws_setColorspaceDetails(sws.get(), widened, 1, bt709, 1, 0, 1 << 16, 1 << 16);
    } else {
        sws_setColorspaceDetails(sws.get(), bt709, 0, bt709, 1, 0, 1 << 16, 1 << 16);
    }
    return sws;
}

Convert swscale(std::shared_ptr<SwsContext> sws) {
    return [sws](const Picture& p, uint8_t* out) {
        const uint8_t* src[3] = {p.y.data(), p.u.data(), p.v.data()};
        const int srcStride[3] = {p.w, p.w / 2, p.w / 2};
        uint8_t* dst[1] = {out};
        const int dstStride[1] = {p.pitch};
        sws_scale(sws.get(), src, srcStride, 0, p.h, dst, dstStride);
    };
}

struct Difference {
    int most = 0;        // largest difference of one byte
    double mean = 0;     // mean absolute difference per byte
};

Difference difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    Difference d;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const int e = std::abs(a[i] - b[i]);
        d.most = std::max(d.most, e);
        sum += e;
    }
    d.mean = a.empty() ? 0 : sum / static_cast<double>(a.size());
    return d;
}

// A matched converter may differ from our plain one by this much (rounding of the products:
// libyuv holds its coefficients in 6 bits).
constexpr int kMaxTolerance = 8;
constexpr double kMeanTolerance = 1.0;

void run(benchmark::State& state, Size size, Format f, const std::vector<Converter>& converters) {
    const Picture picture(size, f);
    std::vector<std::vector<uint8_t>> outs(converters.size(),
                                           std::vector<uint8_t>(static_cast<size_t>(picture.pitch) * picture.h));
    // Agreement first: the plain converter is the reference.
    for (size_t i = 0; i < converters.size(); ++i)
        converters[i].convert(picture, outs[i].data());
    for (size_t i = 1; i < converters.size(); ++i) {
        const Difference diff = difference(outs[0], outs[i]);
        state.counters[converters[i].who + "_maxdiff"] = diff.most;
        state.counters[converters[i].who + "_meandiff"] = diff.mean;
        if (converters[i].matched && (diff.most > kMaxTolerance || diff.mean > kMeanTolerance)) {
            state.SkipWithError((converters[i].who + " does not give our output").c_str());
            return;
        }
    }
    std::vector<double> seconds(converters.size());
    size_t first = 0;
    for (auto _ : state) {
        for (size_t k = 0; k < converters.size(); ++k) {
            const size_t i = (first + k) % converters.size();
            // CPU time of this thread: a preemption on the shared machine counts for nobody.
            const double start = benchutil::threadCpuSeconds();
            converters[i].convert(picture, outs[i].data());
            benchmark::DoNotOptimize(outs[i].data());
            benchmark::ClobberMemory();
            seconds[i] += benchutil::threadCpuSeconds() - start;
        }
        first = (first + 1) % converters.size();
    }
    for (size_t i = 0; i < converters.size(); ++i)
        state.counters[converters[i].who + "_us"] = benchmark::Counter(seconds[i] * 1e6, benchmark::Counter::kAvgIterations);
}

const Size kSizes[] = {{176, 144}, {640, 480}, {1280, 720}};
const Format kFormats[] = {Format::Bgr24, Format::Bgra32, Format::Yuy2};

std::string benchName(Format f, Size s) {
    return std::string(formatName(f)) + "/" + std::to_string(s.w) + "x" + std::to_string(s.h);
}

bool haveAvx2() {
    static CColorConverterMmx probe(CColorConverterMmx::Level::Avx2);
    return probe.level() == CColorConverterMmx::Level::Avx2;
}

void registerAll() {
    static std::unique_ptr<CColorConverter> plain(CColorConverter::createInstance(false));
    static CColorConverterMmx sse2(CColorConverterMmx::Level::Sse2);
    static CColorConverterMmx avx2(CColorConverterMmx::Level::Avx2);
    for (Format f : kFormats)
        for (Size s : kSizes) {
            std::vector<Converter> converters{
                {"plain", [f](const Picture& p, uint8_t* o) { ours(*plain, f, p, o); }, false},
                {"fast_sse2", [f](const Picture& p, uint8_t* o) { ours(sse2, f, p, o); }, false},
            };
            if (haveAvx2())
                converters.push_back({"fast_avx2", [f](const Picture& p, uint8_t* o) { ours(avx2, f, p, o); }, false});
            // Packed 4:2:2 has no matrix: every library gives the same bytes.
            const bool repack = f == Format::Yuy2;
            converters.push_back({"swscale_ourmatrix", swscale(swsContext(s, f, true)), true});
            // libyuv has no constants for limited chroma on unscaled Y: no matched run for RGB32.
            if (f != Format::Bgra32)
                converters.push_back(
                    {"libyuv_ourmatrix", [f](const Picture& p, uint8_t* o) { yuv(f, true, p, o); }, true});
            if (!repack) {
                converters.push_back({"swscale_default", swscale(swsContext(s, f, false)), false});
                converters.push_back({"libyuv_default", [f](const Picture& p, uint8_t* o) { yuv(f, false, p, o); }, false});
            }
            benchmark::RegisterBenchmark(benchName(f, s).c_str(), [s, f, converters](benchmark::State& st) {
                run(st, s, f, converters);
            })->Unit(benchmark::kMicrosecond);
        }
}

}  // namespace

int main(int argc, char** argv) {
    registerAll();
    benchutil::RatioReporter reporter;
    if (!benchutil::runBenchmarks(argc, argv, reporter))
        return 1;
    const std::string fast = haveAvx2() ? "fast_avx2" : "fast_sse2";
    std::printf("\nSame output (at most %d and on average %.1f per byte from ours), interleaved in one loop,"
                " time per picture:\n", kMaxTolerance, kMeanTolerance);
    for (Format f : kFormats)
        for (Size s : kSizes) {
            const std::string name = benchName(f, s);
            for (const char* lib : {"swscale_ourmatrix", "libyuv_ourmatrix"})
                if (f != Format::Bgra32 || std::string(lib) != "libyuv_ourmatrix")
                    reporter.ratio(name + " " + fast + " / " + lib, reporter.value(name, fast + "_us"),
                               reporter.value(name, std::string(lib) + "_us"));
        }
    return 0;
}

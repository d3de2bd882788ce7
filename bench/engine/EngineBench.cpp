// Audio/video synchronisation of the engine, and the cost of presenting a picture.
//
// Sync error: MP4 files (MPEG-4 video at 25 and 29.97 pictures per second, AAC at 44.1 and
// 48 kHz) played in real time through the engine with the GDI renderer on a windowless canvas.
// The sound device is a stream that consumes one buffer per period on the monotonic clock and
// keeps its own record of the frames it took; a buffer taken at time c is heard from c plus the
// output latency it reports on. The error of a picture is the true audio position when it is
// presented minus the picture's position. In the same run ffplay plays the same files under
// xvfb-run with SDL's dummy audio driver and its printed A-V difference is collected.
//
// Present cost: the GDI renderer stretching a 176x144 picture into 704x576, beside libswscale
// doing the same scaling with SWS_POINT (nearest neighbour), 24-bit to 32-bit.
//
//   build/bench/engine/bench_engine [--benchmark_repetitions=5]   (ZU_SYNC_SECONDS=8)
#include "player/engine/CPlayerEngine.h"
#include "player/media/CAudioOut.h"
#include "player/media/CAudioStreamIf.h"
#include "player/render/CGdiRenderer.h"
#include "player/render/CVideoRenderer.h"
#include "player/ui/CCanvas.h"

#include "bench/common/Ratios.h"
#include "bench/common/SyncMeasure.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <QGuiApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;


// ---------------------------------------------------------------------------------------------
// Present cost

void BM_GdiStretch176To704(benchmark::State& state)
{
    CCanvas canvas(nullptr);
    canvas.setClientSize(704, 576);
    std::unique_ptr<CVideoRenderer> r(CVideoRenderer::createInstance(&canvas, 0, 0, 176, 144, VRT_GDI, 10));
    if (!r) {
        state.SkipWithError("no GDI renderer");
        return;
    }
    r->setDestRect(CRect{0, 0, 704, 576});
    unsigned char* buf = nullptr;
    int size = 0, pitch = 0;
    r->lock(buf, size, pitch);
    for (int i = 0; i < size; ++i)
        buf[i] = static_cast<unsigned char>(i * 7);
    r->unlock();
    const double start = benchutil::threadCpuSeconds();
    for (auto _ : state)
        benchmark::DoNotOptimize(r->present());
    state.counters["cpu_s"] = (benchutil::threadCpuSeconds() - start) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_GdiStretch176To704)->Unit(benchmark::kMicrosecond);

void BM_SwsPoint176To704(benchmark::State& state)
{
    SwsContext* sws = sws_getContext(176, 144, AV_PIX_FMT_BGR24, 704, 576, AV_PIX_FMT_BGRA, SWS_POINT,
                                     nullptr, nullptr, nullptr);
    if (!sws) {
        state.SkipWithError("no swscale context");
        return;
    }
    const int srcPitch = CGdiRenderer::pitchFor(176, 24);
    std::vector<uint8_t> src(static_cast<size_t>(srcPitch) * 144);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> dst(704 * 4 * 576);
    const uint8_t* srcPlanes[1] = {src.data()};
    uint8_t* dstPlanes[1] = {dst.data()};
    const int srcStride[1] = {srcPitch};
    const int dstStride[1] = {704 * 4};
    const double start = benchutil::threadCpuSeconds();
    for (auto _ : state)
        benchmark::DoNotOptimize(sws_scale(sws, srcPlanes, srcStride, 0, 144, dstPlanes, dstStride));
    state.counters["cpu_s"] = (benchutil::threadCpuSeconds() - start) / static_cast<double>(state.iterations());
    sws_freeContext(sws);
}
BENCHMARK(BM_SwsPoint176To704)->Unit(benchmark::kMicrosecond);

struct Clip {
    const char* name;
    const char* rate;
    int sampleRate;
};

void measureSync()
{
    int seconds = 8;
    if (const char* s = std::getenv("ZU_SYNC_SECONDS"))
        seconds = std::max(2, std::atoi(s));
    char pattern[] = "/tmp/zu-bench-engine-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::printf("sync: no temporary folder\n");
        return;
    }
    const fs::path dir = pattern;
    const Clip clips[] = {{"25fps_44k", "25", 44100}, {"25fps_48k", "25", 48000},
                          {"2997fps_44k", "30000/1001", 44100}, {"2997fps_48k", "30000/1001", 48000}};
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::printf("\nsync error (true audio position at present minus picture position), ms\n");
    std::printf("%-12s %-7s %6s %8s %8s %8s   %6s %8s %8s %8s\n", "clip", "", "n", "p50", "p95|e|", "max|e|",
                "ffplay", "p50", "p95|e|", "max|e|");
    for (const Clip& c : clips) {
        const fs::path file = dir / (std::string(c.name) + ".mp4");
        const std::string dur = std::to_string(seconds);
        const auto made = benchutil::runCapturingStderr(
            {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
             std::string("testsrc=size=176x144:rate=") + c.rate + ":duration=" + dur, "-f", "lavfi", "-i",
             "sine=frequency=440:sample_rate=" + std::to_string(c.sampleRate) + ":duration=" + dur, "-c:v",
             "mpeg4", "-bf", "0", "-g", "12", "-c:a", "aac", "-ac", "2", "-b:a", "96k", file.string()});
        if (!made) {
            std::printf("%-12s could not be made\n", c.name);
            continue;
        }
        int64_t silence = 0;
        const benchsync::Stats ours = benchsync::stats(benchsync::engineErrors(
            file.string(), [&](CPlayerEngine& e) { return e.openFile(file.string().c_str()); }, &silence));
        const benchsync::Stats theirs = benchsync::stats(benchsync::ffplayErrors(file.string()));
        std::printf("%-12s %-7s %6d %8.2f %8.2f %8.2f   %6d %8.2f %8.2f %8.2f\n", c.name, "engine", ours.count,
                    ours.p50, ours.p95, ours.max, theirs.count, theirs.p50, theirs.p95, theirs.max);
        if (silence > 0)
            std::printf("%-12s the queue ran dry: %lld silent frames\n", c.name, static_cast<long long>(silence));
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchutil::RatioReporter reporter;
    if (!benchutil::runBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\npresent cost per picture, CPU time, 176x144 to 704x576:\n");
    reporter.ratio("GDI stretch / swscale SWS_POINT", reporter.value("BM_GdiStretch176To704", "cpu_s"),
                   reporter.value("BM_SwsPoint176To704", "cpu_s"));
    measureSync();
    return 0;
}

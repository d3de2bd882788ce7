// Cost of the fade's step, of whole blinds and mosaic transitions and of composing one standard
// picture at 800 x 600, side by side with ffmpeg's xfade filter doing the nearest effect on the
// same pictures, timed inside ffmpeg's own process; and composing one standard picture from a
// 6000 x 4000 camera-like JPEG beside Qt's QImageReader reading it at the same reduced size.
// Prints the ratios at the end.
//
//   taskset -c 7 build/bench/slideshow/bench_slideshow --benchmark_repetitions=5
#include "platform/gdi/Gdi.h"
#include "bench/common/AlbumBench.h"
#include "bench/common/Ratios.h"

#include <QApplication>
#include <QDir>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Bench : benchalbum::AlbumBench {
    QString oldPath, newPath;

    Bench() {
        QDir().mkpath(tmp.path() + "/mid");
        QDir().mkpath(tmp.path() + "/jpg-s");
        QImage bg(800, 600, QImage::Format_RGB32);
        for (int k = 0; k < 30; ++k) {
            bg.fill(qRgb(40 + k * 5, 120, 200 - k * 4));
            bg.save(tmp.path() + QString("/mid/opion%1.jpg").arg(k));
        }
        // Two photographs-like pictures: gradients with detail.
        QImage a(800, 600, QImage::Format_RGB32), b(800, 600, QImage::Format_RGB32);
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x) {
                a.setPixel(x, y, qRgb(x % 256, y % 256, (x ^ y) & 255));
                b.setPixel(x, y, qRgb((x * y) & 255, 255 - x % 256, y % 200));
            }
        oldPath = tmp.path() + "/old.png";
        newPath = tmp.path() + "/new.png";
        a.save(oldPath);
        b.save(newPath);
        makeForm();
        form->P1.setPicture(a);
        form->P2.setPicture(b);
        form->StandardPaths[1][1] = tmp.path() + "/jpg-s/1-01.bmp";
    }
};

// Made at first use and destroyed before the application object goes.
std::unique_ptr<Bench> gBench;
Bench& bench() {
    if (!gBench)
        gBench = std::make_unique<Bench>();
    return *gBench;
}

// One whole transition per iteration: the slideshow tick with the effect chosen (the
// advance to the next picture is off, so the tick ends with the transition and its copy).
void transition(benchmark::State& state, const char* effect) {
    Bench& b = bench();
    b.form->fff[6].setText(QString::fromUtf8(effect));
    for (auto _ : state)
        b.form->Timer2_Timer();
}

void BM_BlindsTransition(benchmark::State& s) { transition(s, "缤纷阵点"); }
void BM_MosaicTransition(benchmark::State& s) { transition(s, "马赛克"); }

// The fade's step as the slideshow runs it (clear, blend, refresh), two whole fades of 256
// steps per iteration, reported per step in CPU time as ffmpeg's side is; on the plain blend (the table the blend used before
// it had vector rows) and on the widest vector path.
constexpr int kFadeSteps = 512;

void BM_FadeStep(benchmark::State& state) {
    Bench& b = bench();
    const gdi::BlendPath saved = gdi::blendPath();
    if (!gdi::setBlendPath(static_cast<gdi::BlendPath>(state.range(0)))) {
        state.SkipWithError("this CPU lacks the path");
        return;
    }
    for (auto _ : state) {
        const double start = benchutil::threadCpuSeconds();
        for (int step = 0; step < kFadeSteps; ++step)
            b.form->ShowTransparency(b.form->P2, b.form->P1, step % 256);
        state.SetIterationTime((benchutil::threadCpuSeconds() - start) / kFadeSteps);
    }
    gdi::setBlendPath(saved);
}

// The blend alone on each row kernel the CPU has, to tell its share of the step.
void BM_AlphaBlendOnly(benchmark::State& state) {
    Bench& b = bench();
    const auto path = static_cast<gdi::BlendPath>(state.range(0));
    const gdi::BlendPath saved = gdi::blendPath();
    if (!gdi::setBlendPath(path)) {
        state.SkipWithError("this CPU lacks the path");
        return;
    }
    QImage dst = b.form->P1.Image().copy();
    const QImage& src = b.form->P2.Image();
    int alpha = 0;
    for (auto _ : state) {
        gdi::alphaBlend(dst, 0, 0, src.width(), src.height(), src, 0, 0, alpha);
        alpha = (alpha + 1) % 256;
        benchmark::ClobberMemory();
    }
    gdi::setBlendPath(saved);
}

void BM_ComposeStandardPicture(benchmark::State& state) {
    Bench& b = bench();
    QImage photo(1024, 768, QImage::Format_RGB32);
    photo.fill(qRgb(90, 60, 30));
    b.form->p20.setPicture(photo);
    for (auto _ : state)
        b.form->规划图片(b.form->p20, b.form->P2);
}

// A 6000 x 4000 JPEG as a camera leaves it, made once by ffmpeg.
const QString& largePhoto() {
    static const QString file = [] {
        Bench& b = bench();
        const QString f = b.tmp.path() + "/large.jpg";
        QProcess::execute("ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=6000x4000", "-frames:v",
                                     "1", "-q:v", "3", f});
        return f;
    }();
    return file;   // made before any timing starts: the callers ask for it first
}

// The slideshow's way: the photo read at the size the composer draws it, then composed on a
// background and saved as the standard picture.
void BM_ComposeLargePhoto(benchmark::State& state) {
    Bench& b = bench();
    const sys::FilePath photo(largePhoto());
    for (auto _ : state) {
        b.form->p20.setPicture(album::loadPictureFor(photo, album::standardShownSize));
        if (b.form->p20.Picture().isNull()) {
            state.SkipWithError("no large photo (ffmpeg missing?)");
            return;
        }
        b.form->规划图片(b.form->p20, b.form->P2);
    }
}

// Qt alone: the same file read at the same size, nothing else.
void BM_QtScaledRead(benchmark::State& state) {
    largePhoto();
    for (auto _ : state) {
        QImageReader reader(largePhoto());
        reader.setScaledSize(album::standardShownSize(reader.size()));
        const QImage img = reader.read();
        if (img.isNull()) {
            state.SkipWithError("no large photo (ffmpeg missing?)");
            return;
        }
        benchmark::DoNotOptimize(img.constBits());
    }
}

// ffmpeg's xfade on the same two pictures, given as lossless files that are decoded once and
// repeated by the graph (loop keeps the decoded frame), single-threaded. Each iteration runs
// the graph with xfade over 500 frames and the same graph with the inputs passed straight
// through, and takes the difference of the CPU times ffmpeg reports for its own transcoding:
// what is left is the filter alone, per frame.
constexpr int kXfadeFrames = 500;

double xfadeFrameSeconds(const char* transitionName, benchmark::State& state) {
    Bench& b = bench();
    const std::string inputs = "format=gbrp,loop=loop=" + std::to_string(kXfadeFrames - 1) +
                               ":size=1:start=0,setpts=N/(25*TB)";
    const std::string graph = "[0]" + inputs + "[a];[1]" + inputs + "[b];";
    const std::vector<std::string> head{"-threads", "1", "-filter_complex_threads", "1",
                                        "-framerate", "25", "-i", b.oldPath.toStdString(),
                                        "-framerate", "25", "-i", b.newPath.toStdString(), "-filter_complex"};
    const std::vector<std::string> tail{"-map", "[v]", "-f", "null", "-"};
    auto run = [&](const std::string& g) {
        std::vector<std::string> args = head;
        args.push_back(g);
        args.insert(args.end(), tail.begin(), tail.end());
        return benchutil::ffmpegTranscodeSeconds(args);
    };
    const auto with = run(graph + "[a][b]xfade=transition=" + transitionName + ":duration=" +
                          std::to_string(kXfadeFrames / 25) + ":offset=0[v]");
    const auto without = run(graph + "[a]null[v];[b]nullsink");
    if (!with || !without) {
        state.SkipWithError("ffmpeg failed");
        return -1;
    }
    return std::max(0.0, *with - *without) / kXfadeFrames;
}

// Per frame for the fade; for the slice and pixel effects a whole transition of 25 frames
// (one second), as the slideshow's transitions are compared whole.
void xfade(benchmark::State& state, const char* transitionName, int frames) {
    for (auto _ : state) {
        const double perFrame = xfadeFrameSeconds(transitionName, state);
        if (perFrame < 0)
            return;
        state.SetIterationTime(perFrame * frames);
    }
}

void BM_XfadeFadeStep(benchmark::State& s) { xfade(s, "fade", 1); }
void BM_XfadeHlsliceTransition(benchmark::State& s) { xfade(s, "hlslice", 25); }
void BM_XfadePixelizeTransition(benchmark::State& s) { xfade(s, "pixelize", 25); }

} // namespace

// Fixed counts: with time per step, the library's own stopping rule would run 512 times too long.
const int kWidest = static_cast<int>(gdi::blendPath());
BENCHMARK(BM_FadeStep)->Arg(static_cast<int>(gdi::BlendPath::Plain))->Arg(kWidest)->ArgName("path")->UseManualTime()
    ->Iterations(10)->Unit(benchmark::kMicrosecond);
// Only the paths this CPU has: libbenchmark 1.7 crashes summing repetitions that all failed.
BENCHMARK(BM_AlphaBlendOnly)->Apply([](benchmark::internal::Benchmark* b) {
    for (int path = static_cast<int>(gdi::BlendPath::Plain); path <= kWidest; ++path)
        b->Arg(path);
})->ArgName("path")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_XfadeFadeStep)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlindsTransition)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XfadeHlsliceTransition)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MosaicTransition)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XfadePixelizeTransition)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComposeStandardPicture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComposeLargePhoto)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QtScaledRead)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchutil::RatioReporter reporter;
    if (!benchutil::runBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\nEach side does the same work, in CPU time: our step or transition against xfade minus the same"
                " graph without it.\n");
    const std::string widest = "BM_FadeStep/path:" + std::to_string(kWidest);
    reporter.ratio("fade step / xfade fade", reporter.value(widest), reporter.value("BM_XfadeFadeStep"));
    reporter.ratio("fade step with the plain blend / xfade fade", reporter.value("BM_FadeStep/path:0"),
                   reporter.value("BM_XfadeFadeStep"));
    reporter.ratio("blinds transition / xfade hlslice (25 frames)", reporter.cpu("BM_BlindsTransition"),
                   reporter.value("BM_XfadeHlsliceTransition"));
    reporter.ratio("mosaic transition / xfade pixelize (25 frames)", reporter.cpu("BM_MosaicTransition"),
                   reporter.value("BM_XfadePixelizeTransition"));
    reporter.ratio("standard picture from a 6000 x 4000 JPEG / Qt's QImageReader at that size",
                   reporter.value("BM_ComposeLargePhoto"), reporter.value("BM_QtScaledRead"));
    gBench.reset();
    return 0;
}

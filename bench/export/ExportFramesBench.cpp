// Cost of the two kinds of picture the export window makes itself: one 16:9 picture from a
// 4000 x 3000 JPEG (decode, scale, crop to 1920 x 1080, write the BMP) and one picture framed
// on the style template (decode both, scale, overlay, outlines, write the BMP), side by side
// with the ffmpeg CLI doing the same scale, crop and overlay into BMP on the same files, timed
// inside ffmpeg's own process. Both sides single-threaded, in CPU time. Prints the ratios.
//
//   taskset -c 7 build/bench/export/bench_export_frames --benchmark_repetitions=5
#include "album/export/FramePictures.h"
#include "bench/common/Ratios.h"
#include "platform/forms/Picture.h"

#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

namespace {

// Builds every input once in a temporary directory that is deleted with the object: a 4000 x 3000
// JPEG photo, an 800 x 600 gradient template JPEG, and an 800 x 600 BMP scaled from the photo. The
// single output path is shared, so every benchmark overwrites the same file.
struct Files {
    QTemporaryDir tmp;
    QString photo, templ, item, out;
    Files() {
        // A photograph-like picture: smooth light with fine detail, so that the JPEG is of a
        // realistic size and its decoding does real work.
        QImage p(4000, 3000, QImage::Format_RGB32);
        for (int y = 0; y < p.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(p.scanLine(y));
            for (int x = 0; x < p.width(); ++x) {
                // Masking with 15 keeps the grain in 0..15, and std::min caps each channel at 255.
                // For example, at (0, 0) the grain is 0 and sin(0) is 0, so the pixel is (0, 0,
                // 120).
                const int grain = ((x * 7919 + y * 104729) >> 3) & 15;
                row[x] = qRgb(std::min(255, x / 20 + grain), std::min(255, y / 14 + grain),
                              std::min(255, 120 + int(60 * std::sin(x / 90.0 + y / 70.0)) + grain));
            }
        }
        photo = tmp.path() + "/photo.jpg";
        p.save(photo, "JPG", 90);
        QImage t(800, 600, QImage::Format_RGB32);
        QPainter tp(&t);
        QLinearGradient g(0, 0, 800, 600);
        g.setColorAt(0, QColor(250, 220, 230));
        g.setColorAt(1, QColor(170, 200, 240));
        tp.fillRect(t.rect(), g);
        tp.end();
        templ = tmp.path() + "/template.jpg";
        t.save(templ, "JPG", 90);
        item = tmp.path() + "/1-01.bmp";
        // Scaling 4000 x 3000 to 800 x 600 keeps the 4:3 shape even with IgnoreAspectRatio. The
        // BMP is the already decoded item that the template benchmarks load.
        p.scaled(800, 600, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(item, "BMP");
        out = tmp.path() + "/out.bmp";
    }
};

std::unique_ptr<Files> gFiles;
// Files are created lazily on the first call, so their setup happens before any timed loop starts.
Files& files() {
    if (!gFiles)
        gFiles = std::make_unique<Files>();
    return *gFiles;
}

// Times one thread's CPU seconds around decoding, placing, drawing and writing. Because of
// UseManualTime, the reported figure is this CPU time, not wall time.
void BM_WidePicture(benchmark::State& state) {
    Files& f = files();
    for (auto _ : state) {
        const double start = benchutil::threadCpuSeconds();
        QSize size;
        // The size it reports out is handed to widePlacement below.
        const QImage picture = framepics::loadFor(f.photo, framepics::widePlacement, &size);
        QImage canvas(framepics::WideWidth, framepics::WideHeight, QImage::Format_RGB32);
        // A new QImage's pixels are uninitialised, so the canvas is filled with black. This keeps
        // any area the placement leaves uncovered defined.
        canvas.fill(qRgb(0, 0, 0));
        framepics::draw(canvas, picture, framepics::widePlacement(size.width(), size.height()));
        // A failed write skips the benchmark and leaves the loop at once.
        if (!forms::SavePicture(canvas, f.out)) {
            state.SkipWithError("cannot write");
            return;
        }
        state.SetIterationTime(benchutil::threadCpuSeconds() - start);
    }
}

void BM_TemplatePicture(benchmark::State& state) {
    Files& f = files();
    for (auto _ : state) {
        const double start = benchutil::threadCpuSeconds();
        const QImage templ = framepics::loadFor(f.templ, framepics::fullTemplate);
        const QImage item = framepics::loadFor(f.item, framepics::templatePlacement);
        QImage canvas(800, 600, QImage::Format_RGB32);
        framepics::drawTemplateFrame(canvas, templ, item);
        if (!forms::SavePicture(canvas, f.out)) {
            state.SkipWithError("cannot write");
            return;
        }
        state.SetIterationTime(benchutil::threadCpuSeconds() - start);
    }
}

// The arguments are taken by value so the fixed prefix and suffix can be added. The single-thread
// options go before the first -i. Only one frame is written, overwriting the shared output. An
// empty result from ffmpegTranscodeSeconds means ffmpeg failed.
void ffmpeg(benchmark::State& state, std::vector<std::string> args) {
    Files& f = files();
    args.insert(args.begin(), {"-threads", "1", "-filter_threads", "1"});
    args.insert(args.end(), {"-frames:v", "1", "-y", f.out.toStdString()});
    for (auto _ : state) {
        const auto seconds = benchutil::ffmpegTranscodeSeconds(args);
        if (!seconds) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        state.SetIterationTime(*seconds);
    }
}

void BM_FfmpegWidePicture(benchmark::State& state) {
    // 4000 x 3000 scaled to 1920 x 1440 keeps 4:3. The 180-row offset is (1440 - 1080) / 2, which
    // centres the 1080-row crop. bgr24 matches the 24-bit BMP.
    ffmpeg(state, {"-i", files().photo.toStdString(), "-vf", "scale=1920:1440,crop=1920:1080:0:180,format=bgr24"});
}

void BM_FfmpegTemplatePicture(benchmark::State& state) {
    // A 4-pixel outline of 643 x 483 at (79, 59) surrounds the 640 x 480 overlay at (80, 60). The
    // loop then adds five 1-pixel squares with sides 5, 7, 9, 11 and 13. Their corners are at (78
    // - k, 58 - k), from (78, 58) for k = 0 to (74, 54) for k = 4.
    std::string boxes = "drawbox=x=79:y=59:w=643:h=483:t=4:color=white";
    for (int k = 0; k < 5; ++k) {
        const int side = 5 + 2 * k;
        boxes += ",drawbox=x=" + std::to_string(78 - k) + ":y=" + std::to_string(58 - k) + ":w=" +
                 std::to_string(side) + ":h=" + std::to_string(side) + ":t=1:color=white";
    }
    // The item is centred on the template: 80 + 640 + 80 = 800 and 60 + 480 + 60 = 600.
    ffmpeg(state, {"-i", files().templ.toStdString(), "-i", files().item.toStdString(), "-filter_complex",
                   "[0]scale=800:600[t];[1]scale=640:480[p];[t][p]overlay=80:60," + boxes + ",format=bgr24"});
}

} // namespace

BENCHMARK(BM_WidePicture)->UseManualTime()->Unit(benchmark::kMillisecond);
// The ffmpeg benchmarks are fixed at 5 iterations because each one starts a process.
BENCHMARK(BM_FfmpegWidePicture)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TemplatePicture)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FfmpegTemplatePicture)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // This must come before the application object, which picks its platform plugin when it is
    // constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchutil::RatioReporter reporter;
    // If the run fails, the program exits with 1 and prints no ratios.
    if (!benchutil::runBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\nEach side does the same work in one process, in CPU time.\n");
    reporter.ratio("16:9 picture / ffmpeg", reporter.value("BM_WidePicture"), reporter.value("BM_FfmpegWidePicture"));
    reporter.ratio("template picture / ffmpeg", reporter.value("BM_TemplatePicture"),
                   reporter.value("BM_FfmpegTemplatePicture"));
    // Deleting the files here removes the temporary directory before main returns.
    gFiles.reset();
    return 0;
}

// One call of the frame writer (compose the framed frame, write the 24-bit BMP) at 800 x 600,
// beside the ffmpeg CLI composing the same photo and frame GIF with blend=all_mode=and into a
// BMP, timed inside ffmpeg's process; and the bytes one captured tick writes.
//
//   taskset -c 7 build/bench/export/bench_export --benchmark_repetitions=5
#include "album/export/Form5.h"
#include "platform/forms/Picture.h"
#include "bench/common/AlbumBench.h"
#include "bench/common/Ratios.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Bench : benchalbum::AlbumBench {
    QString photoPath, framePath;

    Bench() {
        QDir().mkpath(tmp.path() + "/jpg-s/av");
        QImage photo(800, 600, QImage::Format_RGB32);
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x)
                photo.setPixel(x, y, qRgb(x % 256, y % 256, (x ^ y) & 255));
        photoPath = tmp.path() + "/photo.png";
        photo.save(photoPath);
        // The shipped default frame, as the text-frame export uses it.
        framePath = QString(ZU_APP_DIR) + "/相框/默认相框.gif";
        makeForm();
        form->P1.setPicture(photo);
        form->P2.setPicture(photo.mirrored());
        form->I1.setPicture(forms::LoadPicture(framePath));
        form->I2.setPicture(forms::LoadPicture(QString(ZU_APP_DIR) + "/res/I2.png"));
        Form5& w = form->form5();
        w.setFrameMode(Form5::FrameMode::TextFrame);
        w.Text1.setText(QStringLiteral("Summer 2026 trip"));
    }
    qint64 framesBytes() {
        qint64 n = 0;
        for (const QFileInfo& f : QDir(tmp.path() + "/jpg-s/av").entryInfoList(QDir::Files))
            n += f.size();
        return n;
    }
    void clearFrames() { QDir(tmp.path() + "/jpg-s/av").removeRecursively(), QDir().mkpath(tmp.path() + "/jpg-s/av"); }
};

std::unique_ptr<Bench> gBench;
Bench& bench() {
    if (!gBench)
        gBench = std::make_unique<Bench>();
    return *gBench;
}

// One frame picture per iteration, composed and written.
void BM_SaveFramePicture(benchmark::State& state) {
    Bench& b = bench();
    if (b.form->I1.Picture().isNull()) {
        state.SkipWithError("no frame GIF in the application folder");
        return;
    }
    int written = 0;
    for (auto _ : state) {
        b.form->SaveFramePicture();
        if (++written % 50 == 0) {
            state.PauseTiming();
            b.clearFrames();
            state.ResumeTiming();
        }
    }
    b.clearFrames();
}

// ffmpeg: the photo and the frame GIF (scaled to 804 x 604 and cut to the picture as the
// frame writer stretches it), combined by AND and written as a BMP, for 100 frames; less the
// same inputs decoded and dropped. What is left is the composition and the BMP per frame.
constexpr int kFrames = 100;

void BM_FfmpegAndBlendToBmp(benchmark::State& state) {
    Bench& b = bench();
    const std::string loop = "loop=loop=" + std::to_string(kFrames - 1) + ":size=1:start=0,setpts=N/(25*TB)";
    const std::vector<std::string> head{"-threads", "1", "-filter_complex_threads", "1",
                                        "-i", b.photoPath.toStdString(), "-i", b.framePath.toStdString(),
                                        "-filter_complex"};
    const std::string out = (b.tmp.path() + "/ffmpeg.bmp").toStdString();
    auto run = [&](const std::string& graph, const std::vector<std::string>& tail) {
        std::vector<std::string> args = head;
        args.push_back(graph);
        args.insert(args.end(), tail.begin(), tail.end());
        return benchutil::ffmpegTranscodeSeconds(args);
    };
    for (auto _ : state) {
        const auto with = run("[0]format=gbrp," + loop + "[p];[1]format=gbrp,scale=804:604:flags=neighbor,crop=800:600:0:0," +
                                  loop + "[f];[p][f]blend=all_mode=and,format=bgr24[v]",
                              {"-map", "[v]", "-c:v", "bmp", "-f", "image2", "-update", "1", "-y", out});
        const auto without = run("[0]format=gbrp," + loop + "[v];[1]format=gbrp," + loop + ",nullsink",
                                 {"-map", "[v]", "-f", "null", "-"});
        if (!with || !without) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        state.SetIterationTime(std::max(0.0, *with - *without) / kFrames);
    }
}

// A fade tick while capturing: 22 frame pictures; the counter gives the bytes it writes.
void BM_CapturedFadeTick(benchmark::State& state) {
    Bench& b = bench();
    Form5& w = b.form->form5();
    w.Cb0.setText(QStringLiteral("专辑1"));
    w.setStage(Form5::Stage::Drawing);
    b.form->fff[6].setText(QStringLiteral("惟梦渐变"));
    b.form->Check1.setValue(0);
    qint64 bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        b.clearFrames();
        state.ResumeTiming();
        b.form->Timer2_Timer();
        state.PauseTiming();
        bytes = b.framesBytes();
        state.ResumeTiming();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    w.setStage(Form5::Stage::Ready);
    b.clearFrames();
}

} // namespace

BENCHMARK(BM_SaveFramePicture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FfmpegAndBlendToBmp)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CapturedFadeTick)->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchutil::RatioReporter reporter;
    if (!benchutil::runBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\nOne framed frame, composed and written: ours in CPU time against ffmpeg's AND blend and BMP"
                " (its graph minus the same inputs decoded and dropped).\n");
    reporter.ratio("frame writer / ffmpeg blend=and to BMP", reporter.cpu("BM_SaveFramePicture"),
                   reporter.value("BM_FfmpegAndBlendToBmp"));
    if (const auto bytes = reporter.value("BM_CapturedFadeTick", "bytes"))
        std::printf("a captured fade tick writes %.0f bytes (22 frame pictures)\n", *bytes);
    gBench.reset();
    return 0;
}

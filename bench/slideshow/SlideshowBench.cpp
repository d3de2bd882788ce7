// Cost of one transition step of each effect and of composing one standard picture at 800 x 600,
// side by side with the ffmpeg CLI's xfade filter doing the nearest effect on the same pictures.
#include "album/Form1.h"
#include "platform/midi/FluidSynthMidi.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

class NoSleep : public sys::Sleeper {
public:
    void sleepMs(int) override {}
};

struct Bench {
    QTemporaryDir tmp;
    sys::QtPrompter prompter;
    sys::ProcessLauncher launcher;
    std::unique_ptr<sys::IniRegistry> registry;
    sys::SteadyClock clock;
    NoSleep sleeper;
    sys::SeededRandom random{7};
    midi::FluidSynthMidi music;
    sys::QtInternetTransfer internet{1000};
    std::unique_ptr<Form1> form;
    QString oldPath, newPath;

    Bench() {
        registry = std::make_unique<sys::IniRegistry>(sys::IniRegistry::atFile(tmp.path() + "/zu.ini"));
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
        AlbumServices s{sys::AppFolder(tmp.path()), prompter, launcher, *registry, clock, sleeper, random, music,
                        internet, QSize(19200, 15360), {}};
        form = std::make_unique<Form1>(s);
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

// One whole transition per iteration, reported per step of it.
void transition(benchmark::State& state, const char* effect, int steps) {
    Bench& b = bench();
    b.form->fff[6].setText(QString::fromUtf8(effect));
    QElapsedTimer t;
    for (auto _ : state) {
        t.start();
        b.form->Timer2_Timer();
        state.SetIterationTime(t.nsecsElapsed() / 1e9 / steps);
    }
}

void BM_BlindsStep(benchmark::State& s) { transition(s, "缤纷阵点", 27); }
void BM_MosaicStep(benchmark::State& s) { transition(s, "马赛克", 87); }
void BM_FadeStep(benchmark::State& s) { transition(s, "惟梦渐变", 256); }

void BM_ComposeStandardPicture(benchmark::State& state) {
    Bench& b = bench();
    QImage photo(1024, 768, QImage::Format_RGB32);
    photo.fill(qRgb(90, 60, 30));
    b.form->p20.setPicture(photo);
    for (auto _ : state)
        b.form->规划图片(b.form->p20, b.form->P2);
}

// ffmpeg: the same two pictures, 2 s each at 25 pictures a second, crossed with xfade over 1 s
// (25 steps). The baseline runs the same inputs without the filter; the difference per step is
// what the filter costs.
double runFfmpeg(const QStringList& args) {
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start("ffmpeg", args);
    p.waitForFinished(120000);
    return t.nsecsElapsed() / 1e3;
}

void xfade(benchmark::State& state, const char* transitionName) {
    Bench& b = bench();
    const QStringList inputs{"-loglevel", "error", "-threads", "1", "-filter_threads", "1",
                             "-loop", "1", "-t", "2", "-framerate", "25", "-i", b.oldPath,
                             "-loop", "1", "-t", "2", "-framerate", "25", "-i", b.newPath};
    for (auto _ : state) {
        const double with = runFfmpeg(inputs + QStringList{
            "-filter_complex", QString("[0][1]xfade=transition=%1:duration=1:offset=0.5,format=bgra").arg(transitionName),
            "-f", "null", "-"});
        const double without = runFfmpeg(inputs + QStringList{
            "-filter_complex", "[0]format=bgra,trim=duration=2.5[v];[1]nullsink", "-map", "[v]", "-f", "null", "-"});
        state.SetIterationTime(std::max(0.0, with - without) / 25 / 1e6);
    }
}

void BM_FfmpegXfadeFade(benchmark::State& s) { xfade(s, "fade"); }
void BM_FfmpegXfadeHlslice(benchmark::State& s) { xfade(s, "hlslice"); }
void BM_FfmpegXfadePixelize(benchmark::State& s) { xfade(s, "pixelize"); }

} // namespace

BENCHMARK(BM_BlindsStep)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MosaicStep)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FadeStep)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ComposeStandardPicture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FfmpegXfadeFade)->UseManualTime()->Iterations(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FfmpegXfadeHlslice)->UseManualTime()->Iterations(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FfmpegXfadePixelize)->UseManualTime()->Iterations(5)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gBench.reset();
    return 0;
}

// The GUI thread's longest stall while the slideshow runs over 6000 x 4000 JPEGs that have no
// standard picture yet: a 5 ms timer on the GUI thread notes the longest gap between its ticks.
// First with the effect "无", so that only the photos' reading and composing count; then with
// the mixed effects, whose transitions are drawn inside the tick as the window's design says (a
// blinds transition alone waits 27 x 20 ms). Beside it: reading one such photo whole on the GUI
// thread, what the slideshow did before it read photos small and away from that thread.
//
//   build/bench/slideshow/bench_slideshow_stall [photos]
#include "bench/common/AlbumBench.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImageReader>
#include <QProcess>
#include <QTimer>

#include <cstdio>

namespace {

struct Stall {
    double longestMs = 0;
    int longestTick = 0;   // the tick during or after which it came
    double seconds = 0;
};

// Runs `ticks` slideshow ticks, each as soon as the previous one is done with its photo (never
// sooner than the 2666 ms design interval would allow matters here: the point is the stall).
Stall run(benchalbum::AlbumBench& b, const char* effect, int ticks) {
    Form1& f = *b.form;
    f.fff[6].setText(QString::fromUtf8(effect));
    f.Check1.setValue(1);
    f.Timer2.setEnabled(false);
    f.CurrentAlbum = 1;
    f.CurrentPicture = 0;
    QDir(b.tmp.path() + "/jpg-s").removeRecursively();
    QDir().mkpath(b.tmp.path() + "/jpg-s");

    Stall out;
    int done = 0;
    QElapsedTimer clock, since;
    clock.start();
    since.start();
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const double gap = since.nsecsElapsed() / 1e6;
        if (gap > out.longestMs) {
            out.longestMs = gap;
            out.longestTick = done;
        }
        since.restart();
    });
    watch.start();
    QTimer driver;
    driver.setInterval(50);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (f.preparingNext())
            return;
        if (done++ == ticks) {
            QApplication::exit();
            return;
        }
        f.Timer2_Timer();
    });
    driver.start();
    QApplication::exec();
    out.seconds = clock.nsecsElapsed() / 1e9;
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int photos = argc > 1 ? std::max(2, atoi(argv[1])) : 6;

    benchalbum::AlbumBench b;
    const QString root = b.tmp.path();
    QDir().mkpath(root + "/mid");
    QDir().mkpath(root + "/JPG/1");
    QImage bg(800, 600, QImage::Format_RGB32);
    bg.fill(qRgb(40, 90, 160));
    bg.save(root + "/mid/opion0.jpg");
    for (int i = 0; i < photos; ++i) {
        const QString name = root + QString("/JPG/1/p%1.jpg").arg(i, 2, 10, QChar('0'));
        if (QProcess::execute("ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                         QString("testsrc2=s=6000x4000:r=1,hue=h=%1").arg(i * 40), "-frames:v", "1",
                                         "-q:v", "3", name}) != 0) {
            std::fprintf(stderr, "ffmpeg could not make the photos\n");
            return 1;
        }
    }
    b.makeForm();
    b.form->Load();
    // The first tick loads the export window (hidden) and runs its clean-up, whatever the
    // photos: done before the measurement, which is about the photos.
    b.form->form5();

    // Reading one photo whole, on this thread: the stall a tick had per new photo before.
    QElapsedTimer t;
    t.start();
    const QImage whole = QImageReader(root + "/JPG/1/p00.jpg").read();
    const double wholeMs = t.nsecsElapsed() / 1e6;

    // The same watch with nothing running: how long this machine leaves an idle GUI thread unserved.
    double idleMs = 0;
    {
        QElapsedTimer since;
        since.start();
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            idleMs = std::max(idleMs, since.nsecsElapsed() / 1e6);
            since.restart();
        });
        watch.start();
        QTimer::singleShot(2000, [] { QApplication::exit(); });
        QApplication::exec();
    }

    const Stall none = run(b, "无", photos);
    const Stall mixed = run(b, "综合", photos);
    std::printf("slideshow over %d photos of 6000 x 4000, none composed yet (GUI thread, offscreen):\n", photos);
    std::printf("  longest stall, effect none:   %7.1f ms at tick %d  (%d ticks in %.1f s; goal <= 200 ms)\n",
                none.longestMs, none.longestTick, photos, none.seconds);
    std::printf("  longest stall, mixed effects: %7.1f ms at tick %d  (the transitions are drawn inside the tick)\n",
                mixed.longestMs, mixed.longestTick);
    std::printf("  longest gap of the same watch with nothing running: %7.1f ms (the machine's own delay)\n", idleMs);
    std::printf("  one whole read of such a photo on the GUI thread: %7.1f ms (%dx%d)\n", wholeMs, whole.width(),
                whole.height());
    std::printf("  ratio longest stall (none) / whole read = %.2f\n", none.longestMs / wholeMs);
    return 0;
}

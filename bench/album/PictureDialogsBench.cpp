// Adding pictures: 200 files of 5 MB copied by the add-pictures dialog (from the confirmation to
// the restart call) beside cp of the same files, in the same run. Opening the enlarged view on a
// 6000 x 4000 JPEG beside Qt's QImageReader reading it at the size the view shows it (its own
// size: the view shows the photo whole and lets the user drag it): the time from the command
// until the view shows the whole photo, peak memory, and the longest the GUI thread went without
// its events meanwhile (Qt's load holds its thread throughout), each measured in a process of
// its own, best of three.
//
//   build/bench/album/bench_picture_dialogs          both comparisons
//   build/bench/album/bench_picture_dialogs view     the enlarged view only
#include "album/Form1.h"
#include "album/Form2.h"
#include "album/Form3.h"
#include "platform/forms/Picture.h"
#include "platform/system/Registry.h"
#include "tests/fakes/Fakes.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <cstdio>

namespace {

struct Host {
    fakes::ScriptedPrompter prompter;
    struct Launcher : fakes::RecordingLauncher {
        qint64 at = 0;
        QElapsedTimer* clock = nullptr;
        bool start(const QStringList& argv, WindowStyle style, const QString& dir = {}) override {
            at = clock->nsecsElapsed();
            return RecordingLauncher::start(argv, style, dir);
        }
    } launcher;
    std::unique_ptr<sys::IniRegistry> registry;
    fakes::FakeClock clock;
    fakes::FakeSleeper sleeper;
    fakes::ScriptedRandom random;
    fakes::FakeMidi midi;
    fakes::OfflineInternet internet;
    fakes::ScriptedFileChooser chooser;
    std::unique_ptr<Form1> form;

    explicit Host(const QString& root) {
        registry = std::make_unique<sys::IniRegistry>(sys::IniRegistry::atFile(root + "/../zu.ini"));
        form = std::make_unique<Form1>(AlbumServices{sys::AppFolder(root), prompter, launcher, *registry, clock, sleeper,
                                                     random, midi, internet, QSize(19200, 15360), [] {}, &chooser});
        form->Load();
        form->Check1.setValue(0);
    }
};

double addPictures(const QString& root, const QStringList& files) {
    Host h(root);
    QElapsedTimer t;
    h.launcher.clock = &t;
    h.chooser.answers.push_back(forms::FileChooser::Result{files, 0});
    Form3& d = h.form->form3();
    d.Show();
    d.C_Click();
    d.List2.setListIndex(3);
    t.start();
    d.C1_Click();
    return h.launcher.at / 1e9;
}

double cpFiles(const QStringList& files, const QString& to) {
    QDir().mkpath(to);
    QElapsedTimer t;
    t.start();
    QProcess::execute("cp", QStringList(files) << to);
    return t.nsecsElapsed() / 1e9;
}

long peakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// One measurement in this process: "view" opens the enlarged view, "qt" loads with Qt alone.
int measure(const QString& what, const QString& root) {
    const QString picture = root + "/JPG/1/big.jpg";
    QElapsedTimer t;
    if (what == "qt") {
        t.start();
        QImageReader reader(picture);
        reader.setScaledSize(reader.size());   // the view's P1 shows the photo at its own size
        const QImage img = reader.read();
        const double s = t.nsecsElapsed() / 1e9;
        std::printf("%s %.4f %ld %d %.4f\n", qPrintable(what), s, peakKb(), img.width(), s);
        return 0;
    }
    Host h(root);
    t.start();
    h.form->CurrentPicture = 1;
    h.form->Command_Click(3);   // the enlarge command: view, album picture, path
    // The GUI thread's longest time away from its events while the view gets the whole photo.
    const double commandS = t.nsecsElapsed() / 1e9;
    double longestGapS = commandS;
    QElapsedTimer gap;
    gap.start();
    Form2& view = h.form->form2();
    while (view.P1.Picture().width() < 6000 && t.nsecsElapsed() < 300'000'000'000LL) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        longestGapS = std::max(longestGapS, gap.nsecsElapsed() / 1e9);
        gap.restart();
    }
    const double s = t.nsecsElapsed() / 1e9;
    std::printf("%s %.4f %ld %d %.4f\n", qPrintable(what), s, peakKb(), view.P1.Picture().width(), longestGapS);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 3)
        return measure(argv[1], argv[2]);

    QTemporaryDir tmp;
    const bool viewOnly = argc == 2 && QString(argv[1]) == "view";
    if (!viewOnly) {
        const QString src = tmp.path() + "/src";
        QDir().mkpath(src);
        QStringList files;
        QByteArray block(5 * 1024 * 1024, '\0');
        for (int i = 0; i < 200; ++i) {
            for (int k = 0; k < block.size(); k += 4096)
                block[k] = char(i + k);
            const QString f = src + QString("/p%1.jpg").arg(i, 3, 10, QChar('0'));
            QFile out(f);
            out.open(QIODevice::WriteOnly);
            out.write(block);
            files << f;
        }
        double ours = 1e9, theirs = 1e9;
        for (int round = 0; round < 3; ++round) {
            const QString root = tmp.path() + QString("/zu%1").arg(round);
            QDir().mkpath(root);
            ours = std::min(ours, addPictures(root, files));
            theirs = std::min(theirs, cpFiles(files, tmp.path() + QString("/cp%1").arg(round)));
            QDir(root).removeRecursively();
            QDir(tmp.path() + QString("/cp%1").arg(round)).removeRecursively();
        }
        std::printf("add 200 x 5 MB: dialog %.3f s, cp %.3f s, ratio %.2f (goal <= 1.2)\n", ours, theirs, ours / theirs);
    }

    // The big picture, made by ffmpeg as a camera would leave it.
    const QString root = tmp.path() + "/view";
    QDir().mkpath(root + "/JPG/1");
    QProcess::execute("ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=6000x4000", "-frames:v", "1",
                                 root + "/JPG/1/big.jpg"});
    // Best of three, each in a fresh process, taking turns.
    struct Best { double seconds = 1e9; long peakKb = 0; int width = 0; double stallS = 0; } best[2];
    for (int round = 0; round < 3; ++round)
        for (int k = 0; k < 2; ++k) {
            const char* what = k == 0 ? "qt" : "view";
            QProcess p;
            p.start(QCoreApplication::applicationFilePath(), {what, root});
            p.waitForFinished(300000);
            const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
            if (f.size() < 5)
                continue;
            const double s = f[1].toDouble();
            if (s < best[k].seconds)
                best[k] = {s, f[2].toLong(), f[3].toInt(), f[4].toDouble()};
        }
    for (int k = 0; k < 2; ++k)
        std::printf("open 6000 x 4000 JPEG, %-38s %.3f s, peak %ld MB, shown %d px wide, GUI thread held %.3f s at most\n",
                    k == 0 ? "Qt's QImageReader at the shown size:" : "the enlarged view (the enlarge command):",
                    best[k].seconds, best[k].peakKb / 1024, best[k].width, best[k].stallS);
    std::printf("ratio view / Qt: time %.2f, peak memory %.2f (goal: time <= 1)\n", best[1].seconds / best[0].seconds,
                double(best[1].peakKb) / std::max(1L, best[0].peakKb));
    std::printf("load average: ");
    QFile loadavg("/proc/loadavg");
    if (loadavg.open(QIODevice::ReadOnly))
        std::printf("%s", loadavg.readAll().constData());
    return 0;
}

// The whole export as a new user meets it: the real zu on a fresh copy of the application
// folder under a virtual X server, driven with xdotool only (toolbar, lists, check boxes, the
// file dialog, the question, the compressor dialog), with the screen read from screenshots.
// The export button's caption is read by matching its part of the screen against the same
// button drawn in this process with each caption it can show; the dialogs' buttons are found
// the same way, from twins of the dialogs opened here first. Screenshots, the button crops and
// zu's log stay in the build tree (tests/album/export_program/) for a look.
#include "tests/album/ZuHome.h"
#include "tests/album/XDriver.h"

#include "platform/avifile/AviFile.h"
#include "platform/forms/Controls.h"
#include "platform/forms/QtTranslation.h"
#include "platform/forms/Twips.h"
#include "platform/system/Prompter.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <array>
#include <optional>

namespace {

using namespace xdriver;

const QString kQuestion = QStringLiteral("效果采集完成，是否开始压缩和制作视频？");
const QString kDrawing = QStringLiteral("正在绘制效果，请勿进行其他操作 ");
const QString kCompressing = QStringLiteral("正在压缩视频，请勿进行其他操作 ");
const QString kDone = QStringLiteral("制作完成，打开输出目录");

// The export window's controls, in twips from its top-left corner (the window has no frame
// without a window manager, so its X position is its client area's).
const QRect kCb0(2160, 960, 1455, 300);
const QRect kImage1(5880, 1080, 4410, 3750);
const QRect kCb1(2400, 4800, 2655, 300);
const QRect kC2(360, 5160, 2055, 300);
const QRect kCb2(2400, 5160, 2655, 300);
const QRect kC3(360, 5520, 5655, 300);
const QRect kAC(360, 5880, 1935, 375);
const QRect kC(6000, 5040, 4335, 1095);

QRect toPixels(const QRect& twips) {
    return QRect(forms::toPixels(twips.left()), forms::toPixels(twips.top()), forms::toPixels(twips.width()),
                 forms::toPixels(twips.height()));
}

struct XWindow {
    QString id;
    QRect geometry;
    QPoint at(QPoint local) const { return geometry.topLeft() + local; }
};

// Runs a program to its end while our event loop goes on; its standard output.
QString output(const QString& program, const QStringList& args, int ms = 20000, int* status = nullptr) {
    QProcess p;
    p.start(program, args);
    waitFor([&] { return p.state() == QProcess::NotRunning; }, ms);
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
    }
    if (status)
        *status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The visible window whose title matches, with its place on the screen.
std::optional<XWindow> findWindow(const QString& title) {
    const QStringList ids = output("xdotool", {"search", "--onlyvisible", "--name", title}).split('\n', Qt::SkipEmptyParts);
    if (ids.isEmpty())
        return std::nullopt;
    XWindow w{ids.last(), {}};
    int x = 0, y = 0, width = 0, height = 0;
    for (const QString& line : output("xdotool", {"getwindowgeometry", "--shell", w.id}).split('\n')) {
        const QString value = line.section('=', 1);
        if (line.startsWith("X="))
            x = value.toInt();
        else if (line.startsWith("Y="))
            y = value.toInt();
        else if (line.startsWith("WIDTH="))
            width = value.toInt();
        else if (line.startsWith("HEIGHT="))
            height = value.toInt();
    }
    w.geometry = QRect(x, y, width, height);
    return w;
}

std::optional<XWindow> waitForWindow(const QString& title, int ms) {
    std::optional<XWindow> w;
    waitFor([&] { return (w = findWindow(title)).has_value(); }, ms);
    return w;
}

// Waits until the keyboard goes to the window: keys typed before that land elsewhere.
bool waitForFocus(const XWindow& w, int ms) {
    return waitFor([&] { return output("xdotool", {"getwindowfocus"}).trimmed() == w.id; }, ms);
}

void clickScreen(QPoint p) {
    xdo({"mousemove", QString::number(p.x()), QString::number(p.y())});
    xdo({"click", "1"});
}

// Opens a drop-down list by its arrow and picks the entry `index` with the keys a user would use.
void pickFromList(const XWindow& w, const QRect& comboTwips, int index) {
    const QRect r = toPixels(comboTwips);
    clickScreen(w.at(QPoint(r.right() - 7, r.center().y())));
    pause(400);
    QStringList keys{"key", "Home"};
    for (int i = 0; i < index; ++i)
        keys << "Down";
    keys << "Return";
    xdo(keys);
    pause(300);
}

// A dialog as this process draws it: its size and where the parts that matter lie in it.
struct DialogTwin {
    QSize size;
    std::vector<QPoint> parts;
};

// Opens the dialog that `open` runs modally and reads it once it is on the screen, then closes it.
DialogTwin measureDialog(const std::function<void()>& open, const std::function<std::vector<QWidget*>(QWidget*)>& pick) {
    DialogTwin twin;
    QTimer poll;
    poll.setInterval(200);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll.stop();
        twin.size = dialog->size();
        for (QWidget* part : pick(dialog))
            if (part)
                twin.parts.push_back(part->mapTo(dialog, part->rect().center()));
        dialog->done(QDialog::Rejected);
    });
    poll.start();
    open();
    return twin;
}

// The export button as the window draws it, with a caption, enabled or not.
QImage drawButton(const QString& caption, bool enabled) {
    QWidget host;
    host.resize(forms::toPixels(10470), forms::toPixels(6495));
    forms::CommandButton button;
    button.Move(kC.left(), kC.top(), kC.width(), kC.height());
    button.setParentWidget(&host);
    button.setCaption(caption);
    button.setEnabled(enabled);
    host.ensurePolished();
    return button.widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Share of pixels that differ plainly between two pictures of one size.
double difference(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return 1.0;
    int differ = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            differ += std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))}) > 12;
        }
    return double(differ) / (a.width() * a.height());
}

// The band of the button that holds its caption: a dialog over the window may cover its edges.
QImage captionBand(const QImage& button) { return button.copy(button.rect().adjusted(8, 16, -8, -16)); }

// Every caption the export button can show in this export, drawn as the window draws it.
struct CaptionReader {
    std::vector<std::pair<QString, QImage>> candidates;

    CaptionReader() {
        auto add = [this](const QString& caption, bool enabled) {
            candidates.emplace_back(caption, captionBand(drawButton(caption, enabled)));
        };
        add(QStringLiteral("开始制作视频"), true);
        add(kDone, true);
        for (int n = 0; n <= 19; ++n) {
            add(kDrawing + QString::number(n), false);
            add(kCompressing + QString::number(n), false);
        }
    }

    // The caption whose drawing alone matches the button's part of a screenshot (taken without
    // the pointer); empty when none does, or when two do.
    QString read(const QImage& button) const {
        const QImage band = captionBand(button);
        QString best;
        double bestDiff = 1.0, runnerUp = 1.0;
        for (const auto& [caption, image] : candidates) {
            const double d = difference(band, image);
            if (d < bestDiff) {
                runnerUp = bestDiff;
                bestDiff = d;
                best = caption;
            } else if (d < runnerUp) {
                runnerUp = d;
            }
        }
        return bestDiff < 0.002 && runnerUp - bestDiff > 0.001 ? best : QString();
    }
};

// The number at the end of a countdown caption, -1 for other captions.
int countdown(const QString& caption) {
    for (const QString& head : {kDrawing, kCompressing})
        if (caption.startsWith(head))
            return caption.mid(head.size()).toInt();
    return -1;
}

// The calls that reached the recording xdg-open, oldest first, each its argv.
std::vector<QStringList> recordedCalls(const QString& folder) {
    QDir dir(folder);
    std::vector<QStringList> calls;
    for (const QFileInfo& f : dir.entryInfoList({"call.*"}, QDir::Files, QDir::Time | QDir::Reversed)) {
        QFile file(f.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QStringList argv;
        for (const QByteArray& a : file.readAll().split('\0'))
            argv << QString::fromUtf8(a);
        argv.removeLast();   // after the last NUL
        calls.push_back(argv);
    }
    return calls;
}

// A picture scaled down to a few samples, for comparing video frames with the pictures they show.
QImage samples(const QImage& img) {
    return img.convertToFormat(QImage::Format_RGB32).scaled(40, 30, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

double meanDistance(const QImage& a, const QImage& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

// The cross-fade of two sample pictures at an alpha, as the export window blends them.
QImage blend(const QImage& under, const QImage& over, int alpha) {
    QImage out(under.size(), QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            const QRgb d = under.pixel(x, y), s = over.pixel(x, y);
            auto mix = [alpha](int dst, int src) { return (src * alpha + dst * (255 - alpha) + 127) / 255; };
            out.setPixel(x, y, qRgb(mix(qRed(d), qRed(s)), mix(qGreen(d), qGreen(s)), mix(qBlue(d), qBlue(s))));
        }
    return out;
}

void writeAlbumPicture(const QString& path, QRgb colour) {
    QImage img(1024, 768, QImage::Format_RGB32);
    img.fill(colour);
    QPainter p(&img);
    p.setBrush(QColor(qRed(colour) / 2 + 120, qGreen(colour) / 2 + 120, qBlue(colour) / 2 + 120));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(512, 384), 200, 200);
    p.end();
    ASSERT_TRUE(img.save(path));
}

struct Probe {
    QString codec, type;
    int width = 0, height = 0, sampleRate = 0, channels = 0;
    QString frameRate;
    double duration = 0;
};

// The streams of a media file as ffprobe reports them.
std::vector<Probe> probe(const QString& file, double* formatDuration) {
    const QString out = output("ffprobe", {"-v", "error", "-show_entries",
                                           "stream=codec_name,codec_type,width,height,r_frame_rate,sample_rate,channels,duration",
                                           "-show_entries", "format=duration", "-of", "compact", "file:" + file});
    std::vector<Probe> streams;
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
        QMap<QString, QString> v;
        for (const QString& field : line.split('|').mid(1))
            v[field.section('=', 0, 0)] = field.section('=', 1);
        if (line.startsWith("format|")) {
            *formatDuration = v["duration"].toDouble();
            continue;
        }
        streams.push_back({v["codec_name"], v["codec_type"], v["width"].toInt(), v["height"].toInt(),
                           v["sample_rate"].toInt(), v["channels"].toInt(), v["r_frame_rate"],
                           v["duration"].toDouble()});
    }
    return streams;
}

TEST(ZuExportProgramTest, NewUserExportsAnAlbumToAllThreeOutputsWithMusic) {
    ASSERT_EQ(setUpProblem(), "");
    for (const char* tool : {"ffprobe", "unzip"})
        ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is not installed";
    const QString out = [] {
        const QString dir = QString(ZU_TEST_BINARY_DIR) + "/tests/album/export_program";
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        return dir;
    }();
    int shots = 0;
    auto shoot = [&](const QString& name) {
        const QString file = out + QStringLiteral("/%1-%2.png").arg(++shots, 2, 10, QLatin1Char('0')).arg(name);
        EXPECT_TRUE(screenshot(file, QStringLiteral("1280x1024"), false)) << "no screenshot " << file.toStdString();
        return QImage(file);
    };

    // Twins of the question and the compressor dialog, opened here before zu runs: where their
    // buttons lie. And the export button with each caption it can show.
    // zu shows Qt's own texts in Chinese; so do the twins.
    forms::QtTranslation qtTexts;
    ASSERT_TRUE(qtTexts.load(QStringLiteral("zh_CN"))) << "Qt's Chinese translation is not installed";
    sys::QtPrompter twinPrompter;
    const DialogTwin question = measureDialog(
        [&] { twinPrompter.msgBox(kQuestion, sys::Prompter::YesNo, QStringLiteral("压缩视频")); },
        [](QWidget* d) -> std::vector<QWidget*> { return {static_cast<QMessageBox*>(d)->button(QMessageBox::Yes)}; });
    ASSERT_EQ(question.parts.size(), 1u) << "the twin of the question did not show";
    avi::QtCompressorDialog twinCompressor;
    const DialogTwin compressor = measureDialog(
        [&] {
            avi::AVICOMPRESSOPTIONS options;
            twinCompressor.choose(options, avi::ICMF_CHOOSE_KEYFRAME | avi::ICMF_CHOOSE_DATARATE);
        },
        [](QWidget* d) -> std::vector<QWidget*> {
            auto* buttons = d->findChild<QDialogButtonBox*>();
            return {d->findChild<QComboBox*>(), buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr};
        });
    ASSERT_EQ(compressor.parts.size(), 2u) << "the twin of the compressor dialog did not show";
    const CaptionReader captions;

    // A new user: the delivered application folder with three pictures in album 1, a home of
    // its own, a music file whose name holds a blank (a tone, so that sound can be measured),
    // and a recording xdg-open first on PATH.
    QTemporaryDir tmp;
    const QString app = tmp.path() + "/app";
    ASSERT_EQ(QProcess::execute("cp", {"-a", QString(ZU_APP_DIR), app}), 0);
    writeAlbumPicture(app + "/JPG/1/a.png", qRgb(200, 50, 40));
    writeAlbumPicture(app + "/JPG/1/b.png", qRgb(40, 90, 210));
    writeAlbumPicture(app + "/JPG/1/c.png", qRgb(50, 170, 70));
    ASSERT_TRUE(writeZuHome(tmp.path()));
    const QString music = tmp.path() + "/music/my song.mp3";
    QDir().mkpath(tmp.path() + "/music");
    ASSERT_EQ(QProcess::execute("ffmpeg", {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                           "sine=frequency=440:duration=40", "-c:a", "libmp3lame", music}),
              0);
    const QString bin = tmp.path() + "/bin", records = tmp.path() + "/records";
    QDir().mkpath(bin);
    QDir().mkpath(records);
    {
        QFile f(bin + "/xdg-open");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n"
                "t=\"$ZU_RECORD_DIR/.part.$$\"\n"
                "for a in \"$0\" \"$@\"; do printf '%s\\0' \"$a\"; done > \"$t\"\n"
                "mv \"$t\" \"$ZU_RECORD_DIR/call.$$\"\n");
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    QProcessEnvironment env = zuEnvironment(tmp.path());
    env.insert("PATH", bin + ":" + env.value("PATH"));
    env.insert("ZU_RECORD_DIR", records);
    env.insert("QT_LOGGING_RULES", "zu.*.debug=true");
    QProcess zu;
    zu.setProcessEnvironment(env);
    zu.setWorkingDirectory(tmp.path());
    zu.setProcessChannelMode(QProcess::MergedChannels);
    zu.setStandardOutputFile(out + "/zu.log");
    zu.start(app + "/zu", {});
    struct Stop {
        QProcess& p;
        ~Stop() {
            if (p.state() == QProcess::NotRunning)
                return;
            p.terminate();
            if (!p.waitForFinished(10000)) {
                p.kill();
                p.waitForFinished();
            }
        }
    } stop{zu};
    const std::string seeLog = " (see " + out.toStdString() + "/zu.log)";

    // The main window comes up and its slideshow prepares the album's standard pictures.
    ASSERT_TRUE(waitForWindow("^zu$", 180000)) << "zu did not show its window" << seeLog;
    auto standardPicture = [&](int n) { return app + QStringLiteral("/jpg-s/1-0%1.bmp").arg(n); };
    ASSERT_TRUE(waitFor([&] { return QFile::exists(standardPicture(1)) && QFile::exists(standardPicture(2)) &&
                                     QFile::exists(standardPicture(3)); },
                        300000))
        << "the slideshow did not prepare the album's pictures" << seeLog;
    pause(1500);
    shoot("slideshow");

    // The toolbar's "制作视频" button (right of the slideshow on a 1280 x 1024 screen).
    clickScreen(QPoint(forms::toPixels(19200 - 1900 + 1395 / 2), forms::toPixels(2880 + 1335 / 2)));
    const std::optional<XWindow> w5 = waitForWindow("^导出视频$", kWindowWaitMs);
    ASSERT_TRUE(w5) << "the toolbar did not open the export window" << seeLog;
    ASSERT_EQ(w5->geometry.size(), QSize(forms::toPixels(10470), forms::toPixels(6495)));
    pause(500);
    // The frame-mode text: red, right of "相框类：".
    auto modeText = [&](const QImage& shot) {
        const QRect r = toPixels(QRect(6480, 960, 3855, 255)).translated(w5->geometry.topLeft());
        int red = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QRgb p = shot.pixel(x, y);
                red += qRed(p) > 150 && qGreen(p) < 80 && qBlue(p) < 80;
            }
        return red;
    };
    EXPECT_EQ(modeText(shoot("export-window")), 0) << "a frame mode is shown before any was picked";
    auto buttonCrop = [&](const QImage& shot) { return shot.copy(QRect(w5->at(toPixels(kC).topLeft()), toPixels(kC).size())); };
    // Reads the export button from screenshots until its caption is one that `wanted` takes; the
    // last caption read. The last screenshot and its button are kept.
    auto readButton = [&](const QString& name, const std::function<bool(const QString&)>& wanted, int ms) {
        const QString scratch = out + "/.screen.png";
        QImage shot;
        QString caption;
        waitFor([&] {
            shot = screenshot(scratch, QStringLiteral("1280x1024"), false) ? QImage(scratch) : QImage();
            caption = shot.isNull() ? QString() : captions.read(buttonCrop(shot));
            return wanted(caption);
        }, ms);
        const QString kept = out + QStringLiteral("/%1-%2").arg(++shots, 2, 10, QLatin1Char('0')).arg(name);
        shot.save(kept + ".png");
        buttonCrop(shot).save(kept + "-button.png");
        return caption;
    };

    // Album 1, no frame, MP4 at 600*450, 3GP at 352*288, the self-running program.
    pickFromList(*w5, kCb0, 1);   // "选择全部专辑", "专辑1", ...
    clickScreen(w5->at(QPoint(forms::toPixels(kImage1.left() + 700), forms::toPixels(kImage1.top() + 700))));   // "无相框"
    pause(300);
    EXPECT_GT(modeText(shoot("no-frame")), 50) << "the picker shows no frame mode";
    pickFromList(*w5, kCb1, 2);   // "800*600", "720*540", "600*450", "400*300"
    clickScreen(w5->at(toPixels(kC2).topLeft() + QPoint(8, toPixels(kC2).height() / 2)));
    pickFromList(*w5, kCb2, 1);   // "选择分辨率", "352*288", "176*144"
    clickScreen(w5->at(toPixels(kC3).topLeft() + QPoint(8, toPixels(kC3).height() / 2)));

    // The music, through the program's file dialog: the name typed into its name field.
    clickScreen(w5->at(toPixels(kAC).center()));
    const std::optional<XWindow> chooser = waitForWindow("^打开$", kWindowWaitMs);
    ASSERT_TRUE(chooser) << "the music button opened no file dialog" << seeLog;
    ASSERT_TRUE(waitForFocus(*chooser, kWindowWaitMs)) << "the file dialog did not take the keyboard" << seeLog;
    pause(500);
    xdo({"mousemove", QString::number(chooser->geometry.center().x()), QString::number(chooser->geometry.center().y())});
    xdo({"type", "--delay", "20", music});
    shoot("music-dialog");
    xdo({"key", "Return"});
    // Gone for two looks in a row: a search can miss a window while popups come and go.
    int misses = 0;
    ASSERT_TRUE(waitFor([&] {
        misses = findWindow("^打开$") ? 0 : misses + 1;
        pause(200);
        return misses >= 2;
    }, kWindowWaitMs)) << "the file dialog stayed open";
    xdo({"mousemove", "900", "900"});
    const QString start = QStringLiteral("开始制作视频");
    EXPECT_EQ(readButton("options", [&](const QString& c) { return c == start; }, kWindowWaitMs), start);

    // Start: in the none mode nothing is captured, the question comes at once, with the
    // countdown already on the button.
    clickScreen(w5->at(toPixels(kC).center()));
    const std::optional<XWindow> box = waitForWindow("^压缩视频$", 60000);
    ASSERT_TRUE(box) << "no question after the start" << seeLog;
    ASSERT_EQ(box->geometry.size(), question.size) << "the question is not the box its twin measured";
    const QString askedCaption = readButton("question", [](const QString& c) { return c.startsWith(kDrawing); }, kWindowWaitMs);
    EXPECT_TRUE(askedCaption.startsWith(kDrawing)) << askedCaption.toStdString();
    clickScreen(box->at(question.parts[0]));   // Yes

    // The compressor dialog; while it waits, the countdown goes on.
    const std::optional<XWindow> dialog = waitForWindow("^视频压缩$", 60000);
    ASSERT_TRUE(dialog) << "no compressor dialog after Yes" << seeLog;
    ASSERT_EQ(dialog->geometry.size(), compressor.size) << "the compressor dialog is not the one its twin measured";
    const QString firstCaption =
        readButton("compressor-dialog", [](const QString& c) { return c.startsWith(kCompressing); }, kWindowWaitMs);
    ASSERT_TRUE(firstCaption.startsWith(kCompressing)) << "caption: " << firstCaption.toStdString();
    const QString laterCaption = readButton(
        "countdown", [&](const QString& c) { return !c.isEmpty() && c != firstCaption; }, kWindowWaitMs);
    EXPECT_TRUE(laterCaption.startsWith(kCompressing)) << laterCaption.toStdString();
    EXPECT_LT(countdown(laterCaption), countdown(firstCaption))
        << firstCaption.toStdString() << " then " << laterCaption.toStdString();

    // Pick MPEG-4 Part 2 ("Full Frames", "Motion JPEG", "MPEG-4 Part 2"), then OK.
    clickScreen(dialog->at(compressor.parts[0]));
    pause(400);
    xdo({"key", "Home", "Down", "Down", "Return"});
    pause(300);
    shoot("compressor-chosen");
    clickScreen(dialog->at(compressor.parts[1]));

    // The AVI, the batch, the watch: done when the work folder is opened.
    ASSERT_TRUE(waitFor([&] { return !recordedCalls(records).empty(); }, 300000))
        << "the export never opened the output folder" << seeLog;
    xdo({"mousemove", "900", "900"});
    EXPECT_EQ(readButton("done", [](const QString& c) { return c == kDone; }, kWindowWaitMs), kDone)
        << "the button does not say the export is done";
    const QStringList opened{bin + "/xdg-open", app + "/temp/"};
    ASSERT_EQ(recordedCalls(records), std::vector<QStringList>{opened});

    // A press on the done button opens the folder again and changes nothing else.
    clickScreen(w5->at(toPixels(kC).center()));
    EXPECT_TRUE(waitFor([&] { return recordedCalls(records).size() == 2; }, kWindowWaitMs));
    EXPECT_EQ(recordedCalls(records), (std::vector<QStringList>{opened, opened}));
    xdo({"mousemove", "900", "900"});
    EXPECT_EQ(readButton("pressed-again", [](const QString& c) { return c == kDone; }, kWindowWaitMs), kDone);

    // The outputs stay; every work file and frame picture has gone.
    const QString temp = app + "/temp";
    EXPECT_EQ(QDir(temp).entryList(QDir::Files, QDir::Name), (QStringList{"z.3GP", "z.exe", "z.mp4"}));
    EXPECT_TRUE(QDir(app + "/jpg-s/av").entryList(QDir::Files).isEmpty());
    EXPECT_EQ(QDir(app + "/jpg-s").entryList(QDir::Files, QDir::Name), (QStringList{"1-01.bmp", "1-02.bmp", "1-03.bmp"}));

    // z.mp4: MPEG-4 video at the chosen size, 3 pictures x 66 frames at 12 a second, with the
    // music as AAC, cut where the pictures end.
    double mp4Length = 0;
    const std::vector<Probe> mp4 = probe(temp + "/z.mp4", &mp4Length);
    ASSERT_EQ(mp4.size(), 2u);
    EXPECT_EQ(mp4[0].type, "video");
    EXPECT_EQ(mp4[0].codec, "mpeg4");
    EXPECT_EQ(QSize(mp4[0].width, mp4[0].height), QSize(600, 450));
    EXPECT_EQ(mp4[0].frameRate, "12/1");
    EXPECT_NEAR(mp4[0].duration, 198 / 12.0, 0.1);
    EXPECT_EQ(mp4[1].type, "audio");
    EXPECT_EQ(mp4[1].codec, "aac");
    EXPECT_LE(mp4[1].duration, mp4[0].duration + 0.1) << "the music runs on past the pictures";
    EXPECT_GT(mp4[1].duration, mp4[0].duration - 0.5);
    EXPECT_NEAR(mp4Length, mp4[0].duration, 0.1);

    // "Plays with music": the tone is there, well above silence (-91 dB).
    const QString volume = [&] {
        QProcess p;
        p.start("ffmpeg", {"-nostdin", "-nostats", "-i", "file:" + temp + "/z.mp4", "-map", "0:a", "-af",
                           "volumedetect", "-f", "null", "-"});
        waitFor([&] { return p.state() == QProcess::NotRunning; }, 60000);
        return QString::fromUtf8(p.readAllStandardError());
    }();
    const QRegularExpressionMatch mean = QRegularExpression("mean_volume: (-?[0-9.]+) dB").match(volume);
    const QRegularExpressionMatch max = QRegularExpression("max_volume: (-?[0-9.]+) dB").match(volume);
    ASSERT_TRUE(mean.hasMatch() && max.hasMatch()) << volume.toStdString();
    EXPECT_GT(mean.captured(1).toDouble(), -40.0);
    EXPECT_GT(max.captured(1).toDouble(), -30.0);

    // The video shows the album without a frame: each picture fading into the next, then held.
    const QString frames = out + "/mp4-frame-%d.png";
    ASSERT_EQ(QProcess::execute("ffmpeg", {"-nostdin", "-loglevel", "error", "-i", "file:" + temp + "/z.mp4", "-vf",
                                           "select='eq(n,0)+eq(n,9)+eq(n,40)+eq(n,106)+eq(n,190)'", "-fps_mode",
                                           "passthrough", out + "/mp4-frame-%d.png"}),
              0);
    auto frame = [&](int i) { return samples(QImage(QString(frames).replace("%d", QString::number(i)))); };
    const QImage p1 = samples(QImage(standardPicture(1))), p2 = samples(QImage(standardPicture(2))),
                 p3 = samples(QImage(standardPicture(3)));
    ASSERT_FALSE(p1.isNull() || p2.isNull() || p3.isNull());
    EXPECT_LT(meanDistance(frame(1), blend(p1, p2, 15)), 12.0) << "frame 0 is not the first picture fading out";
    EXPECT_LT(meanDistance(frame(2), blend(p1, p2, 150)), 12.0) << "frame 9 is not the cross-fade at alpha 150";
    EXPECT_GT(meanDistance(frame(2), p1), 30.0);
    EXPECT_GT(meanDistance(frame(2), p2), 30.0);
    EXPECT_LT(meanDistance(frame(3), p2), 12.0) << "frame 40 does not hold the second picture";
    EXPECT_LT(meanDistance(frame(4), p3), 12.0) << "frame 106 does not hold the third picture";
    EXPECT_LT(meanDistance(frame(5), p3), 12.0) << "frame 190 does not hold the last picture";

    // z.3GP: H.263 at 352 x 288, 10 frames a second, as long, without sound.
    double threeGpLength = 0;
    const std::vector<Probe> threeGp = probe(temp + "/z.3GP", &threeGpLength);
    ASSERT_EQ(threeGp.size(), 1u);
    EXPECT_EQ(threeGp[0].codec, "h263");
    EXPECT_EQ(QSize(threeGp[0].width, threeGp[0].height), QSize(352, 288));
    EXPECT_EQ(threeGp[0].frameRate, "10/1");
    EXPECT_NEAR(threeGpLength, 198 / 12.0, 0.2);

    // z.exe: the player's module with the movie packed in, whole.
    int status = -1;
    output("unzip", {"-t", temp + "/z.exe"}, 60000, &status);
    EXPECT_EQ(status, 0) << "unzip -t fails on z.exe";
    QProcess unzip;
    unzip.start("unzip", {"-p", temp + "/z.exe", "z.mp4"});
    ASSERT_TRUE(waitFor([&] { return unzip.state() == QProcess::NotRunning; }, 60000));
    QFile mp4File(temp + "/z.mp4");
    ASSERT_TRUE(mp4File.open(QIODevice::ReadOnly));
    EXPECT_TRUE(unzip.readAllStandardOutput() == mp4File.readAll()) << "z.exe does not hold z.mp4 as it is";
}


// Every visible window whose title matches, smallest first: a message box titled as the main
// window is the smaller one.
std::vector<XWindow> findWindows(const QString& title) {
    std::vector<XWindow> found;
    for (const QString& id : output("xdotool", {"search", "--onlyvisible", "--name", title}).split('\n', Qt::SkipEmptyParts)) {
        XWindow w{id, {}};
        int x = 0, y = 0, width = 0, height = 0;
        for (const QString& line : output("xdotool", {"getwindowgeometry", "--shell", id}).split('\n')) {
            const QString value = line.section('=', 1);
            if (line.startsWith("X=")) x = value.toInt();
            else if (line.startsWith("Y=")) y = value.toInt();
            else if (line.startsWith("WIDTH=")) width = value.toInt();
            else if (line.startsWith("HEIGHT=")) height = value.toInt();
        }
        w.geometry = QRect(x, y, width, height);
        found.push_back(w);
    }
    std::sort(found.begin(), found.end(), [](const XWindow& a, const XWindow& b) {
        return a.geometry.width() * a.geometry.height() < b.geometry.width() * b.geometry.height();
    });
    return found;
}

// zu as a new user runs it on a fresh copy of the application folder, its log kept; the steps a
// user takes up to a chosen album, frame mode and music.
struct ZuRun {
    QTemporaryDir tmp;
    QString app = tmp.path() + "/app";
    QString out, music = tmp.path() + "/music/my song.mp3";
    QProcess zu;
    std::optional<XWindow> w5;
    int shots = 0;

    explicit ZuRun(const QString& keep) : out(QString(ZU_TEST_BINARY_DIR) + "/tests/album/" + keep) {
        QDir(out).removeRecursively();
        QDir().mkpath(out);
    }
    ~ZuRun() {
        if (zu.state() == QProcess::NotRunning)
            return;
        zu.terminate();
        if (!zu.waitForFinished(10000)) {
            zu.kill();
            zu.waitForFinished();
        }
    }
    QString log() const {
        QFile f(out + "/zu.log");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    std::string seeLog() const { return " (see " + out.toStdString() + "/zu.log)"; }
    QImage shoot(const QString& name) {
        const QString file = out + QStringLiteral("/%1-%2.png").arg(++shots, 2, 10, QLatin1Char('0')).arg(name);
        EXPECT_TRUE(screenshot(file, QStringLiteral("1280x1024"), false)) << "no screenshot " << file.toStdString();
        return QImage(file);
    }
    void makeMusic() {
        QDir().mkpath(tmp.path() + "/music");
        ASSERT_EQ(QProcess::execute("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                               "sine=frequency=440:duration=40", "-c:a", "libmp3lame", music}),
                  0);
    }
    // Starts zu on the folder with three photographs in album 1 and waits for its slideshow to
    // prepare them; then opens the export window from the toolbar.
    void start(const std::function<void()>& arrange) {
        ASSERT_EQ(QProcess::execute("cp", {"-a", QString(ZU_APP_DIR), app}), 0);
        writeAlbumPicture(app + "/JPG/1/a.png", qRgb(200, 50, 40));
        writeAlbumPicture(app + "/JPG/1/b.png", qRgb(40, 90, 210));
        writeAlbumPicture(app + "/JPG/1/c.png", qRgb(50, 170, 70));
        ASSERT_TRUE(writeZuHome(tmp.path()));
        makeMusic();
        if (arrange)
            arrange();
        // The folder the finished export opens is recorded, not opened.
        QDir().mkpath(tmp.path() + "/bin");
        QDir().mkpath(tmp.path() + "/records");
        {
            QFile f(tmp.path() + "/bin/xdg-open");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\ntouch \"$ZU_RECORD_DIR/opened\"\n");
            f.close();
            f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        QProcessEnvironment env = zuEnvironment(tmp.path());
        env.insert("PATH", tmp.path() + "/bin:" + env.value("PATH"));
        env.insert("ZU_RECORD_DIR", tmp.path() + "/records");
        env.insert("QT_LOGGING_RULES", "zu.*.debug=true");
        zu.setProcessEnvironment(env);
        zu.setWorkingDirectory(tmp.path());
        zu.setProcessChannelMode(QProcess::MergedChannels);
        zu.setStandardOutputFile(out + "/zu.log");
        zu.start(app + "/zu", {});
        ASSERT_TRUE(waitForWindow("^zu$", 180000)) << "zu did not show its window" << seeLog();
        ASSERT_TRUE(waitFor([&] {
            for (int n = 1; n <= 3; ++n)
                if (!QFile::exists(app + QStringLiteral("/jpg-s/1-0%1.bmp").arg(n)))
                    return false;
            return true;
        }, 300000)) << "the slideshow did not prepare the album's pictures" << seeLog();
        pause(1500);
        clickScreen(QPoint(forms::toPixels(19200 - 1900 + 1395 / 2), forms::toPixels(2880 + 1335 / 2)));
        w5 = waitForWindow("^导出视频$", kWindowWaitMs);
        ASSERT_TRUE(w5) << "the toolbar did not open the export window" << seeLog();
        pause(500);
    }
    void pickMusic() {
        clickScreen(w5->at(toPixels(kAC).center()));
        const std::optional<XWindow> chooser = waitForWindow("^打开$", kWindowWaitMs);
        ASSERT_TRUE(chooser) << "the music button opened no file dialog" << seeLog();
        ASSERT_TRUE(waitForFocus(*chooser, kWindowWaitMs)) << "the file dialog did not take the keyboard" << seeLog();
        pause(500);
        xdo({"mousemove", QString::number(chooser->geometry.center().x()), QString::number(chooser->geometry.center().y())});
        xdo({"type", "--delay", "20", music});
        xdo({"key", "Return"});
        int misses = 0;
        ASSERT_TRUE(waitFor([&] {
            misses = findWindow("^打开$") ? 0 : misses + 1;
            pause(200);
            return misses >= 2;
        }, kWindowWaitMs)) << "the file dialog stayed open";
        xdo({"mousemove", "900", "900"});
    }
    // The message box that zu shows under its own title, once it is up.
    std::optional<XWindow> programBox(int ms) {
        std::optional<XWindow> box;
        waitFor([&] {
            const std::vector<XWindow> all = findWindows("^zu$");
            if (all.size() >= 2)
                box = all.front();
            return box.has_value();
        }, ms);
        return box;
    }
    void startPress() { clickScreen(w5->at(toPixels(kC).center())); }
    void answerYesAndChooseMpeg4(const DialogTwin& question, const DialogTwin& compressor,
                                 const std::function<void()>& whileCompressorShows) {
        const std::optional<XWindow> box = waitForWindow("^压缩视频$", 60000);
        ASSERT_TRUE(box) << "no question after the start" << seeLog();
        clickScreen(box->at(question.parts[0]));   // Yes
        const std::optional<XWindow> dialog = waitForWindow("^视频压缩$", 60000);
        ASSERT_TRUE(dialog) << "no compressor dialog after Yes" << seeLog();
        if (whileCompressorShows)
            whileCompressorShows();
        clickScreen(dialog->at(compressor.parts[0]));
        pause(400);
        xdo({"key", "Home", "Down", "Down", "Return"});
        pause(300);
        clickScreen(dialog->at(compressor.parts[1]));
    }
};

struct Twins {
    DialogTwin question, compressor;
    Twins() {
        sys::QtPrompter twinPrompter;
        question = measureDialog(
            [&] { twinPrompter.msgBox(kQuestion, sys::Prompter::YesNo, QStringLiteral("压缩视频")); },
            [](QWidget* d) -> std::vector<QWidget*> { return {static_cast<QMessageBox*>(d)->button(QMessageBox::Yes)}; });
        avi::QtCompressorDialog twinCompressor;
        compressor = measureDialog(
            [&] {
                avi::AVICOMPRESSOPTIONS options;
                twinCompressor.choose(options, avi::ICMF_CHOOSE_KEYFRAME | avi::ICMF_CHOOSE_DATARATE);
            },
            [](QWidget* d) -> std::vector<QWidget*> {
                auto* buttons = d->findChild<QDialogButtonBox*>();
                return {d->findChild<QComboBox*>(), buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr};
            });
    }
};

QByteArray fileBytes(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A music file removed after the user chose it is refused before anything is captured; once the
// music is back and then goes while the compressor dialog waits, the conversion fails: the
// earlier z.mp4 stays byte for byte and the box says why.
TEST(ZuExportProgramTest, GoneMusicIsRefusedFirstAndAFailedConversionKeepsTheEarlierMovie) {
    ASSERT_EQ(setUpProblem(), "");
    const Twins twins;
    ASSERT_EQ(twins.question.parts.size(), 1u);
    ASSERT_EQ(twins.compressor.parts.size(), 2u);
    ZuRun run("export_program_kept");
    QByteArray earlier;
    run.start([&] {
        QDir().mkpath(run.app + "/temp");
        ASSERT_EQ(QProcess::execute("ffmpeg", {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                               "testsrc=size=320x240:rate=10:duration=2", "-c:v", "mpeg4",
                                               run.app + "/temp/z.mp4"}),
                  0);
        earlier = fileBytes(run.app + "/temp/z.mp4");
    });
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_FALSE(earlier.isEmpty());
    const XWindow w5 = *run.w5;
    pickFromList(w5, kCb0, 1);   // "专辑1"
    clickScreen(w5.at(QPoint(forms::toPixels(kImage1.left() + 700), forms::toPixels(kImage1.top() + 700))));   // none
    run.pickMusic();
    ASSERT_FALSE(HasFatalFailure());

    // The music goes after the choice: the start is refused at once, nothing is captured.
    ASSERT_TRUE(QFile::remove(run.music));
    run.startPress();
    std::optional<XWindow> box = run.programBox(30000);
    ASSERT_TRUE(box) << "no refusal on the screen" << run.seeLog();
    pause(500);
    run.shoot("music-gone-refused");
    EXPECT_TRUE(run.log().contains("refused before phase 2: \"找不到背景音乐文件：" + run.music)) << run.seeLog();
    EXPECT_FALSE(QFile::exists(run.app + "/temp/z.avi"));
    EXPECT_FALSE(findWindow("^压缩视频$")) << "the export went on to its question";
    xdo({"mousemove", QString::number(box->geometry.center().x()), QString::number(box->geometry.center().y())});
    xdo({"key", "Return"});
    ASSERT_TRUE(waitFor([&] { return findWindows("^zu$").size() < 2; }, kWindowWaitMs)) << "the refusal stayed";

    // The music is back; the export starts; the music goes while the compressor dialog waits.
    run.makeMusic();
    run.startPress();
    run.answerYesAndChooseMpeg4(twins.question, twins.compressor, [&] { EXPECT_TRUE(QFile::remove(run.music)); });
    ASSERT_FALSE(HasFatalFailure());
    box = run.programBox(300000);
    ASSERT_TRUE(box) << "no failure box after the conversion" << run.seeLog();
    pause(800);
    run.shoot("conversion-failed");
    EXPECT_TRUE(run.log().contains("export failed at \"MP4视频\" \"文件或目录不存在（状态 1）\"")) << run.seeLog();
    EXPECT_TRUE(run.log().contains("kept QList(\"z.mp4\")")) << run.seeLog();
    EXPECT_EQ(fileBytes(run.app + "/temp/z.mp4"), earlier) << "the earlier movie changed";
    EXPECT_FALSE(QFileInfo::exists(run.app + "/temp/work"));
    EXPECT_TRUE(QString::fromUtf8(fileBytes(run.app + "/temp/z.log")).contains("No such file or directory"));
    xdo({"mousemove", QString::number(box->geometry.center().x()), QString::number(box->geometry.center().y())});
    xdo({"key", "Return"});
    ASSERT_TRUE(waitFor([&] { return findWindows("^zu$").size() < 2; }, kWindowWaitMs)) << "the failure box stayed";
    xdo({"mousemove", "900", "900"});
    const CaptionReader captions;
    pause(500);
    const QImage shot = run.shoot("after-failure");
    EXPECT_EQ(captions.read(shot.copy(QRect(w5.at(toPixels(kC).topLeft()), toPixels(kC).size()))),
              QStringLiteral("开始制作视频"));
}


// 16:9 at the size the window offers first, with a title made in the designer: the movie is
// 720 x 406 (405 made even), opens with the title across the picture, then shows the
// photographs on the black 16:9 canvas (a 4:3 one covers it; one a little wider than 16:9 is
// placed across the width and leaves black below it).
TEST(ZuExportProgramTest, WideExportAtItsDefaultSizeOpensWithTheDesignedTitle) {
    ASSERT_EQ(setUpProblem(), "");
    const Twins twins;
    ASSERT_EQ(twins.question.parts.size(), 1u);
    ASSERT_EQ(twins.compressor.parts.size(), 2u);
    ZuRun run("export_program_wide");
    run.start([&] {
        QFile t(run.app + "/JPG/1/t.txt");
        ASSERT_TRUE(t.open(QIODevice::WriteOnly));
        t.write("1 宝宝");
        QImage wide(1860, 1000, QImage::Format_RGB32);
        wide.fill(qRgb(50, 170, 70));
        ASSERT_TRUE(wide.save(run.app + "/JPG/1/c.png"));
    });
    ASSERT_FALSE(HasFatalFailure());
    const XWindow w5 = *run.w5;
    pickFromList(w5, kCb0, 1);   // "专辑1"

    // The title designer from its button; a style, then 确定.
    clickScreen(w5.at(toPixels(QRect(360, 3840, 5175, 495)).center()));
    const std::optional<XWindow> designer = waitForWindow("^片头设计$", kWindowWaitMs);
    ASSERT_TRUE(designer) << "the title button opened no designer" << run.seeLog();
    pause(800);
    clickScreen(designer->at(QPoint(forms::toPixels(240 + 3000), forms::toPixels(1320 + 2000))));   // "喜庆"
    pause(500);
    run.shoot("designer");
    clickScreen(designer->at(toPixels(QRect(8040, 5040, 1695, 615)).center()));   // 确定
    const QString titleFile = run.app + "/jpg-s/piantou.bmp";
    ASSERT_TRUE(waitFor([&] { return QFile::exists(titleFile) && !findWindow("^片头设计$"); }, kWindowWaitMs))
        << "the designer made no title" << run.seeLog();
    pause(500);
    const QImage title = QImage(titleFile).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(title.size(), QSize(800, 600));
    title.save(run.out + "/title.png");

    // 16:9, the size list left at its first entry, the music.
    clickScreen(w5.at(QPoint(forms::toPixels(kImage1.left() + 3000), forms::toPixels(kImage1.top() + 2500))));
    run.pickMusic();
    ASSERT_FALSE(HasFatalFailure());
    run.shoot("wide-chosen");

    run.startPress();
    // The notice that the photographs load at full size, then the question.
    std::optional<XWindow> notice = run.programBox(30000);
    ASSERT_TRUE(notice) << "no notice before the wide pictures" << run.seeLog();
    xdo({"mousemove", QString::number(notice->geometry.center().x()), QString::number(notice->geometry.center().y())});
    xdo({"key", "Return"});
    run.answerYesAndChooseMpeg4(twins.question, twins.compressor, {});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitFor([&] { return QFile::exists(run.tmp.path() + "/records/opened"); }, 600000))
        << "the export never finished" << run.seeLog();
    xdo({"mousemove", "900", "900"});
    pause(500);
    run.shoot("done");

    const QString mp4 = run.app + "/temp/z.mp4";
    EXPECT_EQ(output("ffprobe", {"-v", "error", "-select_streams", "v", "-show_entries",
                                 "stream=codec_name,width,height", "-of", "csv=p=0", mp4}).trimmed(),
              "mpeg4,720,406");
    // Title + 3 photographs, 66 frames each, each fading in over 21 frames and then held: frame 0
    // is the title, 40 and 172 the first and the last photograph.
    ASSERT_EQ(QProcess::execute("ffmpeg", {"-nostdin", "-loglevel", "error", "-i", "file:" + mp4, "-vf",
                                           "select='eq(n,0)+eq(n,40)+eq(n,172)'", "-fps_mode", "passthrough",
                                           run.out + "/frame-%d.png"}),
              0);
    auto frame = [&](int i) {
        return QImage(run.out + QStringLiteral("/frame-%1.png").arg(i)).convertToFormat(QImage::Format_RGB32);
    };
    const QImage first = frame(1);
    ASSERT_EQ(first.size(), QSize(720, 406));
    // The title across the whole width, its lower part cut off (placed 1920 x 1203 on 1920 x 1080).
    const QImage placedTitle =
        title.scaled(720, 452, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).copy(0, 0, 720, 406);
    EXPECT_LT(meanDistance(samples(first), samples(placedTitle)), 20.0) << "the movie does not open with the title";
    auto meanOf = [](const QImage& img, const QRect& r) {
        double sum[3] = {0, 0, 0};
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QRgb p = img.pixel(x, y);
                sum[0] += qRed(p);
                sum[1] += qGreen(p);
                sum[2] += qBlue(p);
            }
        const double n = double(r.width()) * r.height();
        return std::array<double, 3>{sum[0] / n, sum[1] / n, sum[2] / n};
    };
    auto near = [](const std::array<double, 3>& m, QRgb c) {
        return std::abs(m[0] - qRed(c)) < 25 && std::abs(m[1] - qGreen(c)) < 25 && std::abs(m[2] - qBlue(c)) < 25;
    };
    // The 4:3 photograph covers the whole 16:9 picture.
    const QImage red = frame(2);
    ASSERT_EQ(red.size(), QSize(720, 406));
    for (const QRect& r : {QRect(0, 0, 60, 60), QRect(660, 346, 60, 60), QRect(330, 0, 60, 20)})
        EXPECT_TRUE(near(meanOf(red, r), qRgb(200, 50, 40))) << "frame 40 at " << r.x() << "," << r.y();
    // The 1.86:1 one: 1920 x 1032 from the top, the canvas black below (rows 388 to 405 here).
    const QImage wide = frame(3);
    ASSERT_EQ(wide.size(), QSize(720, 406));
    EXPECT_TRUE(near(meanOf(wide, QRect(0, 0, 720, 380)), qRgb(50, 170, 70))) << "the wide photograph is not shown";
    const auto below = meanOf(wide, QRect(0, 392, 720, 14));
    EXPECT_LT(below[0] + below[1] + below[2], 30.0) << "no black below the wide photograph";
}

} // namespace

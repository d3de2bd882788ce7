/*
 * Tests the export's shell batch temp/z.bat and the watcher that reads its marker temp/z.txt.
 * BatchTest fills the fixture's application folder with links to the real vencode and arcpk, a
 * copied module and marker text, and keeps the fixture's Form5. A test sets the outputs with
 * options(), has the window write the batch (WriteAndRunBatch, or an earlier phase), runs it with
 * runBatch() from a separate working folder, then checks the marker, the log and the outputs with
 * ffprobe and unzip. The watch tests drive Timer1_Timer directly on hand-written markers.
 */
#include "WriterFixture.h"

#include <QProcess>
#include <csignal>

namespace {

// A file inside the delivered ZU_APP_DIR; SetUp links or copies real tools from there into the
// test's own folder.
QString appTool(const QString& name) { return QString(ZU_APP_DIR) + "/" + name; }

// Every entry, hidden and system ones too, without "." and "..", sorted by name; an empty list
// proves the batch left nothing behind in that folder.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The application folder with the real converter, archiver, module and marker.
class BatchTest : public WriterFixture {
public:
    using WriterFixture::path;
    // Both live outside the application folder: musicDir holds only the generated music, and cwd
    // is the batch's working folder. Tests check that both hold no stray files afterwards.
    QString musicDir, cwd;

    void SetUp() override {
        WriterFixture::SetUp();
        musicDir = tmp.path() + "/music";
        cwd = tmp.path() + "/cwd";
        QDir().mkpath(musicDir);
        QDir().mkpath(cwd);
        QDir().mkpath(path("temp"));
        QDir().mkpath(path("mid"));
        QDir().mkpath(path("KelvoVU4-3ZErir"));
        // Links, so the batch runs the real converter and archiver; a test that removes a link and
        // writes a script in its place leaves the delivered tool untouched.
        ASSERT_TRUE(QFile::link(appTool("vencode"), path("vencode")));
        ASSERT_TRUE(QFile::link(appTool("arcpk"), path("arcpk")));
        ASSERT_TRUE(QFile::copy(appTool("KelvoVU4-3ZErir/VU4-3ZErir.sfx"), path("KelvoVU4-3ZErir/VU4-3ZErir.sfx")));
        ASSERT_TRUE(QFile::copy(appTool("mid/完成.txt"), path("mid/完成.txt")));
        f5 = &window();   // its load empties temp/ of work files
    }
    // Two seconds of test pattern at 12 frames a second, 160 x 120 and uncompressed BGR, as
    // temp/z.avi. It is the source the batch converts, so tests that only run the batch need no
    // writer run.
    void avi() {
        ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=12", "-t", "2", "-c:v", "rawvideo", "-pix_fmt", "bgr24",
                path("temp/z.avi")});
    }
    // Four seconds of a 330 Hz tone. The container is chosen from the name's ending, because names
    // such as "-y.mp3" must not lead ffmpeg to guess. "file:" makes ffmpeg take a name beginning
    // with "-", or holding a colon, as a plain path.
    QString music(const QString& name) {
        const QString file = musicDir + "/" + name;
        ffmpeg({"-f", "lavfi", "-i", "sine=frequency=330:sample_rate=44100", "-t", "4", "-f",
                name.endsWith(".wav") ? "wav" : "mp3", "file:" + file});
        return file;
    }
    // -nostdin keeps ffmpeg off the test's input, and -y overwrites an earlier file. The ASSERTs
    // end only this helper, not the test that called it.
    static void ffmpeg(const QStringList& args) {
        QProcess p;
        p.start("ffmpeg", QStringList{"-nostdin", "-loglevel", "error", "-y"} + args);
        ASSERT_TRUE(p.waitForFinished(120000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
    // The export window with the outputs chosen; the batch written as making the video writes it.
    Form5& options(int c1, int c2, int c3, const QString& musicFile) {
        // Returns the one window, so a case can chain a change, e.g. .Cb2.setText("320*240").
        Form5& w = *f5;
        w.C3.setValue(c3);   // its click ticks C1: C1 is set after it
        w.C1.setValue(c1);
        w.C2.setValue(c2);
        w.m.setText(musicFile);
        // The sizes the tests expect by default: 400 x 300 for the MP4 and 352 x 288 for the 3GP.
        w.Cb1.setText("400*300");
        w.Cb2.setText("352*288");
        return w;
    }
    // Runs the batch as the launcher would, from another folder, to its end.
    QProcess::ExitStatus runBatch(QProcess* p = nullptr) {
        // A caller passes its own process to look at it afterwards. The five-minute wait's result
        // is not checked: a run that hangs shows up in the marker and output checks instead.
        QProcess own;
        QProcess& proc = p ? *p : own;
        // Running from cwd shows the script depends on no working folder; cwd must still be empty
        // afterwards.
        proc.setWorkingDirectory(cwd);
        proc.start("/bin/sh", {path("temp/z.bat")});
        proc.waitForFinished(300000);
        return proc.exitStatus();
    }
    // The marker's lines without empty ones. A missing marker gives an empty list, which never
    // equals {"完成"}.
    QStringList marker() {
        QFile f(path("temp/z.txt"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    // ffprobe prints only the asked entries, comma-separated with no section name, e.g.
    // "mpeg4,720,540". An empty select asks about every stream.
    QString probeAll(const QString& file, const QString& select, const QString& entries) {
        QProcess p;
        QStringList args{"-v", "error"};
        if (!select.isEmpty())
            args << "-select_streams" << select;
        p.start("ffprobe", args + QStringList{"-show_entries", entries, "-of", "csv=p=0", file});
        p.waitForFinished(60000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    // Set once in SetUp; every test works on this one window.
    Form5* f5 = nullptr;
};

TEST_F(BatchTest, ScriptHoldsTheChosenStepsInOrderEveryArgumentQuoted) {
    struct Case { int c1, c2, c3; QStringList steps; };
    // Each case pairs the ticks C1, C2, C3 with the run steps the script must hold, in this order.
    const Case cases[] = {
        {1, 0, 0, {"MP4视频"}},
        {0, 1, 0, {"3GP视频"}},
        {1, 1, 1, {"MP4视频", "3GP视频", "复制自运行模块", "打包自运行程序"}},
        {0, 1, 1, {"3GP视频", "复制自运行模块", "打包自运行程序"}},
    };
    // A name with a single quote, $( ), backticks, a semicolon, a newline and an option-like "-z",
    // so any unquoted use would change the script.
    const QString hostile = "/m/it's $(x) `y`;\n-z.mp3";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps.join(",").toStdString());
        const QString text = options(c.c1, c.c2, c.c3, hostile).BatchScript();
        QStringList steps;
        // A step counts only where a line begins with "run '" followed by its name, so a name that
        // merely appears inside an argument is not counted.
        for (const QString& line : text.split('\n'))
            for (const char* name : {"MP4视频", "3GP视频", "复制自运行模块", "打包自运行程序"})
                if (line.trimmed().startsWith(QString("run '") + name + "'"))
                    steps << name;
        EXPECT_EQ(steps, c.steps);
        // In POSIX single quotes the name's own quote becomes '\'' (it's → 'it'\''s) and
        // everything else, the newline included, stays literal. The name appears only when the MP4
        // step is chosen.
        EXPECT_EQ(text.contains("'/m/it'\\''s $(x) `y`;\n-z.mp3'"), c.c1 == 1);
        EXPECT_TRUE(text.contains("'-s' '400*300'") == (c.c1 == 1));
        EXPECT_TRUE(text.trimmed().endsWith("\nmark"));
        QProcess sh;
        // -n parses without running, so the text is checked for valid shell without executing the
        // name.
        sh.start("/bin/sh", {"-n", "-c", text});
        sh.waitForFinished();
        EXPECT_EQ(sh.exitCode(), 0) << sh.readAllStandardError().toStdString();
    }
}

TEST_F(BatchTest, HostileMusicNamesConvertAndNothingElseHappens) {
    // Every name holds a character the shell treats specially, or is a non-ASCII .wav. Any of them
    // that leaked out unquoted would create a file named y.
    const QStringList names = {"a b.mp3", "it's.mp3", "x;touch y.mp3", "$(touch y).mp3", "-y.mp3", "中文.wav",
                               "`touch y`\nnext.mp3"};
    avi();
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString file = music(name);
        options(1, 0, 0, file);
        ASSERT_EQ(f5->WriteAndRunBatch().outcome, Form5::StepResult::Done);
        // The window starts the batch as sh with the script's path as the only argument, never as
        // a command line to parse.
        EXPECT_EQ(launcher.started.back().argv, QStringList({"/bin/sh", path("temp/z.bat")}));
        runBatch();
        EXPECT_EQ(marker(), QStringList{"完成"});
        EXPECT_EQ(probeAll(path("temp/z.mp4"), "a", "stream=codec_name"), "aac");
        // Exactly these files; a stray y or a half-written file would show here.
        EXPECT_EQ(tempFiles(), QStringList({"z.avi", "z.bat", "z.log", "z.mp4", "z.txt"}));
        EXPECT_TRUE(entries(cwd).isEmpty());
        EXPECT_EQ(entries(musicDir), QStringList{name});
        // Each name starts clean; z.avi, z.bat and z.log stay for the next run.
        QFile::remove(file);
        QFile::remove(path("temp/z.mp4"));
        QFile::remove(path("temp/z.txt"));
    }
    // Checked for both the application folder and temp/; cwd was checked empty on each round.
    EXPECT_FALSE(QFileInfo::exists(path("y")));
    EXPECT_FALSE(QFileInfo::exists(path("temp/y")));
}

TEST_F(BatchTest, AllThreeOutputsAreWhatTheyShouldBe) {
    // A real writer run: 3 pictures, full frames.
    for (int p = 1; p <= 3; ++p)
        bmp(QString("jpg-s/1-%1.bmp").arg(p, 2, 10, QChar('0')), 800, 600, p);
    // A real writer run at 720 x 540, checked for all three outputs at once.
    Form5& w = options(1, 1, 1, music("a b.mp3"));
    w.Cb0_Click();
    w.Cb1.setText("720*540");
    ASSERT_EQ(w.CompressAndConvert().outcome, Form5::StepResult::Done);
    runBatch();
    EXPECT_EQ(marker(), QStringList{"完成"});
    EXPECT_EQ(probeAll(path("temp/z.mp4"), "v", "stream=codec_name,width,height"), "mpeg4,720,540");
    EXPECT_EQ(probeAll(path("temp/z.mp4"), "a", "stream=codec_name,sample_rate,channels"), "aac,16000,1");
    EXPECT_EQ(probeAll(path("temp/z.3GP"), "", "stream=codec_name,width,height,r_frame_rate"), "h263,352,288,10/1");

    QProcess unzip;
    // -t reads z.exe as a zip archive. -p then extracts its z.mp4 to standard output, which must
    // equal the MP4 in temp/ byte for byte.
    unzip.start("unzip", {"-t", path("temp/z.exe")});
    unzip.waitForFinished();
    EXPECT_EQ(unzip.exitCode(), 0);
    unzip.start("unzip", {"-p", path("temp/z.exe"), "z.mp4"});
    unzip.waitForFinished();
    QFile mp4(path("temp/z.mp4"));
    ASSERT_TRUE(mp4.open(QIODevice::ReadOnly));
    EXPECT_TRUE(unzip.readAllStandardOutput() == mp4.readAll());
    EXPECT_TRUE(QFileInfo(path("temp/z.exe")).isExecutable());
    EXPECT_EQ(tempFiles(), QStringList({"z.3GP", "z.avi", "z.bat", "z.exe", "z.log", "z.mp4", "z.txt"}));
}

// The marker says what happened: the finish marker, or "失败" and the failed step with its
// status and its tool's last line; a failure leaves no new output and no work folder.
TEST_F(BatchTest, MarkerCarriesTheResult) {
    struct Case {
        const char* name;
        std::function<void(BatchTest&)> arrange;
        // The field values the failure marker's second line must carry, tab-separated.
        QString step;      // empty: every step succeeded
        QString status;
        QString saidPart;  // part of the tool's last line
    };
    const Case cases[] = {
        {"all good", [](BatchTest& t) { t.options(1, 1, 1, t.music("m.mp3")); }, "", "", ""},
        {"MP3 without audio",
         [](BatchTest& t) {
             QImage img(16, 16, QImage::Format_RGB32);
             img.fill(Qt::red);
             // A PNG picture under an .mp3 name: a music file with no audio stream.
             img.save(t.musicDir + "/cover.mp3", "PNG");
             t.options(1, 0, 0, t.musicDir + "/cover.mp3");
         },
         "MP4视频", "1", "vencode: no sound in"},
        {"3GP 320*240", [](BatchTest& t) { t.options(0, 1, 0, "").Cb2.setText("320*240"); }, "3GP视频", "2",
         "vencode: H.263 takes only"},
        {"C3 without C1", [](BatchTest& t) { t.options(0, 1, 1, ""); }, "打包自运行程序", "1", "arcpk: z.mp4: no such file"},
        {"sfx missing",
         [](BatchTest& t) {
             // Without the module, the copy step fails before any packing.
             QFile::remove(t.path("KelvoVU4-3ZErir/VU4-3ZErir.sfx"));
             t.options(1, 0, 1, t.music("m.mp3"));
         },
         "复制自运行模块", "1", "No such file or directory"},
    };
    avi();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Outputs, marker, batch and log of the last case go away; z.avi stays as the shared
        // source.
        for (const char* f : {"z.mp4", "z.3GP", "z.exe", "z.txt", "z.bat", "z.log"})
            QFile::remove(path(QString("temp/") + f));
        c.arrange(*this);
        ASSERT_EQ(f5->WriteAndRunBatch().outcome, Form5::StepResult::Done);
        runBatch();
        const QStringList m = marker();
        if (c.step.isEmpty()) {
            EXPECT_EQ(m, QStringList{"完成"});
            EXPECT_EQ(tempFiles(), QStringList({"z.3GP", "z.avi", "z.bat", "z.exe", "z.log", "z.mp4", "z.txt"}));
        } else {
            // A failure marker has two lines: "失败", then step, status and the tool's last line
            // separated by tabs.
            ASSERT_EQ(m.size(), 2) << m.join("|").toStdString();
            EXPECT_EQ(m[0], "失败");
            const QStringList fields = m[1].split('\t');
            ASSERT_EQ(fields.size(), 3) << m[1].toStdString();
            EXPECT_EQ(fields[0], c.step);
            EXPECT_EQ(fields[1], c.status);
            EXPECT_TRUE(fields[2].contains(c.saidPart)) << fields[2].toStdString();
            // The tool's whole output is in the log, the last line with it.
            EXPECT_TRUE(QString::fromUtf8(read(path("temp/z.log"))).contains(fields[2]));
            EXPECT_EQ(tempFiles(), QStringList({"z.avi", "z.bat", "z.log", "z.txt"}));   // never a bare module
        }
        // In either outcome, no work folder and no partial marker remain.
        EXPECT_FALSE(QFileInfo::exists(path("temp/work")));
        EXPECT_FALSE(QFileInfo::exists(path("temp/z.txt.part")));
    }
}

// Earlier outputs stay byte for byte until every new one is made and checked; the box says
// why the export failed in Chinese, with the tool's line, the log and what was kept.
TEST_F(BatchTest, AFailedExportKeepsEveryEarlierOutput) {
    struct Case {
        const char* name;
        std::function<void(BatchTest&)> arrange;
        QString box;   // the box's first line
    };
    const Case cases[] = {
        // The music went away after the checks: the converter cannot read it.
        {"music gone", [](BatchTest& t) { t.options(1, 1, 1, t.musicDir + "/gone.mp3"); },
         "视频制作失败：MP4视频：文件或目录不存在（状态 1）"},
        // The MP4 is made, then the 3GP fails: the new MP4 does not replace the old one either.
        {"3GP fails after the MP4",
         [](BatchTest& t) { t.options(1, 1, 0, t.music("m.mp3")).Cb2.setText("320*240"); },
         "视频制作失败：3GP视频：转换失败（状态 2）"},
        {"packing fails",
         [](BatchTest& t) {
             t.options(1, 0, 1, t.music("m.mp3"));
             QFile::remove(t.path("arcpk"));
             QFile sh(t.path("arcpk"));
             sh.open(QIODevice::WriteOnly);
             sh.write("#!/bin/sh\necho 'zip I/O error: No space left on device' >&2\nexit 1\n");
             sh.close();
             sh.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
         },
         "视频制作失败：打包自运行程序：磁盘空间不足（状态 1）"},
    };
    avi();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QMap<QString, QByteArray> earlier{
            {"z.mp4", "an earlier movie"}, {"z.3GP", "an earlier phone movie"}, {"z.exe", "an earlier program"}};
        for (auto it = earlier.begin(); it != earlier.end(); ++it)
            writeFile("temp/" + it.key(), it.value());
        c.arrange(*this);
        ASSERT_EQ(f5->WriteAndRunBatch().outcome, Form5::StepResult::Done);
        runBatch();
        for (auto it = earlier.begin(); it != earlier.end(); ++it)
            EXPECT_EQ(read(path("temp/" + it.key())), it.value()) << it.key().toStdString();
        EXPECT_FALSE(QFileInfo::exists(path("temp/work")));

        // The watcher is set up as if it were waiting on a running export: the compressing caption
        // and a running timer. One tick reads the failure marker and must show exactly one box.
        prompter.shown.clear();
        f5->C.setCaption(kCompressingCaption + "3");
        f5->Timer1.setInterval(200);
        f5->Timer1.setEnabled(true);
        f5->Timer1_Timer();
        ASSERT_EQ(prompter.shown.size(), 1u);
        const QStringList lines = prompter.shown[0].text.split('\n');
        ASSERT_EQ(lines.size(), 4) << prompter.shown[0].text.toStdString();
        EXPECT_EQ(lines[0], c.box);
        // value(1) gives an empty string if the marker has no second line; field 2 is the tool's
        // own last line.
        EXPECT_EQ(lines[1], marker().value(1).section('\t', 2));   // the tool's own last line
        EXPECT_EQ(lines[2], "详细记录见 " + path("temp/z.log"));
        EXPECT_EQ(lines[3], "原有的 z.mp4、z.3GP、z.exe 保持不变。");
        EXPECT_EQ(prompter.shown[0].buttons, sys::Prompter::OkOnly + sys::Prompter::Exclamation);
        EXPECT_FALSE(f5->Timer1.Running());
        // The marker goes, and arcpk is linked to the real tool again, whether or not this case
        // replaced it.
        QFile::remove(path("temp/z.txt"));
        QFile::remove(path("arcpk"));
        QFile::link(appTool("arcpk"), path("arcpk"));
    }
}

// A good export replaces the outputs it makes and removes earlier ones it did not make.
TEST_F(BatchTest, AGoodExportReplacesTheOutputs) {
    avi();
    writeFile("temp/z.mp4", "an earlier movie");
    writeFile("temp/z.3GP", "an earlier phone movie");
    options(1, 0, 0, music("m.mp3"));
    ASSERT_EQ(f5->WriteAndRunBatch().outcome, Form5::StepResult::Done);
    runBatch();
    EXPECT_EQ(marker(), QStringList{"完成"});
    EXPECT_EQ(probeAll(path("temp/z.mp4"), "v", "stream=codec_name,width,height"), "mpeg4,400,300");
    // Not chosen this time, so the earlier 3GP is removed rather than left beside the new MP4.
    EXPECT_FALSE(QFileInfo::exists(path("temp/z.3GP")));
    EXPECT_FALSE(QFileInfo::exists(path("temp/work")));
}

// Every size of both lists, from the AVI of every compressor at the picture size of every frame
// mode (800 x 600, and 1920 x 1080 in 16:9), through the batch as the export writes it: an MP4 of
// that size (an odd side one pixel more, said in the log) and a 3GP of the 3GP list's size, both
// read whole by ffprobe. One case per frame mode and compressor, so that they run side by side.
struct SizesCase {
    // The picture size of the frame mode.
    QSize source;
    // Only the case's name, as used by the name generator below.
    const char* compressor;
    // The handler the compressor fake answers with, so WriteAvi writes with it.
    avi::FOURCC handler;
    // The codec ffprobe must name in temp/z.avi.
    const char* codec;
};

class BatchSizesTest : public BatchTest, public ::testing::WithParamInterface<SizesCase> {};

TEST_P(BatchSizesTest, EverySizeOfBothListsAtThisCompressor) {
    // The standard mode's 4:3 list and the wide mode's 16:9 list of MP4 sizes; threeGp holds the
    // 3GP list.
    const QStringList standard{"800*600", "720*540", "600*450", "400*300"}, wide{"720*405", "1280*720", "1920*1080"};
    const QStringList threeGp{"352*288", "176*144"};
    const SizesCase& c = GetParam();
    const QSize source = c.source;
    // One picture: 66 frames.
    bmp("jpg-s/1-01.bmp", source.width(), source.height(), 1);
    Form5& w = options(1, 1, 0, music("m.mp3"));
    w.Cb0_Click();
    avi::AVICOMPRESSOPTIONS o;
    // Options naming this case's handler are what the compressor fake returns when WriteAvi asks.
    o.fccHandler = c.handler;
    compressor.answer = o;
    ASSERT_EQ(w.WriteAvi().outcome, Form5::StepResult::Done);
    ASSERT_EQ(probeAll(path("temp/z.avi"), "v", "stream=codec_name,width,height"),
              QString("%1,%2,%3").arg(c.codec).arg(source.width()).arg(source.height()));
    // The mode's own list at every compressor, the other list with full frames.
    QStringList sizes = source.width() == 800 ? standard : wide;
    // Only uncompressed frames also go through the other mode's list, so both lists are covered
    // once per mode.
    if (c.handler == avi::kFullFrames)
        sizes += source.width() == 800 ? wide : standard;
    int run = 0;
    for (const QString& size : sizes) {
        SCOPED_TRACE(size.toStdString());
        // The 3GP sizes alternate: run 0 → 352*288, run 1 → 176*144, run 2 → 352*288 again.
        const QString small = threeGp[run++ % 2];
        w.Cb1.setText(size);
        w.Cb2.setText(small);
        // An empty problem means the window accepts these sizes before any capture.
        ASSERT_EQ(w.PhaseTwoProblem(false), "") << "refused before the capture";
        for (const char* f : {"z.mp4", "z.3GP", "z.txt"})
            QFile::remove(path(QString("temp/") + f));
        ASSERT_EQ(w.WriteAndRunBatch().outcome, Form5::StepResult::Done);
        runBatch();
        ASSERT_EQ(marker(), QStringList{"完成"}) << read(path("temp/z.log")).toStdString();
        // For "720*405": aw = 720, ah = 405, so the MP4 must be 720,406 and the log must say
        // "720x405 has an odd side".
        const int aw = size.section('*', 0, 0).toInt(), ah = size.section('*', 1).toInt();
        const QString written = QString("%1,%2").arg(aw + aw % 2).arg(ah + ah % 2);
        EXPECT_EQ(probeAll(path("temp/z.mp4"), "v", "stream=codec_name,width,height"), "mpeg4," + written);
        EXPECT_EQ(probeAll(path("temp/z.mp4"), "a", "stream=codec_name"), "aac");
        EXPECT_EQ(probeAll(path("temp/z.3GP"), "v", "stream=codec_name,width,height"),
                  "h263," + QString(small).replace('*', ','));
        // Every frame decodes, in both.
        for (const char* f : {"z.mp4", "z.3GP"}) {
            QProcess p;
            // -count_frames decodes the whole stream. A positive count with nothing on standard
            // error means every frame read.
            p.start("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v", "-show_entries",
                                "stream=nb_read_frames", "-of", "csv=p=0", path(QString("temp/") + f)});
            p.waitForFinished(120000);
            EXPECT_EQ(p.exitCode(), 0);
            EXPECT_TRUE(p.readAllStandardError().isEmpty()) << f;
            EXPECT_GT(p.readAllStandardOutput().trimmed().toInt(), 0) << f;
        }
        const QString log = QString::fromUtf8(read(path("temp/z.log")));
        EXPECT_EQ(log.contains(QString("%1x%2 has an odd side").arg(aw).arg(ah)), aw % 2 || ah % 2) << log.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    FrameModes, BatchSizesTest,
    ::testing::Values(SizesCase{QSize(800, 600), "FullFrames", avi::kFullFrames, "rawvideo"},
                      SizesCase{QSize(800, 600), "MotionJpeg", avi::kMotionJpeg, "mjpeg"},
                      SizesCase{QSize(800, 600), "Mpeg4", avi::kMpeg4Part2, "mpeg4"},
                      SizesCase{QSize(1920, 1080), "FullFrames", avi::kFullFrames, "rawvideo"},
                      SizesCase{QSize(1920, 1080), "MotionJpeg", avi::kMotionJpeg, "mjpeg"},
                      SizesCase{QSize(1920, 1080), "Mpeg4", avi::kMpeg4Part2, "mpeg4"}),
    [](const ::testing::TestParamInfo<SizesCase>& i) {
        // e.g. "StandardFullFrames" or "WideMpeg4".
        return std::string(i.param.source.width() == 800 ? "Standard" : "Wide") + i.param.compressor;
    });

TEST_F(BatchTest, KilledScriptLeavesAFailureMarker) {
    // A converter that never ends, so the script is surely still running when it is killed.
    QFile::remove(path("vencode"));
    QFile stub(path("vencode"));
    ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
    stub.write(QString("#!/bin/sh\ntouch '%1'\nexec sleep 600\n").arg(tmp.path() + "/started").toUtf8());
    stub.close();
    QFile::setPermissions(path("vencode"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The music is never read, because the stub converter reads nothing.
    options(1, 0, 0, "/m.mp3");
    ASSERT_EQ(f5->WriteAndRunBatch().outcome, Form5::StepResult::Done);
    QProcess sh;
    sh.setWorkingDirectory(cwd);
    sh.start("/bin/sh", {path("temp/z.bat")});
    ASSERT_TRUE(sh.waitForStarted());
    // Polls every 50 ms until the stub has started or the batch has ended; only a batch still
    // running makes the kill meaningful.
    while (!QFileInfo::exists(tmp.path() + "/started") && sh.state() == QProcess::Running)
        sh.waitForFinished(50);
    ASSERT_EQ(sh.state(), QProcess::Running);
    ::kill(pid_t(sh.processId()), SIGTERM);
    ASSERT_TRUE(sh.waitForFinished(60000));
    EXPECT_EQ(marker().value(0), "失败");
    // The failure's step field names the interruption rather than a converter step.
    EXPECT_EQ(marker().value(1).section('\t', 0, 0), "批处理中断");
    // The converter went with it.
    QProcess pgrep;
    pgrep.start("pgrep", {"-f", "sleep 600"});
    pgrep.waitForFinished();
    EXPECT_TRUE(pgrep.readAllStandardOutput().trimmed().isEmpty());
}

// The batch's start failing ends the export at once, with the reason.
TEST_F(BatchTest, FailedStartFailsAtOnce) {
    for (int p = 1; p <= 3; ++p)
        bmp(QString("jpg-s/1-%1.bmp").arg(p, 2, 10, QChar('0')), 80, 60, p);
    Form5& w = options(1, 0, 0, music("m.mp3"));
    w.Cb0_Click();
    // The launcher fake now refuses to start the batch.
    launcher.startSucceeds = false;
    // The first box is the question kQuestion, the second the start failure; then the button is
    // back at its start caption and nothing is being watched.
    w.C_Click();
    EXPECT_EQ(shownTexts(), QStringList({kQuestion, "视频制作失败：无法启动转换批处理 z.bat"}));
    EXPECT_EQ(w.C.Caption(), kStartCaption);
    EXPECT_FALSE(w.Timer1.Running());
}

using WatchTest = WriterFixture;

TEST_F(WatchTest, CountdownKeepsSixteenCharactersAndStartsAgain) {
    Form5& w = window();
    struct Case { int before; QString caption; int after; };
    // The table fits one rule: keep at most the caption's first 16 characters and append 19 −
    // before/10. So 0 and 9 give 19, 10 gives 18, and 199 gives 0. At 200 the number would be −1:
    // the count restarts at 1 and the caption stays.
    const Case cases[] = {
        {0, kCompressingCaption + "19", 1},
        {9, kCompressingCaption + "19", 10},
        {10, kCompressingCaption + "18", 11},
        {199, kCompressingCaption + "0", 200},
        {200, kCompressingCaption + "7", 1},   // negative: the count starts again, the caption stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        w.C.setCaption(kCompressingCaption + "7");
        w.ProgressCount = c.before;
        w.Timer1_Timer();
        EXPECT_EQ(w.C.Caption(), c.caption);
        EXPECT_EQ(w.ProgressCount, c.after);
    }
    // The short caption of the slideshow's call grows until it passes 16 characters.
    w.C.setCaption("绘制效果完成...");
    w.ProgressCount = 0;
    QStringList seen;
    for (int i = 0; i < 5; ++i) {
        w.Timer1_Timer();
        seen << w.C.Caption();
    }
    EXPECT_EQ(seen, QStringList({"绘制效果完成...19", "绘制效果完成...1919", "绘制效果完成...191919",
                                 "绘制效果完成...19191919", "绘制效果完成...191919119"}));
}

TEST_F(WatchTest, FinishMarkerCompletesTheExportAndCleansUp) {
    Form5& w = window();
    for (const char* f : {"temp/z.avi", "temp/z.bat", "temp/z.mp4", "temp/z.exe", "jpg-s/piantou.bmp", "jpg-s/av/1-1-1.bmp"})
        writeFile(f, "x");
    // The finish marker is accepted with a Windows line ending.
    writeFile("temp/z.txt", "完成\r\n");
    w.C.setEnabled(false);
    w.Timer1.setInterval(200);
    w.Timer1.setEnabled(true);
    w.Timer1_Timer();
    EXPECT_EQ(w.C.Caption(), "制作完成，打开输出目录");
    EXPECT_TRUE(w.C.Enabled());
    EXPECT_FALSE(w.Timer1.Running());
    // Only the outputs remain; the AVI, batch, marker, frame pictures and the piantou picture are
    // removed, and temp/ is opened for the user.
    EXPECT_EQ(tempFiles(), QStringList({"z.exe", "z.mp4"}));
    EXPECT_TRUE(frameFiles().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path("jpg-s/piantou.bmp")));
    EXPECT_EQ(launcher.opened, QStringList{path("temp/")});
}

TEST_F(WatchTest, FailureMarkerEndsTheExportAndKeepsTheBatch) {
    Form5& w = window();
    writeFile("temp/z.bat", "x");
    // A failure marker as the batch writes it: step 3GP视频, status 1, the tool's line "vencode:
    // bad".
    writeFile("temp/z.txt", "失败\n3GP视频\t1\tvencode: bad\n");
    w.C.setCaption(kCompressingCaption + "3");
    w.Timer1.setInterval(200);
    w.Timer1.setEnabled(true);
    w.Timer1_Timer();
    EXPECT_EQ(shownTexts(), QStringList{"视频制作失败：3GP视频：转换失败（状态 1）\nvencode: bad\n详细记录见 " +
                                        path("temp/z.log")});
    EXPECT_EQ(w.C.Caption(), kStartCaption);
    EXPECT_FALSE(w.Timer1.Running());
    // The batch and the marker are kept after a failure.
    EXPECT_EQ(tempFiles(), QStringList({"z.bat", "z.txt"}));
    EXPECT_TRUE(launcher.opened.isEmpty());

    // Any other first line is no marker: the countdown goes on.
    writeFile("temp/z.txt", "完成了\n");
    w.C.setCaption(kCompressingCaption + "3");
    w.ProgressCount = 0;
    w.Timer1_Timer();
    EXPECT_EQ(w.C.Caption(), kCompressingCaption + "19");
}

} // namespace

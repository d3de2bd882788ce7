#include "WriterFixture.h"

#include <QProcess>
#include <csignal>

namespace {

QString appTool(const QString& name) { return QString(ZU_APP_DIR) + "/" + name; }

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The application folder with the real converter, archiver, module and marker.
class BatchTest : public WriterFixture {
public:
    using WriterFixture::path;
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
        ASSERT_TRUE(QFile::link(appTool("vencode"), path("vencode")));
        ASSERT_TRUE(QFile::link(appTool("arcpk"), path("arcpk")));
        ASSERT_TRUE(QFile::copy(appTool("KelvoVU4-3ZErir/VU4-3ZErir.sfx"), path("KelvoVU4-3ZErir/VU4-3ZErir.sfx")));
        ASSERT_TRUE(QFile::copy(appTool("mid/完成.txt"), path("mid/完成.txt")));
        f5 = &window();   // its load empties temp/ of work files
    }
    void avi() {
        ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=12", "-t", "2", "-c:v", "rawvideo", "-pix_fmt", "bgr24",
                path("temp/z.avi")});
    }
    QString music(const QString& name) {
        const QString file = musicDir + "/" + name;
        ffmpeg({"-f", "lavfi", "-i", "sine=frequency=330:sample_rate=44100", "-t", "4", "-f",
                name.endsWith(".wav") ? "wav" : "mp3", "file:" + file});
        return file;
    }
    static void ffmpeg(const QStringList& args) {
        QProcess p;
        p.start("ffmpeg", QStringList{"-nostdin", "-loglevel", "error", "-y"} + args);
        ASSERT_TRUE(p.waitForFinished(120000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
    // The export window with the outputs chosen; the batch written as phase 2 writes it.
    Form5& options(int c1, int c2, int c3, const QString& musicFile) {
        Form5& w = *f5;
        w.C3.setValue(c3);   // its click ticks C1: C1 is set after it
        w.C1.setValue(c1);
        w.C2.setValue(c2);
        w.m.setText(musicFile);
        w.Cb1.setText("400*300");
        w.Cb2.setText("352*288");
        return w;
    }
    // Runs the batch as the launcher would, from another folder, to its end.
    QProcess::ExitStatus runBatch(QProcess* p = nullptr) {
        QProcess own;
        QProcess& proc = p ? *p : own;
        proc.setWorkingDirectory(cwd);
        proc.start("/bin/sh", {path("temp/z.bat")});
        proc.waitForFinished(300000);
        return proc.exitStatus();
    }
    QStringList marker() {
        QFile f(path("temp/z.txt"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    QString probeAll(const QString& file, const QString& select, const QString& entries) {
        QProcess p;
        QStringList args{"-v", "error"};
        if (!select.isEmpty())
            args << "-select_streams" << select;
        p.start("ffprobe", args + QStringList{"-show_entries", entries, "-of", "csv=p=0", file});
        p.waitForFinished(60000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    Form5* f5 = nullptr;
};

TEST_F(BatchTest, ScriptHoldsTheChosenStepsInOrderEveryArgumentQuoted) {
    struct Case { int c1, c2, c3; QStringList steps; };
    const Case cases[] = {
        {1, 0, 0, {"MP4视频"}},
        {0, 1, 0, {"3GP视频"}},
        {1, 1, 1, {"MP4视频", "3GP视频", "复制自运行模块", "打包自运行程序"}},
        {0, 1, 1, {"3GP视频", "复制自运行模块", "打包自运行程序"}},
    };
    const QString hostile = "/m/it's $(x) `y`;\n-z.mp3";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps.join(",").toStdString());
        const QString text = options(c.c1, c.c2, c.c3, hostile).BatchScript();
        QStringList steps;
        for (const QString& line : text.split('\n'))
            for (const char* name : {"MP4视频", "3GP视频", "复制自运行模块", "打包自运行程序"})
                if (line.trimmed().startsWith(QString("run '") + name + "'"))
                    steps << name;
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(text.contains("'/m/it'\\''s $(x) `y`;\n-z.mp3'"), c.c1 == 1);
        EXPECT_TRUE(text.contains("'-s' '400*300'") == (c.c1 == 1));
        EXPECT_TRUE(text.trimmed().endsWith("\nmark"));
        QProcess sh;
        sh.start("/bin/sh", {"-n", "-c", text});
        sh.waitForFinished();
        EXPECT_EQ(sh.exitCode(), 0) << sh.readAllStandardError().toStdString();
    }
}

TEST_F(BatchTest, HostileMusicNamesConvertAndNothingElseHappens) {
    const QStringList names = {"a b.mp3", "it's.mp3", "x;touch y.mp3", "$(touch y).mp3", "-y.mp3", "中文.wav",
                               "`touch y`\nnext.mp3"};
    avi();
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString file = music(name);
        options(1, 0, 0, file);
        ASSERT_EQ(f5->WriteAndRunBatch().outcome, Form5::StepResult::Done);
        EXPECT_EQ(launcher.started.back().argv, QStringList({"/bin/sh", path("temp/z.bat")}));
        runBatch();
        EXPECT_EQ(marker(), QStringList{"完成"});
        EXPECT_EQ(probeAll(path("temp/z.mp4"), "a", "stream=codec_name"), "aac");
        EXPECT_EQ(tempFiles(), QStringList({"z.avi", "z.bat", "z.mp4", "z.txt"}));
        EXPECT_TRUE(entries(cwd).isEmpty());
        EXPECT_EQ(entries(musicDir), QStringList{name});
        QFile::remove(file);
        QFile::remove(path("temp/z.mp4"));
        QFile::remove(path("temp/z.txt"));
    }
    EXPECT_FALSE(QFileInfo::exists(path("y")));
    EXPECT_FALSE(QFileInfo::exists(path("temp/y")));
}

TEST_F(BatchTest, AllThreeOutputsAreWhatTheyShouldBe) {
    // A real writer run: 3 pictures, full frames.
    for (int p = 1; p <= 3; ++p)
        bmp(QString("jpg-s/1-%1.bmp").arg(p, 2, 10, QChar('0')), 800, 600, p);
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
    unzip.start("unzip", {"-t", path("temp/z.exe")});
    unzip.waitForFinished();
    EXPECT_EQ(unzip.exitCode(), 0);
    unzip.start("unzip", {"-p", path("temp/z.exe"), "z.mp4"});
    unzip.waitForFinished();
    QFile mp4(path("temp/z.mp4"));
    ASSERT_TRUE(mp4.open(QIODevice::ReadOnly));
    EXPECT_TRUE(unzip.readAllStandardOutput() == mp4.readAll());
    EXPECT_TRUE(QFileInfo(path("temp/z.exe")).isExecutable());
    EXPECT_EQ(tempFiles(), QStringList({"z.3GP", "z.avi", "z.bat", "z.exe", "z.mp4", "z.txt"}));
}

// The marker says what happened: the finish marker, or "失败" and the failed steps.
TEST_F(BatchTest, MarkerCarriesTheResult) {
    struct Case {
        const char* name;
        std::function<void(BatchTest&)> arrange;
        QStringList marker;
        bool packed;
    };
    const Case cases[] = {
        {"all good", [](BatchTest& t) { t.options(1, 1, 1, t.music("m.mp3")); }, {"完成"}, true},
        {"MP3 without audio",
         [](BatchTest& t) {
             QImage img(16, 16, QImage::Format_RGB32);
             img.fill(Qt::red);
             img.save(t.musicDir + "/cover.mp3", "PNG");
             t.options(1, 0, 0, t.musicDir + "/cover.mp3");
         },
         {"失败", "MP4视频（状态 1）"}, false},
        {"3GP 320*240",
         [](BatchTest& t) { t.options(0, 1, 0, "").Cb2.setText("320*240"); }, {"失败", "3GP视频（状态 2）"}, false},
        {"C3 without C1", [](BatchTest& t) { t.options(0, 1, 1, ""); }, {"失败", "打包自运行程序（状态 1）"}, false},
        {"sfx missing",
         [](BatchTest& t) {
             QFile::remove(t.path("KelvoVU4-3ZErir/VU4-3ZErir.sfx"));
             t.options(1, 0, 1, t.music("m.mp3"));
         },
         {"失败", "复制自运行模块（状态 1）"}, false},
    };
    avi();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* f : {"z.mp4", "z.3GP", "z.exe", "z.txt", "z.bat"})
            QFile::remove(path(QString("temp/") + f));
        c.arrange(*this);
        ASSERT_EQ(f5->WriteAndRunBatch().outcome, Form5::StepResult::Done);
        runBatch();
        EXPECT_EQ(marker(), c.marker);
        EXPECT_EQ(QFileInfo::exists(path("temp/z.exe")), c.packed);   // never a bare module
        EXPECT_FALSE(QFileInfo::exists(path("temp/z.txt.part")));
    }
}

TEST_F(BatchTest, KilledScriptLeavesAFailureMarker) {
    // A converter that never ends, so the script is surely still running when it is killed.
    QFile::remove(path("vencode"));
    QFile stub(path("vencode"));
    ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
    stub.write(QString("#!/bin/sh\ntouch '%1'\nexec sleep 600\n").arg(tmp.path() + "/started").toUtf8());
    stub.close();
    QFile::setPermissions(path("vencode"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    options(1, 0, 0, "/m.mp3");
    ASSERT_EQ(f5->WriteAndRunBatch().outcome, Form5::StepResult::Done);
    QProcess sh;
    sh.setWorkingDirectory(cwd);
    sh.start("/bin/sh", {path("temp/z.bat")});
    ASSERT_TRUE(sh.waitForStarted());
    while (!QFileInfo::exists(tmp.path() + "/started") && sh.state() == QProcess::Running)
        sh.waitForFinished(50);
    ASSERT_EQ(sh.state(), QProcess::Running);
    ::kill(pid_t(sh.processId()), SIGTERM);
    ASSERT_TRUE(sh.waitForFinished(60000));
    EXPECT_EQ(marker(), QStringList({"失败", "批处理中断"}));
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
    Form5& w = options(1, 0, 0, "/m.mp3");
    w.Cb0_Click();
    launcher.startSucceeds = false;
    w.C_Click();
    EXPECT_EQ(shownTexts(), QStringList({kQuestion, "视频制作失败：无法启动转换批处理 z.bat"}));
    EXPECT_EQ(w.C.Caption(), kStartCaption);
    EXPECT_FALSE(w.Timer1.Running());
}

using WatchTest = WriterFixture;

TEST_F(WatchTest, CountdownKeepsSixteenCharactersAndStartsAgain) {
    Form5& w = window();
    struct Case { int before; QString caption; int after; };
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
    writeFile("temp/z.txt", "完成\r\n");
    w.C.setEnabled(false);
    w.Timer1.setInterval(200);
    w.Timer1.setEnabled(true);
    w.Timer1_Timer();
    EXPECT_EQ(w.C.Caption(), "制作完成，打开输出目录");
    EXPECT_TRUE(w.C.Enabled());
    EXPECT_FALSE(w.Timer1.Running());
    EXPECT_EQ(tempFiles(), QStringList({"z.exe", "z.mp4"}));
    EXPECT_TRUE(frameFiles().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path("jpg-s/piantou.bmp")));
    EXPECT_EQ(launcher.opened, QStringList{path("temp/")});
}

TEST_F(WatchTest, FailureMarkerEndsTheExportAndKeepsTheBatch) {
    Form5& w = window();
    writeFile("temp/z.bat", "x");
    writeFile("temp/z.txt", "失败\n3GP视频（状态 1）\n打包自运行程序（状态 1）\n");
    w.C.setCaption(kCompressingCaption + "3");
    w.Timer1.setInterval(200);
    w.Timer1.setEnabled(true);
    w.Timer1_Timer();
    EXPECT_EQ(shownTexts(), QStringList{"视频制作失败：3GP视频（状态 1）、打包自运行程序（状态 1）"});
    EXPECT_EQ(w.C.Caption(), kStartCaption);
    EXPECT_FALSE(w.Timer1.Running());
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

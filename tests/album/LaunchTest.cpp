// The real process launcher on the album program's commands: a recording xdg-open first on PATH,
// an application folder whose path holds quotes, ";" and "$(...)", and hostile settings.
#include "MenuFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace {

// A program that writes its argv, NUL-separated, into a new file of $ZU_RECORD_DIR.
const QByteArray kRecorder =
    "#!/bin/sh\n"
    "t=\"$ZU_RECORD_DIR/.part.$$\"\n"
    "for a in \"$0\" \"$@\"; do printf '%s\\0' \"$a\"; done > \"$t\"\n"
    "mv \"$t\" \"$ZU_RECORD_DIR/call.$$\"\n";

class LaunchTest : public MenuFixture {
protected:
    sys::ProcessLauncher real;
    QString bin, records;
    QByteArray oldPath;

    void SetUp() override {
        AlbumFixture::SetUp();
        // The folder's own name carries the characters a shell would act on (no blank: the
        // program refuses those).
        root = tmp.path() + "/zu'\"x;touch${IFS}stray;$(touch${IFS}stray2)`touch${IFS}stray3`";
        QDir().mkpath(root);
        writePicture("JPG/1/a.png", 100, 100, qRgb(1, 2, 3));
        QDir().mkpath(path("avi"));
        bin = tmp.path() + "/bin";
        records = tmp.path() + "/records";
        QDir().mkpath(bin);
        QDir().mkpath(records);
        writeRecorder(bin + "/xdg-open");
        oldPath = qgetenv("PATH");
        qputenv("PATH", bin.toUtf8() + ":" + oldPath);
        qputenv("ZU_RECORD_DIR", records.toUtf8());
    }
    void TearDown() override { qputenv("PATH", oldPath); }

    void writeRecorder(const QString& file) {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kRecorder);
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    AlbumServices realServices() {
        AlbumServices s = services();
        return AlbumServices{s.app, prompter, real, *registry, clock, sleeper, random, midi, *internet, screen, s.endProgram};
    }

    // Waits for the detached programs to have written n records, and returns them in the order
    // of their argv text.
    std::vector<QStringList> calls(size_t n) {
        QElapsedTimer waited;
        waited.start();
        QStringList files;
        while (waited.elapsed() < 20000) {
            files = QDir(records).entryList({"call.*"}, QDir::Files);
            if (static_cast<size_t>(files.size()) >= n)
                break;
            QThread::msleep(20);
        }
        std::vector<QStringList> out;
        for (const QString& name : files) {
            QFile f(records + "/" + name);
            EXPECT_TRUE(f.open(QIODevice::ReadOnly));
            QList<QByteArray> parts = f.readAll().split('\0');
            parts.removeLast();
            QStringList argv;
            for (const QByteArray& p : parts)
                argv << QString::fromUtf8(p);
            out.push_back(argv);
            f.remove();
        }
        std::sort(out.begin(), out.end(), [](const QStringList& a, const QStringList& b) { return a.join('\n') < b.join('\n'); });
        return out;
    }

    void expectNoStrayFile() {
        for (const char* stray : {"stray", "stray2", "stray3"}) {
            EXPECT_FALSE(QFile::exists(QDir::currentPath() + "/" + stray)) << stray;
            EXPECT_FALSE(QFile::exists(tmp.path() + "/" + stray)) << stray;
            EXPECT_FALSE(QFile::exists(root + "/" + stray)) << stray;
        }
    }
};

TEST_F(LaunchTest, CommandsReachTheirProgramsByteExact) {
    registry->write(settingsKey(), "DownloadPage", "-e touch stray");
    registry->write(settingsKey(), "SoftwareSite", "http://example.org/a?b=';$(touch%20stray)'");
    form = std::make_unique<Form1>(realServices());
    form->Load();
    ASSERT_FALSE(form->Ended);
    const QString xdg = bin + "/xdg-open";

    // The manual and the download page (its setting is no address: the default goes).
    form->Label3_Click(0);
    EXPECT_EQ(calls(2), (std::vector<QStringList>{{xdg, root + "/软件使用说明.txt"},
                                                  {xdg, "http://www.kelvo.com/download.htm"}}));
    form->Label3_Click(3);
    EXPECT_EQ(calls(1), (std::vector<QStringList>{{xdg, "http://example.org/a?b=';$(touch%20stray)'"}}));
    form->Label3_Click(1);
    EXPECT_EQ(calls(1), (std::vector<QStringList>{{xdg, root + "/JPG"}}));

    // A video whose name a shell would split, and the outside player beside it.
    form->fff[3].AddItem("-x;$(touch stray) 'q'");
    writeFile("avi/-x;$(to.avi", "RIFF");
    writeRecorder(path("KMPlayer/KMPlayer"));
    form->fff[3].setText("-x;$(touch stray) 'q'");
    // The entry's first seven characters without blanks name the video.
    EXPECT_EQ(calls(1), (std::vector<QStringList>{{path("KMPlayer/KMPlayer"), path("avi/-x;$(to.avi")}}));
    expectNoStrayFile();
}

TEST_F(LaunchTest, AVideoStartsTheOutsidePlayerWithItsPath) {
    writeFile("avi/2.avi", "RIFF");
    writeRecorder(path("KMPlayer/KMPlayer"));
    form = std::make_unique<Form1>(realServices());
    form->Load();
    form->fff[3].setText("2");
    EXPECT_EQ(calls(1), (std::vector<QStringList>{{path("KMPlayer/KMPlayer"), path("avi/2.avi")}}));
    expectNoStrayFile();
}

TEST_F(LaunchTest, ATargetThatWouldReadAsAnOptionIsRefused) {
    EXPECT_FALSE(real.open("-e"));
    EXPECT_FALSE(real.open(""));
    EXPECT_TRUE(real.open(root + "/-e"));
    EXPECT_EQ(calls(1), (std::vector<QStringList>{{bin + "/xdg-open", root + "/-e"}}));
    EXPECT_TRUE(QDir(records).entryList(QDir::Files).isEmpty()) << "nothing else ran";
}

} // namespace

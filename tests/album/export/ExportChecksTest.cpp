// The checks the export makes before it starts, and the Chinese texts of system errors.
#include "album/export/ExportChecks.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>

namespace {

// Each line ends in a standard C library error message; systemErrorIn must return the Chinese text
// for that message. A line with none, such as the H.263 size complaint, must give an empty string.
TEST(ExportChecks, SystemErrorsReadInChinese) {
    struct Case { QString line, chinese; };
    const Case cases[] = {
        {"av_interleaved_write_frame(): No space left on device", "磁盘空间不足"},
        {"cp: cannot create regular file 'z.exe': Permission denied", "没有访问权限"},
        {"vencode: cannot read /m/a.mp3: No such file or directory", "文件或目录不存在"},
        {"z.avi: File too large", "文件过大"},
        {"mv: cannot move: Read-only file system", "磁盘只读，不能写入"},
        {"vencode: H.263 takes only 128x96", ""},
    };
    for (const Case& c : cases) {
        // All cases share one EXPECT, so the trace names the line that failed.
        SCOPED_TRACE(c.line.toStdString());
        EXPECT_EQ(exportcheck::systemErrorIn(c.line), c.chinese);
    }
    // withChineseSystemErrors swaps only the English message inside a longer line and keeps the
    // rest, the full-width colon included.
    EXPECT_EQ(exportcheck::withChineseSystemErrors("z.avi：Is a directory"), "z.avi：这是一个目录");
    EXPECT_EQ(exportcheck::systemErrorText(ENOSPC), "磁盘空间不足");
    // EDQUOT has its own quota text, apart from the disk-full text of ENOSPC.
    EXPECT_EQ(exportcheck::systemErrorText(EDQUOT), "超出磁盘配额");
}

// The AVI size estimate must grow with frame size, with quality and with data rate, and the
// smallest compressor must not exceed MJPEG.
TEST(ExportChecks, AviEstimateFollowsSizeRateAndCompressor) {
    avi::AVICOMPRESSOPTIONS full;
    full.fccHandler = avi::kFullFrames;
    // 66 raw 800 x 600 frames: the pictures, a chunk header and an index entry each, the headers.
    EXPECT_EQ(exportcheck::aviBytes(800, 600, 66, 12, full), 64 * 1024 + 66 * (800 * 600 * 3 + 24));
    // With full frames the estimate follows width * height only. For 800 x 600: 1,440,024 bytes a
    // frame, times 66 is 95,041,584, plus 65,536 gives 95,107,120.
    EXPECT_EQ(exportcheck::aviBytes(1920, 1080, 66, 12, full), 64 * 1024 + 66 * (1920 * 1080 * 3 + 24));
    avi::AVICOMPRESSOPTIONS mjpeg;
    mjpeg.fccHandler = avi::kMotionJpeg;
    const int64_t coarse = exportcheck::aviBytes(800, 600, 66, 12, mjpeg);
    // Raising dwQuality to 10000 must raise the MJPEG estimate, which must still stay below raw
    // frames.
    mjpeg.dwQuality = 10000;
    const int64_t fine = exportcheck::aviBytes(800, 600, 66, 12, mjpeg);
    EXPECT_LT(coarse, fine);
    EXPECT_LT(fine, exportcheck::aviBytes(800, 600, 66, 12, full));
    avi::AVICOMPRESSOPTIONS rate;
    rate.fccHandler = avi::kMpeg4Part2;
    // With the data-rate flag the estimate follows dwBytesPerSecond rather than the picture size.
    rate.dwFlags = avi::AVICOMPRESSF_DATARATE;
    rate.dwBytesPerSecond = 300 * 1024;
    // 120 frames at 12 a second: 10 s at the data rate, a fifth more.
    EXPECT_NEAR(double(exportcheck::aviBytes(800, 600, 120, 12, rate)), 64 * 1024 + 10 * 300 * 1024 * 1.2 + 120 * 24,
                120 * 1.0);
    EXPECT_LE(exportcheck::aviBytes(800, 600, 66, 12, exportcheck::smallestCompressor()), coarse);
    // Outputs: more seconds, more bytes; the program carries its module and the MP4.
    EXPECT_GT(exportcheck::outputBytes(20, true, false, false, 0), exportcheck::outputBytes(10, true, false, false, 0));
    // With the program included and a 1000-byte module, the MP4 is counted twice, once alone and
    // once inside the program, plus the module.
    EXPECT_EQ(exportcheck::outputBytes(10, true, false, true, 1000),
              2 * exportcheck::outputBytes(10, true, false, false, 0) + 1000);
}

// roomProblem gives an empty string when the disk holding the folder has room for 1 byte, and a
// refusal naming the folder for 2^60 bytes, far more than the disk can hold.
TEST(ExportChecks, RoomIsRefusedWhenTheDiskIsShort) {
    QTemporaryDir tmp;
    EXPECT_EQ(exportcheck::roomProblem(tmp.path(), 1), "");
    const QString refusal = exportcheck::roomProblem(tmp.path(), int64_t(1) << 60);
    EXPECT_TRUE(refusal.startsWith("磁盘空间不足：制作视频约需 ")) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(tmp.path() + " 所在的磁盘只剩 "));
}

TEST(ExportChecks, MusicMustDecode) {
    QTemporaryDir tmp;
    // Writes a test file with the ffmpeg command-line tool and fails the test if it exits nonzero,
    // so ffmpeg must be on PATH.
    auto make = [&](const QString& name, const QStringList& args) {
        const QString file = tmp.path() + "/" + name;
        QProcess p;
        // -nostdin stops ffmpeg reading input, and -y lets it overwrite an existing file.
        p.start("ffmpeg", QStringList{"-nostdin", "-loglevel", "error", "-y"} + args + QStringList{file});
        p.waitForFinished(60000);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return file;
    };
    for (const QString& good : {make("a.mp3", {"-f", "lavfi", "-i", "sine=d=1", "-c:a", "libmp3lame"}),
                                make("b.wav", {"-f", "lavfi", "-i", "sine=d=1"}),
                                make("c.mp3", {"-f", "lavfi", "-i", "sine=d=1", "-f", "wav"})}) {   // named wrong
        SCOPED_TRACE(good.toStdString());
        // musicProblem goes by content, not by name: WAV data inside c.mp3 passes.
        EXPECT_EQ(exportcheck::musicProblem(good), "");
    }
    // Three of the four refused files below carry .mp3 names yet hold no decodable sound; p.mp3 is
    // a PNG image.
    const QString empty = tmp.path() + "/empty.mp3", text = tmp.path() + "/text.mp3", picture = tmp.path() + "/p.mp3";
    QFile(empty).open(QIODevice::WriteOnly);
    {
        QFile f(text);
        f.open(QIODevice::WriteOnly);
        f.write("not music at all\n");
    }
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::blue);
    img.save(picture, "PNG");
    // An MP4 with a picture stream and no sound stream, so it is still refused.
    const QString silentVideo = make("v.mp3", {"-f", "lavfi", "-i", "testsrc=d=1", "-f", "mp4"});
    for (const QString& bad : {empty, text, picture, silentVideo}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_EQ(exportcheck::musicProblem(bad), "背景音乐文件无法解码，不是可用的声音文件：" + bad + "\n请重新选择背景音乐。");
    }
    // A missing file gets its own text, different from the one for a file that cannot be decoded.
    EXPECT_EQ(exportcheck::musicProblem(tmp.path() + "/gone.mp3"),
              "找不到背景音乐文件：" + tmp.path() + "/gone.mp3\n请重新选择背景音乐。");
}

} // namespace

/*
 * Tests how Form5 writes the video temp/z.avi. WriteAvi gives each list item 66 frames: 21
 * cross-fade frames into the next item with a fixed alpha sequence, then the next item held. The
 * frame modes take captured step pictures jpg-s/av/1-<position>-<step>.bmp in place of the blends.
 * C_Click wraps the writing, and every failure ends it with a message, no video and no batch.
 * Packets are read back with libavformat and compared byte for byte with top-down BGR rows.
 */
#include "WriterFixture.h"
#include "platform/gdi/Gdi.h"

#include <sys/resource.h>

namespace {

const QString kFormatMessage =
    "用户手动添加图片的分辨率和位数未达要求，要求图片为BMP格式，24位，96DPI，800*600分辨率";

TEST(WriterRate, SpeedTextGivesThreeToTwelveFramesPerSecond) {
    // Speed text of -6.5 or more, empty or not a number gives 12 fps; -7.5 and -8 give 6; -8.6 and
    // below give 3. " -7abc" is read as -7 and gives 9.
    const std::pair<const char*, int> table[] = {
        {"1", 12}, {"5", 12}, {"-6.5", 12}, {"-7.5", 6}, {"-8", 6}, {"-9.5", 3}, {"", 12}, {"x", 12},
        {"-8.6", 3}, {"-20", 3}, {" -7abc", 9}, {"2.5e9", 12},
    };
    for (auto [text, rate] : table)
        EXPECT_EQ(Form5::FrameRate(text), rate) << text;
}

using WriterTest = WriterFixture;

// [title, p1, p2]: the title fades into p1, p1 into p2, p2 is held again: 198 full frames,
// each the exact blend or still.
TEST_F(WriterTest, TitleAndTwoPicturesGive198ExactFrames) {
    bmp("jpg-s/piantou.bmp", 800, 600, 1);
    bmp("jpg-s/1-01.bmp", 800, 600, 2);
    bmp("jpg-s/1-02.bmp", 800, 600, 3);
    Form5& w = window();
    bmp("jpg-s/piantou.bmp", 800, 600, 1);   // the window's load removed the earlier one
    w.Cb0_Click();
    // "-8" gives 6 fps, which ffprobe reports below as 6/1.
    w.txtFPS.setText("-8");
    ASSERT_EQ(w.lstDIBList.ListCount(), 3);
    const QImage pics[3] = {load(path("jpg-s/piantou.bmp")), load(path("jpg-s/1-01.bmp")), load(path("jpg-s/1-02.bmp"))};

    const Form5::StepResult r = w.WriteAvi();
    ASSERT_EQ(r.outcome, Form5::StepResult::Done) << r.step.toStdString();
    EXPECT_EQ(compressor.offered, std::vector<unsigned>{3u});
    // The alpha goes back to 0 once writing ends.
    EXPECT_EQ(w.BlendAlpha, 0);
    EXPECT_FALSE(QFileInfo::exists(path("jpg-s/temp.bmp"))) << "the cross-fade picture stays among the standard pictures";

    // Seventeen steps of 15 reach 255, then four frames at 247.
    const int alphas[21] = {15, 30, 45, 60, 75, 90, 105, 120, 135, 150, 165, 180, 195, 210, 225, 240, 255, 247, 247, 247, 247};
    int mismatches = 0;
    const int count = forEachFrame(path("temp/z.avi"), [&](int n, const QByteArray& frame) {
        // Frame n belongs to item n / 66 at position j within it. For n = 70 that is item 1, j =
        // 5: p1 blended into p2 at alpha 75. The last item blends into itself, because next is
        // capped at pics[2].
        const int i = n / 66, j = n % 66 + 1;
        const QImage& previous = pics[i];
        const QImage& next = pics[std::min(i + 1, 2)];
        QImage expected = next;
        if (j <= 21) {
            QImage blended = gdi::toRaster(previous);
            gdi::alphaBlend(blended, 0, 0, 800, 600, gdi::toRaster(next), 0, 0, alphas[j - 1]);
            expected = blended.convertToFormat(QImage::Format_RGB888);
        }
        if (frame != bgr(expected))
            ++mismatches;
    });
    // 3 items x 66 frames = 198 frames.
    EXPECT_EQ(count, 198);
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(probe(path("temp/z.avi"), "stream=codec_name,width,height,r_frame_rate"), "rawvideo,800,600,6/1");
}

// Black into white and back: each fade frame's grey level is the alpha of that frame.
TEST_F(WriterTest, AlphaSequenceStartsAtZeroForEveryFade) {
    solid("jpg-s/1-01.bmp", 64, 48, qRgb(0, 0, 0));
    solid("jpg-s/1-02.bmp", 64, 48, qRgb(255, 255, 255));
    solid("jpg-s/1-03.bmp", 64, 48, qRgb(0, 0, 0));
    Form5& w = window();
    w.BlendAlpha = 200;   // left over from an earlier run: writing starts again at 0
    ASSERT_EQ(w.WriteAvi().outcome, Form5::StepResult::Done);
    std::vector<int> levels;
    // The first byte of a frame is the blue of its top-left pixel, which is the grey level here.
    const int count = forEachFrame(path("temp/z.avi"), [&](int, const QByteArray& f) { levels.push_back(uint8_t(f[0])); });
    ASSERT_EQ(count, 198);
    const std::vector<int> fadeUp = {15, 30, 45, 60, 75, 90, 105, 120, 135, 150, 165, 180, 195, 210, 225, 240, 255, 247, 247, 247, 247};
    EXPECT_EQ(std::vector<int>(levels.begin(), levels.begin() + 21), fadeUp);
    // After the fade the next item is held from frame 21 up to frame 65.
    EXPECT_EQ(levels[21], 255);
    EXPECT_EQ(levels[65], 255);
    std::vector<int> fadeDown;
    for (int a : fadeUp)
        fadeDown.push_back(255 - a);
    // The second fade starts at alpha 15 again instead of going on from the first one.
    EXPECT_EQ(std::vector<int>(levels.begin() + 66, levels.begin() + 87), fadeDown);
    EXPECT_EQ(levels[87], 0);
    EXPECT_EQ(std::count(levels.begin() + 132, levels.end(), 0), 66);   // the last item held again
}

// Frame modes: positions take the captured steps of their transition and hold the last one;
// a transition of 24, 22, 21 and 0 steps.
TEST_F(WriterTest, FrameModesTakeCapturedStepsAndHoldTheLast) {
    // Four uniform pictures; in the frame mode only the captured steps show up in the video.
    for (int p = 1; p <= 4; ++p)
        solid(QString("jpg-s/1-%1.bmp").arg(p, 2, 10, QChar('0')), 40, 30, qRgb(1, 1, 1));
    Form5& w = window(kPickText);
    const int steps[5] = {0, 24, 22, 21, 0};
    for (int i = 1; i <= 4; ++i)
        for (int n = 1; n <= steps[i]; ++n)
            solid(QString("jpg-s/av/1-%1-%2.bmp").arg(i).arg(n), 40, 30, qRgb(i * 10, n, 0));
    ASSERT_EQ(w.lstDIBList.ListCount(), 4);
    ASSERT_EQ(w.WriteAvi().outcome, Form5::StepResult::Done);
    QStringList got, expected;
    forEachFrame(path("temp/z.avi"), [&](int, const QByteArray& f) {
        got << QString("%1-%2").arg(uint8_t(f[2]) / 10).arg(uint8_t(f[1]));
    });
    // Position 4 has no steps and adds no frames. Each other position shows steps 1 to 21, then
    // holds its last step: position 1 jumps from step 21 to step 24 and skips 22 and 23.
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 66; ++j)
            expected << QString("%1-%2").arg(i).arg(j <= 21 ? j : steps[i]);
    EXPECT_EQ(got, expected);
}

// With the title first, position 1 fades from the title into the first step captured for
// picture 2, then holds the last step captured for picture 1.
TEST_F(WriterTest, FrameModeFadesFromTheTitle) {
    solid("jpg-s/piantou.bmp", 40, 30, qRgb(0, 0, 0));
    solid("jpg-s/1-01.bmp", 40, 30, qRgb(9, 9, 9));
    solid("jpg-s/1-02.bmp", 40, 30, qRgb(9, 9, 9));
    Form5& w = window(kPickCurrent);
    solid("jpg-s/piantou.bmp", 40, 30, qRgb(0, 0, 0));   // the window's load removed it
    ASSERT_EQ(w.lstDIBList.ListCount(), 2);
    // The list is rebuilt by hand so that the title comes first.
    w.lstDIBList.Clear();
    for (const char* item : {"jpg-s/piantou.bmp", "jpg-s/1-01.bmp", "jpg-s/1-02.bmp"})
        w.lstDIBList.AddItem(path(item));
    for (int n = 1; n <= 21; ++n) {
        solid(QString("jpg-s/av/1-1-%1.bmp").arg(n), 40, 30, qRgb(100, 100, 100));
        solid(QString("jpg-s/av/1-2-%1.bmp").arg(n), 40, 30, qRgb(255, 255, 255));
    }
    ASSERT_EQ(w.WriteAvi().outcome, Form5::StepResult::Done);
    std::vector<int> levels;
    forEachFrame(path("temp/z.avi"), [&](int, const QByteArray& f) { levels.push_back(uint8_t(f[0])); });
    ASSERT_EQ(levels.size(), 132u);   // position 3 has no captured steps
    // Frame 0 blends the black title into the white step 1-2-1 at alpha 15; frame 21 holds picture
    // 1's last step, grey 100; frame 66 starts position 2 with white steps.
    EXPECT_EQ(levels[0], 15);
    EXPECT_EQ(levels[16], 255);
    EXPECT_EQ(levels[20], 247);
    EXPECT_EQ(levels[21], 100);
    EXPECT_EQ(levels[66], 255);
}

struct FailureCase {
    const char* name;
    std::function<void(WriterFixture&)> arrange;
    // The lambda runs after window() has loaded, so the window's load does not undo it.
    QString message;   // after "视频制作失败："; empty: cancelled, no failure
};

// The using declarations make these protected members public, so the case lambdas can reach them
// by casting the fixture.
class WriterFailureTest : public WriterFixture {
public:
    using WriterFixture::bmp;
    using WriterFixture::compressor;
    using WriterFixture::path;
};

// Every failure ends the export with its reason, leaves no video and starts no batch; the
// program goes on.
TEST_F(WriterFailureTest, FailuresLeaveNoVideoAndNoBatch) {
    const FailureCase cases[] = {
        {"z.avi cannot be created", [](WriterFixture& t) { QDir().mkpath(static_cast<WriterFailureTest&>(t).path("temp/z.avi")); },
         "z.avi：这是一个目录"},
        {"temp.bmp cannot be written",
         [](WriterFixture& t) { QDir().mkpath(static_cast<WriterFailureTest&>(t).path("jpg-s/temp.bmp")); }, "无法写入 "},
        {"8-bit first item",
         [](WriterFixture& t) {
             QImage img(800, 600, QImage::Format_Indexed8);
             img.setColorCount(256);
             for (int i = 0; i < 256; ++i) img.setColor(i, qRgb(i, i, i));
             img.fill(3);
             ASSERT_TRUE(img.save(static_cast<WriterFailureTest&>(t).path("jpg-s/1-01.bmp"), "BMP"));
         },
         kFormatMessage},
        {"640 x 480 frame", [](WriterFixture& t) { static_cast<WriterFailureTest&>(t).bmp("jpg-s/1-02.bmp", 640, 480, 5); },
         kFormatMessage},
        {"32-bit frame",
         [](WriterFixture& t) {
             QFile::remove(static_cast<WriterFailureTest&>(t).path("jpg-s/1-02.bmp"));
             QProcess::execute("ffmpeg", {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i", "color=c=red:size=800x600",
                                          "-frames:v", "1", "-pix_fmt", "bgra",
                                          static_cast<WriterFailureTest&>(t).path("jpg-s/1-02.bmp")});
             ASSERT_EQ(QImage(static_cast<WriterFailureTest&>(t).path("jpg-s/1-02.bmp")).depth(), 32);
         },
         kFormatMessage},
        {"cancelled", [](WriterFixture& t) { static_cast<WriterFailureTest&>(t).compressor.answer.reset(); }, QString()},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty root with cleared fakes and a compressor that accepts.
        QDir(root).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(root));
        prompter.shown.clear();
        launcher.started.clear();
        compressor.answer = avi::AVICOMPRESSOPTIONS{};
        for (int p = 1; p <= 3; ++p)
            bmp(QString("jpg-s/1-%1.bmp").arg(p, 2, 10, QChar('0')), 800, 600, p);
        Form5& w = window();
        c.arrange(*this);
        w.C_Click();
        EXPECT_FALSE(batchStarted());
        EXPECT_EQ(endCalls, 0);
        EXPECT_EQ(w.C.Caption(), kStartCaption);
        EXPECT_TRUE(w.C.Enabled());
        EXPECT_FALSE(w.Timer1.Running());
        EXPECT_FALSE(QFileInfo(path("jpg-s/temp.bmp")).isFile());
        // Cancelling shows only the question; z.avi stays with its stream header and no frames.
        if (c.message.isEmpty()) {
            EXPECT_EQ(shownTexts(), QStringList{kQuestion});
            // The file stays as the library left it: its stream, no frames.
            EXPECT_EQ(probe(path("temp/z.avi"), "stream=codec_name,width,height"), "rawvideo,800,600");
        } else {
            // A failure shows the question, then the failure message, and removes z.avi.
            ASSERT_EQ(prompter.shown.size(), 2u);
            EXPECT_TRUE(prompter.shown[1].text.startsWith("视频制作失败：" + c.message)) << prompter.shown[1].text.toStdString();
            EXPECT_FALSE(QFileInfo(path("temp/z.avi")).isFile());
        }
        // Destroys the window, so the next case's window() builds a new one.
        form.reset();
    }
}

TEST_F(WriterTest, FullDiskEndsTheExportAndTheProgramGoesOn) {
    for (int p = 1; p <= 3; ++p)
        bmp(QString("jpg-s/1-%1.bmp").arg(p, 2, 10, QChar('0')), 800, 600, p);
    Form5& w = window();
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // Each 800 x 600 frame is 1,440,000 bytes, so 198 frames pass the 16 MiB file size limit well
    // before the end, and the write fails with 文件过大.
    small.rlim_cur = 16 * 1024 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    w.C_Click();
    // The old limit comes back at once, so the test's own later file work is not limited.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(shownTexts(), QStringList({kQuestion, "视频制作失败：z.avi：文件过大"}));
    EXPECT_FALSE(QFileInfo::exists(path("temp/z.avi")));
    EXPECT_FALSE(batchStarted());
    EXPECT_EQ(endCalls, 0);
}

TEST_F(WriterTest, UnreadableFirstItemAsksForPictures) {
    for (int p = 1; p <= 3; ++p)
        bmp(QString("jpg-s/1-%1.bmp").arg(p, 2, 10, QChar('0')), 80, 60, p);
    Form5& w = window();
    // Removed after the window has listed it, so the first item cannot be read when writing
    // starts.
    QFile::remove(path("jpg-s/1-01.bmp"));
    w.C_Click();
    EXPECT_EQ(shownTexts(),
              QStringList({kQuestion, "File does not exist:\n" + path("jpg-s/1-01.bmp"), "请选择专辑或添加图片"}));
    EXPECT_EQ(prompter.shown.back().buttons, sys::Prompter::OkOnly + sys::Prompter::Exclamation);
    EXPECT_FALSE(QFileInfo::exists(path("temp/z.avi")));
    EXPECT_FALSE(batchStarted());
    EXPECT_EQ(w.C.Caption(), kStartCaption);
}

// A missing frame file ends its position's frames: nothing stale is written in its place.
TEST_F(WriterTest, MissingCapturedStepEndsItsPosition) {
    // Two positions that both use x.bmp; position 1 has steps 1 to 22 except step 5, and position
    // 2 has none.
    Form5& w = window(kPickText);
    solid("jpg-s/x.bmp", 40, 30, qRgb(1, 1, 1));
    w.lstDIBList.Clear();
    w.lstDIBList.AddItem(path("jpg-s/x.bmp"));
    w.lstDIBList.AddItem(path("jpg-s/x.bmp"));
    for (int n = 1; n <= 22; ++n)
        if (n != 5)
            solid(QString("jpg-s/av/1-1-%1.bmp").arg(n), 40, 30, qRgb(0, n, 0));
    ASSERT_EQ(w.WriteAvi().outcome, Form5::StepResult::Done);
    std::vector<int> steps;
    forEachFrame(path("temp/z.avi"), [&](int, const QByteArray& f) { steps.push_back(uint8_t(f[1])); });
    // The missing step 5 ends position 1 after 4 frames, and position 2 adds nothing.
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(shownTexts().isEmpty());
}

} // namespace

// The movie information: every formatter, the metadata layouts checked by pixels, and the
// window on real MP4 files made by ffmpeg.
#include "LangTestHelpers.h"

#include "player/app/CMovieInfo.h"
#include "player/app/CPlayerCtrl.h"
#include "player/app/LanguageLibrary.h"
#include "player/app/ResourceModule.h"
#include "player/ui/CCanvas.h"
#include "tests/player/app/AppTestHelpers.h"
#include "tests/player/net/ChildProcess.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <cstring>

#include <atomic>

#include <clocale>
#include <string>
#include <vector>

namespace {

using namespace res;

std::unique_ptr<CMovieInfo> makeInfo()
{
    auto* canvas = new CCanvas(nullptr);
    canvas->setClientSize(400, 460);
    return std::make_unique<CMovieInfo>(canvas);
}

// Each case calls one setter and then reads the field pointer taken from texts() before any setter
// ran, so the test relies on every field being a buffer whose address stays fixed. The durations
// show the switch between formats: 90000 ms gives minutes and seconds "1:30", while 59999 ms stays
// in the seconds format and rounds 59.999 to "60.00 sec". For file size, 2047 bytes / 1024
// truncates to 1, and 5 << 30 bytes gives 5242880, a size past 32 bits.
TEST(MovieInfoFormat, Table)
{
    auto info = makeInfo();
    CMovieInfo& m = *info;
    const auto& t = m.texts();
    // A labelled setter call and the text field it should change. The case names give the codec
    // numbers' meanings as far as these tests go.
    struct Case {
        const char* what;
        std::function<void()> set;
        const char* field;
        const char* expected;
    };
    const Case cases[] = {
        {"90 s", [&] { m.setDuration(90000); }, t.duration, "1:30"},
        {"1 h 2 min 5 s", [&] { m.setDuration(3725000); }, t.duration, "1:02:05"},
        {"5370 ms", [&] { m.setDuration(5370); }, t.duration, "5.37 sec"},
        {"59999 ms rounds up", [&] { m.setDuration(59999); }, t.duration, "60.00 sec"},
        {"0 ms", [&] { m.setDuration(0); }, t.duration, "0.00 sec"},
        {"unknown duration", [&] { m.setDuration(-1); }, t.duration, "-"},
        {"file size", [&] { m.setFileSize(2047); }, t.fileSize, "1 kByte"},
        {"file size 0", [&] { m.setFileSize(0); }, t.fileSize, "0 kByte"},
        {"file size over 2 GB", [&] { m.setFileSize(int64_t(5) << 30); }, t.fileSize, "5242880 kByte"},
        {"no file size", [&] { m.setFileSize(-1); }, t.fileSize, "-"},
        {"bit rate", [&] { m.setBitrate(0); }, t.bitrate, "0 kBit/s"},
        {"no bit rate", [&] { m.setBitrate(-1); }, t.bitrate, "-"},
        {"MPEG-4", [&] { m.setVideoType(1); }, t.videoCodec, "MPEG-4"},
        {"H.263", [&] { m.setVideoType(4); }, t.videoCodec, "H.263"},
        {"other video", [&] { m.setVideoType(2); }, t.videoCodec, "-"},
        {"AAC", [&] { m.setAudioType(2); }, t.audioCodec, "AAC"},
        {"AMR-WB", [&] { m.setAudioType(5); }, t.audioCodec, "AMR-WB"},
        {"AMR-NB", [&] { m.setAudioType(6); }, t.audioCodec, "AMR-NB"},
        {"other audio", [&] { m.setAudioType(1); }, t.audioCodec, "-"},
        {"picture size", [&] { m.setVideoSize(176, 144); }, t.videoSize, "176x144 pixel"},
        {"no height", [&] { m.setVideoSize(176, 0); }, t.videoSize, "-"},
        {"display size", [&] { m.setDisplaySize(192, 144); }, t.displaySize, "192x144 pixel"},
        {"negative width", [&] { m.setDisplaySize(-1, 144); }, t.displaySize, "-"},
        {"frame rate", [&] { m.setFrameRate(29.97f); }, t.frameRate, "29.97 fps"},
        {"no frame rate", [&] { m.setFrameRate(0); }, t.frameRate, "-"},
        {"video bit rate 0 shows", [&] { m.setVideoBitrate(0); }, t.videoBitrate, "0 kBit/s"},
        {"video bit rate -1", [&] { m.setVideoBitrate(-1); }, t.videoBitrate, "-"},
        {"audio bit rate", [&] { m.setAudioBitrate(96); }, t.audioBitrate, "96 kBit/s"},
        {"audio bit rate -1", [&] { m.setAudioBitrate(-1); }, t.audioBitrate, "-"},
        {"channels", [&] { m.setChannels(2); }, t.channels, "2"},
        {"no channels", [&] { m.setChannels(0); }, t.channels, "-"},
        {"sample rate", [&] { m.setSampleRate(44100); }, t.sampleRate, "44100 Hz"},
        {"no sample rate", [&] { m.setSampleRate(0); }, t.sampleRate, "-"},
        {"sample depth", [&] { m.setSampleDepth(16); }, t.sampleDepth, "16 bit"},
        {"no sample depth", [&] { m.setSampleDepth(-1); }, t.sampleDepth, "-"},
        {"lost video 0", [&] { m.setLostVideo(0); }, t.lostVideo, "0"},
        {"recv video", [&] { m.setRecvVideo(123); }, t.recvVideo, "123"},
        {"lost audio -1", [&] { m.setLostAudio(-1); }, t.lostAudio, "-"},
        {"recv audio -1", [&] { m.setRecvAudio(-1); }, t.recvAudio, "-"},
    };
    // All cases share one CMovieInfo in order, so each one checks only its own field. SCOPED_TRACE
    // tags any failure with the case name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.set();
        EXPECT_STREQ(c.field, c.expected);
    }
    // reset() must return every field to "-", including those left at real values by the cases
    // above.
    m.reset();
    for (const char* f : {t.duration, t.fileSize, t.bitrate, t.videoCodec, t.videoSize, t.displaySize, t.frameRate,
                          t.videoBitrate, t.audioCodec, t.channels, t.sampleRate, t.sampleDepth, t.audioBitrate,
                          t.lostVideo, t.recvVideo, t.lostAudio, t.recvAudio})
        EXPECT_STREQ(f, "-");
}

// The cut counts characters, not bytes. A 44-character path becomes "..." plus its last 35
// characters (44 - 9 = 35), while the 39-character path is kept whole.
TEST(MovieInfoFormat, NamesAreCutInCharacters)
{
    auto info = makeInfo();
    const std::string name44 = "/home/user/videos/holiday/beach-day-0001.mp4";
    ASSERT_EQ(name44.size(), 44u);
    info->setName(name44.c_str());
    EXPECT_EQ(info->name(), QString::fromStdString("..." + name44.substr(9)));
    const std::string name39 = name44.substr(5);
    info->setName(name39.c_str());
    EXPECT_EQ(info->name(), QString::fromStdString(name39));
    // 45 characters, most of them three bytes long.
    const QString chinese = QStringLiteral("/媒体/我们的假期在海边的第一天早上拍的录像和照片集合第二部分最终版本文件.mp4");
    ASSERT_GE(chinese.size(), 40);
    info->setName(chinese.toUtf8().constData());
    EXPECT_EQ(info->name(), QStringLiteral("...") + chinese.right(35));
    // A null name clears the name to empty rather than keeping the previous one.
    info->setName(nullptr);
    EXPECT_EQ(info->name(), "");
}

TEST(MovieInfoFormat, NumbersInTheCLocaleAndUnitsOfTheLanguageCutAtCharacters)
{
    auto info = makeInfo();
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // setlocale returns null when the German locale is not installed, so the reset below runs only
    // if it took effect. The test then puts the numeric locale back to "C".
    const char* c = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    info->setDuration(5370);
    info->setFrameRate(12.5f);
    EXPECT_STREQ(info->texts().duration, "5.37 sec");
    EXPECT_STREQ(info->texts().frameRate, "12.50 fps");
    if (c)
        std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(previous);

    const ResourceModule* zh = loadLanguageModule(QString::fromUtf8(ZH_LIBRARY));
    ASSERT_TRUE(zh);
    // The Chinese module is active only while the setters run, yet the texts keep its units after
    // it is unset. The unit is therefore fixed when a field is set, not when it is read.
    setResourceModule(zh);
    info->setDuration(5370);
    // 2147483647 is the largest int, the widest bit rate number, so the number plus the Chinese
    // unit overflows the field.
    info->setBitrate(2147483647);
    setResourceModule(nullptr);
    EXPECT_STREQ(info->texts().duration, "5.37 秒");
    // "千比特/秒" does not fit whole: the field ends before the first character that does not.
    EXPECT_EQ(QString::fromUtf8(info->texts().bitrate), QStringLiteral("2147483647 千比"));
}

// Metadata keeps at most 1024 characters and stops at an embedded NUL even when the given length
// is larger.
TEST(MovieInfoFormat, MetadataStopsAt1024CharactersOrANul)
{
    auto info = makeInfo();
    const std::string big(3000, 'm');
    info->setMetadata(big.c_str(), 3000);
    EXPECT_EQ(info->metadata().size(), 1024);
    info->setMetadata("Title: x\0hidden", 15);
    EXPECT_EQ(info->metadata(), "Title: x");
    std::string cut(1023, 'a');
    // The é takes bytes 1024 and 1025. It would be split by the cap, so the whole character is
    // dropped and 1023 characters remain.
    cut += "é";   // two bytes across the 1024th
    info->setMetadata(cut.c_str(), static_cast<uint32_t>(cut.size()));
    EXPECT_EQ(info->metadata().size(), 1023);
    // A null pointer leaves the earlier 1023-character metadata in place.
    info->setMetadata(nullptr, 5);
    EXPECT_EQ(info->metadata().size(), 1023);   // ignored
}

// ---- drawing, checked by pixels ----------------------------------------------------------------

// Dark pixels (the black text) in a band of one line.
int ink(const QImage& image, int x0, int x1, int y, int lh)
{
    // Counts pixels darker than grey 90 in the band of rows y to y + lh and columns x0 to x1,
    // clipped to the image. The background and outline colours checked below are far lighter, so
    // only text ink counts.
    int n = 0;
    for (int yy = y; yy < y + lh && yy < image.height(); ++yy)
        for (int x = x0; x < x1 && x < image.width(); ++x)
            n += qGray(image.pixel(x, yy)) < 90;
    return n;
}

TEST(MovieInfoDraw, MetadataLayouts)
{
    // 120 tokens "word0 " to "word119 " make text long enough to wrap over several lines in any
    // section.
    const std::string words = [] {
        std::string s;
        for (int i = 0; i < 120; ++i)
            s += "word" + std::to_string(i) + " ";
        return s;
    }();
    struct Case {
        const char* what;
        std::string metadata;
        // per line from 300 down: 'L' label and value, 'V' value only, 'W' text from x = 5, '.' empty
        const char* lines;
    };
    // In the description case, "LLVVVL." means a Title row, then the Description label row and
    // three continuation rows in the value column. The "vistrel encoded" row follows, and the last
    // line stays empty.
    const Case cases[] = {
        {"title, date and vistrel encoded", "Title: Garden walk; Date: 2026-05-01; vistrel encoded", "LLL.."},
        {"description wrapped to four lines", "Title: A; Description: " + words + "; vistrel encoded", "LLVVVL."},
        {"copyright", "(c): Orvantek; vistrel encoded", "LL."},
        {"untagged text wrapped to eight lines", words, "WWWWWWWW."},
        {"untagged vistrel encoded", "vistrel encoded", "L."},
        {"a tail ending at a final ';'", "Title: A;", "L.."},
        {"a tail of one character after ';'", "Date: 2001; ", "L.."},
        {"other tail from x = 5", "Title: A; made by hand", "LW."},
        {"a tag inside another value is no tag", "Title: Release Date: May; vistrel encoded", "LL."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh CMovieInfo for each case, so no earlier metadata remains on the canvas.
        auto info = makeInfo();
        info->setMetadata(c.metadata.c_str(), static_cast<uint32_t>(c.metadata.size()));
        info->draw();
        int lh = 0;
        info->canvas()->getLineHeight(lh);
        ASSERT_GT(lh, 0);
        const QImage image = info->canvas()->snapshot();
        ASSERT_EQ(image.size(), QSize(400, 460));
        // The copyright section is the only drawing below its separator.
        const std::string lines = c.lines;
        for (size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE("line " + std::to_string(i));
            const int y = 300 + static_cast<int>(i) * lh;
            // Labels sit in x 5 to 100 and values in x 110 to 395. Ink in x 5 to 25 marks text
            // that starts at the left edge rather than a label.
            const int labels = ink(image, 5, 100, y, lh), values = ink(image, 110, 395, y, lh);
            const int left = ink(image, 5, 25, y, lh);
            switch (lines[i]) {
            // A label row must leave x 5 to 25 blank, which tells it apart from untagged text
            // drawn from x = 5.
            case 'L': EXPECT_GT(labels, 0); EXPECT_GT(values, 0); EXPECT_EQ(left, 0); break;
            case 'V': EXPECT_EQ(labels, 0); EXPECT_GT(values, 0); break;
            case 'W': EXPECT_GT(left, 0); break;
            // '.' demands no ink at all, proving the layout ends where the pattern says.
            default: EXPECT_EQ(labels + values, 0);
            }
        }
    }
}

TEST(MovieInfoDraw, ColoursSectionsAndSeparators)
{
    auto info = makeInfo();
    info->draw();
    const QImage image = info->canvas()->snapshot();
    // The mask drops the alpha byte so only RGB is compared.
    EXPECT_EQ(image.pixel(200, 450) & 0xffffff, 0xaabed2u);   // background (170, 190, 210)
    EXPECT_EQ(image.pixel(0, 0) & 0xffffff, 0x99a4bbu);       // outline (153, 164, 187)
    EXPECT_EQ(image.pixel(200, 24) & 0xffffff, 0x1e2832u);    // separator (30, 40, 50)
    // The separator is a dark line at y = 24 with a light line directly under it at y = 25.
    EXPECT_EQ(image.pixel(200, 25) & 0xffffff, 0xe6f0ffu);    // and (230, 240, 255) below
    // At y = 112 the middle column is background while x = 100 and x = 300 hit the dark
    // separators, so the VIDEO and AUDIO sections stand apart with a gap between.
    EXPECT_EQ(image.pixel(185, 112) & 0xffffff, 0xaabed2u);   // gap between VIDEO and AUDIO
    EXPECT_EQ(image.pixel(100, 112) & 0xffffff, 0x1e2832u);
    EXPECT_EQ(image.pixel(300, 112) & 0xffffff, 0x1e2832u);
    int lh = 0;
    info->canvas()->getLineHeight(lh);
    EXPECT_GT(ink(image, 10, 90, 10, lh), 0);    // GENERAL
    EXPECT_GT(ink(image, 10, 90, 278, lh), 0);   // COPYRIGHT
    // No metadata was set, so nothing is drawn in the first metadata line.
    EXPECT_EQ(ink(image, 5, 395, 300, lh), 0);   // no metadata
}

// ---- the window on real files ----------------------------------------------------------------

class MovieInfoShellTest : public langtest::ShellFixture {
protected:
    // Makes a 90-second clip: 5 fps MPEG-4 video at 176x144 and mono 22050 Hz AAC at 32 kBit/s.
    // These values are what the shell tests expect as "1:30", "5.00 fps", "1" and "22050 Hz".
    QString makeClip(const QString& name, const QStringList& extra)
    {
        const QString path = home.filePath(name);
        // Not QProcess: its child starts as a vfork-style clone sharing this process's memory,
        // and under ThreadSanitizer that child's calls upset this thread's lock bookkeeping.
        std::vector<std::string> argv{"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                      "testsrc=size=176x144:rate=5:duration=90", "-f", "lavfi", "-i",
                                      "sine=frequency=440:sample_rate=22050:duration=90", "-c:v", "mpeg4",
                                      "-c:a", "aac", "-ac", "1", "-b:a", "32k"};
        // Extra arguments go after the fixed inputs but before the output path, so ffmpeg applies
        // them to the output, for example -metadata.
        for (const QString& a : extra)
            argv.push_back(a.toStdString());
        argv.push_back(path.toStdString());
        EXPECT_EQ(nettest::ChildProcess::run(argv), 0);
        return path;
    }
    const CMovieInfo::Texts& texts() { return shell->movieInfoWindow()->info().texts(); }

    // The first two metadata rows of the window are pixel for pixel those of a drawing of the
    // given text: the file's title and date reached the Title and Date rows.
    static void expectTitleAndDateRows(CMovieInfo& shown, const char* expected)
    {
        // The reference is drawn on its own canvas with exactly the expected text. Any difference
        // in the first two metadata rows means the window parsed the file's tags differently.
        auto reference = makeInfo();
        reference->setMetadata(expected, static_cast<uint32_t>(std::strlen(expected)));
        reference->draw();
        shown.draw();
        int lh = 0;
        shown.canvas()->getLineHeight(lh);
        // Only the first two lines from y = 300 are compared, so text after the date may differ.
        const QRect rows(0, 300, 400, 2 * lh);
        const QImage a = shown.canvas()->snapshot().copy(rows), b = reference->canvas()->snapshot().copy(rows);
        EXPECT_EQ(a, b);
        // The image copy starts at y = 300, so band 0 is the Title row and band lh is the Date
        // row.
        EXPECT_GT(ink(a, 110, 395, 0, lh), 0);    // a title
        EXPECT_GT(ink(a, 110, 395, lh, lh), 0);   // a date
    }
};

TEST_F(MovieInfoShellTest, RealClipWithTitleAndDate)
{
    // The long file name makes the full path exceed the cut, so the name shows as "..." plus its
    // last 35 characters.
    const QString clip = makeClip("garden-walk-in-the-spring-morning.mp4", {"-metadata", "title=Garden walk", "-metadata", "date=2026"});
    PlayerShell& s = start();
    EXPECT_TRUE(s.command(IDM_MOVIEINFO));
    MovieInfoWindow* w = s.movieInfoWindow();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), "Movie Info");
    EXPECT_EQ(w->size(), QSize(400, 460));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    EXPECT_EQ(w->minimumSize(), w->maximumSize());
    EXPECT_STREQ(texts().duration, "-");   // nothing open yet
    s.openMediaPath(clip);
    // Refreshed after the open.
    EXPECT_STREQ(texts().duration, "1:30");
    EXPECT_EQ(w->info().name(), QStringLiteral("...") + clip.right(35));
    // File size is the byte count divided by 1024 and truncated, as in the 2047-byte case.
    EXPECT_EQ(QString::fromUtf8(texts().fileSize), QString::number(QFileInfo(clip).size() / 1024) + " kByte");
    EXPECT_STREQ(texts().videoCodec, "MPEG-4");
    EXPECT_STREQ(texts().videoSize, "176x144 pixel");
    EXPECT_STREQ(texts().frameRate, "5.00 fps");
    EXPECT_STREQ(texts().audioCodec, "AAC");
    EXPECT_STREQ(texts().channels, "1");
    EXPECT_STREQ(texts().sampleRate, "22050 Hz");
    EXPECT_STREQ(texts().sampleDepth, "16 bit");
    const int video = QByteArray(texts().videoBitrate).split(' ').first().toInt();
    const int audio = QByteArray(texts().audioBitrate).split(' ').first().toInt();
    EXPECT_GT(video, 0);
    EXPECT_GT(audio, 20);
    EXPECT_LT(audio, 45);
    // The total bit rate is the sum of the two shown stream rates, so each must parse back to an
    // integer.
    EXPECT_EQ(QString::fromUtf8(texts().bitrate), QString::number(video + audio) + " kBit/s");
    EXPECT_STREQ(texts().recvVideo, "-");
    // After the tags comes the untagged encoder text ffmpeg writes. The layout cases show such
    // text drawn from x = 5 on the row after the date.
    EXPECT_TRUE(w->info().metadata().startsWith("Title: Garden walk; Date: 2026; Lavf")) << w->info().metadata().toStdString();
    // The Title and Date rows as drawn for exactly these values, then the writing program from x = 5.
    expectTitleAndDateRows(w->info(), "Title: Garden walk; Date: 2026;");
    int lh = 0;
    w->info().canvas()->getLineHeight(lh);
    EXPECT_GT(ink(w->info().canvas()->snapshot(), 5, 25, 300 + 2 * lh, lh), 0);

    // Closing deletes the window; the command opens a new one.
    w->close();
    // Closing schedules a deferred delete, and dispatching DeferredDelete events runs it now.
    // Without this the old window would still be reported.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(s.movieInfoWindow(), nullptr);
    // The new window fills its fields from the media already open, so it shows "1:30" without
    // another open.
    EXPECT_TRUE(s.command(IDM_MOVIEINFO));
    ASSERT_TRUE(s.movieInfoWindow());
    EXPECT_STREQ(texts().duration, "1:30");
}

TEST_F(MovieInfoShellTest, Real3gpWithTitleAndYearInItsAssetBoxes)
{
    const QString clip = home.filePath("walk.3gp");
    ASSERT_EQ(nettest::ChildProcess::run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                          "testsrc=size=176x144:rate=10:duration=2", "-c:v", "h263", "-metadata",
                                          "title=Garden walk", "-metadata", "date=2026", clip.toStdString()}),
              0);
    PlayerShell& s = start();
    EXPECT_TRUE(s.command(IDM_MOVIEINFO));
    s.openMediaPath(clip);
    EXPECT_STREQ(texts().videoCodec, "H.263");
    // For this file the metadata is exactly title and date with a trailing ';', and nothing
    // follows.
    EXPECT_EQ(s.movieInfoWindow()->info().metadata(), "Title: Garden walk; Date: 2026;");
    expectTitleAndDateRows(s.movieInfoWindow()->info(), "Title: Garden walk; Date: 2026;");
}

TEST_F(MovieInfoShellTest, AudioOnlyAndVideoOnly)
{
    PlayerShell& s = start();
    EXPECT_TRUE(s.command(IDM_MOVIEINFO));
    s.openMediaPath(QString::fromStdString(apptest::media("audio_only.mp4")));
    for (const char* f : {texts().videoSize, texts().displaySize, texts().frameRate, texts().videoBitrate})
        EXPECT_STREQ(f, "-");
    EXPECT_STRNE(texts().audioBitrate, "-");
    // With no video the total bit rate text equals the audio bit rate text, and the same holds the
    // other way round below.
    EXPECT_STREQ(texts().bitrate, texts().audioBitrate);   // the total from the sound alone
    EXPECT_STREQ(texts().sampleRate, "22050 Hz");

    s.openMediaPath(QString::fromStdString(apptest::media("video_only.mp4")));
    EXPECT_STREQ(texts().videoSize, "352x288 pixel");
    // The frame rate is only bounded to 29 or 30 with two decimals, such as "29.97 fps".
    EXPECT_TRUE(QRegularExpression("^(29|30)\\.\\d\\d fps$").match(texts().frameRate).hasMatch()) << texts().frameRate;
    for (const char* f : {texts().audioCodec, texts().channels, texts().sampleRate, texts().audioBitrate})
        EXPECT_STREQ(f, "-");
    EXPECT_STREQ(texts().bitrate, texts().videoBitrate);
    // An opened file has no packet counters, so its lost audio count shows "-".
    EXPECT_STREQ(texts().lostAudio, "-");
}

} // namespace

namespace {

// A stream whose packet counters the test moves, as the receive thread would.
class CountingStream : public apptest::PlainSource {
public:
    // isStreaming is set, and this test shows the window then giving packet counts where a file
    // shows "-".
    CountingStream() : PlainSource(1, 0) { isStreaming = 1; }
    int64_t getVideoRecvCount() override { return videoRecv.load(); }
    // 2^32 + 3 appears as "3", proving the high 32 bits are dropped.
    int64_t getVideoLostCount() override { return int64_t(1) << 32 | 3; }   // only the low 32 bits show
    int64_t getAudioRecvCount() override { return audioRecv.load(); }
    int64_t getAudioLostCount() override { return 0; }
    // Atomic because the test writes the counts while the player may read them from another
    // thread.
    std::atomic<int64_t> videoRecv{10}, audioRecv{4};
};

TEST_F(MovieInfoShellTest, StreamCountsRiseWithTheTimer)
{
    PlayerShell& s = start();
    auto* stream = new CountingStream;
    ASSERT_TRUE(s.controller()->openSource(stream));
    EXPECT_TRUE(s.command(IDM_MOVIEINFO));
    EXPECT_STREQ(texts().recvVideo, "10");
    EXPECT_STREQ(texts().lostVideo, "3");
    EXPECT_STREQ(texts().recvAudio, "4");
    EXPECT_STREQ(texts().lostAudio, "0");
    for (const char* f : {texts().duration, texts().fileSize, texts().bitrate, texts().videoBitrate,
                          texts().frameRate, texts().videoCodec})
        EXPECT_STREQ(f, "-");
    EXPECT_STREQ(texts().videoSize, "64x48 pixel");
    stream->videoRecv = 250;
    stream->audioRecv = 120;
    // The 100 ms timer refreshes the window on its eleventh tick.
    for (int i = 0; i < 10; ++i)
        s.timerStep();
    EXPECT_STREQ(texts().recvVideo, "10");
    // The eleventh step is the one that refreshes, so ten steps leave the old "10" in place.
    s.timerStep();
    EXPECT_STREQ(texts().recvVideo, "250");
    EXPECT_STREQ(texts().recvAudio, "120");
}

} // namespace

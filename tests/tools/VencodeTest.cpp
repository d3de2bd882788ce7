/*
 * Tests the vencode tool in two ways: its parser, called directly with argument lists, and the
 * built program, run on media that SetUp makes with ffmpeg in a fresh folder. The parse tests fix
 * which command lines and sizes are accepted, the width, height, audio bitrate and flags that
 * result, and that every refusal comes with an error message. The run tests check the written
 * files with ffprobe and list the folder afterwards, so a failed or refused run must leave no
 * output and no stray file.
 */
#include "ToolsFixture.h"
#include "tools/vencode/Vencode.h"

namespace {

// ZU_APP_DIR is a string literal from the build; the two literals join into the path of the built
// tool.
const QString kVencode = ZU_APP_DIR "/vencode";

class VencodeTest : public ToolsFixture {
protected:
    // 6 s of full-frame AVI at 12 fps, and 20 s of music carrying cover art.
    void SetUp() override {
        // 800x600 at 12 fps for 6 s gives 72 uncompressed bgr24 frames.
        ffmpeg({"-f", "lavfi", "-i", "testsrc=size=800x600:rate=12", "-t", "6", "-c:v", "rawvideo", "-pix_fmt",
                "bgr24", at("z.avi")});
        ffmpeg({"-f", "lavfi", "-i", "color=c=red:size=64x64", "-frames:v", "1", at("cover.png")});
        // The PNG is mapped as a second stream marked attached_pic, so music.mp3 carries its cover
        // as an mjpeg picture stream; the Mp4 test checks that this stream is not carried into the
        // output.
        ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-i", at("cover.png"), "-t", "20",
                "-map", "0", "-map", "1", "-c:a", "libmp3lame", "-c:v", "mjpeg", "-disposition:v", "attached_pic",
                "-ac", "2", at("music.mp3")});
        // Removed so the folder holds only music.mp3 and z.avi, which the entries checks count on.
        QFile::remove(at("cover.png"));
    }
};

TEST(VencodeParse, CommandLinesOfTheBatchAndWhatIsRefused) {
    std::string error;
    auto mp4 = vencode::parse({"-i", "m.mp3", "-i", "z.avi", "-ab", "64000", "-ar", "16000", "-ac", "1", "-b", "3700000",
                               "-sc_threshold", "1000000000", "-s", "800*600", "z.mp4"}, error);
    ASSERT_TRUE(mp4) << error;
    EXPECT_EQ(mp4->inputs, (std::vector<std::string>{"m.mp3", "z.avi"}));
    EXPECT_EQ(mp4->width, 800);
    EXPECT_EQ(mp4->height, 600);
    EXPECT_EQ(mp4->audioBitrate, 64000);
    EXPECT_FALSE(mp4->threeGp);
    // -ab 23.85 is taken as kilobits, 23.85 * 1000 giving the 23850 checked below; the upper-case
    // .3GP extension still selects 3GP.
    auto gp = vencode::parse({"-i", "z.avi", "-y", "-s", "352*288", "-r", "10", "-acodec", "amr_wb", "-ab", "23.85",
                              "-ac", "1", "-ar", "16000", "z.3GP"}, error);
    ASSERT_TRUE(gp) << error;
    EXPECT_TRUE(gp->threeGp);
    EXPECT_TRUE(gp->overwrite);
    EXPECT_EQ(gp->audioBitrate, 23850);

    // Each line must fail with a non-empty error; the trace names its last argument.
    const std::vector<std::vector<std::string>> refused = {
        {"-i", "z.avi", "-s", "320*240", "z.3gp"},     // not an H.263 size
        {"-i", "z.avi", "-s", "8191*600", "z.mp4"},    // past MPEG-4's 8190 once made even
        {"-i", "z.avi", "-s", "14*600", "z.mp4"},      // below its 16
        {"-i", "z.avi", "-s", "800", "z.mp4"},
        {"-i", "z.avi", "-s", "-800*600", "z.mp4"},
        {"-i", "z.avi", "z.avi"},                       // not a movie name
        {"-i", "z.avi"},                                // no output
        {"-i", "a", "-i", "b", "c.mp4", "d.mp4"},       // two outputs: a split name
        {"-i", "z.avi", "-vf", "x", "z.mp4"},           // unknown option
        {"z.mp4"},                                      // no input
        {"-i", "z.avi", "-ac", "6", "z.mp4"},
        {"-i", "", "-i", "z.avi", "z.mp4"},             // no music chosen
        {"-i", "z.avi", ""},
    };
    for (const auto& args : refused) {
        SCOPED_TRACE(args.back());
        EXPECT_FALSE(vencode::parse(args, error));
        EXPECT_FALSE(error.empty());
    }
}

// The sizes of both lists and typed ones: what each encoder writes, an odd side one pixel more;
// what neither can take is refused.
TEST(VencodeParse, SizesAndWhatTheEncodersWrite) {
    struct Case { std::string size, output; int width, height; };   // width 0: refused
    // An odd side is raised by one: 720*405 gives 720x406, 15*15 gives 16x16, 8190*8189 gives
    // 8190x8190, while 8191 would become 8192, past 8190, and is refused. Spaces around the size
    // and x as separator are accepted. 3GP takes only its listed sizes, so 353*288 is refused, not
    // rounded.
    const Case cases[] = {
        {"800*600", "z.mp4", 800, 600},   {"720*540", "z.mp4", 720, 540},     {"600*450", "z.mp4", 600, 450},
        {"400*300", "z.mp4", 400, 300},   {"720*405", "z.mp4", 720, 406},     {"1280*720", "z.mp4", 1280, 720},
        {"1920*1080", "z.mp4", 1920, 1080}, {" 801x601 ", "z.mp4", 802, 602}, {"15*15", "z.mp4", 16, 16},
        {"8190*8189", "z.mp4", 8190, 8190}, {"8191*600", "z.mp4", 0, 0},      {"14*600", "z.mp4", 0, 0},
        {"0*600", "z.mp4", 0, 0},         {"800*", "z.mp4", 0, 0},            {"352*288", "z.3GP", 352, 288},
        {"176*144", "z.3GP", 176, 144},   {"1408x1152", "z.3gp", 1408, 1152}, {"320*240", "z.3GP", 0, 0},
        {"353*288", "z.3GP", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size + " " + c.output);
        std::string error;
        const auto job = vencode::parse({"-i", "z.avi", "-s", c.size, c.output}, error);
        if (c.width == 0) {
            EXPECT_FALSE(job);
            EXPECT_FALSE(error.empty());
            continue;
        }
        ASSERT_TRUE(job) << error;
        EXPECT_EQ(job->width, c.width);
        EXPECT_EQ(job->height, c.height);
    }
}

TEST_F(VencodeTest, OddSizeIsWrittenOnePixelLargerAndSaidSo) {
    const auto r = run(kVencode, {"-i", at("music.mp3"), "-i", at("z.avi"), "-s", "720*405", at("z.mp4")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(probe(at("z.mp4"), "v", "stream=codec_name,width,height"), "mpeg4,720,406");
    EXPECT_TRUE(r.err.contains("720x405 has an odd side and the encoder needs even sides: scaled to 720x406"))
        << r.err.toStdString();
}

TEST_F(VencodeTest, Mp4TakesVideoFromTheAviAndAudioFromTheMusicAndEndsWithThePictures) {
    const auto r = run(kVencode, {"-i", at("music.mp3"), "-i", at("z.avi"), "-ab", "64000", "-ar", "16000", "-ac", "1",
                                  "-b", "3700000", "-sc_threshold", "1000000000", "-s", "720*540", at("z.mp4")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(probe(at("z.mp4"), "v", "stream=codec_name,width,height"), "mpeg4,720,540");
    EXPECT_EQ(probe(at("z.mp4"), "a", "stream=codec_name,sample_rate,channels"), "aac,16000,1");
    // Two lines from ffprobe mean only video and audio: the music's cover picture was dropped.
    EXPECT_EQ(probe(at("z.mp4"), "", "stream=codec_type").split('\n').size(), 2);   // no cover art
    // The AVI lasts 6 s and the music 20 s, so a length near 6 s shows the output stops with the
    // pictures.
    const double length = probe(at("z.mp4"), "", "format=duration").toDouble();
    EXPECT_GT(length, 5.8);
    EXPECT_LT(length, 6.3);
    // Only the two inputs and the result remain, so no work file was left.
    EXPECT_EQ(entries(dir()), (QStringList{"music.mp3", "z.avi", "z.mp4"}));
}

TEST_F(VencodeTest, ThreeGpIsH263AtTenFramesWithoutAudio) {
    const auto r = run(kVencode, {"-i", at("z.avi"), "-y", "-s", "352*288", "-r", "10", "-acodec", "amr_wb", "-ab", "23.85",
                                  "-ac", "1", "-ar", "16000", at("z.3GP")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // The audio options are given, yet a single stream line is expected, so the 3GP holds video
    // only.
    EXPECT_EQ(probe(at("z.3GP"), "", "stream=codec_name,width,height,r_frame_rate"), "h263,352,288,10/1");
}

TEST_F(VencodeTest, FailuresLeaveNoOutputAndNoStrayFile) {
    // A size H.263 cannot take, an unreadable input, an existing output without -y.
    auto r = run(kVencode, {"-i", at("z.avi"), "-s", "320*240", "-r", "10", at("z.3GP")});
    EXPECT_NE(r.status, 0);
    r = run(kVencode, {"-i", at("missing.avi"), "-s", "800*600", at("z.mp4")});
    EXPECT_NE(r.status, 0);
    // An existing output must come through a refused run unchanged, since -y is not given.
    QFile f(at("old.mp4"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep me");
    f.close();
    r = run(kVencode, {"-i", at("z.avi"), "-s", "800*600", at("old.mp4")});
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(read(at("old.mp4")), "keep me");
    // Music without pictures: nothing to convert.
    r = run(kVencode, {"-i", at("music.mp3"), "-s", "800*600", at("z.mp4")});
    EXPECT_NE(r.status, 0);
    // After four failed runs, exactly the files present before them remain.
    EXPECT_EQ(entries(dir()), (QStringList{"music.mp3", "old.mp4", "z.avi"}));
}

TEST_F(VencodeTest, NamesAreNeverOptionsOrProtocols) {
    // Copies whose names start with a dash or hold a colon; the runs below use the folder as
    // working directory, so these plain names reach the tool as given.
    ASSERT_TRUE(QFile::copy(at("music.mp3"), at("-y.mp3")));
    ASSERT_TRUE(QFile::copy(at("music.mp3"), at("http:x.mp3")));
    for (const QString& music : {QString("-y.mp3"), QString("http:x.mp3")}) {
        SCOPED_TRACE(music.toStdString());
        const auto r = run(kVencode, {"-i", music, "-i", "z.avi", "-ab", "64000", "-ar", "16000", "-ac", "1", "-s",
                                      "400*300", "-x.mp4"}, dir());
        // "-x.mp4" as the last word is an unknown option, never an output.
        EXPECT_NE(r.status, 0);
        // The output name holds a space and the music's name; the aac check below shows that the
        // named file was read as the music.
        const auto ok = run(kVencode, {"-i", music, "-i", "z.avi", "-s", "400*300", "out " + music + ".mp4"}, dir());
        ASSERT_EQ(ok.status, 0) << ok.err.toStdString();
        EXPECT_EQ(probe(at("out " + music + ".mp4"), "a", "stream=codec_name"), "aac");
    }
}

} // namespace

// The OpenGL renderer's picture as the user sees it: the real program plays a still clip of four
// coloured quadrants at each zoom the menus offer and in fullscreen, and the screen shows the
// quadrants in their places, at the size and position where the GDI-style renderer shows them.
// A picture flipped, mirrored, with its chroma planes swapped, scaled wrong or put in the wrong
// place shows here.
#include "OutsideDriver.h"

namespace {

using namespace outside;

enum Quadrant { Red, Green, Blue, Yellow, Other };

Quadrant classify(QRgb p)
{
    const int r = qRed(p), g = qGreen(p), b = qBlue(p);
    if (r > 180 && g < 70 && b < 70)
        return Red;
    if (g > 150 && r < 70 && b < 70)
        return Green;
    if (b > 180 && r < 70 && g < 70)
        return Blue;
    if (r > 180 && g > 180 && b < 70)
        return Yellow;
    return Other;
}

struct Shown {
    QRect box;                         // every pixel of a quadrant colour lies inside
    Quadrant corners[4] = {Other, Other, Other, Other};   // at the middles of the box's quarters
};

Shown find(const QImage& shot)
{
    Shown s;
    int left = shot.width(), top = shot.height(), right = -1, bottom = -1;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (classify(shot.pixel(x, y)) != Other) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    if (right < 0)
        return s;
    s.box = QRect(QPoint(left, top), QPoint(right, bottom));
    const int qx[2] = {left + s.box.width() / 4, left + s.box.width() * 3 / 4};
    const int qy[2] = {top + s.box.height() / 4, top + s.box.height() * 3 / 4};
    for (int i = 0; i < 4; ++i)
        s.corners[i] = classify(shot.pixel(qx[i % 2], qy[i / 2]));
    return s;
}

struct ZoomCase {
    const char* name;
    const char* zoom;   // the command line's -zoom; 0 is fullscreen
    QSize size;         // of the picture on the screen
};

const ZoomCase kZooms[] = {
    {"at_25", "25", {80, 60}},     {"at_50", "50", {160, 120}},    {"at_100", "100", {320, 240}},
    {"at_200", "200", {640, 480}}, {"fullscreen", "0", {800, 600}},
};

class GlPictureOutsideTest : public Driver, public ::testing::WithParamInterface<ZoomCase> {
protected:
    // Plays the clip with the renderer kind and returns what the screen shows once the picture
    // has come and stays as it is (two screenshots in a row agree).
    Shown play(const QString& clip, const char* directX, QImage* keep)
    {
        player.setProcessEnvironment(env);
        player.start(kPlayer, {"-directx", directX, "-zoom", GetParam().zoom, clip});
        EXPECT_TRUE(player.waitForStarted(10000));
        Shown now, before;
        QImage shot;
        const bool settled = waitFor([&] {
            shot = screenshot();
            before = now;
            now = find(shot);
            return now.box.size() == GetParam().size && now.box == before.box;
        }, 600);
        EXPECT_TRUE(settled) << "renderer " << directX << ": the picture shows at " << now.box.x() << ","
                             << now.box.y() << " " << now.box.width() << "x" << now.box.height();
        if (keep)
            *keep = shot;
        player.terminate();
        EXPECT_TRUE(player.waitForFinished(20000));
        return now;
    }
};

TEST_P(GlPictureOutsideTest, QuadrantsInPlaceAsTheGdiRendererShowsThem)
{
    const QString clip = dir.filePath("quadrants.mp4");
    run("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=red:size=160x120:rate=25:duration=60", "-f",
                   "lavfi", "-i", "color=c=lime:size=160x120:rate=25:duration=60", "-f", "lavfi", "-i",
                   "color=c=blue:size=160x120:rate=25:duration=60", "-f", "lavfi", "-i",
                   "color=c=yellow:size=160x120:rate=25:duration=60", "-filter_complex",
                   "[0:v][1:v]hstack[t];[2:v][3:v]hstack[b];[t][b]vstack[v]", "-map", "[v]", "-c:v", "mpeg4", "-q:v",
                   "2", clip},
        120000);
    ASSERT_TRUE(QFile::exists(clip));

    QImage glShot;
    const Shown gdi = play(clip, "0", nullptr);
    const Shown gl = play(clip, "1", &glShot);
    glShot.save(QStringLiteral("gl_picture_%1.png").arg(GetParam().name));   // left to look at

    EXPECT_EQ(gl.box.size(), GetParam().size);
    EXPECT_EQ(gl.box, gdi.box) << "OpenGL at " << gl.box.x() << "," << gl.box.y() << ", GDI at " << gdi.box.x()
                               << "," << gdi.box.y();
    const Quadrant want[4] = {Red, Green, Blue, Yellow};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(gl.corners[i], want[i]) << "quarter " << i;
        EXPECT_EQ(gdi.corners[i], want[i]) << "quarter " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Zooms, GlPictureOutsideTest, ::testing::ValuesIn(kZooms),
                         [](const ::testing::TestParamInfo<ZoomCase>& i) { return std::string(i.param.name); });

} // namespace

// The first picture of a file is on screen for its whole duration: a clip that opens with 2 s of
// red and then turns green shows red for 2 s, measured on the screen of the real program (one
// pixel of the video read from the X server as fast as it answers), with either renderer.
#include "OutsideDriver.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

using namespace outside;

class FirstPictureOutsideTest : public Driver, public ::testing::WithParamInterface<const char*> {};

enum class Colour { Other, Red, Green };

Colour colourAt(xcb_connection_t* c, xcb_window_t root, int x, int y)
{
    xcb_get_image_reply_t* r = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, static_cast<int16_t>(x), static_cast<int16_t>(y), 1, 1, ~0u),
        nullptr);
    Colour colour = Colour::Other;
    if (r && xcb_get_image_data_length(r) >= 3) {
        const uint8_t* p = xcb_get_image_data(r);   // B, G, R on a 24-bit little-endian screen
        if (p[2] > 180 && p[1] < 80 && p[0] < 80)
            colour = Colour::Red;
        else if (p[1] > 90 && p[2] < 80 && p[0] < 80)
            colour = Colour::Green;
    }
    std::free(r);
    return colour;
}

// The viewable top-level window whose name holds the text, or none.
xcb_window_t viewableWindowNamed(xcb_connection_t* c, xcb_window_t root, const char* text)
{
    xcb_window_t found = XCB_NONE;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (!tree)
        return found;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && found == XCB_NONE; ++i) {
        xcb_get_property_reply_t* name = xcb_get_property_reply(
            c, xcb_get_property(c, 0, children[i], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
        const std::string value = name ? std::string(static_cast<const char*>(xcb_get_property_value(name)),
                                                     xcb_get_property_value_length(name))
                                       : std::string();
        std::free(name);
        if (value.find(text) == std::string::npos)
            continue;
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
        if (a && a->map_state == XCB_MAP_STATE_VIEWABLE)
            found = children[i];
        std::free(a);
    }
    std::free(tree);
    return found;
}

// A point in the middle of the window's video area, in the root's coordinates: the window's upper
// middle (the control bar is at the bottom). Read each time, as the window takes the video's size.
bool videoPoint(xcb_connection_t* c, xcb_window_t root, xcb_window_t window, int* x, int* y)
{
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    xcb_translate_coordinates_reply_t* t =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr);
    const bool ok = g && t;
    if (ok) {
        *x = t->dst_x + g->width / 2;
        *y = t->dst_y + g->height * 2 / 5;
    }
    std::free(g);
    std::free(t);
    return ok;
}

TEST_P(FirstPictureOutsideTest, RedStaysForItsTwoSeconds)
{
    const QString clip = dir.filePath("red then green.mp4");
    run("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=red:size=320x240:rate=25:duration=2", "-f",
                   "lavfi", "-i", "color=c=green:size=320x240:rate=25:duration=2", "-f", "lavfi", "-i",
                   "sine=frequency=440:sample_rate=44100:duration=4", "-filter_complex", "[0:v][1:v]concat=n=2:v=1[v]",
                   "-map", "[v]", "-map", "2:a", "-c:v", "mpeg4", "-q:v", "2", "-c:a", "aac", clip},
        120000);
    ASSERT_TRUE(QFile::exists(clip));

    xcb_connection_t* c = xcb_connect(display.toLatin1().constData(), nullptr);
    ASSERT_TRUE(c && !xcb_connection_has_error(c));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;

    player.setProcessEnvironment(env);
    player.start(kPlayer, {"-directx", GetParam(), clip});
    ASSERT_TRUE(player.waitForStarted(10000));

    // The window is looked for in the same loop that reads the pixel, so that the reading starts
    // before red can reach the screen: a search by a separate tool comes too late to see it come.
    using Clock = std::chrono::steady_clock;
    Clock::time_point redFrom{}, greenFrom{};
    bool otherFirst = false;   // something other than red was read before red
    xcb_window_t main = XCB_NONE;
    const auto giveUp = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < giveUp) {
        if (main == XCB_NONE) {
            main = viewableWindowNamed(c, root, "red then green");
            if (main == XCB_NONE)
                continue;
        }
        int x = 0, y = 0;
        if (!videoPoint(c, root, main, &x, &y))
            continue;
        const Colour seen = colourAt(c, root, x, y);
        const auto now = Clock::now();
        if (seen == Colour::Red && redFrom == Clock::time_point{})
            redFrom = now;
        if (seen != Colour::Red && redFrom == Clock::time_point{})
            otherFirst = true;
        if (seen == Colour::Green) {
            greenFrom = now;
            break;
        }
    }
    xcb_disconnect(c);
    ASSERT_NE(redFrom, Clock::time_point{}) << "red never showed";
    ASSERT_TRUE(otherFirst) << "red was on screen before the first reading: its start was not seen";
    ASSERT_NE(greenFrom, Clock::time_point{}) << "green never showed";
    const double redS = std::chrono::duration<double>(greenFrom - redFrom).count();
    // The clock starts once red is on screen, so red lasts its 2 s, less only what it takes to
    // read one pixel (well under 10 ms); green may come late by a busy machine's paint, not early.
    EXPECT_GE(redS, 1.99) << "red showed for " << redS << " s";
    EXPECT_LE(redS, 2.3) << "red showed for " << redS << " s";
}

INSTANTIATE_TEST_SUITE_P(Renderers, FirstPictureOutsideTest, ::testing::Values("0", "1"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                             return std::string(i.param[0] == '0' ? "Gdi" : "OpenGl");
                         });

} // namespace

// Pure rules of the player's shell: command line, kinds of names, recent list, URL history,
// mouse debounce and hold-repeat, sizing, resource texts.
#include "platform/system/Registry.h"
#include "player/app/CommandLine.h"
#include "player/app/RecentList.h"
#include "player/app/ResourceModule.h"
#include "player/app/ShellInput.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// One row of the table: the words given to the parser and the fields it must produce, where an
// empty optional means the option was not seen.
struct CommandLineCase {
    const char* what;
    QStringList args;
    int zoom;
    QString media;
    std::optional<int> postFilter, directX;
};

// The table pins the parser's rules. Zoom defaults to 100, and "-zoom" with nothing after it gives
// 0. A number glued to the word is read from the rest of the word, so "-zoomed" reads "ed" as 0
// and leaves "50" to the name. From the first word that is not an option, every word, options
// included, is joined with single blanks into the media name.
TEST(CommandLine, OptionsAndMediaArgument)
{
    const CommandLineCase cases[] = {
        {"nothing", {}, 100, {}, {}, {}},
        {"zoom 0 then a file: fullscreen", {"-zoom", "0", "a.mp4"}, 0, "a.mp4", {}, {}},
        {"zoom without a number", {"-zoom"}, 0, {}, {}, {}},
        {"zoom with the number in the word", {"-zoom200", "a.mp4"}, 200, "a.mp4", {}, {}},
        {"a longer word: its rest is the number", {"-zoomed", "50", "a.mp4"}, 0, "50 a.mp4", {}, {}},
        {"an option after the name is part of the name", {"a.mp4", "-zoom", "200"}, 100, "a.mp4 -zoom 200", {}, {}},
        {"post-filter and DirectX", {"-postfilter", "2", "-directx", "0", "b.3gp"}, 100, "b.3gp", 2, 0},
        {"DirectX on for any non-zero number", {"-directx", "7"}, 100, {}, {}, 1},
        {"a name with blanks, verbatim", {"/tmp/my clip.mp4"}, 100, "/tmp/my clip.mp4", {}, {}},
        {"a name with quotes, verbatim", {"-zoom", "50", "\"q.mp4"}, 50, "\"q.mp4", {}, {}},
        {"a CJK name", {QString::fromUtf8("/tmp/中文 视频.mp4")}, 100, QString::fromUtf8("/tmp/中文 视频.mp4"), {}, {}},
        {"a stream URL", {"rtsp://127.0.0.1:8554/x"}, 100, "rtsp://127.0.0.1:8554/x", {}, {}},
        {"an SDP file", {"s.sdp"}, 100, "s.sdp", {}, {}},
        {"a negative zoom is kept for the zoom step", {"-zoom", "-5", "a.mp4"}, -5, "a.mp4", {}, {}},
        {"a zoom without digits", {"-zoom", "x", "a.mp4"}, 0, "a.mp4", {}, {}},
    };
    // Each failure is labelled with the row's text, since all rows share one test.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CommandLine line = parseCommandLine(c.args);
        EXPECT_EQ(line.zoom, c.zoom);
        EXPECT_EQ(line.media, c.media);
        EXPECT_EQ(line.postFilter, c.postFilter);
        EXPECT_EQ(line.directX, c.directX);
    }
}

// Only a lowercase ".yuv" ending gives Yuv, so "a.YUV" and "a.yuv.mp4" are files. A drive letter
// with one slash is a file, and "x:y//z.yuv" shows that a colon and slashes set apart do not make
// a URL.
TEST(CommandLine, KindOfName)
{
    const std::pair<const char*, NameKind> cases[] = {
        {"rtsp://host/a", NameKind::Url},     {"http://host/a.mp4", NameKind::Url},
        {"c:/dir/a.mp4", NameKind::File},     {"a.yuv", NameKind::Yuv},
        {"a.YUV", NameKind::File},            {"a.yuv.mp4", NameKind::File},
        {"a.sdp", NameKind::File},            {"a.raw", NameKind::File},
        {"noext", NameKind::File},            {"x:y//z.yuv", NameKind::Yuv},
    };
    for (const auto& [name, kind] : cases)
        EXPECT_EQ(kindOfName(QString::fromUtf8(name)), kind) << name;
}

// Blanks are skipped and a sign is taken. Reading stops at the first non-digit, no digits gives 0,
// and values past the int range saturate at INT_MAX or INT_MIN instead of wrapping.
TEST(CommandLine, AtoiFollowsTheCRules)
{
    EXPECT_EQ(atoiC("  42abc"), 42);
    EXPECT_EQ(atoiC("-7"), -7);
    EXPECT_EQ(atoiC("+3"), 3);
    EXPECT_EQ(atoiC("abc"), 0);
    EXPECT_EQ(atoiC(""), 0);
    EXPECT_EQ(atoiC("99999999999999999999"), INT_MAX);
    EXPECT_EQ(atoiC("-99999999999999999999"), INT_MIN);
}

// Each test gets its own temporary folder with an INI-backed registry, so no test sees another's
// saved list.
class RecentListTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    sys::IniRegistry registry = sys::IniRegistry::atFile(dir.filePath("vistrelPlayer.ini"));
    const QString key = RecentList::registryKey();
    // The entries' names in list order, for comparing whole lists at once.
    static QStringList names(const RecentList& list)
    {
        QStringList out;
        for (const auto& e : list.entries())
            out << e.name;
        return out;
    }
};

// The list holds at most ten and add puts the name at index 0. The eleventh add pushes out the
// oldest, f1. Adding a name already listed moves it to the top with the new URL flag, and the
// count stays ten.
TEST_F(RecentListTest, AddMovesToTopAndDropsTheOldest)
{
    RecentList list;
    for (int i = 1; i <= 11; ++i)
        list.add(false, QStringLiteral("f%1.mp4").arg(i));
    ASSERT_EQ(list.count(), 10);
    EXPECT_EQ(list.at(0).name, "f11.mp4");
    EXPECT_EQ(list.at(9).name, "f2.mp4");   // the eleventh dropped f1
    list.add(true, "f5.mp4");                // reopen: to the top, once
    EXPECT_EQ(list.count(), 10);
    EXPECT_EQ(list.at(0), (RecentList::Entry{true, "f5.mp4"}));
    EXPECT_EQ(names(list).count("f5.mp4"), 1);
}

// insert places entries by position and keeps duplicates, while add removes every copy of the
// name: three "a" leave just one, ahead of "b".
TEST_F(RecentListTest, AddRemovesEveryDuplicate)
{
    RecentList list;
    list.insert(0, false, "a");
    list.insert(1, false, "b");
    list.insert(2, false, "a");
    list.insert(3, false, "a");
    list.add(false, "a");
    EXPECT_EQ(names(list), (QStringList{"a", "b"}));
}

// The limit is 255 bytes of UTF-8, not 255 characters. U+4E2D takes 3 bytes, so 86 of them make
// 258. A name with a NUL is refused as well. A refused add returns false and leaves the list as it
// was.
TEST_F(RecentListTest, NamesTooLongAreRefusedWhole)
{
    RecentList list;
    const QString ascii255(255, QLatin1Char('x'));
    EXPECT_TRUE(list.add(false, ascii255));
    EXPECT_FALSE(list.add(false, QString(256, QLatin1Char('y'))));
    // 86 CJK characters are 258 bytes in UTF-8.
    EXPECT_FALSE(list.add(false, QString(86, QChar(0x4e2d))));
    EXPECT_FALSE(list.add(false, QStringLiteral("a") + QChar(0) + QStringLiteral("b")));
    EXPECT_EQ(names(list), QStringList{ascii255});
}

// Save writes index 0 as the newest entry, with the URL flag as "1". Blanks, quotes and CJK text
// must survive the trip through the INI file.
TEST_F(RecentListTest, SaveAndLoadRoundTrip)
{
    RecentList list;
    list.add(false, QString::fromUtf8("/tmp/中文 \"q\".mp4"));
    list.add(true, "rtsp://h:554/a");
    ASSERT_TRUE(list.save(registry));
    EXPECT_EQ(registry.read(key, "MRUUrl0"), QString("1"));
    EXPECT_EQ(registry.read(key, "MRUName0"), QString("rtsp://h:554/a"));
    RecentList loaded;
    loaded.load(registry);
    EXPECT_EQ(loaded.entries(), list.entries());
}

// Loading reads index by index and stops at the first pair that is missing or unreadable. Earlier
// pairs are kept; the failing one and everything after it are not.
TEST_F(RecentListTest, LoadStopsAtTheFirstUnreadableValue)
{
    struct Case {
        const char* what;
        std::vector<std::pair<QString, QString>> values;
        int count;
    };
    const Case cases[] = {
        {"index 1 has only a name", {{"MRUName0", "a"}, {"MRUUrl0", "0"}, {"MRUName1", "b"}}, 1},
        {"non-numeric flag", {{"MRUName0", "a"}, {"MRUUrl0", "0"}, {"MRUName1", "b"}, {"MRUUrl1", "yes"}}, 1},
        {"a name over 255 bytes", {{"MRUName0", QString(256, 'n')}, {"MRUUrl0", "0"}}, 0},
        {"a gap stops the load", {{"MRUName0", "a"}, {"MRUUrl0", "0"}, {"MRUName2", "c"}, {"MRUUrl2", "1"}}, 1},
        {"flag any non-zero number", {{"MRUName0", "a"}, {"MRUUrl0", "4"}}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The INI file is removed so each case starts from only its own values.
        QFile::remove(registry.file());
        for (const auto& [name, value] : c.values)
            registry.write(key, name, value);
        RecentList list;
        // The entry added before load is not counted afterwards, so load replaces the list's
        // contents; the over-long name case therefore ends with 0.
        list.add(false, "kept?");
        list.load(registry);
        EXPECT_EQ(list.count(), c.count);
    }
    // Any non-zero number reads as a URL flag, not just "1".
    RecentList list;
    QFile::remove(registry.file());
    registry.write(key, "MRUName0", "a");
    registry.write(key, "MRUUrl0", "4");
    list.load(registry);
    EXPECT_TRUE(list.at(0).isUrl);
}

// Save writes only the indexes it has entries for. One entry overwrites index 0 and leaves old1 at
// index 1. Twelve adds keep n11 down to n2, so index 9 holds n2 and index 10 is never written.
TEST_F(RecentListTest, SaveLeavesHigherIndexesAndNeverWritesPastTen)
{
    for (int i = 0; i < 10; ++i) {
        registry.write(key, QStringLiteral("MRUName%1").arg(i), QStringLiteral("old%1").arg(i));
        registry.write(key, QStringLiteral("MRUUrl%1").arg(i), "0");
    }
    RecentList list;
    list.add(false, "new");
    list.save(registry);
    EXPECT_EQ(registry.read(key, "MRUName0"), QString("new"));
    EXPECT_EQ(registry.read(key, "MRUName1"), QString("old1"));
    RecentList full;
    for (int i = 0; i < 12; ++i)
        full.add(false, QStringLiteral("n%1").arg(i));
    full.save(registry);
    EXPECT_FALSE(registry.read(key, "MRUName10"));
    EXPECT_EQ(registry.read(key, "MRUName9"), QString("n2"));
}

// Unlike the recent list, the newest URL is at the back. After twelve adds u0 and u1 are gone.
// Re-adding u5 moves it to the back, once. "U5" counts as a new URL because the comparison is
// case-sensitive, so it pushes out u2 and u3 becomes the front.
TEST(UrlHistory, NewestLastAtMostTen)
{
    UrlHistory h;
    for (int i = 0; i < 12; ++i)
        h.add(QStringLiteral("u%1").arg(i));
    ASSERT_EQ(h.urls().size(), 10u);
    EXPECT_EQ(h.urls().front(), "u2");
    EXPECT_EQ(h.urls().back(), "u11");
    h.add("u5");
    EXPECT_EQ(h.urls().size(), 10u);
    EXPECT_EQ(h.urls().back(), "u5");
    EXPECT_EQ(std::count(h.urls().begin(), h.urls().end(), QString("u5")), 1);
    h.add("U5");   // case matters
    EXPECT_EQ(h.urls().back(), "U5");
    EXPECT_EQ(h.urls().front(), "u3");
}

using Ev = MouseStepper::Event;

// step returns an event of position and kind: 0 move, 1 press, 2 release. Once an event has gone,
// the same key state is held back until the next timer call, but a change of key state always
// goes. The stepper starts as if a move had just been taken, so the first step returns nothing
// until timer runs.
TEST(MouseStep, DebounceWithinOneTimerStep)
{
    MouseStepper m;
    EXPECT_EQ(m.step(9, 10, 0), std::nullopt);   // at start: as if a move had just been taken
    m.timer();
    EXPECT_EQ(m.step(10, 10, 0), (Ev{10, 10, 0}));
    EXPECT_EQ(m.step(11, 10, 0), std::nullopt);   // same key state within 100 ms
    EXPECT_EQ(m.step(12, 10, MouseStepper::LeftButton), (Ev{12, 10, 1}));   // a change always goes
    EXPECT_EQ(m.step(13, 10, MouseStepper::LeftButton), std::nullopt);
    m.timer();
    EXPECT_EQ(m.step(14, 10, MouseStepper::LeftButton), (Ev{14, 10, 1}));   // dragging presses again
    EXPECT_EQ(m.step(14, 10, 0), (Ev{14, 10, 2}));   // release
    m.timer();
    EXPECT_EQ(m.step(15, 10, MouseStepper::Shift), (Ev{15, 10, 0}));   // no left bit before: a move
}

// Each timer call stands for 100 ms. A held left button gives nothing for calls 1 to 4 and then a
// press at the held position on each call from 5 to 10, six in all.
TEST(MouseStep, HeldButtonRepeatsFromHalfASecond)
{
    MouseStepper m;
    ASSERT_EQ(m.step(100, 200, MouseStepper::LeftButton), (Ev{100, 200, 1}));
    int presses = 0;
    for (int step = 1; step <= 10; ++step) {
        const auto e = m.timer();
        if (step < 5) {
            EXPECT_EQ(e, std::nullopt) << step;
        } else {
            ASSERT_TRUE(e) << step;
            EXPECT_EQ(*e, (Ev{100, 200, 1}));
            ++presses;
        }
    }
    EXPECT_EQ(presses, 6);   // 500 .. 1000 ms
    // After the release, the fifth timer call repeats the last position as a move.
    EXPECT_EQ(m.step(100, 200, 0), (Ev{100, 200, 2}));
    for (int step = 1; step <= 5; ++step) {
        const auto e = m.timer();
        if (step == 5) {
            EXPECT_EQ(e, (Ev{100, 200, 0}));   // a released button repeats as a move
        }
    }
}

// infoDue turns true on every eleventh call and false on the others.
TEST(MouseStep, MovieInfoEveryEleventhStep)
{
    MouseStepper m;
    std::vector<int> due;
    for (int step = 1; step <= 33; ++step)
        if (m.infoDue())
            due.push_back(step);
    EXPECT_EQ(due, (std::vector<int>{11, 22, 33}));
}

// Rectangles are left, top, right, bottom, and the smallest size is 349 by 149. The edge being
// dragged moves to reach it while the opposite edge stays. For example, left 100 and right 300
// dragged by the left edge gives left 300 - 349 = -49. Sizes at or above the limit pass unchanged.
TEST(Sizing, StopsAt349By149AndTheDraggedEdgeGives)
{
    struct Case { SizingRect in; int edge; SizingRect out; };
    const Case cases[] = {
        {{100, 100, 300, 400}, 2, {100, 100, 449, 400}},     // right edge: the right moves
        {{100, 100, 300, 400}, 1, {-49, 100, 300, 400}},     // left edge: the right stays
        {{100, 100, 300, 200}, 4, {-49, 51, 300, 200}},      // top-left: both
        {{100, 100, 300, 200}, 8, {100, 100, 449, 249}},
        {{100, 100, 300, 200}, 5, {100, 51, 449, 200}},
        {{100, 100, 300, 200}, 7, {-49, 100, 300, 249}},
        {{0, 0, 350, 150}, 2, {0, 0, 350, 150}},             // at the limit: unchanged
        {{0, 0, 349, 149}, 8, {0, 0, 349, 149}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(limitSizing(c.in, c.edge), c.out) << c.edge;
}

TEST(Resources, ProgramTableAndCurrentModule)
{
    // The program's own built-in table, which is used whenever no other module is set.
    const ResourceModule& p = programModule();
    EXPECT_EQ(p.string(103), "vistrel Player");
    EXPECT_EQ(p.string(141), "Cannot open");
    EXPECT_EQ(p.string(145), "Error");
    ASSERT_TRUE(p.dialog(res::IDD_ABOUT));
    EXPECT_EQ(p.dialog(res::IDD_ABOUT)->title, "Info");
    EXPECT_EQ(p.dialog(res::IDD_ABOUT)->texts.at(1101), "Version 2.12 build 3");
    for (int id : {103, 170, 172, 176, 177})
        EXPECT_TRUE(p.dialog(id)) << id;
    ASSERT_TRUE(p.menu(109));
    ASSERT_EQ(p.menu(109)->items.size(), 4u);
    ASSERT_TRUE(p.menu(171));
    EXPECT_EQ(p.menu(171)->items.front().items.size(), 7u);   // five zooms, a separator, fullscreen
    ASSERT_TRUE(p.accelerator(109));

    // While another module is set, CResString reads only from it: texts over 255 characters are
    // cut to the buffer's 255, and an id it lacks gives an empty text even if the program's table
    // has it. Setting nullptr returns to the program's table.
    ResourceModule other;
    other.strings[141] = QString::fromUtf8("无法打开");
    other.strings[145] = QString(300, QLatin1Char('e'));
    setResourceModule(&other);
    EXPECT_STREQ(CResString(141).getText(), "无法打开");
    EXPECT_EQ(CResString(145).text().size(), 255);   // the text buffer's size
    EXPECT_STREQ(CResString(103).getText(), "");      // absent: empty
    setResourceModule(nullptr);
    EXPECT_STREQ(CResString(103).getText(), "vistrel Player");
}

} // namespace

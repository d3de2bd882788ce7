// The shell with its real windows on the offscreen platform: menus, commands, the command
// line, the recent list and its settings file, Open URL, fullscreen, mouse hold-repeat, drops
// and teardown. Message boxes and file dialogs are scripted.
#include "AppTestHelpers.h"

#include "platform/system/Registry.h"
#include "player/app/CPlayerCtrl.h"
#include "player/app/PlayerShell.h"
#include "player/app/ResourceModule.h"
#include "player/engine/CPlayerEngine.h"
#include "player/media/CSpinLock.h"
#include "player/ui/CButton.h"
#include "tests/fakes/Fakes.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QScreen>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <mutex>

namespace {

using namespace res;

// Drives the real PlayerShell with its real windows and scripts every outside answer: `prompter`
// records message boxes, `files` answers file dialogs from a queue, and `answerDialog` decides
// each modal dialog the shell runs. Each test calls make() once, or once per table row, to build
// and initialise a fresh shell over an INI registry inside the temporary folder. The helpers then
// read the shell's recent list, its File menu and the engine's video position to check what
// commands, the command line, drops, timer steps and mouse steps have done. TearDown drops the
// shell at the end of each test.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // Resetting here ends the shell explicitly at the end of each test, before the fixture's own
    // members are destroyed.
    void TearDown() override { shell.reset(); }

    // Replaces any earlier shell, so a table can call this once per row and start each row from a
    // fresh initInstance().
    PlayerShell& make()
    {
        shell = std::make_unique<PlayerShell>(PlayerServices{registry, prompter, files});
        // The lambda reads `answerDialog` when a dialog runs, not when the shell is made, so a
        // test may set it after make(); while it is empty every dialog counts as Rejected.
        shell->runDialog = [this](QDialog& d) { return answerDialog ? answerDialog(d) : int(QDialog::Rejected); };
        EXPECT_TRUE(shell->initInstance());
        return *shell;
    }
    // A copy of a fixture under a name of the test's choice.
    QString copy(const char* fixture, const QString& name)
    {
        const QString path = dir.filePath(name);
        // QFile::copy does not overwrite an existing file, so the old copy is removed first and
        // the same name can be reused within one test.
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(QString::fromStdString(apptest::media(fixture)), path));
        return path;
    }
    QStringList recentNames() const
    {
        QStringList out;
        for (const auto& e : shell->recent().entries())
            out << e.name;
        return out;
    }
    QStringList recentMenuTexts() const
    {
        QStringList out;
        // Takes the first menu-bar action as the File menu, whose recent entries carry their
        // command id in the action data.
        QMenu* file = shell->menuBar()->actions().first()->menu();
        bool after = false;
        for (QAction* a : file->actions()) {
            const int id = a->data().toInt();
            // Only ids in the recent range count, separators excluded, so the result lists the
            // recent menu entries in menu order.
            if (id >= IDM_MRU_FIRST && id <= IDM_MRU_LAST && !a->isSeparator()) {
                out << a->text();
                after = true;
            }
        }
        (void)after;
        return out;
    }
    QStringList errors() const
    {
        QStringList out;
        for (const auto& s : prompter.shown) {
            // Each prompt the shell showed must be an error box; the texts come back in the order
            // they were shown.
            EXPECT_EQ(s.title, "Error");
            out << s.text;
        }
        return out;
    }
    int videoPosition()
    {
        // The engine position is read only under the controller's lock.
        std::lock_guard<CSpinLock> g(shell->controller()->lock());
        return shell->controller()->engine()->getVideoPosition();
    }

    QTemporaryDir dir;
    // `dir` is declared before `registry`, so it is already constructed when its path is used
    // here.
    sys::IniRegistry registry = sys::IniRegistry::atFile(dir.filePath("vistrelPlayer.ini"));
    fakes::ScriptedPrompter prompter;
    fakes::ScriptedFileChooser files;
    // Left empty, every dialog is rejected (see make()).
    std::function<int(QDialog&)> answerDialog;
    std::unique_ptr<PlayerShell> shell;
};

TEST_F(ShellTest, WindowsAndMenus)
{
    PlayerShell& s = make();
    QWidget* main = s.mainWindow();
    EXPECT_EQ(main->windowTitle(), "vistrel Player");
    EXPECT_EQ(main->size(), QSize(500, 500));
    EXPECT_EQ(main->minimumSize(), QSize(349, 149));
    EXPECT_FALSE(main->windowFlags() & Qt::WindowMaximizeButtonHint);
    // A resize below the minimum size is clamped back to 349 by 149.
    main->resize(100, 100);
    EXPECT_GE(main->width(), 349);
    EXPECT_GE(main->height(), 149);
    EXPECT_FALSE(s.fullscreenView()->isVisible());
    // The fullscreen view already covers the primary screen while hidden.
    EXPECT_EQ(s.fullscreenView()->geometry(), QGuiApplication::primaryScreen()->geometry());

    QStringList bar;
    for (QAction* a : s.menuBar()->actions())
        bar << a->text();
    EXPECT_EQ(bar, (QStringList{"&File", "&View", "&Options", "&Help"}));
    // Every command of the menu bar is there, two of them hidden but still handled.
    for (int id : {IDM_OPEN, IDM_OPENURL, IDM_MOVIEINFO, IDM_EXIT, IDM_ZOOM25, IDM_ZOOM400, IDM_FULLSCREEN,
                   IDM_REPEAT, IDM_DIRECTX, IDM_PF_AUTO, IDM_PF_NONE, IDM_NETOPTIONS, IDM_ABOUT})
        EXPECT_FALSE(s.actions(id).empty()) << id;
    // These two commands have exactly one action each, hidden, yet command() still handles them
    // below.
    for (int id : {IDM_BACKGROUND, IDM_SAVESTREAM}) {
        ASSERT_EQ(s.actions(id).size(), 1u) << id;
        EXPECT_FALSE(s.actions(id).front()->isVisible()) << id;
    }
    // The background command asks the file chooser for a bitmap, which is recorded as the only
    // request so far.
    EXPECT_TRUE(s.command(IDM_BACKGROUND));
    ASSERT_EQ(files.requests.size(), 1u);
    EXPECT_EQ(files.requests[0].filters.front().description, "Windows Bitmap (*.bmp)");
    EXPECT_TRUE(s.command(IDM_SAVESTREAM));
    EXPECT_TRUE(s.command(IDM_NETOPTIONS));
    // An id no action carries is reported as not handled.
    EXPECT_FALSE(s.command(4242));
    // The popup carries the zooms and fullscreen.
    ASSERT_TRUE(s.popupMenu());
    EXPECT_EQ(s.popupMenu()->actions().size(), 7);

    // Check marks follow the engine.
    EXPECT_TRUE(s.actions(IDM_PF_AUTO).front()->isChecked());
    // Post-filter choices act as one group: picking dering unchecks the four others.
    s.command(IDM_PF_DERING);
    for (int id : {IDM_PF_AUTO, IDM_PF_DEBLOCK, IDM_PF_BOTH, IDM_PF_NONE})
        EXPECT_FALSE(s.actions(id).front()->isChecked()) << id;
    EXPECT_TRUE(s.actions(IDM_PF_DERING).front()->isChecked());
    EXPECT_TRUE(s.actions(IDM_DIRECTX).front()->isChecked());
    s.command(IDM_DIRECTX);
    EXPECT_FALSE(s.actions(IDM_DIRECTX).front()->isChecked());
    s.command(IDM_REPEAT);
    EXPECT_TRUE(s.actions(IDM_REPEAT).front()->isChecked());
    // The lock is held until the end of the test, over the three engine reads below.
    std::lock_guard<CSpinLock> g(s.controller()->lock());
    EXPECT_EQ(s.controller()->engine()->repeat, 1);
    EXPECT_EQ(s.controller()->engine()->getPostFilter(), 2);
    EXPECT_EQ(s.controller()->engine()->getDirectX(), 0);
}

TEST_F(ShellTest, OpenDialogOffersTheFiveFilters)
{
    PlayerShell& s = make();
    const QString clip = copy("mp4v_aac.mp4", "clip.mp4");
    // The scripted answer picks the copied clip with filter index 0.
    files.answers.push_back(forms::FileChooser::Result{{clip}, 0});
    s.command(IDM_OPEN);
    ASSERT_EQ(files.requests.size(), 1u);
    const auto& f = files.requests[0].filters;
    ASSERT_EQ(f.size(), 5u);
    EXPECT_EQ(f[0].description, "All Files (*.mp4;*.3gp;*.sdp;*.yuv)");
    // The patterns of the first filter come in a different order than its description lists them.
    EXPECT_EQ(f[0].patterns, (QStringList{"*.mp4", "*.sdp", "*.yuv", "*.3gp"}));
    EXPECT_EQ(f[3].patterns, (QStringList{"*.yuv", "*.raw"}));
    EXPECT_EQ(files.requests[0].filterIndex, 0);
    EXPECT_EQ(s.title(), clip);
    EXPECT_EQ(recentNames(), QStringList{clip});
    EXPECT_TRUE(s.controller()->isPlaying());
}

TEST_F(ShellTest, CommandLineTable)
{
    const QString clip = copy("mp4v_aac.mp4", "clip.mp4");
    const QString cjk = copy("mp4v_aac.mp4", QString::fromUtf8("中文 \"片\".mp4"));
    struct Case {
        const char* what;
        QStringList args;
        // The expected error text is the arguments joined by blanks, e.g. {clip, "-zoom", "200"}
        // gives "Cannot open <clip> -zoom 200".
        QString opened;   // empty: an error about `failed`
        QString failed;
        bool url = false;
        bool fullscreen = false;
    };
    const Case cases[] = {
        {"a file", {clip}, clip, {}},
        {"zoom 0 then a file", {"-zoom", "0", clip}, clip, {}, false, true},
        {"options after the name", {clip, "-zoom", "200"}, {}, clip + " -zoom 200"},
        {"a quote inside stays", {"-zoom", "50", "\"" + clip}, {}, "\"" + clip},
        {"CJK, blanks and quotes", {cjk}, cjk, {}},
        {"a stream nobody serves", {"rtsp://127.0.0.1:1/x"}, {}, "rtsp://127.0.0.1:1/x"},
        {"a missing SDP file", {dir.filePath("none.sdp")}, {}, dir.filePath("none.sdp")},
        {"upper-case YUV is a file for the factory", {dir.filePath("a.YUV")}, {}, dir.filePath("a.YUV")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts without a settings file and without earlier prompts, so no recent entry
        // or error carries over from the row before.
        QFile::remove(registry.file());
        prompter.shown.clear();
        PlayerShell& s = make();
        s.runCommandLine(c.args);
        // Waits until the shell no longer reports an open in progress before checking errors,
        // title and the recent list.
        ASSERT_TRUE(apptest::processUntil([&] { return !s.isOpening(); }));
        if (c.opened.isEmpty()) {
            EXPECT_EQ(errors(), QStringList{"Cannot open " + c.failed});
            EXPECT_TRUE(recentNames().isEmpty());
            EXPECT_EQ(s.title(), "vistrel Player");
        } else {
            EXPECT_TRUE(errors().isEmpty());
            ASSERT_EQ(s.recent().count(), 1);
            EXPECT_EQ(s.recent().at(0), (RecentList::Entry{c.url, c.opened}));
            EXPECT_EQ(s.title(), c.opened);
        }
        // Only "zoom 0 then a file" expects fullscreen; the menu check mark must agree with the
        // controller.
        EXPECT_EQ(s.controller()->isFullscreen(), c.fullscreen);
        EXPECT_EQ(s.actions(IDM_FULLSCREEN).front()->isChecked(), c.fullscreen);
        // Ends this row's shell before the next row removes the settings file.
        shell.reset();
    }
}

TEST_F(ShellTest, RecentListTable)
{
    // Registry with index 0 complete and index 1 without its flag: one entry.
    const QString key = RecentList::registryKey();
    const QString first = copy("mp4v_aac.mp4", "first.mp4");
    // Index 0 has both name and flag; index 1 has only a name, so the loaded list holds one entry.
    registry.write(key, "MRUName0", first);
    registry.write(key, "MRUUrl0", "0");
    registry.write(key, "MRUName1", dir.filePath("half.mp4"));
    PlayerShell& s = make();
    EXPECT_EQ(recentNames(), QStringList{first});
    EXPECT_EQ(recentMenuTexts(), QStringList{first});

    // Eleven more distinct names: ten kept, newest first.
    QStringList opened;
    // With `first` that makes twelve distinct names; the newest ten, c11 down to c2, remain, and
    // `first` and c1 drop out.
    for (int i = 1; i <= 11; ++i) {
        const QString name = copy("mp4v_aac.mp4", QStringLiteral("c%1.mp4").arg(i));
        s.openMediaPath(name);
        opened.prepend(name);
    }
    EXPECT_EQ(recentNames(), opened.mid(0, 10));
    EXPECT_EQ(recentMenuTexts(), opened.mid(0, 10));

    // Reopening the third moves it to the top without a duplicate.
    s.command(IDM_MRU_FIRST + 2);
    EXPECT_EQ(recentNames().first(), opened[2]);
    EXPECT_EQ(recentNames().count(opened[2]), 1);
    EXPECT_EQ(s.title(), opened[2]);

    // An entry that no longer opens shows the error and stays.
    QFile::remove(opened[5]);
    // The index is looked up again because reopening c9 has moved the entries.
    const int at = static_cast<int>(recentNames().indexOf(opened[5]));
    s.command(IDM_MRU_FIRST + at);
    EXPECT_EQ(errors(), QStringList{"Cannot open " + opened[5]});
    EXPECT_EQ(recentNames().indexOf(opened[5]), at);

    // A menu rebuild (as a language switch makes) shows the list of this run, not the registry's.
    const QStringList before = recentNames();
    // The rebuilt menu still matches the in-memory list, including the entry whose file was
    // removed.
    s.rebuildMenus();
    EXPECT_EQ(recentNames(), before);
    EXPECT_EQ(recentMenuTexts(), before);

    // Teardown saves every entry once; later calls change nothing.
    s.teardown();
    s.teardown();
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(registry.read(key, QStringLiteral("MRUName%1").arg(i)), before[i]) << i;
    // Only ten names are written, so an eleventh key reads as absent.
    EXPECT_FALSE(registry.read(key, "MRUName10"));
    // After teardown the shell handles no command, not even Open.
    EXPECT_FALSE(s.command(IDM_OPEN));
}

TEST_F(ShellTest, OpenUrlTable)
{
    PlayerShell& s = make();
    QStringList shownItems;
    QString typed;
    // The scripted dialog records the combo items and edit text it was shown, then types `typed`
    // and accepts.
    answerDialog = [&](QDialog& d) {
        auto* combo = d.findChild<QComboBox*>("url");
        EXPECT_TRUE(combo);
        shownItems.clear();
        for (int i = 0; i < combo->count(); ++i)
            shownItems << combo->itemText(i);
        shownItems << "edit:" + combo->currentText();
        combo->setEditText(typed);
        return int(QDialog::Accepted);
    };
    struct Case {
        const char* what;
        QString url;
        bool inHistory;
    };
    // Every row fails to open; all but the empty address enter the URL history.
    const Case cases[] = {
        {"empty", "", false},
        {"control character", "rtsp://h/a\tb", true},
        {"too long", "rtsp://h/" + QString(300, 'x'), true},
        {"bad port", "rtsp://127.0.0.1:99999/x", true},
        {"port zero", "rtsp://127.0.0.1:0/x", true},
        {"no host", "rtsp:///x", true},
        {"nobody answers", "rtsp://127.0.0.1:1/x", true},
        {"not a stream", "http://127.0.0.1:1/a.mp4", true},
    };
    QStringList history;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompter.shown.clear();
        typed = c.url;
        s.command(IDM_OPENURL);
        ASSERT_TRUE(apptest::processUntil([&] { return !s.isOpening(); }));
        EXPECT_EQ(errors(), QStringList{"Cannot open " + c.url});
        if (c.inHistory)
            history.prepend(c.url);
        // A failed URL never enters the recent list.
        EXPECT_TRUE(s.recent().entries().empty());
    }
    // Reopened, the dialog lists the history newest first, unsorted, the newest in the edit.
    typed = "rtsp://127.0.0.1:99999/x";
    s.command(IDM_OPENURL);
    QStringList expected = history;
    expected << "edit:" + history.first();
    EXPECT_EQ(shownItems, expected);
    // Choosing an old one again moves it to the newest.
    s.command(IDM_OPENURL);
    EXPECT_EQ(shownItems.first(), "rtsp://127.0.0.1:99999/x");
    EXPECT_EQ(shownItems.count("rtsp://127.0.0.1:99999/x"), 1);
    // Cancel opens nothing.
    prompter.shown.clear();
    answerDialog = [](QDialog&) { return int(QDialog::Rejected); };
    // A rejected dialog opens nothing, so no error box appears.
    s.command(IDM_OPENURL);
    EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(ShellTest, HeldStepButtonRepeatsEveryTimerStep)
{
    PlayerShell& s = make();
    s.openMediaPath(copy("mp4v_aac.mp4", "clip.mp4"));
    CPlayerCtrl* ctrl = s.controller();
    int x, y;
    ctrl->button(CPlayerCtrl::Stop)->getAbsolutePosition(x, y);
    // A timer step before each press lets the shell take in the state before the button goes down.
    s.timerStep();
    s.mouseStep(x + 5, y + 5, MouseStepper::LeftButton);
    s.mouseStep(x + 5, y + 5, 0);
    ASSERT_FALSE(ctrl->isPlaying());
    const int start = videoPosition();
    ctrl->button(CPlayerCtrl::StepForward)->getAbsolutePosition(x, y);
    s.timerStep();
    s.mouseStep(x + 10, y + 10, MouseStepper::LeftButton);
    // Pressing step-forward steps once at once, by 40.
    EXPECT_EQ(videoPosition(), start + 40);
    for (int i = 1; i <= 4; ++i)
        s.timerStep();
    // Timer steps 1 to 4 add nothing: repeating starts only after the first half second.
    EXPECT_EQ(videoPosition(), start + 40);   // still within the first half second
    for (int i = 5; i <= 10; ++i)
        s.timerStep();
    // Steps 5 to 10 repeat six times, so with the first press the position is 1 + 6 = 7 steps of
    // 40 ahead.
    EXPECT_EQ(videoPosition(), start + 7 * 40);
    s.mouseStep(x + 10, y + 10, 0);
    for (int i = 0; i < 10; ++i)
        s.timerStep();
    // After release, ten more timer steps move nothing.
    EXPECT_EQ(videoPosition(), start + 7 * 40);
}

TEST_F(ShellTest, FullscreenEscapeAndZoom)
{
    PlayerShell& s = make();
    s.openMediaPath(copy("mp4v_aac.mp4", "clip.mp4"));
    s.command(IDM_FULLSCREEN);
    ASSERT_TRUE(s.controller()->isFullscreen());
    EXPECT_TRUE(s.fullscreenView()->isVisible());
    EXPECT_FALSE(s.mainWindow()->isVisible());
    EXPECT_EQ(s.fullscreenView()->geometry(), QGuiApplication::primaryScreen()->geometry());
    for (QAction* a : s.actions(IDM_FULLSCREEN))
        EXPECT_TRUE(a->isChecked());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Escape sent to the fullscreen view leaves fullscreen, shows the main window and clears every
    // fullscreen check mark.
    QApplication::sendEvent(s.fullscreenView(), &escape);
    EXPECT_FALSE(s.controller()->isFullscreen());
    EXPECT_TRUE(s.mainWindow()->isVisible());
    for (QAction* a : s.actions(IDM_FULLSCREEN))
        EXPECT_FALSE(a->isChecked());
    // Escape in the window does nothing; 200 % from fullscreen leaves it and zooms.
    s.command(IDM_FULLSCREEN);
    // Choosing 200 % while in fullscreen first leaves fullscreen, then zooms the main view.
    s.command(IDM_ZOOM200);
    EXPECT_FALSE(s.controller()->isFullscreen());
    EXPECT_EQ(s.mainView()->size(), QSize(32 + 352, 85 + 288));
    // Closing the fullscreen window is not closing the program.
    s.command(IDM_FULLSCREEN);
    // Closing the fullscreen window only leaves fullscreen; the shell is not torn down.
    s.fullscreenView()->close();
    EXPECT_FALSE(s.isTornDown());
    EXPECT_FALSE(s.controller()->isFullscreen());
}

TEST_F(ShellTest, AboutBox)
{
    PlayerShell& s = make();
    QString title;
    QStringList texts;
    answerDialog = [&](QDialog& d) {
        title = d.windowTitle();
        for (QLabel* l : d.findChildren<QLabel*>())
            texts << l->text();
        return int(QDialog::Accepted);
    };
    EXPECT_TRUE(s.command(IDM_ABOUT));
    EXPECT_EQ(title, "Info");
    // The version label is among the dialog's labels.
    EXPECT_TRUE(texts.contains("Version 2.12 build 3"));
}

TEST_F(ShellTest, RawYuvOpensWithTheSettingsButNeverEntersTheList)
{
    PlayerShell& s = make();
    // Only the dialog named "172" is accepted, so its start values are used; any other dialog is
    // rejected.
    answerDialog = [](QDialog& d) { return d.objectName() == "172" ? int(QDialog::Accepted) : int(QDialog::Rejected); };
    // Three CIF pictures, planar 4:2:0: the settings' values at start.
    const QString path = dir.filePath("cif.yuv");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // One 4:2:0 CIF picture is 352 × 288 × 3 / 2 = 152064 bytes; three of them make 456192 bytes.
    f.write(QByteArray(352 * 288 * 3 / 2 * 3, char(0x60)));
    f.close();
    s.openMediaPath(path);
    // No prompt and no recent entry: a raw file opens through the dialog but is never listed.
    EXPECT_TRUE(prompter.shown.empty());
    EXPECT_EQ(s.title(), path);
    EXPECT_TRUE(s.recent().entries().empty());
    EXPECT_TRUE(s.controller()->isPlaying());
    EXPECT_EQ(s.mainView()->size(), QSize(32 + 352, 85 + 288));
}

TEST_F(ShellTest, DropOpensTheFirstLocalFile)
{
    PlayerShell& s = make();
    const QString a = copy("mp4v_aac.mp4", "a.mp4"), b = copy("mp4v_aac.mp4", "b.mp4");
    // The http address is skipped and the first local file, `a`, opens; `b` is ignored.
    s.dropFiles({QUrl("http://example.invalid/x.mp4"), QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
    EXPECT_EQ(recentNames(), QStringList{a});
    EXPECT_EQ(s.title(), a);
    // A drop holding no local file opens nothing and leaves the list unchanged.
    s.dropFiles({QUrl("http://example.invalid/x.mp4")});
    EXPECT_EQ(recentNames(), QStringList{a});
}

TEST_F(ShellTest, ClosingTheMainWindowTearsDownOnce)
{
    PlayerShell& s = make();
    s.openMediaPath(copy("mp4v_aac.mp4", "clip.mp4"));
    int finished = 0;
    // Counts how often the shell reports that it has finished, expecting exit code 0 each time.
    QObject::connect(&s, &PlayerShell::finished, [&](int code) {
        EXPECT_EQ(code, 0);
        ++finished;
    });
    s.mainWindow()->close();
    // Closing the main window tears down the shell and drops its controller.
    EXPECT_TRUE(s.isTornDown());
    EXPECT_EQ(s.controller(), nullptr);
    // A second teardown and closing the fullscreen view must not report finishing again.
    s.teardown();
    s.fullscreenView()->close();
    EXPECT_EQ(finished, 1);
    // Teardown has saved the recent list, so the clip is under MRUName0.
    EXPECT_TRUE(registry.read(RecentList::registryKey(), "MRUName0"));
    // Input after the end reaches nothing.
    s.timerStep();
    s.mouseStep(10, 10, 1);
    s.setZoom(0);
}

} // namespace

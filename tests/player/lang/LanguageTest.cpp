// Language libraries: the scan of the program's folder, the stored choice, switching and the
// menus it rebuilds, the checks on a library's table, and the Simplified Chinese library.
#include "LangTestHelpers.h"

#include "player/app/CMovieInfo.h"
#include "player/app/CPlayerCtrl.h"
#include "player/app/LanguageLibrary.h"
#include "player/app/ResourceModule.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>

namespace {

using namespace res;
using langtest::place;

// Each file is copied from a built library or, with a null library, written as plain text;
// expected lists "file=display" in scan order.
struct ScanCase {
    const char* what;
    std::vector<std::pair<const char*, QString>> files;   // library (null: a text file), name
    QStringList expected;                                 // "file=display" per entry
};

// Flattens a scan into strings, so a whole list compares in one EXPECT_EQ.
QStringList describe(const std::vector<LanguageEntry>& list)
{
    QStringList out;
    for (const LanguageEntry& e : list)
        out << e.file + QLatin1Char('=') + e.display;
    return out;
}

TEST(LanguageScan, Table)
{
    // Eleven copies are named a to k, but the expected list stops at ten entries: English and the
    // first nine libraries by name.
    std::vector<std::pair<const char*, QString>> eleven;
    QStringList tenEntries = {"application=English"};
    for (char c = 'a'; c <= 'k'; ++c) {
        const QString name = QStringLiteral("vistrelPlayer_%1.so").arg(QLatin1Char(c));
        eleven.push_back({TEST_LANG_FULL, name});
        if (tenEntries.size() < 10)
            tenEntries << name + QStringLiteral("=Testisch");
    }
    // A folder with no usable library gives an empty list, not even English. Names match without
    // regard to case, but only in the exact prefix-and-.so form, and the result is sorted by file
    // name. Broken tables are skipped and do not count toward the ten.
    const ScanCase cases[] = {
        {"no library", {}, {}},
        {"one library", {{TEST_LANG_FULL, "vistrelPlayer_test.so"}},
         {"application=English", "vistrelPlayer_test.so=Testisch"}},
        {"one without string 2000", {{TEST_LANG_NONAME, "vistrelPlayer_x.so"}}, {}},
        {"a file that is not a library", {{nullptr, "vistrelPlayer_junk.so"}}, {}},
        {"upper-case name", {{TEST_LANG_FULL, "VISTRELPLAYER_TEST.SO"}},
         {"application=English", "VISTRELPLAYER_TEST.SO=Testisch"}},
        {"other names are not looked at", {{TEST_LANG_FULL, "vistrelPlayer.so"}, {TEST_LANG_FULL, "libtest.so"},
                                            {TEST_LANG_FULL, "vistrelPlayer_a.so.1"}}, {}},
        {"sorted by name", {{TEST_LANG_SECOND, "vistrelPlayer_b.so"}, {TEST_LANG_FULL, "vistrelPlayer_a.so"}},
         {"application=English", "vistrelPlayer_a.so=Testisch", "vistrelPlayer_b.so=Zweite"}},
        {"eleven libraries", eleven, tenEntries},
        {"broken tables are skipped, uncounted",
         {{TEST_LANG_BADABI, "vistrelPlayer_1.so"}, {TEST_LANG_LONGSTR, "vistrelPlayer_2.so"},
          {TEST_LANG_DUPID, "vistrelPlayer_3.so"}, {TEST_LANG_BADUTF8, "vistrelPlayer_4.so"},
          {TEST_LANG_NOENTRY, "vistrelPlayer_5.so"}, {TEST_LANG_FULL, "vistrelPlayer_6.so"}},
         {"application=English", "vistrelPlayer_6.so=Testisch"}},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new temporary folder for each case, so no file from an earlier case is scanned.
        QTemporaryDir dir;
        for (const auto& [library, name] : c.files) {
            if (library) {
                place(library, dir, name);
            } else {
                QFile f(dir.filePath(name));
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write("not a library at all\n");
            }
        }
        const std::vector<LanguageEntry> list = scanLanguageFolder(dir.path());
        EXPECT_EQ(describe(list), c.expected);
        if (!list.empty()) {
            EXPECT_EQ(list[0].module, nullptr);   // the program's own table, never a file
            for (size_t i = 1; i < list.size(); ++i)
                EXPECT_NE(list[i].module, nullptr);
        }
    }
}

TEST(LanguageTable, ChecksEveryField)
{
    // The menu rows are menu id, level, command id and text: level 0 opens a top popup, deeper
    // levels nest under the popup above them, and a null text is a separator. So &A holds x, a
    // separator and Sub, which in turn holds y, and &B holds z.
    const VistrelLangString goodStrings[] = {{2000, "Gut"}, {150, "Sprache"}};
    const VistrelLangMenuItem menu[] = {{109, 0, 0, "&A"}, {109, 1, 1, "x"}, {109, 1, 0, nullptr},
                                        {109, 1, 0, "Sub"}, {109, 2, 2, "y"}, {109, 0, 0, "&B"}, {109, 1, 3, "z"}};
    // The table fields are the ABI number, then strings, menu rows, accelerators and dialog texts,
    // each an array followed by its count.
    VistrelLangTable good = {VISTREL_LANGUAGE_ABI, goodStrings, 2, menu, 7, nullptr, 0, nullptr, 0};
    auto module = moduleFromTable(&good);
    ASSERT_TRUE(module);
    const ResourceMenu* bar = module->menu(109);
    ASSERT_TRUE(bar);
    ASSERT_EQ(bar->items.size(), 2u);
    ASSERT_EQ(bar->items[0].items.size(), 3u);
    EXPECT_TRUE(bar->items[0].items[1].isSeparator());
    EXPECT_EQ(bar->items[0].items[2].items.at(0).id, 2);
    EXPECT_EQ(bar->items[1].items.at(0).text, "z");
    // No accelerator rows were given, so menu 109 has no accelerator table.
    EXPECT_EQ(module->accelerator(109), nullptr);

    const VistrelLangMenuItem skipsLevel[] = {{109, 0, 0, "&A"}, {109, 2, 1, "x"}};
    const VistrelLangMenuItem emptyPopup[] = {{109, 0, 0, "&A"}, {109, 0, 0, "&B"}, {109, 1, 1, "x"}};
    const VistrelLangMenuItem twice[] = {{109, 0, 0, "&A"}, {109, 1, 1, "x"}, {109, 1, 1, "y"}};
    // The accelerator rows give a table id, key, modifier and command.
    const VistrelLangAccel badKey[] = {{109, 0x1b, 0, 104}};
    const VistrelLangAccel badModifier[] = {{109, 'A', 0x10000000, 104}};
    const VistrelLangDialogText dupDialog[] = {{176, 1, "a"}, {176, 1, "b"}};
    // 255 characters are accepted and 256 refused, which pins the limit between them.
    const std::string longText(256, 'x'), longestText(255, 'x');
    const VistrelLangString longString[] = {{2000, longText.c_str()}};
    const VistrelLangString longestString[] = {{2000, longestText.c_str()}};
    const VistrelLangString nullString[] = {{2000, nullptr}};
    struct Case {
        const char* what;
        VistrelLangTable table;
        bool accepted;
    };
    const Case cases[] = {
        {"other ABI", {2, goodStrings, 2, nullptr, 0, nullptr, 0, nullptr, 0}, false},
        {"rows without their array", {VISTREL_LANGUAGE_ABI, nullptr, 2, nullptr, 0, nullptr, 0, nullptr, 0}, false},
        {"a level skipped", {VISTREL_LANGUAGE_ABI, goodStrings, 2, skipsLevel, 2, nullptr, 0, nullptr, 0}, false},
        {"an empty popup", {VISTREL_LANGUAGE_ABI, goodStrings, 2, emptyPopup, 3, nullptr, 0, nullptr, 0}, false},
        {"a command twice in a menu", {VISTREL_LANGUAGE_ABI, goodStrings, 2, twice, 3, nullptr, 0, nullptr, 0}, false},
        {"a control key", {VISTREL_LANGUAGE_ABI, goodStrings, 2, nullptr, 0, badKey, 1, nullptr, 0}, false},
        {"an unknown modifier", {VISTREL_LANGUAGE_ABI, goodStrings, 2, nullptr, 0, badModifier, 1, nullptr, 0}, false},
        {"a dialog control twice", {VISTREL_LANGUAGE_ABI, goodStrings, 2, nullptr, 0, nullptr, 0, dupDialog, 2}, false},
        {"256 characters", {VISTREL_LANGUAGE_ABI, longString, 1, nullptr, 0, nullptr, 0, nullptr, 0}, false},
        {"255 characters", {VISTREL_LANGUAGE_ABI, longestString, 1, nullptr, 0, nullptr, 0, nullptr, 0}, true},
        {"a null text", {VISTREL_LANGUAGE_ABI, nullString, 1, nullptr, 0, nullptr, 0, nullptr, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString problem;
        // On a refusal moduleFromTable writes its reason into problem, which is printed if the
        // outcome is wrong.
        EXPECT_EQ(moduleFromTable(&c.table, &problem) != nullptr, c.accepted) << problem.toStdString();
    }
    EXPECT_EQ(moduleFromTable(nullptr), nullptr);
}

// ---- the shell --------------------------------------------------------------------------------

class LanguageShellTest : public langtest::ShellFixture {
protected:
    // The Options menu is the third entry of the menu bar.
    QMenu* optionsMenu() const { return shell->menuBar()->actions().at(2)->menu(); }
    QList<QMenu*> languageMenus() const
    {
        // Only direct children named "Language" are counted, so a second submenu left behind by a
        // switch shows up as a count above one.
        return optionsMenu()->findChildren<QMenu*>(QStringLiteral("Language"), Qt::FindDirectChildrenOnly);
    }
    QStringList languageItems() const
    {
        // Lists the entries of the visible Language submenu, with the checked one marked by "*".
        QStringList out;
        for (QAction* a : optionsMenu()->actions())
            if (a->menu() && a->menu()->objectName() == QLatin1String("Language") && a->isVisible())
                for (QAction* item : a->menu()->actions())
                    out << (item->isChecked() ? "*" : "") + item->text();
        return out;
    }
    QString firstMenuTitle() const { return shell->menuBar()->actions().first()->text(); }
};

TEST_F(LanguageShellTest, StoredChoiceTable)
{
    struct Case {
        const char* what;
        bool withLibrary;
        std::optional<QString> storedBefore;
        int language;
        std::optional<QString> storedAfter;
        const char* fileMenu;
    };
    const QString lib = QStringLiteral("vistrelPlayer_test.so");
    // The stored value must equal a library's file name exactly, case included; anything else, an
    // over-long value too, falls back to the program's texts and rewrites "application". With no
    // libraries nothing is written.
    const Case cases[] = {
        {"library stored", true, lib, 1, lib, "&Datei"},
        {"application stored", true, QStringLiteral("application"), 0, QStringLiteral("application"), "&File"},
        {"nothing stored", true, std::nullopt, 0, QStringLiteral("application"), "&File"},
        {"removed library", true, QStringLiteral("vistrelPlayer_gone.so"), 0, QStringLiteral("application"), "&File"},
        {"name differing in case", true, QStringLiteral("VISTRELPLAYER_TEST.SO"), 0, QStringLiteral("application"),
         "&File"},
        {"over-long value", true, lib + QString(300, QLatin1Char('x')), 0, QStringLiteral("application"), "&File"},
        {"without libraries nothing is written", false, std::nullopt, 0, std::nullopt, "&File"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case empties the library folder and deletes the INI file, so nothing from the case
        // before remains.
        for (const QString& old : QDir(libs.path()).entryList(QDir::Files))
            QFile::remove(libs.filePath(old));
        if (c.withLibrary)
            place(TEST_LANG_FULL, libs, lib);
        QFile::remove(home.filePath("vistrelPlayer.ini"));
        if (c.storedBefore)
            registry.write(RecentList::registryKey(), QStringLiteral("Language"), *c.storedBefore);
        start();
        EXPECT_EQ(shell->currentLanguage(), c.language);
        EXPECT_EQ(stored(), c.storedAfter);
        EXPECT_EQ(firstMenuTitle(), QString::fromUtf8(c.fileMenu));
        EXPECT_EQ(languageMenus().size(), c.withLibrary ? 1 : 0);
        // The shell is torn down and the global module cleared before the next case, as TearDown
        // does after the test.
        shell.reset();
        setResourceModule(nullptr);
    }
}

TEST_F(LanguageShellTest, SwitchingKeepsOneSubmenuTheRecentEntriesAndTheChecks)
{
    place(TEST_LANG_FULL, libs, QStringLiteral("vistrelPlayer_a.so"));
    place(TEST_LANG_SECOND, libs, QStringLiteral("vistrelPlayer_b.so"));
    PlayerShell& s = start();
    // English plus the two libraries.
    ASSERT_EQ(s.languages().size(), 3u);
    // A recent file and a checked Repeat are set before switching, to show that they survive each
    // rebuilt menu.
    s.mruAdd(false, QStringLiteral("/media/one.mp4"));
    s.command(IDM_REPEAT);
    // Eighteen switches through all three languages, then one more to the second library; a single
    // Language submenu must remain.
    for (int round = 0; round < 6; ++round)
        for (int i : {1, 2, 0})
            ASSERT_TRUE(s.command(IDM_LANGUAGE_FIRST + i));
    EXPECT_TRUE(s.command(IDM_LANGUAGE_FIRST + 2));
    EXPECT_EQ(languageMenus().size(), 1);
    EXPECT_EQ(languageItems(), (QStringList{"English", "Testisch", "*Zweite"}));
    EXPECT_EQ(languageMenus().front()->title(), "Sprache");
    EXPECT_EQ(stored(), "vistrelPlayer_b.so");
    EXPECT_EQ(firstMenuTitle(), "&Datei");
    // The recent entry of this run is still in the new File menu, Repeat still checked.
    QStringList fileTexts;
    for (QAction* a : shell->menuBar()->actions().first()->menu()->actions())
        fileTexts << a->text();
    EXPECT_TRUE(fileTexts.contains("/media/one.mp4")) << fileTexts.join(", ").toStdString();
    // actions returns the QActions bound to a command id; the first must still be checked.
    const std::vector<QAction*> repeat = s.actions(IDM_REPEAT);
    ASSERT_FALSE(repeat.empty());
    EXPECT_TRUE(repeat.front()->isChecked());
    // Back to the program's own texts.
    EXPECT_TRUE(s.command(IDM_LANGUAGE_FIRST));
    EXPECT_EQ(firstMenuTitle(), "&File");
    EXPECT_EQ(stored(), "application");
    EXPECT_EQ(languageItems(), (QStringList{"*English", "Testisch", "Zweite"}));
}

TEST_F(LanguageShellTest, LibraryWithoutMenuKeepsThePreviousAndHasNoAccelerators)
{
    place(TEST_LANG_FULL, libs, QStringLiteral("vistrelPlayer_a.so"));
    // The second library has no menu table and no accelerators.
    place(TEST_LANG_NOMENU, libs, QStringLiteral("vistrelPlayer_b.so"));
    PlayerShell& s = start();
    ASSERT_EQ(s.languages().size(), 3u);
    EXPECT_TRUE(s.command(IDM_LANGUAGE_FIRST + 1));
    EXPECT_EQ(firstMenuTitle(), "&Datei");
    EXPECT_EQ(s.mainWindow()->findChildren<QShortcut*>().size(), 1);   // Ctrl+H of that library
    EXPECT_TRUE(s.command(IDM_LANGUAGE_FIRST + 2));
    // The switch takes effect even though the library has no menu.
    EXPECT_EQ(s.currentLanguage(), 2);
    EXPECT_EQ(firstMenuTitle(), "&Datei");   // kept from before
    EXPECT_TRUE(s.mainWindow()->findChildren<QShortcut*>().isEmpty());
    EXPECT_EQ(languageMenus().size(), 1);
    // Strings come from the menu-less library itself: "Filminfo" is its text, and a string it
    // lacks reads as empty, not as the program's English.
    EXPECT_EQ(CResString(IDS_MOVIE_INFO).text(), "Filminfo");
    EXPECT_EQ(CResString(IDS_CANNOT_OPEN).text(), "");   // missing: empty
    // The movie information window takes the new title when the language changes.
    EXPECT_TRUE(s.command(IDM_MOVIEINFO));
    ASSERT_TRUE(s.movieInfoWindow());
    EXPECT_EQ(s.movieInfoWindow()->windowTitle(), "Filminfo");
    EXPECT_TRUE(s.command(IDM_LANGUAGE_FIRST));
    EXPECT_EQ(s.movieInfoWindow()->windowTitle(), "Movie Info");
}

// ---- the Simplified Chinese library ---------------------------------------------------------

void compareMenus(const std::vector<ResourceMenuItem>& ours, const std::vector<ResourceMenuItem>& theirs,
                  int& differing, int& total)
{
    // Both trees are walked in step and must match in ids, separators and popups; every item that
    // is not a separator counts toward total, and differing counts the items whose texts are not
    // the same.
    ASSERT_EQ(ours.size(), theirs.size());
    for (size_t i = 0; i < ours.size(); ++i) {
        EXPECT_EQ(ours[i].id, theirs[i].id);
        EXPECT_EQ(ours[i].isSeparator(), theirs[i].isSeparator());
        EXPECT_EQ(ours[i].isPopup(), theirs[i].isPopup());
        if (!ours[i].isSeparator()) {
            ++total;
            differing += ours[i].text != theirs[i].text;
        }
        // Recurses into each item's children; an item without a submenu has none, so the recursion
        // ends there.
        compareMenus(ours[i].items, theirs[i].items, differing, total);
    }
}

TEST(ChineseLibrary, CoversEveryIdOfTheProgramWithItsOwnTexts)
{
    // The built library is loaded directly, without a shell.
    const ResourceModule* zh = loadLanguageModule(QString::fromUtf8(ZH_LIBRARY));
    ASSERT_TRUE(zh);
    const ResourceModule& own = programModule();
    EXPECT_EQ(zh->string(IDS_LANGUAGE_NAME), "简体中文");
    int differing = 0;
    // Every string id of the program must exist in the library; each text that differs is counted.
    for (const auto& [id, text] : own.strings) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(zh->hasString(id));
        differing += zh->string(id) != text;
    }
    EXPECT_EQ(zh->strings.size(), own.strings.size());
    // All but the window class names (109-111) are translated.
    EXPECT_EQ(differing, static_cast<int>(own.strings.size()) - 3);
    // String 109 is one of the untranslated three.
    EXPECT_EQ(zh->string(109), own.string(109));

    for (int menu : {IDR_MAINMENU, IDR_POPUP}) {
        SCOPED_TRACE(menu);
        ASSERT_TRUE(zh->menu(menu));
        int menuDiffering = 0, total = 0;
        compareMenus(own.menu(menu)->items, zh->menu(menu)->items, menuDiffering, total);
        EXPECT_GE(menuDiffering, total - 5);   // the zoom percentages read the same
    }
    const auto* accels = zh->accelerator(IDR_ACCEL);
    ASSERT_TRUE(accels);
    // The accelerators keep the program's keys and commands in the same order; only the texts
    // change.
    ASSERT_EQ(accels->size(), own.accelerator(IDR_ACCEL)->size());
    for (size_t i = 0; i < accels->size(); ++i) {
        EXPECT_EQ((*accels)[i].key, (*own.accelerator(IDR_ACCEL))[i].key);
        EXPECT_EQ((*accels)[i].command, (*own.accelerator(IDR_ACCEL))[i].command);
    }
    // Every dialog has a translated title and texts for the same set of controls.
    for (const auto& [id, dialog] : own.dialogs) {
        SCOPED_TRACE(id);
        const ResourceDialog* theirs = zh->dialog(id);
        ASSERT_TRUE(theirs);
        EXPECT_NE(theirs->title, dialog.title);
        for (const auto& [control, text] : dialog.texts)
            EXPECT_TRUE(theirs->texts.count(control)) << control;
        EXPECT_EQ(theirs->texts.size(), dialog.texts.size());
    }
    EXPECT_EQ(zh->dialogs.size(), own.dialogs.size());
    // "Save every frame in single file" writes one file per frame: said so, not "all in one".
    ASSERT_TRUE(zh->dialog(177));
    EXPECT_EQ(zh->dialog(177)->texts.at(1059), QString::fromUtf8("每一帧保存为单独的文件"));
}

TEST(ChineseLibrary, BuildPutsItBesideBothProgramNames)
{
    const QString name = QStringLiteral("vistrelPlayer_简体中文.so");
    // The library must sit both in the player's folder and in the test binary's app folder, and a
    // scan of the player's folder finds only it besides English.
    const QString playerDir = QStringLiteral(ZU_APP_DIR) + QStringLiteral("/KelvoVU4-3ZErir");
    EXPECT_TRUE(QFileInfo::exists(playerDir + QLatin1Char('/') + name));
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral(ZU_TEST_BINARY_DIR) + QStringLiteral("/player/app/") + name));
    EXPECT_EQ(describe(scanLanguageFolder(playerDir)), (QStringList{"application=English", name + "=简体中文"}));
}

} // namespace

namespace {

TEST_F(LanguageShellTest, ASwitchKeepsThePicturesClientAreaWhateverTheMenuBarsHeight)
{
    place(ZH_LIBRARY, libs, QStringLiteral("vistrelPlayer_简体中文.so"));
    PlayerShell& s = start();
    ASSERT_EQ(s.languages().size(), 2u);
    // The zoom is set and events are processed, so the layout has settled before the sizes are
    // taken.
    s.controller()->zoom(100);
    QCoreApplication::processEvents();
    const QSize client = s.mainView()->size();
    const int englishBar = s.menuBar()->height();
    ASSERT_TRUE(s.command(IDM_LANGUAGE_FIRST + 1));
    QCoreApplication::processEvents();
    // The CJK font makes the bar taller; the window grows by that, the client area stays.
    EXPECT_NE(s.menuBar()->height(), englishBar);
    EXPECT_EQ(s.mainView()->size(), client);
    ASSERT_TRUE(s.command(IDM_LANGUAGE_FIRST));
    QCoreApplication::processEvents();
    // Back in English, the bar regains its height and the client area is still the same.
    EXPECT_EQ(s.menuBar()->height(), englishBar);
    EXPECT_EQ(s.mainView()->size(), client);
}

} // namespace

namespace {

// Qt's own buttons and file dialog speak the language the menus show, and English again with
// the program's own table.
TEST_F(LanguageShellTest, QtsOwnTextsFollowTheLanguageShown)
{
    place(ZH_LIBRARY, libs, QStringLiteral("vistrelPlayer_简体中文.so"));
    PlayerShell& s = start();
    ASSERT_EQ(s.languages().size(), 2u);
    // Each call translates anew, so the result follows whichever Qt translator is installed at
    // that moment.
    const auto cancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };
    const auto open = [] { return QCoreApplication::translate("QFileDialog", "Open"); };
    // Before any switch Qt's texts are English.
    EXPECT_EQ(cancel(), QStringLiteral("Cancel"));
    ASSERT_TRUE(s.command(IDM_LANGUAGE_FIRST + 1));
    EXPECT_EQ(cancel(), QStringLiteral("取消"));
    EXPECT_EQ(open(), QStringLiteral("打开"));
    // The program's own table brings English back for Qt's texts as well.
    ASSERT_TRUE(s.command(IDM_LANGUAGE_FIRST));
    EXPECT_EQ(cancel(), QStringLiteral("Cancel"));
    EXPECT_EQ(open(), QStringLiteral("Open"));
}

} // namespace

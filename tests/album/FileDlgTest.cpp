// The file dialog wrapper over the file chooser.
#include "album/cFileDlg.h"
#include "tests/fakes/Fakes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The NUL character separates the parts of a filter buffer and is the whole of a cancelled result.
const QChar Z(0);

TEST(FileDlgTest, DefaultsAfterCreation) {
    fakes::ScriptedFileChooser chooser;
    cFileDlg dlg(chooser);
    EXPECT_EQ(dlg.OwnerHwnd, -1);
    EXPECT_TRUE(dlg.FileMustExist);
    EXPECT_FALSE(dlg.MultiSelect);
    EXPECT_FALSE(dlg.ReadOnly());
    EXPECT_TRUE(dlg.HideReadOnly);
    EXPECT_TRUE(dlg.Filter.isEmpty());
    EXPECT_EQ(dlg.FilterIndex, 0);
    // The starting folder is the Documents location, and the title is the application name.
    EXPECT_EQ(dlg.InitDirectory, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    EXPECT_EQ(dlg.DlgTitle, QCoreApplication::applicationName());
    EXPECT_TRUE(dlg.DefaultExt.isEmpty());
    EXPECT_EQ(dlg.Flags, 0);
    EXPECT_TRUE(dlg.OverwritePrompt);
}

// Worked rows: open flags add 0x1000 for must-exist, 0x200 for multi-select and 0x4 for
// hide-read-only. Save flags hold 0x4 in every row and add 0x2 for the overwrite prompt. Extra
// flags pass through, except 0x20 and 0x40.
TEST(FileDlgTest, FlagSums) {
    fakes::ScriptedFileChooser chooser;
    struct Case { bool mustExist, multi, hideRO, overwrite; int32_t extra; int32_t open, save; };
    const Case cases[] = {
        {true, false, true, true, 0, 0x1004, 0x6},
        {false, false, false, false, 0, 0, 0x4},
        {true, true, true, true, 0, 0x1204, 0x6},
        {false, true, false, true, 0x20 | 0x40 | 0x80000, 0x80200, 0x80006},   // hook and template flags dropped
        {true, false, true, false, 0x8, 0x100C, 0xC},
    };
    for (const Case& c : cases) {
        cFileDlg dlg(chooser);
        dlg.FileMustExist = c.mustExist;
        dlg.MultiSelect = c.multi;
        dlg.HideReadOnly = c.hideRO;
        dlg.OverwritePrompt = c.overwrite;
        dlg.Flags = c.extra;
        EXPECT_EQ(dlg.openFlags(), c.open) << std::hex << c.extra;
        EXPECT_EQ(dlg.saveFlags(), c.save) << std::hex << c.extra;
    }
}

TEST(FileDlgTest, FilterSplitAtBarsAndColons) {
    struct Case { const char* filter; QStringList parts; };
    const Case cases[] = {
        {"Pictures|*.jpg|All|*.*", {"Pictures", "*.jpg", "All", "*.*", "", ""}},
        {"Pictures:*.jpg;*.bmp", {"Pictures", "*.jpg;*.bmp", "", ""}},
        {"", {"", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        EXPECT_EQ(cFileDlg::filterBuffer(c.filter).split(Z), c.parts);
    }
    // The dialog sees the pairs: four strings ended by an empty one.
    fakes::ScriptedFileChooser chooser;
    cFileDlg dlg(chooser);
    dlg.Filter = "Pictures|*.jpg|All|*.*";
    // FilterIndex counts from 1 while the chooser's index counts from 0, so 2 arrives as 1.
    dlg.FilterIndex = 2;
    QString name, title;
    dlg.VBGetOpenFileName(name, title);
    ASSERT_EQ(chooser.requests.size(), 1u);
    const auto& r = chooser.requests[0];
    ASSERT_EQ(r.filters.size(), 2u);
    EXPECT_EQ(r.filters[0], (forms::FileChooser::Filter{"Pictures", {"*.jpg"}}));
    EXPECT_EQ(r.filters[1], (forms::FileChooser::Filter{"All", {"*.*"}}));
    EXPECT_EQ(r.filterIndex, 1);
}

// With no answer scripted the chooser cancels, and name and title are each set to a single NUL.
// The request still carries the incoming name.
TEST(FileDlgTest, CancelLeavesOneCharacterZero) {
    fakes::ScriptedFileChooser chooser;
    cFileDlg dlg(chooser);
    QString name = "start.jpg", title = "start";
    EXPECT_FALSE(dlg.VBGetOpenFileName(name, title));
    EXPECT_EQ(name, QString(Z));
    EXPECT_EQ(title, QString(Z));
    ASSERT_EQ(chooser.requests.size(), 1u);
    EXPECT_EQ(chooser.requests[0].fileName, "start.jpg");
    EXPECT_EQ(chooser.requests[0].mode, forms::FileChooser::Mode::Open);
    EXPECT_TRUE(chooser.requests[0].fileMustExist);
    EXPECT_FALSE(dlg.VBGetSaveFileName(name, title));
    EXPECT_EQ(chooser.requests[1].mode, forms::FileChooser::Mode::Save);
    EXPECT_TRUE(chooser.requests[1].confirmOverwrite);
}

TEST(FileDlgTest, ConfirmedDialogsFillTheProperties) {
    fakes::ScriptedFileChooser chooser;
    cFileDlg dlg(chooser);
    dlg.Filter = "Pictures|*.jpg|All|*.*";
    dlg.DlgTitle = "选择图片";
    dlg.InitDirectory = "/tmp";
    // The chooser picks the second pair, index 1. Afterwards FilterIndex is 2 and Filter holds
    // only that pair, joined by NUL.
    chooser.answers.push_back(forms::FileChooser::Result{{"/home/u/照片/a b.jpg"}, 1});
    QString name, title;
    ASSERT_TRUE(dlg.VBGetOpenFileNamePreview(name, title));
    EXPECT_EQ(chooser.requests[0].title, "选择图片");
    EXPECT_EQ(chooser.requests[0].directory, "/tmp");
    EXPECT_EQ(name, "/home/u/照片/a b.jpg");
    EXPECT_EQ(title, "a b.jpg");
    EXPECT_EQ(dlg.FilterIndex, 2);
    EXPECT_EQ(dlg.Filter, QString("All") + Z + "*.*");
    // After a confirmed dialog, Flags holds the open flags actually used, 0x1000 + 0x4 for the
    // defaults.
    EXPECT_EQ(dlg.Flags, 0x1004);
    // The starting folder becomes the chosen file's full path, so the next dialog starts from it.
    EXPECT_EQ(dlg.InitDirectory, name);
    EXPECT_FALSE(dlg.ReadOnly());

    // Several files: the buffer holds only their folder.
    dlg.MultiSelect = true;
    chooser.answers.push_back(forms::FileChooser::Result{{"/p/a.jpg", "/p/b.jpg"}, 0});
    ASSERT_TRUE(dlg.VBGetOpenFileName(name, title));
    EXPECT_EQ(chooser.requests[1].mode, forms::FileChooser::Mode::OpenMultiple);
    // With several files chosen, the name holds only their common folder, not the files.
    EXPECT_EQ(name, "/p");
}

// A user-dirs.dirs file under the redirected config folder gives Pictures and Documents their own
// names. An unknown special-folder id empties the starting folder.
TEST(FileDlgTest, SpecialFoldersExistFileAndFileTitle) {
    QTemporaryDir tmp;
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", tmp.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (tmp.path() + "/config").toUtf8());
    QDir().mkpath(tmp.path() + "/config");
    QFile dirs(tmp.path() + "/config/user-dirs.dirs");
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_PICTURES_DIR=\"$HOME/图片\"\nXDG_DOCUMENTS_DIR=\"$HOME/文档\"\n");
    dirs.close();
    fakes::ScriptedFileChooser chooser;
    cFileDlg dlg(chooser);
    EXPECT_EQ(dlg.InitDirectory, tmp.path() + "/文档");
    dlg.setInitDirectorySpecial(cFileDlg::SpecialPictures);
    EXPECT_EQ(dlg.InitDirectory, tmp.path() + "/图片");
    dlg.setInitDirectorySpecial(cFileDlg::SpecialDocuments);
    EXPECT_EQ(dlg.InitDirectory, tmp.path() + "/文档");
    dlg.setInitDirectorySpecial(12345);
    EXPECT_TRUE(dlg.InitDirectory.isEmpty());
    // The environment is restored before the file checks, which do not depend on it.
    qputenv("HOME", oldHome);
    qputenv("XDG_CONFIG_HOME", oldConfig);

    QFile f(tmp.path() + "/x.txt");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_TRUE(cFileDlg::ExistFile(tmp.path() + "/x.txt"));
    EXPECT_FALSE(cFileDlg::ExistFile(tmp.path() + "/missing.txt"));
    // A folder that exists is not a file, so ExistFile returns false for it.
    EXPECT_FALSE(cFileDlg::ExistFile(tmp.path()));

    struct Case { const char* path; const char* title; };
    // Both slash and backslash end a folder part. A bare name is its own title, and a path ending
    // in a slash has an empty title.
    for (const Case& c : {Case{"/a/b/c.jpg", "c.jpg"}, Case{"D:\\相册\\1.bmp", "1.bmp"}, Case{"name", "name"}, Case{"/a/", ""}})
        EXPECT_EQ(cFileDlg::VBGetFileTitle(c.path), c.title) << c.path;
}

} // namespace

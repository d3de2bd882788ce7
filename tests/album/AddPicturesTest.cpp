// The add-pictures dialog: the file dialog's answers, the album choice, and real copies of
// files with hostile names, failures reported, all done before the restart.
#include "PictureDialogsFixture.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Root ignores file permissions; without these capabilities in the effective set it obeys them
// like any user. Restored on destruction (they stay permitted).
class WithoutFileOverride {
public:
    WithoutFileOverride() { set(false); }
    ~WithoutFileOverride() { set(true); }

private:
    // Reads the current capability sets, changes only the effective bits of the two file-access
    // capabilities and writes all the sets back. The version 3 header carries two 32-bit words per
    // set, which is why data has two entries. ASSERT_EQ is allowed here because the function
    // returns void, and a failure leaves only this function.
    static void set(bool on) {
        __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        ASSERT_EQ(syscall(SYS_capget, &head, data), 0);
        // Each capability sits in word cap / 32 at bit cap % 32, so a capability numbered under 32
        // lives in data[0].
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
            // Turning a capability on copies its bit from the permitted set, so a process that
            // never had the capability is not given it and capset does not fail.
            if (on)
                data[cap / 32].effective |= data[cap / 32].permitted & (1u << (cap % 32));
            else
                data[cap / 32].effective &= ~(1u << (cap % 32));
        }
        ASSERT_EQ(syscall(SYS_capset, &head, data), 0);
    }
};

// Each test starts with the main window loaded and the add-pictures dialog open, and with an empty
// "chosen" folder as the place that source files come from.
class AddPicturesTest : public MenuFixture {
protected:
    QString src;
    void SetUp() override {
        MenuFixture::SetUp();
        // Sources sit beside the application folder root, both under tmp, so an album copy and its
        // source are always different files.
        src = tmp.path() + "/chosen";
        QDir().mkpath(src);
        start();
        form->showAddPictures();
    }
    Form3& dialog() { return form->form3(); }

    // Bytes that differ per file, with a zero and a high byte inside.
    QByteArray bytesOf(const QString& name) { return "\x89PNG\0" + name.toUtf8() + QByteArray(3000, '\xfe'); }
    // Writes bytesOf(name) and returns the full path, which is the form the file dialog answers
    // in. An open failure is reported, but the test goes on.
    QString source(const QString& name) {
        QFile f(src + "/" + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytesOf(name));
        return f.fileName();
    }
    // Queues one list of files as the answer to a later file-dialog request made by C_Click.
    void answer(const QStringList& files) {
        chooser.answers.push_back(forms::FileChooser::Result{files, 0});
    }
    // A text that is not in the list gives indexOf -1, the same index the "none" row below uses
    // for no selection.
    void chooseAlbum(const QString& text) { dialog().List2.setListIndex(items(dialog().List2).indexOf(text)); }
    // Returns the text of every message box in the order shown. Tests clear prompter.shown first
    // when they want the messages of only one click.
    QStringList messages() const {
        QStringList out;
        for (const auto& s : prompter.shown)
            out << s.text;
        return out;
    }
};

// The tests show how each message is used: kTwo answers a chooser result of fewer than two files,
// kAlbum appears when no numbered album is chosen, and kDone comes after copying and before the
// restart.
const QString kTwo = QStringLiteral("至少选择两个文件,点击打开");
const QString kAlbum = QStringLiteral("请选择一个：要添加到的专辑目录（1-10）");
const QString kDone = QStringLiteral("完毕。重新加载Kelvo多媒体相册");

// List2 holds a heading at index 0 followed by the albums "1" to "10", which makes 11 entries.
// C_Click must request a multi-file open dialog whose first filter has seven patterns.
TEST_F(AddPicturesTest, DesignAndTheFileDialogRequest) {
    Form3& d = dialog();
    EXPECT_EQ(d.Caption(), QStringLiteral("添加图片/照片"));
    EXPECT_EQ(d.window()->palette().color(QPalette::Window), QColor(218, 241, 126));
    EXPECT_EQ(d.C.Caption(), QStringLiteral("点击这里：添加您的图片/照片"));
    EXPECT_EQ(d.C1.Caption(), QStringLiteral("确定添加图片"));
    EXPECT_EQ(items(d.List2).size(), 11);
    EXPECT_EQ(d.List2.List(0), QStringLiteral("添加到哪个专辑？"));
    EXPECT_EQ(d.List2.List(10), QStringLiteral("10"));
    d.C_Click();
    ASSERT_EQ(chooser.requests.size(), 1u);
    const auto& r = chooser.requests[0];
    EXPECT_EQ(r.mode, forms::FileChooser::Mode::OpenMultiple);
    ASSERT_FALSE(r.filters.empty());
    EXPECT_EQ(r.filters[0].description, QStringLiteral("全部图片"));
    EXPECT_EQ(r.filters[0].patterns.size(), 7);
    EXPECT_EQ(d.CommonDialog1.Flags, 0x80200);
}

// Each row first empties the list with C3 and then feeds the chooser one answer per click. An
// empty list stands for a cancelled dialog. A single file is refused just like a cancel. A second
// accepted answer is appended rather than replacing the first, so {a, b} followed by {b, c} gives
// four entries with b listed twice.
TEST_F(AddPicturesTest, ChooserAnswers) {
    struct Row { const char* what; std::vector<QStringList> answers; int entries; int refusals; };
    const QString a = source("a.jpg"), b = source("b.jpg"), c = source("c c.jpg");
    const Row rows[] = {
        {"cancel", {{}}, 0, 1},
        {"one file", {{a}}, 0, 1},
        {"three files", {{a, b, c}}, 3, 0},
        {"duplicates stay", {{a, b}, {b, c}}, 4, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        dialog().C3_Click();
        // Cleared after C3_Click so that only the messages from choosing files are counted.
        prompter.shown.clear();
        for (const QStringList& files : r.answers) {
            if (files.isEmpty())
                chooser.answers.push_back(std::nullopt);
            else
                answer(files);
            dialog().C_Click();
        }
        EXPECT_EQ(dialog().List1.ListCount(), r.entries);
        EXPECT_EQ(messages().count(kTwo), r.refusals);
    }
    // Only the last row's entries remain, because every row begins with C3_Click.
    EXPECT_EQ(items(dialog().List1), (QStringList{a, b, b, c}));
}

TEST_F(AddPicturesTest, RemovingEntriesAndThePreview) {
    Form3& d = dialog();
    // Paths are relative to root, so "../chosen" puts these files in src.
    writePicture("../chosen/p.png", 40, 30, qRgb(1, 2, 3));
    writeFile("../chosen/bad.png", "garbage");
    // A 2 x 2 true-colour TGA that a TGA reader could decode.
    QByteArray tga(18, '\0');
    tga[2] = 2; tga[12] = 2; tga[14] = 2; tga[16] = 24;
    tga += QByteArray(12, '\x7f');
    writeFile("../chosen/t.tga", tga);
    answer({src + "/p.png", src + "/bad.png", src + "/t.tga"});
    d.C_Click();
    d.List1.setListIndex(0);
    EXPECT_EQ(d.imgPreview.Picture().size(), QSize(40, 30));
    d.List1.setListIndex(1);
    // The garbage file gives no preview, and neither does the well-formed TGA on the next
    // selection.
    EXPECT_TRUE(d.imgPreview.Picture().isNull());
    d.List1.setListIndex(2);
    EXPECT_TRUE(d.imgPreview.Picture().isNull());

    // C2 removes the selected entry, here the last one. With no selection a second C2 removes
    // nothing, and C3 then empties the list.
    d.C2_Click();
    EXPECT_EQ(items(d.List1), (QStringList{src + "/p.png", src + "/bad.png"}));
    d.List1.setListIndex(-1);
    d.C2_Click();
    EXPECT_EQ(d.List1.ListCount(), 2);
    d.C3_Click();
    EXPECT_EQ(d.List1.ListCount(), 0);
}

// All three rows run on the same two listed files. The heading and no selection both give kAlbum
// and copy nothing. Album 3 copies the files, shows kDone, starts one program and calls the end
// callback once.
TEST_F(AddPicturesTest, AlbumChoices) {
    struct Row { const char* what; const char* album; bool copied; };
    const Row rows[] = {{"heading", "添加到哪个专辑？", false}, {"none", nullptr, false}, {"3", "3", true}};
    answer({source("x.jpg"), source("y.jpg")});
    dialog().C_Click();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        prompter.shown.clear();
        if (r.album)
            chooseAlbum(QString::fromUtf8(r.album));
        else
            dialog().List2.setListIndex(-1);
        dialog().C1_Click();
        EXPECT_EQ(messages(), r.copied ? QStringList{kDone} : QStringList{kAlbum});
        // x.jpg arriving in JPG/3 under its own name shows that a copy keeps the source file name.
        EXPECT_EQ(QFile::exists(path("JPG/3/x.jpg")), r.copied);
        EXPECT_EQ(launcher.started.size(), r.copied ? 1u : 0u);
        EXPECT_EQ(endCalls, r.copied ? 1 : 0);
    }
    ASSERT_EQ(launcher.started.size(), 1u);
    // The program started is the one that app.path gives for "/zu", with no other arguments, in a
    // maximised window.
    EXPECT_EQ(launcher.started[0].argv, QStringList{form->services().app.path("/zu")});
    EXPECT_EQ(launcher.started[0].style, sys::Launcher::WindowStyle::Maximized);
}

// Quotes, doubled spaces, semicolons, command substitution, a leading dash and backquotes would
// each change meaning if they passed through a shell. Here each file must arrive in JPG/7 under
// exactly its name and with exactly its bytes.
TEST_F(AddPicturesTest, HostileNamesAreCopiedByteExactBeforeTheRestart) {
    const QStringList names{"it's \"q\".jpg", "a b  c.jpg", "x;y.png", "$(touch x).jpg", "-rf.jpg", "`id`&.gif"};
    QStringList chosen;
    for (const QString& n : names)
        chosen << source(n);
    answer(chosen);
    dialog().C_Click();
    chooseAlbum("7");
    QStringList seenAtMessage;
    // The hook runs while the message box is up, so it records which copies already exist at the
    // moment kDone is shown.
    prompter.whileShown = [&] { seenAtMessage = QDir(path("JPG/7")).entryList(QDir::Files); };
    const QString cwd = QDir::currentPath();
    dialog().C1_Click();

    QStringList sorted = names;
    sorted.sort();
    EXPECT_EQ(QDir(path("JPG/7")).entryList(QDir::Files, QDir::Name), sorted);
    for (const QString& n : names)
        EXPECT_EQ(readAll(path("JPG/7/") + n), bytesOf(n)) << n.toStdString();
    // Every copy was in place when the message came, and the restart came after it.
    seenAtMessage.sort();
    EXPECT_EQ(seenAtMessage, sorted);
    EXPECT_EQ(messages(), QStringList{kDone});
    EXPECT_EQ(launcher.started.size(), 1u);
    // No stray file anywhere a shell would have put one.
    for (const QString& dir : {cwd, root, src, path("JPG"), tmp.path()})
        EXPECT_FALSE(QFile::exists(dir + "/x")) << dir.toStdString();
    // Every source is still in place, so the files were copied and not moved.
    EXPECT_EQ(QDir(src).entryList(QDir::Files).size(), names.size());
}

// gone.jpg is removed after it was listed, so only its copy fails. The first message names only
// that file, the second is kDone, good.jpg is still copied, and the restart and the end callback
// each happen once.
TEST_F(AddPicturesTest, FailedCopiesAreNamedThenTheRestartStillComes) {
    const QString good = source("good.jpg"), gone = source("gone.jpg");
    answer({good, gone});
    dialog().C_Click();
    QFile::remove(gone);
    chooseAlbum("2");
    dialog().C1_Click();
    ASSERT_EQ(prompter.shown.size(), 2u);
    EXPECT_TRUE(prompter.shown[0].text.contains(gone));
    EXPECT_FALSE(prompter.shown[0].text.contains(good));
    EXPECT_EQ(prompter.shown[1].text, kDone);
    EXPECT_EQ(readAll(path("JPG/2/good.jpg")), bytesOf("good.jpg"));
    EXPECT_EQ(launcher.started.size(), 1u);
    EXPECT_EQ(endCalls, 1);
}

// The album folder exists but is read-only. With root's override dropped, both copies fail, a
// single message names both files, and kDone and the restart still follow.
TEST_F(AddPicturesTest, ReadOnlyAlbumFolderIsReported) {
    QDir().mkpath(path("JPG/4"));
    const QString a = source("a.jpg"), b = source("b.jpg");
    answer({a, b});
    dialog().C_Click();
    chooseAlbum("4");
    ASSERT_TRUE(QFile::setPermissions(path("JPG/4"), QFile::ReadOwner | QFile::ExeOwner));
    {
        WithoutFileOverride asUser;
        dialog().C1_Click();
    }
    // Write access is restored after the scope so that teardown can remove the folder.
    QFile::setPermissions(path("JPG/4"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_EQ(prompter.shown.size(), 2u);
    EXPECT_TRUE(prompter.shown[0].text.contains(a));
    EXPECT_TRUE(prompter.shown[0].text.contains(b));
    EXPECT_EQ(prompter.shown[1].text, kDone);
    EXPECT_TRUE(QDir(path("JPG/4")).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(launcher.started.size(), 1u);
}

// The first chosen file is already in JPG/5 under the same name. Copying it onto itself must leave
// its bytes whole, and the other file must still arrive.
TEST_F(AddPicturesTest, PictureChosenFromItsOwnAlbumStaysIntact) {
    writeFile("JPG/5/self.jpg", bytesOf("self.jpg"));
    answer({path("JPG/5/self.jpg"), source("new.jpg")});
    dialog().C_Click();
    chooseAlbum("5");
    dialog().C1_Click();
    EXPECT_EQ(readAll(path("JPG/5/self.jpg")), bytesOf("self.jpg"));
    EXPECT_EQ(readAll(path("JPG/5/new.jpg")), bytesOf("new.jpg"));
    EXPECT_EQ(messages(), QStringList{kDone});
}

// An empty list with album 1 chosen still shows kDone and restarts. The second half then uses a
// fresh window with two listed files and closes the dialog: nothing is copied, nothing is started,
// and Check1 goes from 0 to 1.
TEST_F(AddPicturesTest, EmptyListStillRestartsAndClosingCopiesNothing) {
    chooseAlbum("1");
    dialog().C1_Click();
    EXPECT_EQ(messages(), QStringList{kDone});
    EXPECT_EQ(launcher.started.size(), 1u);

    form.reset();
    launcher.started.clear();
    start();
    form->showAddPictures();
    answer({source("q.jpg"), source("r.jpg")});
    dialog().C_Click();
    form->Check1.setValue(0);
    closeLikeUser(dialog());
    EXPECT_EQ(form->Check1.Value(), 1);
    EXPECT_FALSE(QFile::exists(path("JPG/1/q.jpg")));
    EXPECT_TRUE(launcher.started.empty());
}

} // namespace

// The command dispatcher of the drop-down lists.
#include "MenuFixture.h"

#include "album/Form2.h"

#include <QProcess>
#include <QStandardPaths>

namespace {

using Style = sys::Launcher::WindowStyle;

// Each test starts with album 2 holding one 400 x 300 picture and a name file. Commands are driven
// through choose(list, entry), and the results are read from the launcher and prompter fakes, from
// the form and from the files under the root.
class DispatcherTest : public MenuFixture {
protected:
    // The base setup runs first. The name file's text, with its CRLF ending stripped, is what
    // makes album 2 appear as "2-旅游" in list 1 in AlbumEntries.
    void SetUp() override {
        MenuFixture::SetUp();
        writePicture("JPG/2/b.png", 400, 300, qRgb(40, 200, 40));
        writeFile("JPG/2/t.txt", "旅游\r\n");
    }
    // An unreadable or absent file yields the "<missing>" marker, not empty bytes, so a comparison
    // fails visibly instead of matching empty expected content.
    QByteArray bytes(const QString& rel) const {
        QFile f(path(rel));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
};

// The table covers every entry of list 0 except the regenerate and convert commands. Those two ask
// questions and have their own tests.
TEST_F(DispatcherTest, FileMenuEntries) {
    start();
    // Each row records what the launcher should open, which messages appear, whether list 0 stays
    // visible and whether the export window appears.
    struct Case {
        const char* entry;
        QStringList opened;
        QStringList messages;
        bool staysOpen;
        bool exportShown;
    };
    // Only the upgrade row expects this page. It is opened together with the row's message.
    const QString download = "http://www.kelvo.com/download.htm";
    const Case cases[] = {
        {"使用说明", {path("Kelvo相册使用说明.txt")}, {}, true, false},
        {"添加图片", {}, {}, false, false},
        {"删除图片", {}, {}, false, false},
        {"-----------", {}, {}, false, false},
        {"管理原图", {path("JPG")}, {}, false, false},
        {"标准图片", {path("jpg-s")}, {}, false, false},
        {"视频目录", {path("avi")}, {}, false, false},
        {"软件升级", {download}, {"软件可免费升级，发烧级网友还可选择具有“情节思维”更高端的Kelvo故事相册软件。"}, false, false},
        {"更多软件", {"http://www.kelvo.com/"}, {}, false, false},
        {"照片视频混编", {"http://www.kelvo.com/hunbian.htm"}, {"照片视频混编，需要使用会声会影通用版。"}, false, false},
        {"输出标准MP4", {}, {}, false, true},
        {"输出标准3GP", {}, {}, false, true},
        {"输出超清AVI", {}, {}, false, true},
        {"输出EXE文件", {}, {}, false, true},
    };
    // The recorded opens and prompts are cleared, the export window is hidden and the slideshow is
    // switched off before each row, so every row is judged on its own.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        launcher.opened.clear();
        prompter.shown.clear();
        form->form5().Hide();
        form->Check1.setValue(0);
        choose(0, QString::fromUtf8(c.entry));
        EXPECT_EQ(launcher.opened, c.opened);
        // Every entry opens paths or pages through launcher.opened. None starts a process.
        EXPECT_TRUE(launcher.started.empty());
        EXPECT_EQ(messages(), c.messages);
        // Only the first row, the instructions, leaves list 0 open. Every other entry hides it.
        EXPECT_EQ(form->fff[0].Visible(), c.staysOpen);
        // The export window shows only for the four output rows, which is why it is hidden at the
        // top of each pass.
        EXPECT_EQ(form->form5().window()->isVisible(), c.exportShown);
        // No entry of list 0 switches autoplay on, unlike the entries of the other lists.
        EXPECT_EQ(form->Check1.Value(), 0) << "slideshow unchanged";
    }
}

// jpg-s/ holds three loose files: a standard picture, a .bmp and a file without an extension. It
// also holds a frame in the av subfolder, which must survive either answer.
TEST_F(DispatcherTest, RegenerateEmptiesStandardPicturesAndKeepsFrames) {
    writeStandard("1-01.bmp", qRgb(1, 2, 3), qRgb(4, 5, 6));
    writeFile("jpg-s/p.bmp", "x");
    writeFile("jpg-s/noext", "x");
    writeFile("jpg-s/av/1-1-1.bmp", "frame");
    start();
    // No comes first, so that the Yes pass still finds the three files to remove.
    for (int answer : {sys::Prompter::No, sys::Prompter::Yes}) {
        SCOPED_TRACE(answer);
        form->Check1.setValue(0);
        prompter.shown.clear();
        // The queued answer replies to the single Yes/No question that the command asks.
        prompter.answers = {answer};
        choose(0, "重新生成");
        ASSERT_EQ(prompter.shown.size(), 1u);
        EXPECT_EQ(prompter.shown[0].title, "重新生成显示结果");
        EXPECT_EQ(prompter.shown[0].buttons, sys::Prompter::YesNo);
        // QDir::Files lists only files directly in jpg-s, so the av folder and its frame are never
        // counted here.
        const QStringList left = QDir(path("jpg-s")).entryList(QDir::Files);
        if (answer == sys::Prompter::No) {
            EXPECT_EQ(left.size(), 3);
            EXPECT_EQ(form->Check1.Value(), 0);
        } else {
            // On Yes every loose file goes, including the one without an extension, and autoplay
            // is switched on.
            EXPECT_TRUE(left.isEmpty()) << left.join(",").toStdString();
            EXPECT_EQ(form->Check1.Value(), 1);
        }
        // Checked after both answers: the frame under av is kept byte for byte either way.
        EXPECT_EQ(bytes("jpg-s/av/1-1-1.bmp"), "frame");
    }
}

// Each row rebuilds everything: the form is destroyed, the root removed and the fixture set up and
// started again, so a name written by one row cannot show up in the next.
TEST_F(DispatcherTest, AlbumNaming) {
    struct Case {
        // An empty optional stands for cancelling the input box.
        std::optional<QString> answer;
        const char* message;       // nullptr: named
        const char* nameFile;      // relative path written
        QByteArray content;
        // This is the index in list 1 whose text changes; album n sits at index n - 1, so album 10
        // is index 9.
        int entry;
        const char* entryText;
    };
    // Worked rows: "01-家" writes JPG/1/t.txt and shows "1-家" with the zero dropped. "10—毕业"
    // accepts the long dash and shows an ordinary dash. In "3-海南-驴友" only the first dash splits,
    // so the name keeps the second. Numbers 0 and 12, a missing number and a cancel all get the
    // range message. "5-" gets the empty-name message.
    const Case cases[] = {
        {"3-海南驴友", nullptr, "JPG/3/t.txt", "海南驴友\r\n", 2, "3-海南驴友"},
        {"3-海南-驴友", nullptr, "JPG/3/t.txt", "海南-驴友\r\n", 2, "3-海南-驴友"},
        {"1-2011年", nullptr, "JPG/1/t.txt", "2011年\r\n", 0, "1-2011年"},
        {"01-家", nullptr, "JPG/1/t.txt", "家\r\n", 0, "1-家"},
        {"10—毕业", nullptr, "JPG/10/t.txt", "毕业\r\n", 9, "10-毕业"},
        {"12-家", "序号不能大于10", nullptr, {}, -1, nullptr},
        {"0-家", "序号不能大于10", nullptr, {}, -1, nullptr},
        {"家", "序号不能大于10", nullptr, {}, -1, nullptr},
        {"5-", "专辑名称不能为空", nullptr, {}, -1, nullptr},
        {std::nullopt, "序号不能大于10", nullptr, {}, -1, nullptr},
    };
    for (const Case& c : cases) {
        // Cancelled rows are labelled "<cancel>" in the failure trace.
        SCOPED_TRACE(c.answer.value_or("<cancel>").toStdString());
        form.reset();
        QDir(root).removeRecursively();
        // This calls the fixture's own setup again by hand, since the test framework ran it only
        // once before the test body.
        SetUp();
        start();
        // This snapshot lets a refusal be checked as no change at all, and a success as a change
        // at exactly one index.
        const QStringList before = items(form->fff[1]);
        prompter.shown.clear();
        prompter.inputs = {c.answer};
        choose(1, "专辑命名");
        ASSERT_GE(prompter.shown.size(), 1u);
        EXPECT_EQ(prompter.shown[0].text, "请为相册专辑命名，格式如下：\n\n序号-专辑名，例：\n1-海南驴友");
        EXPECT_EQ(prompter.shown[0].title, "只能输入中文、英文和数字");
        // Autoplay is already on at this point in every row, including refusals and cancel.
        EXPECT_EQ(form->Check1.Value(), 1) << "autoplay is on before the question";
        if (c.message) {
            ASSERT_EQ(prompter.shown.size(), 2u);
            EXPECT_EQ(prompter.shown[1].text, c.message);
            EXPECT_EQ(items(form->fff[1]), before);
            EXPECT_TRUE(form->fff[1].Visible()) << "a refusal leaves the list open";
            // A refused row must leave no folder for the out-of-range numbers and no name file for
            // the album with an empty name.
            for (const char* stray : {"JPG/0", "JPG/12", "JPG/5/t.txt"})
                EXPECT_FALSE(QFileInfo::exists(path(stray))) << stray;
        } else {
            EXPECT_EQ(prompter.shown.size(), 1u);
            EXPECT_EQ(bytes(c.nameFile), c.content);
            // The expected list is the snapshot with only the named album's entry replaced.
            QStringList expected = before;
            expected[c.entry] = c.entryText;
            EXPECT_EQ(items(form->fff[1]), expected);
            EXPECT_FALSE(QFileInfo::exists(path("JPG/01"))) << "the number is normalised";
            EXPECT_FALSE(form->fff[1].Visible());
        }
    }
}

// Album 2 gets a standard picture and album 3 a name starting with digits plus a picture without a
// standard picture. Albums without a name file show only their number in list 1.
TEST_F(DispatcherTest, AlbumEntries) {
    writeStandard("2-01.bmp", qRgb(10, 20, 30), qRgb(250, 0, 0));
    writeFile("JPG/3/t.txt", "10周年\r\n");
    writePicture("JPG/3/c.png", 100, 100, qRgb(0, 0, 200));
    start();
    ASSERT_EQ(items(form->fff[1]).mid(0, 4), (QStringList{"1", "2-旅游", "3-10周年", "4"}));

    form->Check1.setValue(0);
    choose(1, "2-旅游");
    // Choosing an album makes its first picture the current one.
    EXPECT_EQ(form->CurrentAlbum, 2);
    EXPECT_EQ(form->CurrentPicture, 1);
    // The caption shows only the name part after the number and dash.
    EXPECT_EQ(form->tu0.Caption(), "旅游");
    EXPECT_EQ(form->Check1.Value(), 1);
    // Both P1 and P2 show the second colour written into the standard picture.
    EXPECT_EQ(form->P1.Picture().pixel(5, 5), qRgb(250, 0, 0));
    EXPECT_EQ(form->P2.Picture().pixel(5, 5), qRgb(250, 0, 0));
    EXPECT_FALSE(form->fff[1].Visible());

    // The name keeps its own digits; a picture without a standard picture leaves P2 as it was.
    choose(1, "3-10周年");
    EXPECT_EQ(form->CurrentAlbum, 3);
    EXPECT_EQ(form->tu0.Caption(), "10周年");
    // Album 3 has no standard picture, so P2 still holds album 2's colour.
    EXPECT_EQ(form->P2.Picture().pixel(5, 5), qRgb(250, 0, 0));

    // The separator chooses no album but switches autoplay on.
    form->Check1.setValue(0);
    choose(1, "----------");
    // The current album stays 3, while autoplay goes from 0 to 1.
    EXPECT_EQ(form->CurrentAlbum, 3);
    EXPECT_EQ(form->Check1.Value(), 1);
}

// The caption command is run four ways: add, clear with "c", cancel, and with no current picture.
TEST_F(DispatcherTest, CaptionCommand) {
    writeStandard("1-01.bmp", qRgb(9, 9, 9), qRgb(1, 1, 1));
    start();
    const QString standard = path("jpg-s/1-01.bmp");
    const QString prompt = "为当前图片正下方加个性化字幕（10字以内），并以确定结束。输入小写c可清除字幕，重启程序生效。";

    // A caption for the current picture: the enlarged view it opens burns it in at once.
    prompter.inputs = {QString("生日快乐")};
    choose(2, "添加字幕");
    EXPECT_EQ(prompter.shown.back().text, prompt);
    // The pending caption is already empty because the enlarged view that opens burns it into the
    // file and clears it.
    EXPECT_TRUE(form->CaptionText.isEmpty());
    EXPECT_EQ(form->CaptionPicturePath, standard);
    const QImage burnt(standard);
    // This counts pure white pixels in the 64 x 24 area from (296, 456), where the caption text
    // starts. More than 20 means text was drawn.
    int white = 0;
    for (int y = 456; y < 480; ++y)
        for (int x = 296; x < 360; ++x)
            white += burnt.pixel(x, y) == qRgb(255, 255, 255);
    EXPECT_GT(white, 20);
    EXPECT_TRUE(form->form2().Loaded());
    // Adding a caption leaves autoplay off.
    EXPECT_EQ(form->Check1.Value(), 0);

    // "c" removes the standard picture and leaves nothing pending.
    prompter.inputs = {QString("c")};
    // The "c" answer deletes the current standard picture file outright.
    choose(2, "清除字幕");
    EXPECT_FALSE(QFile::exists(standard));
    EXPECT_TRUE(form->CaptionText.isEmpty());
    EXPECT_EQ(form->Check1.Value(), 0);

    // Cancel: slideshow and music on.
    form->Check2.setValue(0);
    prompter.inputs = {std::nullopt};
    choose(2, "添加字幕");
    EXPECT_EQ(form->Check1.Value(), 1);
    EXPECT_EQ(form->Check2.Value(), 1);
    EXPECT_FALSE(form->fff[2].Visible());

    // No current picture: nothing deleted, nothing pending.
    writeStandard("1-01.bmp", qRgb(9, 9, 9), qRgb(1, 1, 1));
    for (const char* answer : {"c", "字幕"}) {
        SCOPED_TRACE(answer);
        // A current picture of 0 means none is chosen. Both "c" and an ordinary caption must then
        // leave the file and the pending fields alone.
        form->CurrentPicture = 0;
        form->CaptionText.clear();
        form->CaptionPicturePath.clear();
        prompter.inputs = {QString(answer)};
        choose(2, "添加字幕");
        EXPECT_TRUE(form->CaptionText.isEmpty());
        EXPECT_TRUE(form->CaptionPicturePath.isEmpty());
        EXPECT_EQ(QDir(path("jpg-s")).entryList(QDir::Files), QStringList{"1-01.bmp"});
    }
}

// Only avi/3.avi exists. Each of the entries "3" and "4" is tried first without and then with the
// player file.
TEST_F(DispatcherTest, Videos) {
    writeFile("avi/3.avi", "RIFF");
    start();
    struct Case { const char* entry; bool player; QStringList opened; int starts; };
    for (bool withPlayer : {false, true}) {
        SCOPED_TRACE(withPlayer);
        // The player file is written only on the second pass and stays there, so the pass order
        // matters.
        if (withPlayer)
            writeFile("KMPlayer/KMPlayer", "#!/bin/sh\n");
        for (const char* entry : {"3", "4"}) {
            SCOPED_TRACE(entry);
            launcher.opened.clear();
            launcher.started.clear();
            form->Check1.setValue(1);
            form->Check2.setValue(1);
            choose(3, entry);
            // Entry "4" has no video file, so it opens and starts nothing.
            const bool present = QString(entry) == "3";
            if (!present) {
                EXPECT_TRUE(launcher.opened.isEmpty());
                EXPECT_TRUE(launcher.started.empty());
            } else if (withPlayer) {
                ASSERT_EQ(launcher.started.size(), 1u);
                EXPECT_EQ(launcher.started[0].argv, (QStringList{path("KMPlayer/KMPlayer"), path("avi/3.avi")}));
                EXPECT_EQ(launcher.started[0].style, Style::Normal);
                EXPECT_TRUE(launcher.opened.isEmpty());
            } else {
                EXPECT_EQ(launcher.opened, QStringList{path("avi/3.avi")});
                EXPECT_TRUE(launcher.started.empty());
            }
            // Any video entry, even a missing one, switches both slideshow and music off.
            EXPECT_EQ(form->Check1.Value(), 0);
            EXPECT_EQ(form->Check2.Value(), 0);
        }
    }
}

// Two template pictures are placed in the template folder; list 4 surrounds their names with
// separators and the download entry.
TEST_F(DispatcherTest, Templates) {
    writePicture("风格模板/春天.jpg", 64, 48, qRgb(0, 160, 0));
    writePicture("风格模板/夏天.jpg", 64, 48, qRgb(0, 0, 160));
    start();
    ASSERT_EQ(items(form->fff[4]), (QStringList{"更多模板下载", "----------", "夏天", "春天", "----------", "更多模板下载"}));
    // The chosen template is written under this key both to the registry object and to zu.ini in
    // the test folder.
    const QString key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\sc";

    form->Check1.setValue(0);
    choose(4, "春天");
    EXPECT_EQ(form->StyleTemplateName, "春天");
    EXPECT_EQ(registry->read(key, "winbgrground"), QString("春天"));
    EXPECT_TRUE(sys::IniRegistry::atFile(tmp.path() + "/zu.ini").read(key, "winbgrground") == QString("春天"));
    // The 64 x 48 template becomes the window background. The tolerance of 12 on the green channel
    // allows for JPEG's lossy colours.
    EXPECT_LT(std::abs(qGreen(form->Picture().pixel(30, 20)) - 160), 12);
    EXPECT_EQ(form->Check1.Value(), 1);
    EXPECT_FALSE(form->fff[4].Visible());

    // A template whose picture has gone, and a separator: the message, nothing changed.
    QFile::remove(path("风格模板/夏天.jpg"));
    // A template whose picture is gone and a separator behave alike. Each shows the same message,
    // keeps the list open and changes neither the setting nor autoplay.
    for (const char* entry : {"夏天", "----------"}) {
        SCOPED_TRACE(entry);
        prompter.shown.clear();
        form->Check1.setValue(0);
        choose(4, entry);
        EXPECT_EQ(messages(), QStringList{"背景图被删除，请恢复"});
        EXPECT_TRUE(form->fff[4].Visible());
        EXPECT_EQ(form->StyleTemplateName, "春天");
        EXPECT_EQ(registry->read(key, "winbgrground"), QString("春天"));
        EXPECT_EQ(form->Check1.Value(), 0);
    }

    // More templates: the templates page, list left open.
    choose(4, "更多模板下载");
    EXPECT_TRUE(form->form4().Loaded());
    EXPECT_TRUE(form->form4().window()->isVisible());
    EXPECT_TRUE(form->fff[4].Visible());
}

// Three frame GIFs are copied from the application folder. A frame that is not installed is tested
// afterwards with "无".
TEST_F(DispatcherTest, Frames) {
    QDir().mkpath(path("相框"));
    for (const char* name : {"婚礼爱情", "文字相框", "默认相框"})
        ASSERT_TRUE(QFile::copy(QString(ZU_APP_DIR) + "/相框/" + name + ".gif", path(QString("相框/") + name + ".gif")));
    start();
    // This is the reference the frame picture is compared with, loaded the same way the program
    // loads pictures.
    const QImage wedding = forms::LoadPicture(path("相框/婚礼爱情.gif"));
    ASSERT_FALSE(wedding.isNull());

    form->Check1.setValue(0);
    choose(5, "婚礼爱情");
    EXPECT_EQ(form->AniGIF1.FileName(), path("相框/婚礼爱情.gif"));
    EXPECT_TRUE(form->AniGIF1.Playing());
    EXPECT_EQ(form->I1.Picture().size(), wedding.size());
    // Both images are converted to RGB32, so the comparison concerns pixels rather than how each
    // image is stored.
    EXPECT_EQ(form->I1.Picture().convertToFormat(QImage::Format_RGB32), wedding.convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(form->Check1.Value(), 1);
    EXPECT_FALSE(form->fff[5].Visible());

    // A frame that is not installed: the message and the templates page, list left open.
    form->Check1.setValue(0);
    choose(5, "无");
    EXPECT_EQ(messages().last(), "本相框需要安装模板才能获得，详细在模板下载页面有介绍！");
    EXPECT_TRUE(form->form4().window()->isVisible());
    EXPECT_TRUE(form->fff[5].Visible());
    // The refused frame leaves the previous animation file in place.
    EXPECT_EQ(form->AniGIF1.FileName(), path("相框/婚礼爱情.gif"));
    EXPECT_EQ(form->Check1.Value(), 0);

    // The export window picks the text frame from code; that runs the command too.
    form->fff[5].setText("文字相框");
    EXPECT_EQ(form->AniGIF1.FileName(), path("相框/文字相框.gif"));
    EXPECT_EQ(form->Check1.Value(), 1);
}

TEST_F(DispatcherTest, EffectsOnlyChoose) {
    start();
    // An effect entry only becomes the list's text and closes the list. It opens nothing and asks
    // nothing.
    choose(6, "马赛克");
    EXPECT_EQ(form->fff[6].Text(), "马赛克");
    EXPECT_FALSE(form->fff[6].Visible());
    EXPECT_TRUE(launcher.opened.isEmpty());
    EXPECT_TRUE(prompter.shown.empty());
}

// Convert to JPG writes into the user's Pictures folder; HOME and the XDG settings point into
// the test's own folder.
class ConvertToJpgTest : public DispatcherTest {
protected:
    // The environment values saved here are put back in TearDown, so later tests see the real HOME
    // and XDG_CONFIG_HOME.
    QByteArray oldHome, oldConfig;
    // Album 3 gets five pictures but only three standard pictures, numbered 01, 02 and 05. The
    // conversion follows the standard pictures, so three tool runs are expected.
    void SetUp() override {
        DispatcherTest::SetUp();
        oldHome = qgetenv("HOME");
        oldConfig = qgetenv("XDG_CONFIG_HOME");
        // HOME is redirected before start(). With no user-dirs file under the new config folder,
        // the Pictures folder falls back to $HOME/Pictures.
        qputenv("HOME", (tmp.path() + "/home").toUtf8());
        qputenv("XDG_CONFIG_HOME", (tmp.path() + "/config").toUtf8());
        QDir().mkpath(tmp.path() + "/home");
        for (const char* name : {"a.png", "b.png", "c.png", "d.png", "e.png"})
            writePicture(QString("JPG/3/") + name, 100, 80, qRgb(90, 90, 200));
        writeStandard("3-01.bmp", qRgb(200, 0, 0), qRgb(0, 0, 0));
        writeStandard("3-02.bmp", qRgb(0, 200, 0), qRgb(0, 0, 0));
        writeStandard("3-05.bmp", qRgb(0, 0, 200), qRgb(0, 0, 0));
        start();
        form->CurrentAlbum = 3;
    }
    // The environment is restored before the base teardown runs.
    void TearDown() override {
        qputenv("HOME", oldHome);
        qputenv("XDG_CONFIG_HOME", oldConfig);
        DispatcherTest::TearDown();
    }
};

TEST_F(ConvertToJpgTest, StartsTheToolForEachStandardPictureThenOpensTheFolder) {
    const QString pictures = tmp.path() + "/home/Pictures/jpg";
    ASSERT_EQ(Form1::jpgFolder(), pictures);

    // A Cancel to the confirmation starts nothing and opens nothing.
    prompter.answers = {sys::Prompter::Cancel};
    choose(0, "转为JPG");
    EXPECT_TRUE(launcher.started.empty());
    EXPECT_TRUE(launcher.opened.isEmpty());

    // Without the tool nothing starts; the folder still opens.
    prompter.answers = {sys::Prompter::Ok};
    choose(0, "转为JPG");
    EXPECT_TRUE(launcher.started.empty());
    EXPECT_EQ(launcher.opened, QStringList{pictures});
    launcher.opened.clear();

    // The conversion tool is copied into the root; from now on each standard picture starts a run.
    ASSERT_TRUE(QFile::copy(QString(ZU_APP_DIR) + "/bm2jpg", path("bm2jpg")));
    prompter.shown.clear();
    prompter.answers = {sys::Prompter::Ok};
    choose(0, "转为JPG");
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].title, "Kelvo相册：图片转化");
    EXPECT_EQ(prompter.shown[0].buttons, sys::Prompter::OkCancel + 64);
    // There is one run per standard picture, in order: 3-01, 3-02, 3-05. The gap in the numbering
    // does not matter.
    ASSERT_EQ(launcher.started.size(), 3u);
    const char* names[] = {"3-01", "3-02", "3-05"};
    for (int i = 0; i < 3; ++i) {
        // Each run gets the tool, the source .bmp and a target in the Pictures jpg folder that
        // keeps the .bmp's base name, in a hidden window.
        EXPECT_EQ(launcher.started[i].argv, (QStringList{path("bm2jpg"), path(QString("jpg-s/") + names[i] + ".bmp"),
                                                         pictures + "/" + names[i] + ".jpg"}));
        EXPECT_EQ(launcher.started[i].style, Style::Hidden);
    }
    EXPECT_EQ(launcher.opened, QStringList{pictures});
    EXPECT_TRUE(QFileInfo(pictures).isDir());
    // The sleeper is called once per started conversion, three times here.
    EXPECT_EQ(sleeper.calls, 3);

    // The real tool on the recorded command lines: decodable 800 x 600 JPEGs.
    for (const auto& s : launcher.started) {
        const QStringList& argv = s.argv;
        ASSERT_EQ(QProcess::execute(argv[0], argv.mid(1)), 0) << argv.join(' ').toStdString();
        QProcess probe;
        probe.start("ffprobe", {"-v", "error", "-show_entries", "stream=codec_name,width,height", "-of", "csv=p=0", argv[2]});
        ASSERT_TRUE(probe.waitForFinished(30000));
        EXPECT_EQ(probe.readAllStandardOutput().trimmed(), "mjpeg,800,600");
    }
    const QImage first(pictures + "/3-01.jpg");
    ASSERT_EQ(first.size(), QSize(800, 600));
    // The centre of 3-01 carries its first colour, red 200. The bound of 180 allows for JPEG loss.
    EXPECT_GT(qRed(first.pixel(400, 300)), 180);
}

TEST_F(ConvertToJpgTest, AFolderThatCannotBeMadeIsReportedAndNothingStarts) {
    // Paths are relative to the album root, so "../home" reaches the redirected HOME. A file there
    // blocks the Pictures folder from being created.
    writeFile("../home/Pictures", "a file where the folder should be");
    prompter.answers = {sys::Prompter::Ok};
    choose(0, "转为JPG");
    // The first prompt is the confirmation and the second the error, after which nothing runs or
    // opens.
    ASSERT_EQ(prompter.shown.size(), 2u);
    EXPECT_TRUE(prompter.shown[1].text.startsWith("无法创建图片文件夹")) << prompter.shown[1].text.toStdString();
    EXPECT_TRUE(launcher.started.empty());
    EXPECT_TRUE(launcher.opened.isEmpty());
}

} // namespace

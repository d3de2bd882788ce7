// The delete-pictures dialog: what each button deletes, what it never touches, and a fresh start
// afterwards.
#include "PictureDialogsFixture.h"

namespace {

// kColours[i] is the colour of kNames[i] in album 3 and of its standard picture 3-0(i+1), so a
// colour shows which picture is on screen after renumbering.
const QRgb kColours[5] = {qRgb(250, 0, 0), qRgb(0, 250, 0), qRgb(0, 0, 250), qRgb(250, 250, 0), qRgb(0, 250, 250)};
const char* kNames[5] = {"a.png", "b.png", "c.png", "d.png", "e.png"};

// prepare rebuilds the same starting state for every row: album 1 with one picture, album 3 with
// five pictures plus their standards and a text file, album 10 with one picture and its standard,
// and an export frame under jpg-s/av.
class DeletePicturesTest : public MenuFixture {
protected:
    void SetUp() override {
        MenuFixture::SetUp();
        prepare();
    }
    // The folders as the tests expect them, and the main window and the dialog on them.
    void prepare() {
        // The old window is dropped and the prompts cleared before the files are written again, so
        // question counts start at zero.
        form.reset();
        prompter.shown.clear();
        writePicture("JPG/1/a.png", 400, 300, qRgb(200, 40, 40));
        for (int i = 0; i < 5; ++i) {
            writePicture(QStringLiteral("JPG/3/") + kNames[i], 800, 600, kColours[i]);
            writeStandard(QStringLiteral("3-0%1.bmp").arg(i + 1), kColours[i], kColours[i]);
        }
        // This is the album's name file; it appears in the file list but is never a picture.
        writeFile("JPG/3/t.txt", "海南\r\n");
        writePicture("JPG/10/z.png", 800, 600, qRgb(9, 9, 9));
        writeStandard("10-01.bmp", qRgb(9, 9, 9), qRgb(9, 9, 9));
        writeStandard("1-01.bmp", qRgb(1, 1, 1), qRgb(1, 1, 1));
        writeFile("jpg-s/av/frame0001.bmp", "frame");
        start();
        form->showDeletePictures();
    }
    Form3_1& dialog() { return form->form3_1(); }
    // A text that is not in the list gives index -1, which means no album is chosen.
    void pickAlbum(const QString& a) { dialog().List1.setListIndex(items(dialog().List1).indexOf(a)); }
    // Selects a file of the chosen album by name. A name that is not listed gives index -1.
    void pickFile(const QString& f) {
        QStringList names;
        for (int i = 0; i < dialog().File1.ListCount(); ++i)
            names << dialog().File1.List(i);
        dialog().File1.setListIndex(names.indexOf(f));
    }
    QStringList files(const QString& rel) const { return QDir(path(rel)).entryList(QDir::Files, QDir::Name); }
    // Counts only the delete confirmation, so other messages a button shows do not change the
    // result.
    int questions() const {
        int n = 0;
        for (const auto& s : prompter.shown)
            n += s.text == QStringLiteral("删除图片可能无法恢复，是否确定？");
        return n;
    }
};

// Choosing an album lists all its files, whether pictures or not. Choosing a non-picture keeps the
// previous preview, and going back to the heading empties the file list.
TEST_F(DeletePicturesTest, DesignAndFileList) {
    Form3_1& d = dialog();
    EXPECT_EQ(d.Caption(), QStringLiteral("删除图片"));
    EXPECT_EQ(d.window()->palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_EQ(items(d.List1).size(), 11);
    EXPECT_EQ(d.List1.List(0), QStringLiteral("选择专辑"));
    EXPECT_EQ(d.C[0].Caption(), QStringLiteral("确定删除所选图片"));
    EXPECT_EQ(d.C[1].Caption(), QStringLiteral("删除所选专辑"));
    EXPECT_EQ(d.C[2].Caption(), QStringLiteral("删除全部文件"));
    pickAlbum("3");
    EXPECT_EQ(d.File1.ListCount(), 6);   // five pictures and t.txt
    pickFile("c.png");
    EXPECT_EQ(d.Img.Picture().pixel(10, 10), kColours[2]);
    pickFile("t.txt");   // no picture: the preview stays
    EXPECT_EQ(d.Img.Picture().pixel(10, 10), kColours[2]);
    pickAlbum("选择专辑");
    EXPECT_EQ(d.File1.ListCount(), 0);
}

// Each row picks an album and a file if given, answers the confirmation and clicks the button at
// index: 0 deletes one file, 1 one album's files and 2 every album's files. Only rows with a real
// choice ask the question, and answering No deletes nothing.
TEST_F(DeletePicturesTest, EachButtonDeletesItsOwnFilesOnly) {
    struct Row {
        const char* what;
        const char* album;   // nullptr: nothing chosen
        const char* file;
        int index;
        int answer;
        int asked;
        QStringList album3, standards, album10;
    };
    const QStringList all3{"a.png", "b.png", "c.png", "d.png", "e.png", "t.txt"};
    const QStringList allStd{"1-01.bmp", "10-01.bmp", "3-01.bmp", "3-02.bmp", "3-03.bmp", "3-04.bmp", "3-05.bmp"};
    // Deleting c.png, the third of five, leaves 3-01 to 3-04, because the later standards move
    // down one number. Deleting the text file removes no standard, and deleting album 1 leaves
    // 10-01.bmp even though its name begins with "1".
    const Row rows[] = {
        {"answer No", "3", "c.png", 0, sys::Prompter::No, 1, all3, allStd, {"z.png"}},
        {"picture 3 of 5: the later standard pictures move up", "3", "c.png", 0, sys::Prompter::Yes, 1,
         {"a.png", "b.png", "d.png", "e.png", "t.txt"},
         {"1-01.bmp", "10-01.bmp", "3-01.bmp", "3-02.bmp", "3-03.bmp", "3-04.bmp"}, {"z.png"}},
        {"album name file: no standard picture", "3", "t.txt", 0, sys::Prompter::Yes, 1,
         {"a.png", "b.png", "c.png", "d.png", "e.png"}, allStd, {"z.png"}},
        {"album 3", "3", nullptr, 1, sys::Prompter::Yes, 1, {}, {"1-01.bmp", "10-01.bmp"}, {"z.png"}},
        {"album 1 beside album 10", "1", nullptr, 1, sys::Prompter::Yes, 1, all3,
         {"10-01.bmp", "3-01.bmp", "3-02.bmp", "3-03.bmp", "3-04.bmp", "3-05.bmp"}, {"z.png"}},
        {"all albums", nullptr, nullptr, 2, sys::Prompter::Yes, 1, {}, {}, {}},
        {"picture with the heading", "选择专辑", nullptr, 0, sys::Prompter::Yes, 0, all3, allStd, {"z.png"}},
        {"album with the heading", "选择专辑", nullptr, 1, sys::Prompter::Yes, 0, all3, allStd, {"z.png"}},
        {"picture with no album", nullptr, nullptr, 0, sys::Prompter::Yes, 0, all3, allStd, {"z.png"}},
        {"album with no album", nullptr, nullptr, 1, sys::Prompter::Yes, 0, all3, allStd, {"z.png"}},
        {"album but no file", "3", nullptr, 0, sys::Prompter::Yes, 0, all3, allStd, {"z.png"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        prepare();
        if (r.album)
            pickAlbum(QString::fromUtf8(r.album));
        if (r.file)
            pickFile(QString::fromUtf8(r.file));
        prompter.answers = {r.answer};
        dialog().C_Click(r.index);
        EXPECT_EQ(questions(), r.asked);
        EXPECT_EQ(files("JPG/3"), r.album3);
        EXPECT_EQ(files("jpg-s"), r.standards);
        EXPECT_EQ(files("JPG/10"), r.album10);
        // JPG/1 is empty only after the album 1 row and after the all-albums button.
        EXPECT_EQ(files("JPG/1").isEmpty(), QString(r.what).startsWith("album 1") || r.index == 2);
        // Folders stay; the frame pictures of an export stay.
        EXPECT_TRUE(QDir(path("JPG/3")).exists());
        EXPECT_EQ(files("jpg-s/av"), QStringList{"frame0001.bmp"});
    }
}

// After b.png is deleted, five files are listed with c.png second, which shows the folder was read
// again.
TEST_F(DeletePicturesTest, FileListReadsTheFolderAgainAfterADeletion) {
    pickAlbum("3");
    pickFile("b.png");
    dialog().C_Click(0);
    EXPECT_EQ(dialog().File1.ListCount(), 5);
    EXPECT_EQ(dialog().File1.List(1), QStringLiteral("c.png"));
}

// After c.png is deleted, entry 3 of album 3 names d.png and entry 5 is empty. Each round clicks
// next from picture 0 up to 4, first in the running window and then in one built fresh from the
// folders.
TEST_F(DeletePicturesTest, RenumberedPicturesShowTheirOwnColourInTheRunningAndAFreshWindow) {
    pickAlbum("3");
    pickFile("c.png");
    dialog().C_Click(0);
    // The running window indexed again.
    EXPECT_EQ(form->AlbumPicturePaths[3][3].displayName(), QStringLiteral("d.png"));
    EXPECT_TRUE(form->AlbumPicturePaths[3][5].isEmpty());

    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            form.reset();
            start();
        }
        for (int p = 1; p <= 4; ++p) {
            form->CurrentAlbum = 3;
            form->CurrentPicture = p - 1;
            form->Command_Click(2);
            ASSERT_EQ(form->CurrentPicture, p);
            // Pictures 1 and 2 keep colours 0 and 1, while from picture 3 the index skips c.png's
            // colour: p = 3 gives kColours[3], d.png's colour.
            const QRgb want = kColours[p < 3 ? p - 1 : p];
            // Masked to 24 bits so the alpha byte does not enter the comparison.
            EXPECT_EQ(form->P1.Picture().pixel(400, 300) & 0xffffff, want & 0xffffff)
                << "round " << round << " picture " << p;
        }
    }
}

// Three captioned pictures, red, green and blue; the first is deleted through the dialog.
class DeleteCaptionedTest : public DeletePicturesTest {
protected:
    const QRgb colours[3] = {qRgb(220, 30, 30), qRgb(30, 200, 30), qRgb(30, 30, 220)};
    const QString captions[3] = {QStringLiteral("红色第一张"), QStringLiteral("绿色第二张"), QStringLiteral("蓝色第三张")};
    // Where the caption lies on a standard picture.
    const QRect captionArea{280, 440, 260, 60};
    QImage captioned[3];

    // Replaces album 1 with three large pictures and removes every standard picture. Each caption
    // is then burnt through the enlarged view, and a copy of every captioned standard is kept. The
    // dialog ends open on album 1 with a.png chosen.
    void SetUp() override {
        DeletePicturesTest::SetUp();
        form.reset();
        QDir(path("JPG/1")).removeRecursively();
        QDir(path("jpg-s")).removeRecursively();
        const char* names[3] = {"a.png", "b.png", "c.png"};
        for (int i = 0; i < 3; ++i)
            writePicture(QStringLiteral("JPG/1/") + names[i], 1024, 768, colours[i]);
        start();
        // Each caption burnt as a user burns it: typed for the picture, then the view opens.
        for (int p = 1; p <= 3; ++p) {
            // The path for picture p comes from the window's own table, which was filled when the
            // window loaded.
            const QString standard = form->StandardPaths[1][p];
            ASSERT_TRUE(form->composeStandardPicture(standard));
            form->CaptionText = captions[p - 1];
            form->CaptionPicturePath = standard;
            form->showEnlargedView();
            // An empty CaptionText after the view opens is taken as the sign that the caption was
            // drawn.
            ASSERT_TRUE(form->CaptionText.isEmpty()) << "caption " << p << " not burnt";
            closeLikeUser(form->form2());
            captioned[p - 1] = QImage(standard).convertToFormat(QImage::Format_RGB32);
            // A caption counts as present when more than 40 pure white pixels lie in the caption
            // area.
            ASSERT_GT(whiteIn(captioned[p - 1]), 40) << "no caption on picture " << p;
        }
        form->showDeletePictures();
        pickAlbum("1");
        pickFile("a.png");
    }
    // Counts pure white pixels inside captionArea, with both edges included.
    int whiteIn(const QImage& img) const {
        int n = 0;
        for (int y = captionArea.top(); y <= captionArea.bottom(); ++y)
            for (int x = captionArea.left(); x <= captionArea.right(); ++x)
                n += (img.pixel(x, y) & 0xffffff) == 0xffffff;
        return n;
    }
    // The caption area of a picture, for comparing.
    QImage caption(const QImage& img) const { return img.convertToFormat(QImage::Format_RGB32).copy(captionArea); }
};

// After a.png is deleted, only b and c remain, along with standards 1-01 and 1-02. Each standard
// must be an 800 by 600 image of green or blue that still carries its earlier caption.
TEST_F(DeleteCaptionedTest, LaterPicturesKeepTheirCaptionsUnderTheirNewNumbers) {
    prompter.answers = {sys::Prompter::Yes};
    dialog().C_Click(0);
    EXPECT_EQ(files("JPG/1"), (QStringList{"b.png", "c.png"}));
    EXPECT_EQ(files("jpg-s"), (QStringList{"1-01.bmp", "1-02.bmp"}));
    // Green's picture, caption and all, is now number 1, blue's number 2.
    for (int p = 1; p <= 2; ++p) {
        SCOPED_TRACE(p);
        const QImage now(path(QStringLiteral("jpg-s/1-0%1.bmp").arg(p)));
        ASSERT_EQ(now.size(), QSize(800, 600));
        // captioned[p] is the picture that was number p + 1 before the deletion.
        EXPECT_EQ(caption(now), caption(captioned[p])) << "the caption of picture " << p + 1 << " did not follow it";
        EXPECT_EQ(now.pixel(400, 200) & 0xffffff, colours[p] & 0xffffff);
    }
    // Shown again, each keeps its caption: nothing composes over it.
    for (int p = 1; p <= 2; ++p) {
        form->CurrentAlbum = 1;
        form->CurrentPicture = p - 1;
        // Next from p - 1 shows picture p. Its caption area must match the saved one, so showing
        // it drew no new caption.
        form->Command_Click(2);
        ASSERT_EQ(form->CurrentPicture, p);
        EXPECT_EQ(caption(form->P1.Picture()), caption(captioned[p])) << "picture " << p << " on screen";
    }
}

// Whichever picture was current when the first was deleted, previous and next walk green and
// blue, each under its own name, and stop with the album's message at both ends.
TEST_F(DeleteCaptionedTest, NavigationWalksTheReindexedAlbum) {
    // Deleting picture 1 leaves the current picture at 1 when it was 1 or 2, and moves 3 down to
    // 2.
    struct Row {
        int currentBefore;   // the picture current at the deletion
        int currentAfter;
    };
    const Row rows[] = {{1, 1}, {2, 1}, {3, 2}};
    const QString end = QStringLiteral("本辑已到最初一张，请重新选择专辑");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.currentBefore);
        // Only the first row uses the state from SetUp; every later row rebuilds the three
        // captioned pictures.
        if (r.currentBefore != 1) {
            // The album as it was: three pictures, three captions.
            TearDown();
            SetUp();
        }
        form->CurrentAlbum = 1;
        form->CurrentPicture = r.currentBefore;
        prompter.answers = {sys::Prompter::Yes};
        prompter.shown.clear();
        dialog().C_Click(0);
        EXPECT_EQ(form->CurrentPicture, r.currentAfter);
        // Back to the start, then forward to the end.
        const auto step = [&](int index) {
            // Messages are counted before the click, so only a message from this click, and only
            // the end text, counts as reaching an end. Index 1 is previous and 2 is next.
            const size_t before = prompter.shown.size();
            form->Command_Click(index);
            return prompter.shown.size() > before && prompter.shown.back().text == end;
        };
        // Previous is clicked until the end message appears, at most five times, which is more
        // than a two-picture album needs.
        int guard = 0;
        while (!step(1) && ++guard < 5) {
        }
        ASSERT_LT(guard, 5) << "previous never reached the start";
        EXPECT_EQ(form->CurrentPicture, 0);
        // The label must end with the file name in upper case.
        const char* names[2] = {"B.PNG", "C.PNG"};
        for (int p = 1; p <= 2; ++p) {
            SCOPED_TRACE(p);
            EXPECT_FALSE(step(2)) << "next reported the end at picture " << p;
            EXPECT_EQ(form->CurrentPicture, p);
            EXPECT_EQ(form->P1.Picture().pixel(400, 200) & 0xffffff, colours[p] & 0xffffff);
            EXPECT_EQ(caption(form->P1.Picture()), caption(captioned[p]));
            EXPECT_TRUE(form->Label7.Caption().endsWith(QString::fromLatin1(names[p - 1])))
                << form->Label7.Caption().toStdString();
        }
        // Past blue, next shows the end message, and previous then brings blue back without one.
        EXPECT_TRUE(step(2)) << "next went past blue";
        EXPECT_FALSE(step(1));
        EXPECT_EQ(form->P1.Picture().pixel(400, 200) & 0xffffff, colours[2] & 0xffffff);
    }
}

} // namespace

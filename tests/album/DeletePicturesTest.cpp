// The delete-pictures dialog: what each button deletes, what it never touches, and a fresh start
// afterwards.
#include "PictureDialogsFixture.h"

namespace {

const QRgb kColours[5] = {qRgb(250, 0, 0), qRgb(0, 250, 0), qRgb(0, 0, 250), qRgb(250, 250, 0), qRgb(0, 250, 250)};
const char* kNames[5] = {"a.png", "b.png", "c.png", "d.png", "e.png"};

class DeletePicturesTest : public MenuFixture {
protected:
    void SetUp() override {
        MenuFixture::SetUp();
        prepare();
    }
    // The folders as the tests expect them, and the main window and the dialog on them.
    void prepare() {
        form.reset();
        prompter.shown.clear();
        writePicture("JPG/1/a.png", 400, 300, qRgb(200, 40, 40));
        for (int i = 0; i < 5; ++i) {
            writePicture(QStringLiteral("JPG/3/") + kNames[i], 800, 600, kColours[i]);
            writeStandard(QStringLiteral("3-0%1.bmp").arg(i + 1), kColours[i], kColours[i]);
        }
        writeFile("JPG/3/t.txt", "海南\r\n");
        writePicture("JPG/10/z.png", 800, 600, qRgb(9, 9, 9));
        writeStandard("10-01.bmp", qRgb(9, 9, 9), qRgb(9, 9, 9));
        writeStandard("1-01.bmp", qRgb(1, 1, 1), qRgb(1, 1, 1));
        writeFile("jpg-s/av/frame0001.bmp", "frame");
        start();
        form->showDeletePictures();
    }
    Form3_1& dialog() { return form->form3_1(); }
    void pickAlbum(const QString& a) { dialog().List1.setListIndex(items(dialog().List1).indexOf(a)); }
    void pickFile(const QString& f) {
        QStringList names;
        for (int i = 0; i < dialog().File1.ListCount(); ++i)
            names << dialog().File1.List(i);
        dialog().File1.setListIndex(names.indexOf(f));
    }
    QStringList files(const QString& rel) const { return QDir(path(rel)).entryList(QDir::Files, QDir::Name); }
    int questions() const {
        int n = 0;
        for (const auto& s : prompter.shown)
            n += s.text == QStringLiteral("删除图片可能无法恢复，是否确定？");
        return n;
    }
};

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
    const Row rows[] = {
        {"answer No", "3", "c.png", 0, sys::Prompter::No, 1, all3, allStd, {"z.png"}},
        {"picture 3 of 5", "3", "c.png", 0, sys::Prompter::Yes, 1, {"a.png", "b.png", "d.png", "e.png", "t.txt"},
         {"1-01.bmp", "10-01.bmp", "3-01.bmp", "3-02.bmp"}, {"z.png"}},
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
        EXPECT_EQ(files("JPG/1").isEmpty(), QString(r.what).startsWith("album 1") || r.index == 2);
        // Folders stay; the frame pictures of an export stay.
        EXPECT_TRUE(QDir(path("JPG/3")).exists());
        EXPECT_EQ(files("jpg-s/av"), QStringList{"frame0001.bmp"});
    }
}

TEST_F(DeletePicturesTest, FileListReadsTheFolderAgainAfterADeletion) {
    pickAlbum("3");
    pickFile("b.png");
    dialog().C_Click(0);
    EXPECT_EQ(dialog().File1.ListCount(), 5);
    EXPECT_EQ(dialog().File1.List(1), QStringLiteral("c.png"));
}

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
            const QRgb want = kColours[p < 3 ? p - 1 : p];
            EXPECT_EQ(form->P1.Picture().pixel(400, 300) & 0xffffff, want & 0xffffff)
                << "round " << round << " picture " << p;
        }
    }
}

} // namespace

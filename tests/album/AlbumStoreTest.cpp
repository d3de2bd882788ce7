/*
 * Tests the album storage helpers: which names count as pictures, how standard picture paths are
 * built, how a leading number is read from text, and how a scan fills the picture and
 * standard-path tables. The first three are pure functions, each checked against a table of cases.
 * ScanTest builds album folders under AlbumFixture's temporary root and checks both tables after a
 * single scan call.
 */
#include "album/AlbumStore.h"
#include "AlbumFixture.h"

namespace {

// Case does not matter. Only jpg, jpeg, gif, tif, png and bmp count, and a bare "jpg" with no dot
// counts too, while tiff, jpe and webp do not.
TEST(AlbumStoreTest, AlbumPictureExtensions) {
    const struct { const char* name; bool picture; } cases[] = {
        {"A.JPG", true}, {"b.Jpeg", true}, {"c.gif", true}, {"d.TIF", true}, {"e.png", true}, {"f.bmp", true},
        {"t.txt", false}, {"e.tiff", false}, {"f.jpe", false}, {"g.webp", false}, {"jpg", true}, {"noext", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(album::isAlbumPicture(QString::fromUtf8(c.name)), c.picture) << c.name;
}

// The picture number is padded to two digits, but longer numbers stay whole: 7 gives "07" and 100
// gives "100". The name goes in jpg-s under the given root.
TEST(AlbumStoreTest, StandardPictureNames) {
    const struct { int album, picture; const char* name; } cases[] = {
        {3, 7, "3-07.bmp"}, {10, 12, "10-12.bmp"}, {1, 100, "1-100.bmp"}, {4, 9, "4-09.bmp"}, {4, 10, "4-10.bmp"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(album::standardPictureName("/opt/zu", c.album, c.picture), QString("/opt/zu/jpg-s/") + c.name);
}

// Leading whitespace and spaces around the dot are skipped, reading stops where the number cannot
// continue, and text that does not start with a number gives 0. So "3.10" is 3.1, "3.2.1" is 3.2,
// "7e" is 7, "1e1" is 10 and "<html>3.5</html>" is 0.
TEST(AlbumStoreTest, LeadingNumberReadsLikeTheVersionScriptNeeds) {
    const struct { const char* text; double value; } cases[] = {
        {"3.2", 3.2}, {"3.1", 3.1}, {"3.10", 3.1}, {"3", 3}, {"4.0 beta", 4}, {"<html>3.5</html>", 0},
        {"  3 . 5\n", 3.5}, {"\t\n4.2abc", 4.2}, {"", 0}, {"3.2.1", 3.2}, {"-1", -1}, {"1e1", 10}, {"7e", 7},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(album::leadingNumber(QByteArray(c.text)), c.value) << c.text;
}

class ScanTest : public AlbumFixture {};

// A lower-case "jpg" folder is still found as the album root.
TEST_F(ScanTest, AlbumRootIsFoundWhateverItsCase) {
    writeFile("jpg/1/a.jpg", "x");
    album::PictureTable pictures;
    album::PathTable standards;
    EXPECT_EQ(album::scanAlbums(root, pictures, standards).picturesFound, "a.jpg");
    EXPECT_EQ(pictures[1][1], file("jpg/1/a.jpg"));
    EXPECT_EQ(standards[1][1], path("jpg-s/1-01.bmp"));
}

// Album 2 holds 150 pictures, but only the first 100 are indexed, at positions 1 to 100.
// picturesFound is built from the first file name of each album that holds files, text files
// included, joined with no separator.
TEST_F(ScanTest, FillsTablesPerAlbumWithCapAndSkipsOtherFiles) {
    for (int i = 0; i < 150; ++i)
        writeFile(QString("JPG/2/p%1.jpg").arg(i, 3, 10, QChar('0')), "x");
    writeFile("JPG/3/t.txt", "name only");
    writeFile("JPG/5/a.PNG", "x");
    writeFile("JPG/5/b.txt", "x");
    writeFile("JPG/5/c.tiff", "x");
    writeFile("JPG/5/d.Jpeg", "x");

    album::PictureTable pictures;
    album::PathTable standards;
    // A value set before the scan survives in album 1, which has no folder, so the scan does not
    // clear the tables first.
    pictures[1][1] = sys::FilePath(QString("keep"));
    const auto result = album::scanAlbums(root, pictures, standards);

    EXPECT_TRUE(QFileInfo(path("jpg-s")).isDir());
    EXPECT_EQ(result.picturesFound, "p000.jpgt.txta.PNG");
    EXPECT_EQ(pictures[1][1], sys::FilePath(QString("keep")));   // album 1 holds nothing: untouched
    EXPECT_EQ(pictures[2][1], file("JPG/2/p000.jpg"));
    EXPECT_EQ(pictures[2][100], file("JPG/2/p099.jpg"));     // pictures after the 100th are not indexed
    EXPECT_EQ(standards[2][100], path("jpg-s/2-100.bmp"));
    EXPECT_TRUE(pictures[3][1].isEmpty());                    // the name file is no picture
    EXPECT_EQ(pictures[5][1], file("JPG/5/a.PNG"));
    EXPECT_EQ(pictures[5][2], file("JPG/5/d.Jpeg"));
    EXPECT_TRUE(pictures[5][3].isEmpty());
    EXPECT_EQ(standards[5][2], path("jpg-s/5-02.bmp"));
    // Index 0 and every album without a folder stay empty at all positions up to 100.
    for (int a : {0, 4, 6, 7, 8, 9, 10})
        for (int p = 0; p <= 100; ++p)
            ASSERT_TRUE(pictures[a][p].isEmpty() && standards[a][p].isEmpty()) << a << "," << p;
}

} // namespace

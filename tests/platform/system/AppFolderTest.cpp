/*
 * Tests the application folder helper: program paths spelled with backslashes and any case are
 * resolved against the disk, and regular files are listed, deleted by pattern and copied. FilePath
 * keeps a listed name as raw bytes. The ListedNameTest cases write files whose byte names contain
 * backslashes, dot-dot parts or non-UTF-8 bytes, each file holding its own name. They check that
 * listing, opening, copying and removing reach exactly that file. AppFolderTest gives each test a
 * temporary root of its own.
 */
#include "platform/system/AppFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>

using sys::AppFolder;
using sys::FilePath;

namespace {

// Creates the parent folders, then a one-byte file; ASSERT_TRUE in a void function ends only this
// helper when the open fails.
void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

class AppFolderTest : public ::testing::Test {
protected:
    // A fresh temporary root for each test, deleted by QTemporaryDir when the fixture is
    // destroyed.
    QTemporaryDir tmp;
    QString root() const { return tmp.path(); }
};

TEST_F(AppFolderTest, ResolvesEachComponentWithoutCase) {
    touch(root() + "/jpg/3/Photo.JPG");
    QDir().mkpath(root() + "/jpg-s/av");
    AppFolder app(root());
    // Backslashes become slashes and each existing component takes its on-disk spelling, so JPG
    // and photo.jpg resolve to jpg and Photo.JPG; a trailing separator is kept.
    EXPECT_EQ(app.path("\\JPG\\3\\photo.jpg"), root() + "/jpg/3/Photo.JPG");
    EXPECT_EQ(app.path("/jpg-s/AV/"), root() + "/jpg-s/av/");
    // Components that do not exist keep their spelling.
    EXPECT_EQ(app.path("/JPG/4/t.txt"), root() + "/jpg/4/t.txt");
    // isFile and isDir take the resolved path; a folder is not a file.
    EXPECT_TRUE(AppFolder::isFile(app.path("/JPG/3/PHOTO.jpg")));
    EXPECT_FALSE(AppFolder::isFile(app.path("/JPG/3")));
    EXPECT_TRUE(AppFolder::isDir(app.path("/JPG/3")));
}

TEST_F(AppFolderTest, BlankInRootIsReported) {
    // Only the root text is checked; the folder need not exist.
    EXPECT_TRUE(AppFolder("/opt/Program Files/zu").hasBlank());
    EXPECT_FALSE(AppFolder("/opt/zu").hasBlank());
}

TEST_F(AppFolderTest, ListsRegularFilesSortedAndDeletesOnlyFiles) {
    touch(root() + "/d/b.bmp");
    touch(root() + "/d/a.bmp");
    touch(root() + "/d/noext");
    QDir().mkpath(root() + "/d/sub.bmp");
    // Only regular files are listed, sorted by name; the folder sub.bmp is left out.
    EXPECT_EQ(AppFolder::files(root() + "/d"), (QStringList{"a.bmp", "b.bmp", "noext"}));
    EXPECT_EQ(AppFolder::firstFile(root() + "/d"), "a.bmp");
    EXPECT_EQ(AppFolder::firstFile(root() + "/missing"), "");

    EXPECT_FALSE(AppFolder::removeFile(root() + "/d/sub.bmp"));
    EXPECT_TRUE(QDir(root() + "/d/sub.bmp").exists());
    // Patterns match without case, so *.BMP removes a.bmp and b.bmp but not the folder sub.bmp.
    EXPECT_EQ(AppFolder::removeFiles(root() + "/d", "*.BMP"), 2);
    EXPECT_EQ(AppFolder::removeFiles(root() + "/d", "*.*"), 1);   // also names without a dot
    EXPECT_TRUE(AppFolder::files(root() + "/d").isEmpty());
    EXPECT_TRUE(QDir(root() + "/d/sub.bmp").exists());
}

// Files whose names are raw bytes; each holds its own name, so a read shows which file it reached.
class ListedNameTest : public AppFolderTest {
protected:
    // Writes through std::ofstream with the name as raw bytes, so no text conversion touches it,
    // and returns the full byte path.
    std::string writeRaw(const QString& folder, const std::string& name) {
        QDir().mkpath(root() + "/" + folder);
        const std::string full = (root() + "/" + folder).toStdString() + "/" + name;
        std::ofstream(full, std::ios::binary) << name;
        return full;
    }
    static bool onDisk(const std::string& bytes) { return std::ifstream(bytes).good(); }
    static std::string content(const FilePath& file) {
        const std::unique_ptr<QFile> in = AppFolder::openRead(file);
        // A file that cannot be opened reads as a marker that equals no test name.
        return in ? in->readAll().toStdString() : std::string("<cannot open>");
    }
};

TEST_F(ListedNameTest, ListedNamesAreOneComponentOpenedCopiedAndDeletedAsTheyStand) {
    writeRaw("mid", "opion5.jpg");
    writeRaw("mid", "x.jpg");
    writeRaw("JPG", "x.jpg");
    const struct { std::string name; QString shown; } cases[] = {
        {"..\\..\\mid\\opion5.jpg", "..\\..\\mid\\opion5.jpg"},
        {"..\\x.jpg", "..\\x.jpg"},
        {"\\mid\\x.jpg", "\\mid\\x.jpg"},
        {"\xd5\xd5\xc6\xac.png", QStringLiteral("照片.png")},      // GBK, not UTF-8
        {"\xc2\xc3\xd0\xd0\\..\\x.jpg", QStringLiteral("旅行\\..\\x.jpg")},
        {"plain.jpg", "plain.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        // Written under JPG/1 but listed through jpg/1; folder() must give back the on-disk
        // spelling.
        const std::string full = writeRaw("JPG/1", c.name);
        const std::vector<FilePath> listed = AppFolder::list(root() + "/jpg/1");   // folder found without case
        // Each case removes its file at the end, so the folder holds exactly one entry; a failed
        // removal shows up here in the next case.
        ASSERT_EQ(listed.size(), 1u);
        const FilePath& f = listed[0];
        EXPECT_EQ(f.bytes(), full);
        EXPECT_EQ(f.nameBytes(), c.name);
        EXPECT_EQ(f.folder(), FilePath(root() + "/JPG/1"));
        EXPECT_EQ(f.displayName(), c.shown);
        EXPECT_EQ(AppFolder::files(root() + "/JPG/1"), QStringList{c.shown});
        EXPECT_TRUE(AppFolder::isFile(f));
        EXPECT_EQ(content(f), c.name);

        // The copy target is reused, so each case's copy replaces the previous case's file.
        const FilePath copy(root() + "/copy");
        EXPECT_TRUE(AppFolder::copyFile(f, copy));
        EXPECT_EQ(content(copy), c.name);

        EXPECT_TRUE(AppFolder::removeFile(f));
        EXPECT_FALSE(onDisk(full));
        // A second removal fails because the file is already gone.
        EXPECT_FALSE(AppFolder::removeFile(f));
    }
    // The files those names spell on Windows are untouched.
    for (const char* other : {"/mid/opion5.jpg", "/mid/x.jpg", "/JPG/x.jpg"})
        EXPECT_EQ(content(FilePath(root() + other)), QFileInfo(other).fileName().toStdString()) << other;
}

TEST_F(ListedNameTest, ProgramPathsTurnBackslashesIntoSlashesListedNamesKeepThem) {
    writeRaw("mid", "opion5.jpg");
    const std::string inAlbum = writeRaw("JPG/1", "..\\..\\mid\\opion5.jpg");
    AppFolder app(root());
    // A path the program spells itself.
    EXPECT_EQ(app.path("\\MID\\opion5.jpg"), root() + "/mid/opion5.jpg");
    // A listed name joined to its folder as text stays that one file.
    const QString joined = app.path("/JPG/1/") + "..\\..\\mid\\opion5.jpg";
    // resolve leaves the joined text as it is, so the backslashes of the listed name are not taken
    // as separators, and only the album file is removed.
    EXPECT_EQ(AppFolder::resolve(joined), joined);
    EXPECT_TRUE(AppFolder::isFile(joined));
    EXPECT_TRUE(AppFolder::removeFile(joined));
    EXPECT_FALSE(onDisk(inAlbum));
    EXPECT_TRUE(onDisk((root() + "/mid/opion5.jpg").toStdString()));
}

TEST_F(ListedNameTest, NonUtf8NamesAreMatchedAndRemovedByPattern) {
    const std::string gbk = writeRaw("temp", "\xd5\xd5\xc6\xac.bmp");
    const std::string other = writeRaw("temp", "\xd5\xd5\xc6\xac.txt");
    EXPECT_EQ(AppFolder::removeFiles(root() + "/temp", "*.bmp"), 1);
    EXPECT_FALSE(onDisk(gbk));
    EXPECT_EQ(AppFolder::removeFiles(root() + "/temp", "*.*"), 1);
    EXPECT_FALSE(onDisk(other));
}

TEST_F(ListedNameTest, OnlyASingleComponentJoinsAndIsDeleted) {
    const FilePath dir(root() + "/d");
    for (const char* bad : {"", ".", "..", "a/b", "../x"})
        EXPECT_TRUE(dir.child(bad).isEmpty()) << bad;
    // A backslash is an ordinary byte within one component, so the joined bytes keep it.
    EXPECT_EQ(dir.child("a\\b").bytes(), (root() + "/d/a\\b").toStdString());

    QDir().mkpath(root() + "/d/sub");
    writeRaw("", "top.jpg");
    EXPECT_FALSE(AppFolder::removeFile(dir.child("sub")));   // a folder is never removed
    EXPECT_TRUE(QDir(root() + "/d/sub").exists());
    // root/d/.. names a folder, so nothing is removed, and top.jpg inside it stays.
    EXPECT_FALSE(AppFolder::removeFile(FilePath(root() + "/d/..")));
    EXPECT_FALSE(AppFolder::removeFile(FilePath()));
    EXPECT_TRUE(onDisk((root() + "/top.jpg").toStdString()));
}

TEST(FilePathTest, DisplayDecodesEachComponentOnItsOwn) {
    // The folders are UTF-8 text while the child is non-UTF-8 bytes; display decodes each part by
    // itself, so both come out readable.
    const FilePath p = FilePath(QStringLiteral("/home/用户/相册")).child("\xd5\xd5\xc6\xac.png");
    EXPECT_EQ(p.display(), QStringLiteral("/home/用户/相册/照片.png"));
    EXPECT_EQ(p.displayName(), QStringLiteral("照片.png"));
    EXPECT_EQ(p.folder().display(), QStringLiteral("/home/用户/相册"));
    // The folder of a top-level entry is the root itself.
    EXPECT_EQ(FilePath(QStringLiteral("/a")).folder(), FilePath(QStringLiteral("/")));
}

} // namespace

namespace {

// Reads the whole file, or a marker when it cannot be opened, so a missing file never equals real
// content.
QByteArray bytesAt(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST_F(AppFolderTest, CopyReplacesByteExactAndNeverCopiesAFileOntoItself) {
    // 3 MiB plus 17 bytes, with a value that changes from byte to byte and also shifts every 4096
    // bytes, so a misplaced block would not match.
    QByteArray big(3 * 1024 * 1024 + 17, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 + i / 4096);
    write(root() + "/src/big.jpg", big);
    write(root() + "/dst/big.jpg", QByteArray(5 * 1024 * 1024, 'o'));   // longer: must end shorter
    // The copy must replace the 5 MiB file with exactly the source bytes, so nothing of its longer
    // tail may remain.
    EXPECT_TRUE(AppFolder::copyFile(root() + "/src/big.jpg", root() + "/dst/big.jpg"));
    EXPECT_EQ(bytesAt(root() + "/dst/big.jpg"), big);

    write(root() + "/src/empty.jpg", QByteArray());
    // An empty source still gives an empty destination file.
    EXPECT_TRUE(AppFolder::copyFile(root() + "/src/empty.jpg", root() + "/dst/empty.jpg"));
    EXPECT_EQ(bytesAt(root() + "/dst/empty.jpg"), QByteArray());

    // Onto itself, also by another spelling of its name: refused, the file intact.
    EXPECT_FALSE(AppFolder::copyFile(root() + "/src/big.jpg", root() + "/src/big.jpg"));
    EXPECT_FALSE(AppFolder::copyFile(root() + "/SRC/BIG.jpg", root() + "/src/big.jpg"));
    EXPECT_EQ(bytesAt(root() + "/src/big.jpg"), big);

    EXPECT_FALSE(AppFolder::copyFile(root() + "/src/none.jpg", root() + "/dst/none.jpg"));
    // Fails when the destination folder does not exist.
    EXPECT_FALSE(AppFolder::copyFile(root() + "/src/big.jpg", root() + "/nofolder/x/big.jpg"));
    // The failed copy of a missing source leaves no destination file behind.
    EXPECT_FALSE(QFile::exists(root() + "/dst/none.jpg"));
}

} // namespace

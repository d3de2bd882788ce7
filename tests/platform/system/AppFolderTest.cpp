#include "platform/system/AppFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using sys::AppFolder;

namespace {

void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

class AppFolderTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString root() const { return tmp.path(); }
};

TEST_F(AppFolderTest, ResolvesEachComponentWithoutCase) {
    touch(root() + "/jpg/3/Photo.JPG");
    QDir().mkpath(root() + "/jpg-s/av");
    AppFolder app(root());
    EXPECT_EQ(app.path("\\JPG\\3\\photo.jpg"), root() + "/jpg/3/Photo.JPG");
    EXPECT_EQ(app.path("/jpg-s/AV/"), root() + "/jpg-s/av/");
    // Components that do not exist keep their spelling.
    EXPECT_EQ(app.path("/JPG/4/t.txt"), root() + "/jpg/4/t.txt");
    EXPECT_TRUE(AppFolder::isFile(app.path("/JPG/3/PHOTO.jpg")));
    EXPECT_FALSE(AppFolder::isFile(app.path("/JPG/3")));
    EXPECT_TRUE(AppFolder::isDir(app.path("/JPG/3")));
}

TEST_F(AppFolderTest, BlankInRootIsReported) {
    EXPECT_TRUE(AppFolder("/opt/Program Files/zu").hasBlank());
    EXPECT_FALSE(AppFolder("/opt/zu").hasBlank());
}

TEST_F(AppFolderTest, ListsRegularFilesSortedAndDeletesOnlyFiles) {
    touch(root() + "/d/b.bmp");
    touch(root() + "/d/a.bmp");
    touch(root() + "/d/noext");
    QDir().mkpath(root() + "/d/sub.bmp");
    EXPECT_EQ(AppFolder::files(root() + "/d"), (QStringList{"a.bmp", "b.bmp", "noext"}));
    EXPECT_EQ(AppFolder::firstFile(root() + "/d"), "a.bmp");
    EXPECT_EQ(AppFolder::firstFile(root() + "/missing"), "");

    EXPECT_FALSE(AppFolder::removeFile(root() + "/d/sub.bmp"));
    EXPECT_TRUE(QDir(root() + "/d/sub.bmp").exists());
    EXPECT_EQ(AppFolder::removeFiles(root() + "/d", "*.BMP"), 2);
    EXPECT_EQ(AppFolder::removeFiles(root() + "/d", "*.*"), 1);   // also names without a dot
    EXPECT_TRUE(AppFolder::files(root() + "/d").isEmpty());
    EXPECT_TRUE(QDir(root() + "/d/sub.bmp").exists());
}

} // namespace

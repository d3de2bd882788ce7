// The real zu under a virtual X server, driven with xdotool as a new user would: the window's
// texts whole in three templates, Qt's file dialog in Chinese, and a deletion that keeps the
// later pictures' captions. Screenshots stay in the build tree (tests/album/readable_program/).
#include "NewUser.h"
#include "ZuHome.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// On a 1280 x 1024 screen: the file menu's title and list, the slideshow, the caption's place.
const QRect kFileTitle(352, 16, 65, 17);
const QRect kFileList(336, 32, 81, 254);
const QRect kSlideshow(144, 80, 800, 600);
const QRgb kTitleColour = qRgb(114, 131, 35);
const QRgb kListColour = qRgb(203, 222, 146);

bool near(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

int count(const QImage& img, const QRect& r, const std::function<bool(QRgb)>& pick) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += pick(img.pixel(x, y));
    return n;
}

// A standard picture of one colour with a caption in white, as the enlarged view burns it.
QImage captioned(QRgb colour, const QString& caption) {
    QImage img(800, 600, QImage::Format_RGB32);
    img.fill(colour);
    QPainter p(&img);
    p.setPen(Qt::white);
    p.setFont(forms::makeFont(QStringLiteral("黑体"), 15));
    p.drawText(QRect(296, 456, 400, 30), Qt::AlignLeft | Qt::AlignTop, caption);
    return img;
}

class ZuReadableProgramTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString app = tmp.path() + "/app";
    QString kept;

    void SetUp() override {
        kept = NewUser::keptFolder(QStringLiteral("readable_program/") +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        for (const char* tool : {"xvfb-run", "ffmpeg", "xdotool"})
            ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is not installed";
        ASSERT_EQ(QProcess::execute("cp", {"-a", QString(ZU_APP_DIR), app}), 0);
        ASSERT_TRUE(writeZuHome(tmp.path()));
    }
    void chooseTemplate(const QString& name) {
        sys::IniRegistry ini = sys::IniRegistry::atFile(tmp.path() + "/config/zu.ini");
        ASSERT_TRUE(ini.write(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\sc"), QStringLiteral("winbgrground"), name));
    }
    // Runs zu with the steps; the screenshots named come back, also kept for a look.
    std::map<QString, QImage> run(const QString& steps, const QStringList& names, const QString& prefix) {
        const QString shots = tmp.path() + "/shots-" + prefix;
        QProcess zu;
        startZuScripted(zu, tmp.path(), app + "/zu", steps, shots);
        EXPECT_TRUE(zu.waitForFinished(600000)) << zu.readAllStandardError().toStdString();
        std::map<QString, QImage> out;
        for (const QString& name : names) {
            QFile::copy(shots + "/" + name + ".png", kept + "/" + prefix + "-" + name + ".png");
            out[name] = QImage(shots + "/" + name + ".png");
            EXPECT_EQ(out[name].size(), QSize(1280, 1024)) << "no screenshot " << name.toStdString();
        }
        return out;
    }
};

// The window's first look, then the file menu dropped down (the pointer rests on its title).
const QString kLookSteps = QStringLiteral(
    "wait_for test -e \"$app/jpg-s/1-01.bmp\"; sleep 2\n"
    "xdotool mousemove 60 990; sleep 0.3; xdotool mousemove 61 991; sleep 1\n"
    "shot window \"$2\"\n"
    "xdotool mousemove 365 24; sleep 0.3; xdotool mousemove 366 25; sleep 1.5\n"
    "shot menu \"$2\"\n");

TEST_F(ZuReadableProgramTest, TitlesAndMenuEntriesAreWholeInThreeTemplates) {
    QImage img(1024, 768, QImage::Format_RGB32);
    img.fill(qRgb(30, 60, 160));
    ASSERT_TRUE(img.save(app + "/JPG/1/a.png"));
    for (const QString& name : {QStringLiteral("宝宝成长"), QStringLiteral("星空梦境"), QStringLiteral("节日喜庆")}) {
        SCOPED_TRACE(name.toStdString());
        chooseTemplate(name);
        auto shots = run(kLookSteps, {"window", "menu"}, name);
        const QImage& window = shots["window"];
        const QImage& menu = shots["menu"];
        if (window.isNull() || menu.isNull())
            continue;
        // The title's arrow, its last glyph, is drawn: title-coloured pixels at its right end.
        const QRect arrow(kFileTitle.right() - 14, kFileTitle.top(), 15, kFileTitle.height());
        EXPECT_GT(count(window, arrow, [](QRgb c) { return near(c, kTitleColour, 40); }), 8) << "no ▼ after Kelvo文件";
        // The file list is open and shows all its entries: no scroll bar down its right side.
        const QRect list = kFileList.adjusted(2, 2, -2, -2);
        EXPECT_GT(count(menu, list, [](QRgb c) { return near(c, kListColour, 12); }), list.width() * list.height() / 2)
            << "the file menu did not drop down";
        const QRect rightEdge(list.right() - 12, list.top(), 12, list.height());
        EXPECT_GT(count(menu, rightEdge, [](QRgb c) { return near(c, kListColour, 12); }),
                  rightEdge.width() * rightEdge.height() * 3 / 4)
            << "the file menu shows a scroll bar";
        // No marker above the thumbnails: between the path label and the thumbnails only the template.
        const QRect gap(120, 810, 700, 70);
        EXPECT_EQ(count(window, gap, [](QRgb c) { return near(c, qRgb(255, 0, 0), 40); }), 0) << "a red marker floats there";
    }
}

TEST_F(ZuReadableProgramTest, FileDialogSpeaksChineseAndDeletionKeepsCaptions) {
    const QRgb colours[3] = {qRgb(220, 30, 30), qRgb(30, 200, 30), qRgb(30, 30, 220)};
    const char* files[3] = {"a.png", "b.png", "c.png"};
    const QString captions[3] = {QStringLiteral("红色第一张"), QStringLiteral("绿色第二张"), QStringLiteral("蓝色第三张")};
    for (int i = 0; i < 3; ++i) {
        QImage img(1024, 768, QImage::Format_RGB32);
        img.fill(colours[i]);
        ASSERT_TRUE(img.save(app + "/JPG/1/" + files[i]));
        ASSERT_TRUE(captioned(colours[i], captions[i]).convertToFormat(QImage::Format_RGB888)
                        .save(app + QStringLiteral("/jpg-s/1-0%1.bmp").arg(i + 1), "BMP"));
    }
    // The menu stops the slideshow; "删除图片" (its second entry) opens the dialog at the top-left corner: album 1,
    // a.png, the delete button, Yes. Then back to the start and forward through the album. Last,
    // the export window's music button opens Qt's file dialog.
    const QString steps = QStringLiteral(
        "sleep 3\n"
        "for try in 1 2 3 4 5; do\n"
        "  xdotool mousemove 60 990; sleep 0.5\n"
        "  xdotool mousemove 365 24; sleep 0.3; xdotool mousemove 366 25; sleep 1.5\n"
        "  xdotool mousemove 370 51; sleep 0.3; xdotool mousemove 371 52; sleep 0.3; xdotool click 1\n"
        "  for i in $(seq 20); do xdotool search --onlyvisible --name '^删除图片$' >/dev/null 2>&1 && break 2; sleep 0.2; done\n"
        "done\n"
        "sleep 1\n"
        "xdotool mousemove 40 40; sleep 0.2; xdotool click 1; sleep 1\n"
        "xdotool mousemove 200 25; sleep 0.2; xdotool click 1; sleep 1\n"
        "xdotool mousemove 104 360; sleep 0.2; xdotool click 1; sleep 1.5\n"
        "xdotool key Return; sleep 1.5\n"
        "shot deleted \"$2\"\n"
        "xdotool mousemove 163 712; sleep 0.2; xdotool click 1; sleep 1.2; xdotool key Return; sleep 0.5\n"
        "xdotool mousemove 163 712; sleep 0.2; xdotool click 1; sleep 1.2; xdotool key Return; sleep 0.5\n"
        "xdotool mousemove 163 712; sleep 0.2; xdotool click 1; sleep 1.2; xdotool key Return; sleep 0.5\n"
        "xdotool mousemove 212 712; sleep 0.2; xdotool click 1; sleep 1.5\n"
        "shot green \"$2\"\n"
        "xdotool mousemove 212 712; sleep 0.2; xdotool click 1; sleep 1.5\n"
        "shot blue \"$2\"\n"
        "xdotool mousemove 1200 236; sleep 0.3; xdotool click 1\n"
        "for i in $(seq 100); do xdotool search --onlyvisible --name '^导出视频$' >/dev/null 2>&1 && break; sleep 0.2; done\n"
        "sleep 1\n"
        "eval $(xdotool search --onlyvisible --name '^导出视频$' getwindowgeometry --shell | head -n 5)\n"
        "xdotool mousemove $((X + 88)) $((Y + 404)); sleep 0.3; xdotool click 1\n"
        "found=no; for i in $(seq 100); do xdotool search --onlyvisible --name '^打开$' >/dev/null 2>&1 && found=yes && break; sleep 0.2; done\n"
        "echo \"dialog=$found\" > \"$2/dialog.txt\"\n"
        "sleep 1.5\n"
        "shot dialog \"$2\"\n");
    auto shots = run(steps, {"deleted", "green", "blue", "dialog"}, "delete");

    // Green and blue moved up a number with their captions; red is gone.
    EXPECT_EQ(QDir(app + "/JPG/1").entryList(QDir::Files, QDir::Name), (QStringList{"b.png", "c.png"}));
    EXPECT_EQ(QDir(app + "/jpg-s").entryList(QDir::Files, QDir::Name), (QStringList{"1-01.bmp", "1-02.bmp"}));
    const QRect caption(280, 440, 260, 60);
    for (int p = 1; p <= 2; ++p) {
        const QImage now = QImage(app + QStringLiteral("/jpg-s/1-0%1.bmp").arg(p)).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(now.size(), QSize(800, 600));
        EXPECT_EQ(now.copy(caption), captioned(colours[p], captions[p]).copy(caption)) << "picture " << p;
    }
    // On screen: green, then blue, each with its caption (the frame covers the picture's edge).
    for (const auto& [name, colour] : {std::pair{QStringLiteral("green"), colours[1]}, {QStringLiteral("blue"), colours[2]}}) {
        const QImage& shot = shots[name];
        if (shot.isNull())
            continue;
        SCOPED_TRACE(name.toStdString());
        // Below and right of the delete dialog, which stays open over the top-left corner.
        EXPECT_TRUE(near(shot.pixel(kSlideshow.left() + 600, kSlideshow.top() + 450), colour, 20));
        const QRect onScreen = caption.translated(kSlideshow.topLeft());
        EXPECT_GT(count(shot, onScreen, [](QRgb c) { return near(c, qRgb(255, 255, 255), 30); }), 60) << "no caption";
    }
    // Qt's file dialog came up under its Chinese title.
    QFile found(tmp.path() + "/shots-delete/dialog.txt");
    ASSERT_TRUE(found.open(QIODevice::ReadOnly));
    EXPECT_EQ(found.readAll().trimmed(), "dialog=yes") << "no file dialog titled 打开";
}

} // namespace

#include "Form5.h"

#include "album/Form1.h"

Form5::Form5(Form1& main) : main_(main) {
    setCaption(QStringLiteral("导出视频"));
    setSize(10470, 6495);
    Cb0.Move(2160, 960, 1455, 300);
    Cb0.AddItem(QStringLiteral("选择全部专辑"));
    for (int n = 1; n <= 10; ++n)
        Cb0.AddItem(QStringLiteral("专辑") + QString::number(n));
    Cb0.setText(QStringLiteral("选择专辑"));
    C.Move(6000, 5040, 4335, 1095);
    C.setCaption(QStringLiteral("开始制作视频"));
    Timer1.setEnabled(false);
    add(Cb0);
    add(C);
}

Form5::~Form5() = default;

void Form5::Form_Load() {
    FewPicturesMessage = QStringLiteral(
        "图片应当在3张以上，请重新选择专辑。图片不足请回到主页添加图片。若已经添加了图片，首次制作专辑视频要求在首页等待本专辑播放完毕，才能正确加载。");
    setIcon(main_.window()->windowIcon().pixmap(64).toImage());
    // Left-overs of an earlier export go; failures are ignored.
    const sys::AppFolder& app = main_.services().app;
    sys::AppFolder::makeDir(app.path(QStringLiteral("/temp")));
    sys::AppFolder::removeFiles(app.path(QStringLiteral("/temp")), QStringLiteral("*.*"));
    sys::AppFolder::removeFile(app.path(QStringLiteral("/jpg-s/piantou.bmp")));
    sys::AppFolder::removeFiles(app.path(QStringLiteral("/jpg-s/av")), QStringLiteral("*.*"));
}

/*
 * Lets the user put one line of title text over a background picture and save the result as the
 * title picture. Form_Load resets the controls, fills the lists and writes a copy of the main
 * window's background to jpg-s/av/bb.bmp. Clicks on the picker grid Image2, on Image1 and on
 * Combo1 change the preview Img and move the marker gg. The font list Cb, size list CA and colour
 * list FS restyle the sample label FF, with font and size kept in sampleFont_ and samplePoints_
 * and combined by applySampleFont. "确定" runs writeTitle: it prints FF's text onto Img's picture in
 * the hidden Picture1, saves piantou.bmp, copies it into jpg-s/av and calls Form5's Cb0_Click.
 */
#include "片头设计.h"

#include "Form5.h"
#include "platform/forms/Picture.h"
#include "platform/log/Log.h"
#include "platform/system/AppFolder.h"

#include <QFontDatabase>
#include <QLocale>
#include <cmath>

namespace {

// A list entry for the colour list: FS_Click matches FS's text against name to find the colour.
struct Preset {
    const char* name;
    QRgb color;
};
// The colours the colour list offers for the title text.
const Preset kColours[] = {
    {"白色", qRgb(255, 255, 255)}, {"黑色", qRgb(0, 0, 0)},       {"黄色", qRgb(255, 255, 11)},
    {"蓝色", qRgb(7, 86, 230)},    {"草绿", qRgb(125, 175, 0)},   {"深绿", qRgb(31, 120, 88)},
    {"紫色", qRgb(255, 4, 255)},   {"茶色", qRgb(125, 108, 115)}, {"高档", qRgb(62, 55, 204)},
    {"典雅", qRgb(222, 202, 222)}, {"大气", qRgb(88, 88, 155)},
};

// Picker grid in twips: three columns and three rows; a press on a dividing line hits nothing.
constexpr int kCellWidth = 2160, kCellHeight = 1388;
// Maps one coordinate to a column or row; there is no upper bound. With cell 2160: 1000 gives 0,
// 2160 gives -1, 3000 gives 1, 4320 gives -1, and 5000 or any larger value gives 2.
int gridIndex(int v, int cell) {
    if (v < cell)
        return 0;
    if (v > cell && v < 2 * cell)
        return 1;
    if (v > 2 * cell)
        return 2;
    return -1;
}
// Marker places in the form's coordinates, by row and by column.
constexpr int kMarkerTop[3] = {2533, 4033, 5533};
constexpr int kMarkerLeft[3] = {933, 3100, 5150};
// Shipped background of each cell; -1 the numbered one of Combo1, -2 the current template.
constexpr int kCellBackground[9] = {0, 1, 2, 3, 4, -1, 5, 6, -2};

// Print positions of the title text in twips.
constexpr int kTitleX = 4466, kTitleXLong = 2266, kTitleY = 3855;

// Written in Form_Load and read back by the last picker cell, by Image1_Click and by preview.
const QString kBackgroundCopy = QStringLiteral("/jpg-s/av/bb.bmp");

} // namespace

// Positions are in twips. Picture1 stays hidden with AutoRedraw on, so Print in writeTitle draws
// into the image that is then saved. The marker gg uses a pixel scale inside a 15 x 12 client
// area.
片头设计::片头设计(ExportSource& source, Form5& exportWindow) : source_(source), export_(exportWindow) {
    setCaption(QStringLiteral("片头设计"));
    setSize(12450, 6345);

    Frame1.Move(240, 240, 12015, 5895);
    Label9.Move(360, 600, 1935, 255);
    FT.Move(1920, 600, 2415, 270);
    FTT.Move(4560, 600, 855, 255);
    Cb.Move(5280, 600, 2415, 300);
    CA.Move(7680, 600, 735, 300);
    FL.Move(360, 1080, 1335, 255);
    Image2.Move(240, 1320, 6525, 4290);
    Combo1.Move(5040, 3355, 1215, 300);
    Image1.Move(4800, 4320, 1695, 975);
    Image1.setStretch(true);
    Img.Move(7200, 1440, 4455, 3255);
    Img.setStretch(true);
    FF.Move(7080, 2760, 4455, 855);
    Picture1.Move(9960, 840, 1695, 1455);
    Picture1.setVisible(false);
    Picture1.setScaleMode(forms::PictureBox::ScaleTwips);
    Picture1.setAutoRedraw(true);
    FC[1].Move(8040, 5040, 1695, 615);
    FC[2].Move(9720, 5040, 1575, 615);
    FS.Move(8640, 840, 855, 300);
    gg.setScaleMode(forms::PictureBox::ScalePixels);
    gg.setClientSize(15, 12);
    gg.Move(5160, 5533, 255, 200);

    // Stacking follows the order of adding: the number list and the current-template image lie
    // on the picker, the sample on the preview, the colour list and the marker on the frame.
    add(Frame1);
    for (forms::Control* c : std::initializer_list<forms::Control*>{
             &Label9, &FT, &FTT, &Cb, &CA, &FL, &Image2, &Combo1, &Image1, &Img, &FF, &Picture1, &FC[1], &FC[2]})
        Frame1.add(*c);
    add(FS);
    add(gg);

    // Each event is routed to its member handler; the buttons pass their index so that FC_Click
    // can tell "确定" from "取消".
    FT.Change = [this] { FT_Change(); };
    Cb.Click = [this] { Cb_Click(); };
    CA.Click = [this] { CA_Click(); };
    FS.Click = [this] { FS_Click(); };
    Image2.MouseDown = [this](int b, int s, int x, int y) { Image2_MouseDown(b, s, x, y); };
    Image1.Click = [this] { Image1_Click(); };
    Combo1.Click = [this] { Combo1_Click(); };
    FC[1].Click = [this] { FC_Click(1); };
    FC[2].Click = [this] { FC_Click(2); };
}

片头设计::~片头设计() = default;

// Restores every control to its starting text and picture. Form_Load calls this first, so values
// from an earlier session do not carry over.
void 片头设计::design() {
    Frame1.setCaption(QStringLiteral("片头设计"));
    Label9.setCaption(QStringLiteral("片头文字:6字以内"));
    FTT.setCaption(QStringLiteral("片头字体"));
    FL.setCaption(QStringLiteral("片头视觉样式:"));
    FT.setText(QString());
    Cb.Clear();
    Cb.setText(QStringLiteral("标宋"));
    CA.Clear();
    for (const char* size : {"18", "24", "32", "48", "60", "72"})
        CA.AddItem(QString::fromLatin1(size));
    CA.setText(QStringLiteral("字号"));
    FS.Clear();
    for (const Preset& p : kColours)
        FS.AddItem(QString::fromUtf8(p.name));
    FS.setText(QStringLiteral("字颜色"));
    Combo1.Clear();
    Combo1.setText(QStringLiteral("0"));
    Img.setPicture(QImage());
    Img.setBorderStyle(0);
    Image1.setPicture(QImage());
    FF.setCaption(QStringLiteral("示范标题文字"));
    FF.setForeColor(qRgb(0, 0, 0));
    sampleFont_ = QStringLiteral("宋体");
    samplePoints_ = 14.25;
    // The sample starts in 宋体 at 14.25 points until Cb or CA is clicked.
    applySampleFont();
    FC[1].setCaption(QStringLiteral("确定"));
    FC[2].setCaption(QStringLiteral("取消"));
    gg.setTop(5533);
    gg.setLeft(5160);
}

// Resolves a path such as "/res/gg.png" against the application folder of source_.
QString 片头设计::file(const QString& rel) const { return source_.app().path(rel); }

void 片头设计::Form_Load() {
    design();
    setIcon(source_.icon());
    Image2.setPicture(forms::LoadPicture(file(QStringLiteral("/res/title_image2.png"))));
    gg.setPicture(forms::LoadPicture(file(QStringLiteral("/res/gg.png"))));
    // A missing picture is only logged; the form still opens, with an empty picker or marker.
    if (Image2.Picture().isNull() || gg.Picture().isNull())
        qCDebug(lcExport) << "title designer pictures missing under" << file(QStringLiteral("/res"));

    FT.setText(export_.Text1.Text());
    // The album name is often "number name": the part after the first blank is the title.
    const QStringList parts = FT.Text().split(QLatin1Char(' '));
    // "12 春游" gives the title "春游", and "春游" alone stays as it is. With more blanks only the
    // second part is kept: "a b c" gives "b".
    if (parts.size() > 1)
        FT.setText(parts[1]);
    FF.setCaption(FT.Text());

    Cb.Clear();
    // The installed families replace the design list. The text stays "标宋" whether or not that
    // family is installed.
    for (const QString& family : QFontDatabase::families())
        Cb.AddItem(family);
    Cb.setText(QStringLiteral("标宋"));

    Combo1.Clear();
    // The list offers 1 to 33, but the text starts at "0"; previewNumbered accepts 0 as well.
    for (int n = 1; n <= 33; ++n)
        Combo1.AddItem(QString::number(n));
    Combo1.setText(QStringLiteral("0"));

    // The main window's background at its own size from the top-left of an 800 x 600 canvas.
    Picture1.setPicture(source_.background());
    Picture1.setClientSize(800, 600);
    const QString copy = file(kBackgroundCopy);
    sys::AppFolder::makeDir(file(QStringLiteral("/jpg-s/av")));
    if (!forms::SavePicture(Picture1.Image(), copy))
        qCDebug(lcExport) << "cannot write the background copy" << copy;
    const QImage background = forms::LoadPicture(copy);
    Img.setPicture(background);
    Image1.setPicture(background);
}

void 片头设计::FT_Change() { FF.setCaption(FT.Text()); }

void 片头设计::applySampleFont() { FF.setFont(forms::makeFont(sampleFont_, samplePoints_)); }

void 片头设计::Cb_Click() {
    sampleFont_ = Cb.Text();
    applySampleFont();
}

void 片头设计::CA_Click() {
    bool ok = false;
    // This uses the C locale, so "48" parses the same everywhere. The starting text "字号" fails, is
    // logged, and leaves samplePoints_ unchanged.
    const double nominal = QLocale::c().toDouble(CA.Text().trimmed(), &ok);
    if (!ok || nominal <= 0) {
        qCDebug(lcExport) << "no font size in" << CA.Text();
        return;
    }
    // The listed sizes are nominal: the title uses six tenths of them, whole points.
    samplePoints_ = std::trunc(nominal * 0.6);
    applySampleFont();
}

// Text that matches no preset, such as the starting "字颜色" or a typed name, leaves the colour
// unchanged.
void 片头设计::FS_Click() {
    const QString chosen = FS.Text();
    for (const Preset& p : kColours)
        if (chosen == QString::fromUtf8(p.name)) {
            FF.setForeColor(p.color);
            return;
        }
}

void 片头设计::moveMarker(int top, int left) {
    gg.setTop(top);
    gg.setLeft(left);
    gg.ZOrder(0);
}

bool 片头设计::preview(const QString& path) {
    const QImage picture = forms::LoadPicture(path);
    if (picture.isNull()) {
        qCDebug(lcExport) << "cannot show background" << path;
        return false;
    }
    Img.setPicture(picture);
    return true;
}

bool 片头设计::previewNumbered() {
    const QString text = Combo1.Text().trimmed();
    bool ok = false;
    const int n = text.toInt(&ok);
    // Only the shipped numbers; a typed path or sign never reaches the file name.
    if (!ok || n < 0 || n > 33 || text.contains(QLatin1Char('+')) || text.contains(QLatin1Char('-'))) {
        qCDebug(lcExport) << "no background number in" << Combo1.Text();
        return false;
    }
    // "7" shows /mid/opion7.jpg.
    return preview(file(QStringLiteral("/mid/opion") + QString::number(n) + QStringLiteral(".jpg")));
}

// Worked case: X 2500 and Y 3000 give column 1 and row 2, so cell 7. That maps to background 6,
// shows /mid/opion6.jpg and moves the marker to top 5533, left 3100.
void 片头设计::Image2_MouseDown(int, int, int X, int Y) {
    const int col = gridIndex(X, kCellWidth), row = gridIndex(Y, kCellHeight);
    const int cell = col >= 0 && row >= 0 ? row * 3 + col : -1;
    if (cell >= 0)
        moveMarker(kMarkerTop[row], kMarkerLeft[col]);
    // The preview border is turned on even when the press lands on a dividing line and nothing
    // else changes.
    Img.setBorderStyle(1);
    if (cell < 0)
        return;
    const int background = kCellBackground[cell];
    if (background >= 0) {
        preview(file(QStringLiteral("/mid/opion") + QString::number(background) + QStringLiteral(".jpg")));
    } else if (background == -1) {
        // The hint appears first; the preview then follows Combo1's current text, which is "0"
        // until a number is chosen.
        source_.prompter().msgBox(QStringLiteral("选择数字,在右边预览"), sys::Prompter::OkOnly, source_.caption());
        previewNumbered();
    } else {
        preview(file(kBackgroundCopy));
    }
}

void 片头设计::Image1_Click() {
    preview(file(kBackgroundCopy));
    // The same marker place as cell 8, which also shows the background copy.
    moveMarker(5533, 5150);
}

void 片头设计::Combo1_Click() {
    previewNumbered();
    // The same marker place as cell 5, the numbered cell.
    moveMarker(4033, 5150);
}

void 片头设计::FC_Click(int Index) {
    // Only "确定" makes the title; "取消" leaves every file as it was.
    if (Index == 1)
        writeTitle();
    // The form unloads after either button.
    Unload();
}

void 片头设计::writeTitle() {
    // The title is drawn over whatever the preview shows at this moment.
    Picture1.setPicture(Img.Picture());
    Picture1.Font = FF.Font();
    // Counts code points rather than UTF-16 units. More than eight characters start further left
    // at 2266; otherwise the text starts at 4466.
    Picture1.CurrentX = FT.Text().toUcs4().size() > 8 ? kTitleXLong : kTitleX;
    Picture1.CurrentY = kTitleY;
    Picture1.ForeColor = FF.ForeColor();
    Picture1.Print(FF.Caption());

    const QString title = file(QStringLiteral("/jpg-s/piantou.bmp"));
    sys::AppFolder::makeDir(file(QStringLiteral("/jpg-s/av")));
    // The copy into jpg-s/av is tried only after the save succeeds. Cb0_Click is called in every
    // case.
    if (!forms::SavePicture(Picture1.Image(), title))
        qCWarning(lcExport) << "cannot write the title picture" << title;
    else if (!sys::AppFolder::copyFile(title, file(QStringLiteral("/jpg-s/av/piantou.bmp"))))
        qCDebug(lcExport) << "cannot copy the title picture into jpg-s/av";
    export_.Cb0_Click();
}

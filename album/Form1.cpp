/*
 * Builds and runs the album program's main frameless window. The constructor places every control
 * at fixed twip positions, fills the menu lists and wires clicks and timers. Form_Load must run
 * afterwards: it sizes the layout to the screen, names the albums, loads the style background,
 * recolours the labels against it and indexes the pictures through album::scanAlbums. The picture
 * tables and the current album and picture are shared by loading, the arrow buttons and the
 * slideshow, while two check boxes and their timers drive autoplay and music. A chain of three
 * network callbacks then compares the published version with ProgramVersion and flags the version
 * label.
 */
#include "Form1.h"

#include "album/Form2.h"
#include "album/Form3.h"
#include "album/Form3_1.h"
#include "album/Form4.h"
#include "album/export/Form5.h"

#include "platform/forms/Picture.h"
#include "platform/forms/Twips.h"
#include "platform/log/Log.h"
#include "platform/system/TextFile.h"

#include <QDateTime>
#include <QHash>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const QString kTitle = QStringLiteral("zu");
// readStyleTemplate splits this path at its last backslash into a key and a value name.
const QString kStyleRegistryPath = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\sc\\winbgrground");
const QString kDefaultTemplate = QStringLiteral("宝宝成长");
// Where the program's own settings live, beside the template value.
const QString kSettingsKey = QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\Kelvo\\zu");
// Used when the settings hold no VersionServer value, or an empty one.
const QString kDefaultVersionServer = QStringLiteral("http://www.kelvo.com");
const QString kVersionPath = QStringLiteral("/mysoft/qx/ver.asp?t=");

// Captions of the ver label: the first is shown while the check runs, the second once a higher
// version is read.
const QString kLatest = QStringLiteral("现在是最新版本");
const QString kNewer = QStringLiteral("发现新版本，建议升级>>>>");

const QRgb kMenuTitleColor = qRgb(114, 131, 35);
const QRgb kTitleTextColor = qRgb(90, 104, 30);
const QRgb kLinkColor = qRgb(0, 0, 160);
const QRgb kArrowColor = qRgb(72, 84, 20);
// The contrast a label's text needs against the background under it.
constexpr double kReadable = 4.5;
const QRgb kMenuListColor = qRgb(203, 222, 146);

// Menu titles and their lists, in twips: title left and width, list left, width and height.
struct MenuDesign { const char* caption; int titleLeft, titleWidth, listLeft, listWidth, listHeight; };
// Entry i places title FF[i] and list fff[i]. The lists are filled by index, so list 0 takes
// kFileMenu, 2 the captions, 5 the frames and 6 the transitions.
const MenuDesign kMenus[7] = {
    {"Kelvo文件▼", 5280, 975, 5040, 1215, 3810}, {"相册专辑▼", 6480, 975, 6360, 1233, 3270},
    {"图片字幕▼", 9360, 970, 9390, 975, 750},    {"视频专辑▼", 7560, 975, 7655, 833, 3270},
    {"风格模板▼", 10440, 975, 10440, 1095, 3990}, {"相框▼", 11520, 700, 11520, 975, 4530},
    {"动作▼", 8640, 666, 8520, 855, 1650},
};

const char* const kFileMenu[] = {"添加图片", "删除图片", "重新生成", "-----------", "输出标准MP4", "输出标准3GP",
                                 "输出超清AVI", "------------", "输出EXE文件", "------------", "照片视频混编",
                                 "------------", "管理原图", "标准图片", "转为JPG", "视频目录", "---------",
                                 "使用说明", "软件升级", "更多软件"};
const char* const kCaptionMenu[] = {"添加字幕", "清除字幕"};
const char* const kFrames[] = {"无", "默认相框", "婚礼爱情", "同学少年", "友情记忆", "战友兵团", "宝宝爱爱", "缤纷旅途",
                               "奇幻空间", "阿猫阿狗", "月圆花好", "真情无敌", "罗马假日", "非诚勿扰", "感恩", "吉祥",
                               "生日", "祝福", "辉煌", "回忆", "馈赠", "春节", "圣诞", "文字相框"};

// Toolbar hot areas: tops and heights.
const int kHotTop[6] = {1320, 2880, 4320, 5655, 6960, 8520};
// Paired by index with kHotTop: hot area Image2[i] takes entry i - 1 and lies over the toolbar
// picture held in Image2[0].
const int kHotHeight[6] = {1455, 1335, 1245, 1215, 1485, 1455};

// Design positions that start-up may move.
const int kThumbLeft = 2160, kThumbStep = 1000, kThumbTop = 11640, kThumbWidth = 855, kThumbHeight = 645;
const int kArrowTop = 11760;
const int kLinkTop = 11280;
const int kPictureLeft = 2160, kPictureTop = 1200;

} // namespace

// MMControl1 and Inet1 are built from the services before the body runs. The body only places
// controls and wires handlers; the only files it reads are the design pictures and the default
// frame.
Form1::Form1(const AlbumServices& services)
    : MMControl1(services.midi), Inet1(services.internet), s_(services) {
    window()->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setCaption(kTitle);
    QPalette pal = window()->palette();
    pal.setColor(QPalette::Window, QColor(236, 243, 214));
    window()->setPalette(pal);

    // Slideshow boxes: P1 on screen, P2 and p20 hidden work surfaces.
    for (forms::PictureBox* box : {&P1, &P2, &p20}) {
        box->setScaleMode(forms::PictureBox::ScalePixels);
        box->setAutoRedraw(true);
    }
    // P1 is 800 x 600 pixels inside a 12033 x 9033 twip frame. P2 matches that size and starts
    // with P1's design picture.
    P1.setClientSize(800, 600);
    P1.Move(kPictureLeft, kPictureTop, 12033, 9033);
    P1.setPicture(designPicture(QStringLiteral("P1.png")));
    P2.setClientSize(800, 600);
    P2.setBackColor(qRgb(255, 255, 255));
    P2.setPicture(P1.Picture());
    P2.Move(kPictureLeft, kPictureTop, 12033, 9033);
    P2.setVisible(false);
    p20.setAutoSize(true);
    p20.setVisible(false);
    I1.setVisible(false);
    I2.setVisible(false);
    I2.setPicture(designPicture(QStringLiteral("I2.png")));

    tu0.Move(kPictureLeft, 840, 6000, 330);
    tu0.setFont(forms::makeFont(QStringLiteral("黑体"), 12, true));
    tu0.setForeColor(kTitleTextColor);
    Label7.Move(kPictureLeft, kLinkTop, 7800, 300);
    Label4.Move(960, 300, 4200, 420);
    Label4.setFont(forms::makeFont(QStringLiteral("黑体"), 14, true));
    Label4.setForeColor(kTitleTextColor);

    const char* const links[4] = {"使用说明", "原始图片查看", "原始视频查看", "网站浏览查看"};
    for (int i = 0; i < 4; ++i) {
        Label3[i].Move(10200 + i * 1200, kLinkTop, 1150, 255);
        Label3[i].setCaption(QString::fromUtf8(links[i]));
        Label3[i].setForeColor(kLinkColor);
    }
    Label2.Move(15480, 10080, 1900, 255);
    Label2.setCaption(QStringLiteral("打开VU4-3ZErir"));
    Label8.Move(15480, 10380, 1900, 255);
    Label8.setCaption(QStringLiteral("打开万能媒体播放器"));

    for (int i = 0; i < 10; ++i) {
        Im[i].setStretch(true);
        Im[i].Move(kThumbLeft + i * kThumbStep, kThumbTop, kThumbWidth, kThumbHeight);
    }
    Shape1.Move(kThumbLeft + 333, kThumbTop + 466, 180, 150);

    // lr[0] is never shown. The two arrows flank the row of ten thumbnails, and each click lambda
    // captures its own index for lr_Click.
    lr[1].Move(kThumbLeft - 600, kArrowTop, 360, 360);
    lr[1].setCaption(QStringLiteral("◀"));
    lr[1].setToolTipText(QStringLiteral("上一专辑"));
    lr[2].Move(kThumbLeft + 10 * kThumbStep + 120, kArrowTop, 360, 360);
    lr[2].setCaption(QStringLiteral("▶"));
    lr[2].setToolTipText(QStringLiteral("下一专辑"));
    lr[0].setVisible(false);
    for (int i = 1; i <= 2; ++i) {
        lr[i].setFont(forms::makeFont(QStringLiteral("Arial"), 14, true));
        lr[i].setForeColor(kArrowColor);
        lr[i].Click = [this, i] { lr_Click(i); };
    }

    for (int i = 0; i < 7; ++i) {
        const MenuDesign& m = kMenus[i];
        FF[i].Move(m.titleLeft, 240, m.titleWidth, 255);
        FF[i].setCaption(QString::fromUtf8(m.caption));
        FF[i].setFont(forms::makeFont(QStringLiteral("Arial"), 9, true));
        FF[i].setForeColor(kMenuTitleColor);
        fff[i].Move(m.listLeft, 480, m.listWidth, m.listHeight);
        fff[i].setBackColor(kMenuListColor);
        fff[i].setVisible(false);
    }
    for (const char* item : kFileMenu)
        fff[0].AddItem(QString::fromUtf8(item));
    for (const char* item : kCaptionMenu)
        fff[2].AddItem(QString::fromUtf8(item));
    for (const char* item : kFrames)
        fff[5].AddItem(QString::fromUtf8(item));
    for (const Transition& effect : kTransitions)
        fff[6].AddItem(QString::fromUtf8(effect.name));

    // Image1[0] and Image1[2] are the close and minimise buttons that Image1_Click handles; layOut
    // later moves them to the screen's right edge.
    Image1[0].Move(14520, 285, 225, 195);
    Image1[0].setPicture(designPicture(QStringLiteral("close.png")));
    Image1[1].Move(120, 120, 555, 533);
    Image1[1].setPicture(designPicture(QStringLiteral("icon.png")));
    Image1[2].Move(14280, 285, 225, 195);
    Image1[2].setPicture(designPicture(QStringLiteral("minimize.png")));
    setIcon(designPicture(QStringLiteral("icon.png")));

    Image2[0].Move(15480, 1320, 1440, 8790);
    Image2[0].setPicture(designPicture(QStringLiteral("toolbar.png")));
    for (int i = 1; i <= 6; ++i)
        Image2[i].Move(15480, kHotTop[i - 1], 1395, kHotHeight[i - 1]);

    Check1.Move(15480, 10740, 255, 255);
    Check1.setToolTipText(QStringLiteral("启用或停止自动播放"));
    Label5.Move(15780, 10740, 1000, 255);
    Label5.setCaption(QStringLiteral("自动播放"));
    Check2.Move(15480, 11040, 255, 255);
    Check2.setToolTipText(QStringLiteral("可以更换、停止背景音乐"));
    Label6.Move(15780, 11040, 1000, 255);
    Label6.setCaption(QStringLiteral("音乐"));
    ver.Move(15480, 11400, 2200, 255);

    Line1.setPoints(240, 780, 14400, 780);
    Line1.setBorderColor(kMenuTitleColor);

    // The animated frame over the slideshow; the frames menu changes it later.
    AniGIF1.Move(kPictureLeft, kPictureTop, 12033, 9033);
    // Without the default frame file the frame simply stays empty and start-up goes on.
    if (AniGIF1.LoadFile(s_.app.path(QStringLiteral("/相框/默认相框.gif"))))
        AniGIF1.Play();
    else
        qCDebug(lcAlbum) << "no default animated frame";
    AniGIF2.Move(480, 2400, 1200, 1200);
    AniGIF3.Move(480, 6600, 1200, 1200);

    Check1.Click = [this] { Check1_Click(); };
    Check2.Click = [this] { Check2_Click(); };
    MusicTimer.Tick = [this] { MusicTimer_Timer(); };
    Timer2.Tick = [this] { Timer2_Timer(); };
    for (int i = 0; i < 3; ++i)
        Image1[i].Click = [this, i] { Image1_Click(i); };
    // Both timers start off; Check1_Click and Check2_Click are what enable them.
    Timer2.setEnabled(false);
    MusicTimer.setEnabled(false);

    // Stacking order: later controls lie above earlier ones; the menu lists above everything.
    for (forms::Control* c : std::initializer_list<forms::Control*>{
             &P1, &P2, &p20, &I1, &I2, &AniGIF1, &tu0, &Label7, &Label4, &ver, &Label5, &Label6, &Label2, &Label8,
             &Check1, &Check2, &AniGIF2, &AniGIF3, &Line1})
        add(*c);
    for (auto& c : Label3) add(c);
    for (auto& c : Im) add(c);
    add(Shape1);
    for (auto& c : lr) add(c);
    for (auto& c : Image1) add(c);
    for (auto& c : Image2) add(c);
    for (auto& c : FF) add(c);
    for (auto& c : fff) add(c);
    // Raised after every add so the thumbnail marker sits above the thumbnails and the arrows that
    // were added after it.
    Shape1.widget()->raise();
    wireMenusAndCommands();
}

Form1::~Form1() = default;

QImage Form1::designPicture(const QString& name) const {
    return loadOwnPicture(s_.app.path(QStringLiteral("/res/") + name));
}

QImage Form1::loadOwnPicture(const QString& path) const {
    const QImage picture = forms::LoadPicture(path);
    if (picture.isNull())
        qCDebug(lcAlbum) << "cannot load picture" << path;
    return picture;
}

// Must run after construction, and its order matters: readStyleTemplate must set the background,
// and layOut must place the controls, before keepLabelsReadable samples what lies under each
// label.
void Form1::Form_Load() {
    // Decorative frame: the chosen frame, or the default one (none chosen yet at start).
    QString frame = fff[5].Text();
    // No frame is chosen at start, so the default frame's gif is used; an unreadable frame leaves
    // I1 with a null picture.
    if (frame.isEmpty())
        frame = QStringLiteral("默认相框");
    I1.setStretch(false);
    I1.setPicture(loadOwnPicture(s_.app.path(QStringLiteral("/相框/") + frame + QStringLiteral(".gif"))));

    // Layout by screen size.
    layOut();

    // A blank in the folder path breaks the outside programs' command lines: refuse to run.
    if (s_.app.hasBlank()) {
        s_.prompter.msgBox(QStringLiteral("请重装程序，不要将程序安装在带空格的目录里，如 C:\\Program Files"),
                           sys::Prompter::OkOnly, kTitle);
        // Ended is set and the function returns even when endProgram is empty, as it may be under
        // tests, so nothing else loads.
        Ended = true;
        if (s_.endProgram)
            s_.endProgram();
        return;
    }

    // Version and title.
    ProgramVersion = 3.1;
    // With 'g' and 15 digits, 3.1 prints as "3.1" rather than a long binary expansion.
    Label4.setCaption(QStringLiteral("Kelvo多媒体相册高级版") + QString::number(ProgramVersion, 'g', 15));

    // The shipped welcome picture stands for album 1's first picture, and for its own standard
    // picture, while album 1 is empty.
    setShippedFallback();

    // Slideshow interval until autoplay sets its own; both slideshow boxes draw in pixels and keep
    // their drawings.
    Timer2.setInterval(3000);
    P1.setAutoRedraw(true);
    P1.setScaleMode(forms::PictureBox::ScalePixels);
    P2.setScaleMode(forms::PictureBox::ScalePixels);
    P2.setAutoRedraw(true);

    // Album names from each album's name file.
    for (int n = 1; n <= album::AlbumCount; ++n) {
        // Only the first line of JPG/<n>/t.txt is read. The album list shows "n-name", and
        // AlbumNames[n] keeps the name.
        const QString nameFile = s_.app.path(QStringLiteral("/JPG/") + QString::number(n) + QStringLiteral("/t.txt"));
        std::optional<QString> line;
        if (sys::AppFolder::isFile(nameFile))
            line = sys::readFirstLine(nameFile);
        if (line && !line->isEmpty()) {
            // LoadedAlbumName ends up holding the name of the last album that had one.
            LoadedAlbumName = *line;
            fff[1].AddItem(QString::number(n) + QLatin1Char('-') + LoadedAlbumName);
            AlbumNames[n] = LoadedAlbumName;
        } else {
            // Missing, unreadable or empty: the album has no name.
            qCDebug(lcAlbum) << "album" << n << "has no name:" << (line ? "empty name file" : "no readable name file");
            fff[1].AddItem(QString::number(n));
        }
        // fff[3] takes bare numbers 1 to 10, whatever the name files say.
        fff[3].AddItem(QString::number(n));
    }
    // The separator and the naming entry are added after all ten album entries.
    fff[1].AddItem(QStringLiteral("----------"));
    fff[1].AddItem(QStringLiteral("专辑命名"));

    // Style template from the settings.
    readStyleTemplate();

    // Labels readable on the template under them.
    keepLabelsReadable();

    // Index the album pictures.
    browser();

    // Music and autoplay on.
    MusicTrack = 1;
    // Music is switched on before autoplay; both are cleared again below when the scan found no
    // file.
    Check2.setValue(1);
    Check1.setValue(1);

    // No album folder holds any file: stop both and ask for pictures.
    if (PicturesFound.isEmpty()) {
        // Check1 is also disabled here, so autoplay cannot be turned on from this state.
        Check1.setValue(0);
        Check2.setValue(0);
        s_.prompter.msgBox(QStringLiteral("请点击Kelvo文件-添加图片"), sys::Prompter::OkOnly, kTitle);
        Check1.setEnabled(false);
    }

    // The first picture waits in P2; without its standard picture P2 keeps its design picture.
    CurrentPicture = 1;
    CurrentAlbum = 1;
    // StandardPaths[1][1] is always set by this point, either by the scan or by
    // setShippedFallback. If the file fails to load, P2 keeps its design picture.
    if (sys::AppFolder::isFile(StandardPaths[1][1])) {
        const QImage first = loadOwnPicture(StandardPaths[1][1]);
        if (!first.isNull())
            P2.setPicture(first);
    } else {
        qCDebug(lcAlbum) << "no standard picture yet for album 1 picture 1:" << StandardPaths[1][1];
    }

    // The style-template menu.
    fillTemplateList();

    // Ask the maker's server whether a newer version is out.
    sendVersionRequest();
}

// screenTwips comes from the services, so tests can lay the window out for any screen. On a screen
// taller than 14000 twips the thumbnails move to 1950 twips above its bottom, so 15360 gives a top
// of 13410.
void Form1::layOut() {
    const int sw = s_.screenTwips.width();
    const int sh = s_.screenTwips.height();
    // The window covers the screen from its top-left corner.
    window()->setGeometry(0, 0, forms::toPixels(sw), forms::toPixels(sh));
    Line1.setX2(sw - 566);
    Image1[0].setLeft(sw - 800);
    // The minimise button sits 299 twips left of the close button, at the same height.
    Image1[2].setLeft(Image1[0].Left() - 299);
    Image1[2].setTop(Image1[0].Top());
    for (auto& im : Im)
        if (sh > 14000)
            im.setTop(sh - 1950);
    // The marker stays on the first thumbnail until the slideshow moves it.
    Shape1.setTop(Im[0].Top() + 466);
    Shape1.setLeft(Im[0].Left() + 333);
    // The first thumbnail shows whatever P1 holds at this point.
    Im[0].setPicture(P1.Picture());
    if (sh > 14000) {
        lr[1].setTop(sh - 1800);
        lr[2].setTop(sh - 1800);
        for (auto& l : Label3)
            l.setTop(11500);
        Label7.setTop(11800);
    }
    // On screens wider than 18000 twips, the toolbar and all its hot areas move to 1900 twips from
    // the right edge.
    if (sw > 18000)
        for (auto& b : Image2)
            b.setLeft(sw - 1900);
}

namespace {

// Relative luminance of an sRGB colour, from 0 for black to 1 for white: each channel is
// linearised, then weighted most heavily toward green.
double luminance(QRgb c) {
    const auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

// Contrast ratio of two luminances, from 1 for equal ones to 21 for black on white, since (1 +
// 0.05) / (0 + 0.05) = 21.
double contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

} // namespace

// Picks each label's text colour from its contrast with every background pixel under it. The label
// geometry's pixel coordinates index the form's picture directly, and pixels beyond that picture,
// or all pixels when there is no picture, count as the window colour.
void Form1::keepLabelsReadable() {
    std::vector<std::pair<forms::Label*, QRgb>> labels{
        {&tu0, kTitleTextColor}, {&Label4, kTitleTextColor}, {&Label7, qRgb(0, 0, 0)}, {&ver, qRgb(0, 0, 0)},
        {&Label5, qRgb(0, 0, 0)}, {&Label6, qRgb(0, 0, 0)},     {&Label2, qRgb(0, 0, 0)}, {&Label8, qRgb(0, 0, 0)},
        {&C2, kLinkColor},       {&lr[1], kArrowColor},         {&lr[2], kArrowColor}};
    for (auto& l : Label3)
        labels.emplace_back(&l, kLinkColor);
    const QImage& background = Picture();
    const QRgb window = this->window()->palette().color(QPalette::Window).rgb();
    for (auto& [label, design] : labels) {
        // The background under the label; a few specks (a star, a sparkle) may fall short.
        const QRect r = label->widget()->geometry();
        std::vector<double> under;
        under.reserve(static_cast<size_t>(std::max(0, r.width() * r.height())));
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const bool inside = !background.isNull() && x < background.width() && y < background.height();
                under.push_back(luminance(inside ? background.pixel(x, y) : window));
            }
        if (under.empty())
            continue;
        const auto readable = [&](QRgb c) {
            const double l = luminance(c);
            return std::count_if(under.begin(), under.end(), [&](double b) { return contrast(l, b) >= kReadable; });
        };
        // The design colour, else a pale one of its hue for dark backgrounds, else whichever of
        // black and white reads over more of the background.
        const QRgb pale = qRgb(qRed(design) + (255 - qRed(design)) * 4 / 5, qGreen(design) + (255 - qGreen(design)) * 4 / 5,
                               qBlue(design) + (255 - qBlue(design)) * 4 / 5);
        // enough is 99 percent, rounded up: 1000 pixels need 990, and 250 need 248. The pale
        // candidate moves each channel four fifths of the way toward 255, so the link colour
        // 0,0,160 becomes 204,204,236.
        const auto enough = static_cast<std::ptrdiff_t>(under.size() - under.size() / 100);
        // Black wins a tie with white. This fallback is kept only when neither the design colour
        // nor the pale one reaches enough.
        QRgb colour = readable(qRgb(0, 0, 0)) >= readable(qRgb(255, 255, 255)) ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
        // The design colour is tried first, so a label keeps it whenever it reads.
        for (QRgb candidate : {design, pale})
            if (readable(candidate) >= enough) {
                colour = candidate;
                break;
            }
        label->setForeColor(colour);
    }
}

// The template name defaults when the value is absent or empty. Its jpg becomes the form's
// background; a missing or unreadable file keeps the design background.
void Form1::readStyleTemplate() {
    StyleRegistryPath = kStyleRegistryPath;
    // Split at the last backslash: everything before it is the key, and the final segment is the
    // value name.
    const qsizetype cut = StyleRegistryPath.lastIndexOf(QLatin1Char('\\'));
    const std::optional<QString> value = s_.registry.read(StyleRegistryPath.left(cut), StyleRegistryPath.mid(cut + 1));
    if (!value || value->isEmpty())
        qCDebug(lcAlbum) << "no style template in the settings; using" << kDefaultTemplate;
    StyleTemplateName = value && !value->isEmpty() ? *value : kDefaultTemplate;
    StyleBackgroundPath = s_.app.path(QStringLiteral("/风格模板/") + StyleTemplateName + QStringLiteral(".jpg"));
    if (sys::AppFolder::isFile(StyleBackgroundPath)) {
        const QImage background = loadOwnPicture(StyleBackgroundPath);
        if (!background.isNull())
            setPicture(background);
    } else {
        qCDebug(lcAlbum) << "style template picture missing, keeping the design background:" << StyleBackgroundPath;
    }
}

// Any file whose name contains "jpg" anywhere is listed, and remove strips every ".jpg" from it,
// so "a.jpg" is listed as "a". The download entry opens and closes the list.
void Form1::fillTemplateList() {
    forms::ListBox& list = fff[4];
    list.AddItem(QStringLiteral("更多模板下载"));
    list.AddItem(QStringLiteral("----------"));
    for (QString name : sys::AppFolder::files(s_.app.path(QStringLiteral("/风格模板/")))) {
        if (!name.contains(QLatin1String("jpg")))
            continue;
        list.AddItem(name.remove(QStringLiteral(".jpg")));
    }
    list.AddItem(QStringLiteral("----------"));
    list.AddItem(QStringLiteral("更多模板下载"));
}

// Only picturesFound of the scan result is kept; it is empty when no album folder lists any file.
void Form1::browser() {
    PicturesFound = album::scanAlbums(s_.app.root(), AlbumPicturePaths, StandardPaths).picturesFound;
}

// Wraps around: previous from album 1 goes to 10, and next from 10 goes to 1. Any other index
// changes nothing.
void Form1::lr_Click(int Index) {
    if (Index == 1)
        CurrentAlbum = CurrentAlbum <= 1 ? album::AlbumCount : CurrentAlbum - 1;
    else if (Index == 2)
        CurrentAlbum = CurrentAlbum >= album::AlbumCount ? 1 : CurrentAlbum + 1;
    else
        return;
    CurrentPicture = 1;
    // The album picture itself, unscaled from the top-left corner; nothing when it is missing.
    const sys::FilePath& first = AlbumPicturePaths[CurrentAlbum][1];
    if (first.isEmpty())
        qCDebug(lcAlbum) << "album" << CurrentAlbum << "has no pictures";
    P1.setPicture(album::loadPicture(first));
}

void Form1::Image1_Click(int Index) {
    // The window has no title bar: these are its close and minimise buttons.
    if (Index == 0) {
        // endProgram may be empty, as under tests, and then the close click does nothing.
        if (s_.endProgram)
            s_.endProgram();
    } else if (Index == 2) {
        setWindowState(Minimized);
    }
}

// Only the values 0 and 1 act. Turning autoplay on uses 2666 ms, replacing the 3000 ms that
// Form_Load set.
void Form1::Check1_Click() {
    if (Check1.Value() == 0) {
        Timer2.setInterval(0);
        Timer2.setEnabled(false);
    } else if (Check1.Value() == 1) {
        Timer2.setInterval(2666);
        Timer2.setEnabled(true);
    }
}

// Turning music on closes the previous file, then opens and plays mid/<MusicTrack>.mid and
// advances the track. After track 19 it wraps to 1, so tracks 1 to 19 cycle. MusicTimer then polls
// every 1111 ms.
void Form1::Check2_Click() {
    if (Check2.Value() == 0) {
        MMControl1.command(QStringLiteral("stop"));
        MusicTimer.setInterval(0);
        MusicTimer.setEnabled(false);
    } else if (Check2.Value() == 1) {
        MMControl1.command(QStringLiteral("CLOSE"));
        MMControl1.setFileName(s_.app.path(QStringLiteral("/mid/") + QString::number(MusicTrack) + QStringLiteral(".mid")));
        MMControl1.command(QStringLiteral("open"));
        MMControl1.command(QStringLiteral("play"));
        MusicTrack = MusicTrack + 1;
        if (MusicTrack == 20)
            MusicTrack = 1;
        MusicTimer.setInterval(1111);
        MusicTimer.setEnabled(true);
    }
}

// Once the device reports Stopped while music is on, Check2 is set to 0 and back to 1, the
// off-and-on path through Check2_Click that opens the next track.
void Form1::MusicTimer_Timer() {
    if (MMControl1.mode() == midi::MidiDevice::Stopped && Check2.Value() == 1) {
        Check2.setValue(0);
        Check2.setValue(1);
    }
}

// Trailing slashes are dropped because kVersionPath starts with one. The current time is appended
// percent-encoded, since it holds slashes, a space and colons, so each call yields a different
// address.
QString Form1::versionUrl() const {
    const std::optional<QString> configured = s_.registry.read(kSettingsKey, QStringLiteral("VersionServer"));
    QString server = configured && !configured->isEmpty() ? *configured : kDefaultVersionServer;
    while (server.endsWith(QLatin1Char('/')))
        server.chop(1);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy/M/d H:mm:ss"));
    return server + kVersionPath + QString::fromLatin1(QUrl::toPercentEncoding(stamp));
}

// Returns the configured address for a setting, else its built-in default. A setting with neither
// a default nor a configured value gives an empty string.
QString Form1::address(const QString& setting) const {
    static const QHash<QString, QString> defaults{
        {QStringLiteral("DownloadPage"), QStringLiteral("http://www.kelvo.com/download.htm")},
        {QStringLiteral("SoftwareSite"), QStringLiteral("http://www.kelvo.com/")},
        {QStringLiteral("MixingPage"), QStringLiteral("http://www.kelvo.com/hunbian.htm")},
        {QStringLiteral("PerformancePage"), QStringLiteral("http://www.kelvo.com/xingneng.htm")},
        {QStringLiteral("TemplatePage"), QStringLiteral("http://www.kelvo.com/moban.htm")},
    };
    const QString fallback = defaults.value(setting);
    const std::optional<QString> configured = s_.registry.read(kSettingsKey, setting);
    if (!configured || configured->isEmpty())
        return fallback;
    // Only a web address goes to the browser: anything else could name a file or read as an option.
    const QUrl url(*configured, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // StrictMode rejects malformed input, and a valid http or https URL must also name a host.
    if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty())
        return *configured;
    qCDebug(lcAlbum) << "setting" << setting << "is no web address, using" << fallback << ":" << *configured;
    return fallback;
}

// Every step below hands the window as the context of its callback: a window closed while a
// transfer is pending is never called back.
void Form1::sendVersionRequest() {
    // The label reads as latest until a higher number is read, and stays that way if any step
    // fails. Inet1URL keeps this exact address for the second fetch.
    ver.setCaption(kLatest);
    Inet1URL = versionUrl();
    Inet1.execute(Inet1URL, QStringLiteral("post"), window(), [this](int state) { Inet1_StateChanged(state); });
}

void Form1::Inet1_StateChanged(int State) {
    // Intermediate states are ignored: only a completed response moves on, and an error is just
    // logged.
    if (State != sys::InternetTransfer::ResponseCompleted) {
        if (State == sys::InternetTransfer::Error)
            qCDebug(lcAlbum) << "version check: the request failed";
        return;
    }
    // Fetch the request's own address again; its headers tell whether the script is there.
    Inet1.openUrl(Inet1URL, window(), [this](const sys::InternetTransfer::Reply& reply) { versionHeadersFetched(reply); });
}

void Form1::versionHeadersFetched(const sys::InternetTransfer::Reply& reply) {
    if (!reply.ok) {
        qCDebug(lcAlbum) << "version check: the first fetch failed";
        return;
    }
    // Any "404" anywhere in the header text stops the check.
    if (reply.headers.contains("404")) {
        qCDebug(lcAlbum) << "version check: the server has no version script (404 in the headers)";
        return;
    }
    // The third fetch builds a fresh address, so its time stamp differs from that of the first
    // two.
    Inet1.openUrl(versionUrl(), window(), [this](const sys::InternetTransfer::Reply& r) { versionDocumentFetched(r); });
}

void Form1::versionDocumentFetched(const sys::InternetTransfer::Reply& reply) {
    if (!reply.ok) {
        qCDebug(lcAlbum) << "version check: fetching the published version failed";
        return;
    }
    // A body that starts with no number reads 0 and never flags. A body of "3.2" beats 3.1 and
    // turns the label red on grey.
    if (album::leadingNumber(reply.body) > ProgramVersion) {
        ver.setCaption(kNewer);
        ver.setForeColor(qRgb(255, 99, 99));
        ver.setBackColor(qRgb(222, 222, 222));
        ver.setOpaque(true);
    }
}

// Fills only empty slots. Form_Load runs this before browser(), so the scan overwrites album 1's
// first slots when album 1 holds a picture and leaves the shipped picture otherwise.
void Form1::setShippedFallback() {
    const QString tavik = s_.app.path(QStringLiteral("/tavik.bmp"));
    if (StandardPaths[1][1].isEmpty())
        StandardPaths[1][1] = tavik;
    if (AlbumPicturePaths[1][1].isEmpty())
        AlbumPicturePaths[1][1] = sys::FilePath(tavik);
}

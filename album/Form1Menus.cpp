// The main window's own menu bar (titles with drop-down lists), the toolbar, the window buttons
// and decorations, and the command dispatcher of the lists.
#include "Form1.h"

#include "album/Form4.h"
#include "album/export/Form5.h"
#include "platform/forms/Picture.h"
#include "platform/log/Log.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {

// The message box style "information", added to the buttons.
constexpr int kInformation = 64;

// Compared with the template list's text; this entry opens the templates page instead of applying
// a template.
const QString kMoreTemplates = QStringLiteral("更多模板下载");
// The frame whose still picture I1 loads when the frame entry is empty.
const QString kDefaultFrame = QStringLiteral("默认相框");
// Shown when the chosen template's jpg is missing or the entry cannot name a file.
const QString kTemplateGone = QStringLiteral("背景图被删除，请恢复");
// Shown when the frame's gif is missing, and followed by the templates page.
const QString kFrameNeedsTemplate = QStringLiteral("本相框需要安装模板才能获得，详细在模板下载页面有介绍！");
// nameAlbum shows this for any input that parseAlbumEntry rejects, whatever the reason.
const QString kNumberTooLarge = QStringLiteral("序号不能大于10");
const QString kNameEmpty = QStringLiteral("专辑名称不能为空");

} // namespace

// The lambdas capture this and the index by value, so each title, list and hot area reports its
// own index to the shared handler.
void Form1::wireMenusAndCommands() {
    for (int i = 0; i < 7; ++i) {
        FF[i].MouseMove = [this, i](int b, int sh, int x, int y) { FF_MouseMove(i, b, sh, x, y); };
        fff[i].Click = [this, i] { fff_Click(i); };
    }
    // The window's own mouse-move is a closing handler: leaving a title for the bare window closes
    // every list.
    MouseMove = [this](int b, int sh, int x, int y) { Form_MouseMove(b, sh, x, y); };
    Label2.MouseMove = [this](int b, int sh, int x, int y) { Label2_MouseMove(b, sh, x, y); };
    Label8.MouseMove = [this](int b, int sh, int x, int y) { Label8_MouseMove(b, sh, x, y); };
    P1.MouseMove = [this](int b, int sh, int x, int y) { P1_MouseMove(b, sh, x, y); };
    AniGIF1.MouseMove = [this](int b, int sh, int x, int y) { AniGIF1_MouseMove(b, sh, x, y); };
    for (int i = 0; i < 7; ++i) {
        Image2[i].MouseMove = [this, i](int b, int sh, int x, int y) { Image2_MouseMove(i, b, sh, x, y); };
        Image2[i].Click = [this, i] { Image2_Click(i); };
    }
    AniGIF1.Click = [this] { AniGIF1_Click(); };
    AniGIF2.Click = [this] { AniGIF2_Click(); };
    AniGIF3.Click = [this] { AniGIF3_Click(); };

    // Picture buttons under the slideshow and the link labels.
    const char* const buttons[4] = {nullptr, "prev.png", "next.png", "zoom.png"};
    // Buttons 1..3 sit in a row 720 units apart, at left positions 2160, 2880 and 3600. Entry 0 of
    // buttons is never read.
    for (int i = 1; i <= 3; ++i) {
        Command[i].Move(2160 + (i - 1) * 720, 10380, 600, 600);
        Command[i].setPicture(designPicture(QString::fromLatin1(buttons[i])));
        Command[i].Click = [this, i] { Command_Click(i); };
        add(Command[i]);
    }
    // Entries 0 and 4 are hidden and get no click handler.
    Command[0].setVisible(false);
    Command[4].setVisible(false);
    C2.Move(4380, 10560, 600, 255);
    C2.setCaption(QStringLiteral("拍照"));
    C2.setForeColor(qRgb(0, 0, 160));   // keepLabelsReadable may change it on a dark template
    C2.Click = [this] { C2_Click(); };
    add(C2);
    Label7.Click = [this] { Label7_Click(); };
    for (int i = 0; i < 10; ++i)
        Im[i].Click = [this, i] { Im_Click(i); };
    Label2.Click = [this] { Label2_Click(); };
    Label8.Click = [this] { Label8_Click(); };
    for (int i = 0; i < 4; ++i)
        Label3[i].Click = [this, i] { Label3_Click(i); };
    ver.Click = [this] { ver_Click(); };

    // The lists hang over everything else.
    for (auto& list : fff)
        list.widget()->raise();
}

// ---- Menu bar

void Form1::FF_MouseMove(int Index, int, int, int, int) {
    // Titles are 0..6, matching the seven lists.
    if (Index < 0 || Index > 6)
        return;
    // Hovering a title turns both switches off, so a menu never opens over a running slideshow.
    Check1.setValue(0);
    Check2.setValue(0);
    FF[Index].setBorderStyle(1);
    fff[Index].setVisible(true);
    // Toolbar button 3 may have moved the template list away from its title.
    fff[4].setLeft(10200);
    fff[4].setTop(480);
}

// Hides all seven lists and clears all seven title borders.
void Form1::closeMenus() {
    for (int i = 0; i <= 6; ++i) {
        FF[i].setBorderStyle(0);
        fff[i].setVisible(false);
    }
}

// The closing handlers below are wired to the surfaces around the menu bar, so the pointer leaving
// a title over any of them closes the lists.
void Form1::Form_MouseMove(int, int, int, int) { closeMenus(); }
// The window has no label of that name; the handler is kept with its siblings.
void Form1::Label1_MouseMove(int, int, int, int) { closeMenus(); }
void Form1::Label2_MouseMove(int, int, int, int) { closeMenus(); }
void Form1::Label8_MouseMove(int, int, int, int) { closeMenus(); }
void Form1::P1_MouseMove(int, int, int, int) { closeMenus(); }
void Form1::AniGIF1_MouseMove(int, int, int, int) { closeMenus(); }

// ---- Toolbar, window buttons, decorations

void Form1::Image2_MouseMove(int Index, int, int, int, int) {
    // Index 0, the strip itself, is ignored. Only one hot area keeps a border, because all six are
    // cleared first.
    if (Index < 1 || Index > 6)
        return;
    for (int LoopIndex = 1; LoopIndex <= 6; ++LoopIndex)
        Image2[LoopIndex].setBorderStyle(0);
    Image2[Index].setBorderStyle(1);
    // Any move over a hot area, including area 3, hides the template list that area 3's click
    // opens.
    fff[4].setVisible(false);
}

void Form1::Image2_Click(int Index) {
    switch (Index) {
    case 1:
        showAddPictures();
        break;
    case 2:
        // Opening the export window stops both switches.
        form5().Show();
        Check1.setValue(0);
        Check2.setValue(0);
        break;
    case 3:
        fff[4].setVisible(true);
        // The template list pops up below and left of hot area 3. The next hover over a title
        // moves it back under its own title.
        fff[4].setLeft(Image2[3].Left() - 200);
        fff[4].setTop(Image2[3].Top() + 200);
        break;
    case 4:
        s_.launcher.open(address(QStringLiteral("DownloadPage")));
        break;
    case 5:
        s_.launcher.open(s_.app.path(QStringLiteral("/软件使用说明.txt")));
        break;
    case 6:
        s_.launcher.open(address(QStringLiteral("PerformancePage")));
        break;
    default:
        break;
    }
}

// The first decoration shows the other two, and each of those hides itself when clicked.
void Form1::AniGIF1_Click() {
    AniGIF2.setVisible(true);
    AniGIF3.setVisible(true);
}
void Form1::AniGIF2_Click() { AniGIF2.setVisible(false); }
void Form1::AniGIF3_Click() { AniGIF3.setVisible(false); }

// ---- Dispatcher

void Form1::fff_Click(int Index) {
    if (Index < 0 || Index > 6)
        return;
    // The entry is the list's current text at the time of the click, and the commands match on it.
    const QString entry = fff[Index].Text();
    // Stays true for the effects list (index 6), so choosing an effect closes its list.
    bool hide = true;
    switch (Index) {
    case 0: hide = fileCommand(entry); break;
    case 1: hide = albumCommand(entry); break;
    case 2: hide = captionCommand(false); break;
    case 3: hide = videoCommand(entry); break;
    case 4: hide = templateCommand(entry); break;
    case 5: hide = frameCommand(entry); break;
    default: break;   // effects: the tick reads the chosen text
    }
    // A chosen entry closes its list and clears its title's frame: the pointer may now rest on a
    // window that opened over the menu, where no closing handler would run.
    if (hide) {
        fff[Index].setVisible(false);
        FF[Index].setBorderStyle(0);
    }
}

void Form1::AddCaption(int Index) {
    // Every other list is hidden first, even for an out-of-range Index, which then returns with
    // all lists hidden.
    for (int i = 0; i <= 6; ++i)
        if (i != Index)
            fff[i].setVisible(false);
    if (Index < 0 || Index > 6)
        return;
    // Toggles the chosen list. For list 2 the caption command runs whether the list was just
    // opened or closed.
    fff[Index].setVisible(!fff[Index].Visible());
    if (Index == 2)
        captionCommand(true);
}

bool Form1::fileCommand(const QString& entry) {
    // Each test stands on its own; only the manual returns at once.
    if (entry == QStringLiteral("使用说明")) {
        s_.launcher.open(s_.app.path(QStringLiteral("/Kelvo相册使用说明.txt")));
        return false;
    }
    if (entry == QStringLiteral("添加图片"))
        showAddPictures();
    if (entry == QStringLiteral("删除图片"))
        showDeletePictures();
    // Any entry containing this word opens the export window, not just one exact entry.
    if (entry.contains(QStringLiteral("输出")))
        form5().Show();
    if (entry == QStringLiteral("管理原图"))
        s_.launcher.open(s_.app.path(QStringLiteral("/jpg")));
    if (entry == QStringLiteral("标准图片"))
        s_.launcher.open(s_.app.path(QStringLiteral("/jpg-s")));
    if (entry == QStringLiteral("视频目录"))
        s_.launcher.open(s_.app.path(QStringLiteral("/avi")));
    if (entry == QStringLiteral("软件升级")) {
        s_.prompter.msgBox(QStringLiteral("软件可免费升级，发烧级网友还可选择具有“情节思维”更高端的Kelvo故事相册软件。"),
                           sys::Prompter::OkOnly, Caption());
        s_.launcher.open(address(QStringLiteral("DownloadPage")));
    }
    if (entry == QStringLiteral("更多软件"))
        s_.launcher.open(address(QStringLiteral("SoftwareSite")));
    if (entry == QStringLiteral("照片视频混编")) {
        s_.prompter.msgBox(QStringLiteral("照片视频混编，需要使用会声会影通用版。"), sys::Prompter::OkOnly, Caption());
        s_.launcher.open(address(QStringLiteral("MixingPage")));
    }
    if (entry == QStringLiteral("重新生成"))
        regenerate();
    if (entry == QStringLiteral("转为JPG"))
        convertToJpg();
    // Returns true for every other entry, including an unknown one, so the list closes.
    return true;
}

void Form1::regenerate() {
    const int answer = s_.prompter.msgBox(
        QStringLiteral("如果你修改了jpg目录中的照片，本次操作将重新为你生成效果，否则，你修改的结果无法显示。"),
        sys::Prompter::YesNo, QStringLiteral("重新生成显示结果"));
    if (answer != sys::Prompter::Yes)
        return;
    // Every file of the folder; the frame folder av/ and its pictures stay.
    const int removed = sys::AppFolder::removeFiles(s_.app.path(QStringLiteral("/jpg-s/")), QStringLiteral("*.*"));
    qCDebug(lcAlbum) << "regenerate: removed" << removed << "standard pictures";
    Check1.setValue(1);
}

// Outside the application folder: the user's own Pictures location plus jpg.
QString Form1::jpgFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + QStringLiteral("/jpg");
}

void Form1::convertToJpg() {
    const QString title = QStringLiteral("Kelvo相册：图片转化");
    // The information style is added to the OK/Cancel buttons; any answer but OK does nothing.
    if (s_.prompter.msgBox(QStringLiteral("是否将当前专辑标准BMP图片压缩成高清晰、可上传、可用于网页制作的JPG图片文件？"),
                           sys::Prompter::OkCancel + kInformation, title) != sys::Prompter::Ok)
        return;
    const QString target = jpgFolder();
    if (!sys::AppFolder::makeDir(target)) {
        // Nothing could land anywhere: say so and start nothing.
        s_.prompter.msgBox(QStringLiteral("无法创建图片文件夹：") + target, sys::Prompter::OkOnly, title);
        return;
    }
    const QString tool = s_.app.path(QStringLiteral("/bm2jpg"));
    const bool toolPresent = sys::AppFolder::isFile(tool);
    if (!toolPresent)
        qCDebug(lcAlbum) << "the JPEG tool is missing:" << tool;
    const int a = CurrentAlbum;
    // A missing tool skips the loop, but the target folder is still opened afterwards.
    for (int n = 1; toolPresent && n <= album::MaxPictures; ++n) {
        const QString standard = standardPath(a, n);
        if (standard.isEmpty() || !sys::AppFolder::isFile(standard))
            continue;
        // Picture numbers are padded to two digits: album 3, picture 7 gives "3-07.jpg", while
        // picture 12 gives "3-12.jpg" and picture 100 gives "3-100.jpg".
        const QString nn = n < 10 ? QStringLiteral("0") + QString::number(n) : QString::number(n);
        const QString name = QString::number(a) + QLatin1Char('-') + nn + QStringLiteral(".jpg");
        // One hidden run of the tool per existing standard picture, with a 2 ms pause between
        // starts.
        s_.launcher.start({tool, standard, target + QLatin1Char('/') + name}, sys::Launcher::WindowStyle::Hidden);
        s_.sleeper.sleepMs(2);
    }
    s_.launcher.open(target);
}

bool Form1::albumCommand(const QString& entry) {
    const std::optional<album::AlbumEntry> chosen = album::parseAlbumEntry(entry);
    // A parsed entry jumps to picture 1 of that album, loads its standard picture into P2 when it
    // exists, and puts the album's name on the title label.
    if (chosen) {
        CurrentAlbum = chosen->number;
        CurrentPicture = 1;
        const QString first = standardPath(CurrentAlbum, 1);
        if (sys::AppFolder::isFile(first)) {
            const QImage picture = loadOwnPicture(first);
            if (!picture.isNull())
                P2.setPicture(picture);
        }
        tu0.setCaption(chosen->name);
    }
    // Whatever the entry, the slideshow is turned on and the current standard picture is shown,
    // even before the naming prompt.
    Check1.setValue(1);
    showCurrentStandard();
    if (entry == QStringLiteral("专辑命名"))
        return nameAlbum();
    return true;
}

bool Form1::nameAlbum() {
    const std::optional<QString> answer = s_.prompter.inputBox(
        QStringLiteral("请为相册专辑命名，格式如下：\n\n序号-专辑名，例：\n1-海南驴友"), QStringLiteral("只能输入中文、英文和数字"),
        QString());
    // A cancelled box is parsed as an empty string.
    const std::optional<album::AlbumEntry> named = album::parseAlbumEntry(answer.value_or(QString()));
    if (!named) {
        s_.prompter.msgBox(kNumberTooLarge, sys::Prompter::OkOnly, Caption());
        return false;
    }
    if (named->name.isEmpty()) {
        s_.prompter.msgBox(kNameEmpty, sys::Prompter::OkOnly, Caption());
        return false;
    }
    const QString number = QString::number(named->number);
    const QString folder = s_.app.path(QStringLiteral("/jpg/") + number);
    // The makeDir result is not checked; a failure shows up only as the logged write failure
    // below.
    sys::AppFolder::makeDir(folder);
    QFile nameFile(s_.app.path(QStringLiteral("/jpg/") + number + QStringLiteral("/t.txt")));
    if (!nameFile.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        nameFile.write(named->name.toUtf8() + "\r\n") < 0 || !nameFile.flush())
        qCDebug(lcAlbum) << "cannot write the album name file" << nameFile.fileName();
    // Row number - 1 holds album number, so album 1 is row 0. The row text takes the same
    // "number-name" form that the prompt asks for.
    fff[1].setList(named->number - 1, number + QLatin1Char('-') + named->name);
    return true;
}

bool Form1::captionCommand(bool intoImage) {
    // The slideshow stays off for the whole command unless the answer is empty.
    Check1.setValue(0);
    CaptionText = s_.prompter
                      .inputBox(QStringLiteral("为当前图片正下方加个性化字幕（10字以内），并以确定结束。输入小写c可清除字幕，重启程序生效。"),
                                Caption(), QString())
                      .value_or(QString());
    // An empty or cancelled answer turns the slideshow back on, and also Check2 when the caption
    // came from the menu list (intoImage false).
    if (CaptionText.isEmpty()) {
        Check1.setValue(1);
        if (!intoImage)
            Check2.setValue(1);
        return true;
    }
    const QString standard = standardPath(CurrentAlbum, CurrentPicture);
    if (standard.isEmpty()) {
        // No picture on show: nothing to burn into and nothing to delete.
        qCDebug(lcAlbum) << "caption command without a current picture" << CurrentAlbum << CurrentPicture;
        CaptionText.clear();
        return true;
    }
    // "c" deletes the position's standard picture, so a later showing composes it again without
    // the caption.
    if (CaptionText == QStringLiteral("c")) {
        CaptionText.clear();
        if (!sys::AppFolder::removeFile(standard))
            qCDebug(lcAlbum) << "no standard picture to clear" << standard;
        return true;
    }
    // The caption's target is kept in CaptionPicturePath. The picture goes to the view's Image1
    // when intoImage is set, otherwise to its P1.
    CaptionPicturePath = standard;
    showEnlargedView();
    const QImage picture = forms::LoadPicture(standard);
    if (intoImage)
        enlargedViewImage(picture);
    else
        enlargedViewPicture(picture);
    return true;
}

bool Form1::videoCommand(const QString& entry) {
    // Only the first seven characters count, and the prefix word, the full-width colon and spaces
    // are stripped from them, so "视频专辑：10" gives "10" and avi/10.avi; longer names are cut.
    QString name = entry.left(7);
    name.remove(QStringLiteral("视频专辑"));
    name.remove(QStringLiteral("："));
    name.remove(QLatin1Char(' '));
    const QString video = s_.app.path(QStringLiteral("/avi/") + name + QStringLiteral(".avi"));
    // Empty names and names with '/' are refused before anything is started.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || !sys::AppFolder::isFile(video)) {
        qCDebug(lcAlbum) << "no video to play:" << video;
    } else {
        // The outside player when it is installed, else the desktop's own.
        if (!startProgram(QStringLiteral("/KMPlayer/KMPlayer"), {video}))
            s_.launcher.open(video);
    }
    // Both switches go off whether or not a video started.
    Check2.setValue(0);
    Check1.setValue(0);
    return true;
}

bool Form1::templateCommand(const QString& entry) {
    // Opening the templates page keeps the list open (false).
    if (entry == kMoreTemplates) {
        form4().Show();
        return false;
    }
    const QString picturePath = s_.app.path(QStringLiteral("/风格模板/") + entry + QStringLiteral(".jpg"));
    if (entry.isEmpty() || entry.contains(QLatin1Char('/')) || !sys::AppFolder::isFile(picturePath)) {
        s_.prompter.msgBox(kTemplateGone, sys::Prompter::OkOnly, Caption());
        return false;
    }
    const QImage background = loadOwnPicture(picturePath);
    if (!background.isNull())
        setPicture(background);
    StyleTemplateName = entry;
    Check1.setValue(1);
    // The registry path is split at its last backslash into key and value name: "A\B\C" writes
    // value "C" under "A\B". With no backslash, cut is -1 and both parts are the whole string.
    const qsizetype cut = StyleRegistryPath.lastIndexOf(QLatin1Char('\\'));
    if (!s_.registry.write(StyleRegistryPath.left(cut), StyleRegistryPath.mid(cut + 1), entry))
        qCDebug(lcAlbum) << "cannot store the style template" << entry;
    return true;
}

bool Form1::frameCommand(const QString& entry) {
    const QString framePath = s_.app.path(QStringLiteral("/相框/") + entry + QStringLiteral(".gif"));
    // A missing gif keeps the frame list open and sends the user to the templates page.
    if (entry.contains(QLatin1Char('/')) || !sys::AppFolder::isFile(framePath)) {
        s_.prompter.msgBox(kFrameNeedsTemplate, sys::Prompter::OkOnly, Caption());
        form4().Show();
        return false;
    }
    // AniGIF1 plays the chosen frame animated, while I1 holds its still picture, which
    // SaveFramePicture puts into every export frame's design.
    if (AniGIF1.LoadFile(framePath))
        AniGIF1.Play();
    else
        qCDebug(lcAlbum) << "cannot play frame" << framePath;
    const QString name = entry.isEmpty() ? kDefaultFrame : entry;
    I1.setPicture(loadOwnPicture(s_.app.path(QStringLiteral("/相框/") + name + QStringLiteral(".gif"))));
    Check1.setValue(1);
    return true;
}

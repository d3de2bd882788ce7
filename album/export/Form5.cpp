/*
 * The export window. The constructor lays out, captions and wires its controls, and choosing an
 * album lists that album's pictures. A press on the picker image sets the frame mode, which
 * FrameText and the export read later. C_Click moves stage_ from Ready to Drawing; in the
 * hand-over modes the slideshow captures and calls back in the HandedOver stage, and the call that
 * goes on to make the video reaches Compressing. Each call reruns the same checks and ends through
 * EndExport on failure. running_ counts calls in progress, and unloadWhenIdle holds an unload back
 * until none remains.
 */
#include "Form5.h"

#include "album/compose/BoxFade.h"
#include "platform/forms/FileChooser.h"
#include "platform/forms/Picture.h"
#include "platform/gdi/Gdi.h"
#include "platform/log/Log.h"

#include <QDir>
#include <QRegularExpression>

namespace {

// Asked in C_Click once the pictures are captured or made. Any answer but Yes cancels the export
// and unloads the window.
const QString kQuestion = QStringLiteral("效果采集完成，是否开始压缩和制作视频？");

// Texts of the frame-mode label.
const QString kModeNone = QStringLiteral("已择无相框，输出视频将不带任何边框");
const QString kModeCurrent = QStringLiteral("已选择当前相框：");
const QString kModeText = QStringLiteral("已选择文字相框，请在左“文字相框”栏输入相框文字");
const QString kModeTemplate = QStringLiteral("已择当前背景模板作为相框");
const QString kModeWide = QStringLiteral("16：9宽频模式无相框");

// Cb1 gets these on each picker press; the wide mode then replaces them with kWideSizes.
const QStringList kStandardSizes = {QStringLiteral("800*600"), QStringLiteral("720*540"), QStringLiteral("600*450"),
                                    QStringLiteral("400*300")};
const QStringList kWideSizes = {QStringLiteral("720*405"), QStringLiteral("1280*720"), QStringLiteral("1920*1080")};

// Cb0_Click stops listing an album's pictures at this count and tells the user.
constexpr int kMaxListed = 50;

// Only the ten albums are albums: "12", "03" or "x" name none.
bool isAlbumNumber(const QString& text) {
    // "1" and "10" match. "0", "11", "03" and the texts left by Cb0's placeholder items do not.
    static const QRegularExpression re(QStringLiteral("^(10|[1-9])$"));
    return re.match(text).hasMatch();
}

// The text set need not be one of the items.
void fill(forms::ComboBox& box, const QStringList& items, const QString& text) {
    box.Clear();
    for (const QString& item : items)
        box.AddItem(item);
    box.setText(text);
}

} // namespace

Form5::Form5(ExportSource& source) : source_(source) {
    setCaption(QStringLiteral("导出视频"));
    setSize(10470, 6495);

    // Position and size of one label in the form's own units, and its UTF-8 caption.
    struct Caption { forms::Label* label; int l, t, w, h; const char* text; };
    const Caption labels[] = {
        {&Label2, 360, 120, 5295, 495, "将所选专辑、当前相框、模板保存为超清视频相册，您的作品将非常便于携带、观赏、电视与手机播放、分享、相赠"},
        {&Label3, 5880, 120, 4455, 495, "小帖告：用户把音乐换成产品配音，可制成产品宣传片或幻灯片，用于宣传和演示，不仅美观，而且省钱。"},
        {&Label1, 360, 960, 1935, 255, "请选择相册专辑号"},
        {&Label4, 3720, 960, 495, 255, "快慢"},
        {&Label6, 5880, 960, 1215, 255, "相框类："},
        {&xg, 6480, 960, 3855, 255, ""},
        {&Label7, 360, 4485, 2295, 255, "自设文字：用于文字相框"},
        {&Label8, 5160, 4515, 735, 255, "10字内"},
        {&Label5, 5160, 4875, 735, 255, "双声道"},
        {&Label9, 5160, 5280, 735, 255, "无声道"},
    };
    for (const Caption& c : labels) {
        c.label->Move(c.l, c.t, c.w, c.h);
        c.label->setCaption(QString::fromUtf8(c.text));
        c.label->setFont(forms::makeFont(QStringLiteral("宋体"), 9));
    }
    // The red text of xg is the frame-mode line that setFrameMode fills.
    xg.setForeColor(qRgb(200, 0, 0));

    Cb0.Move(2160, 960, 1455, 300);
    // AlbumText turns this item, and the "选择专辑" placeholder, into text that names no album, so
    // C_Click refuses either with "请选择专辑".
    Cb0.AddItem(QStringLiteral("选择全部专辑"));
    for (int n = 1; n <= 10; ++n)
        Cb0.AddItem(QStringLiteral("专辑") + QString::number(n));
    Cb0.setText(QStringLiteral("选择专辑"));
    txtFPS.Move(4200, 960, 225, 285);
    txtFPS.setText(QStringLiteral("1"));
    // The 1..5 range is copied into txtFPS by HScroll1_Change.
    HScroll1.Move(4320, 960, 1215, 255);
    HScroll1.setMin(1);
    HScroll1.setMax(5);
    HScroll1.setValue(1);

    Image1.Move(5880, 1080, 4410, 3750);
    Image1.setPicture(forms::LoadPicture(source_.app().path(QStringLiteral("/res/form5_image1.png"))));
    gg.setScaleMode(forms::PictureBox::ScalePixels);
    gg.setClientSize(15, 12);
    gg.Move(6120, 2350, 255, 200);
    gg.setPicture(forms::LoadPicture(source_.app().path(QStringLiteral("/res/gg.png"))));
    // Missing pictures are only logged; the window still opens without them.
    if (Image1.Picture().isNull() || gg.Picture().isNull())
        qCDebug(lcExport) << "export window: picker or marker picture missing under res/";

    lstDIBList.Move(360, 1320, 5175, 2550);
    lstDIBList.AddItem(QStringLiteral("列表:用于制作视频"));
    // Kept hidden: it lists the *.bmp files of /jpg-s/ for Cb0_Click to filter.
    File1.Move(3840, 1320, 2055, 2550);
    File1.setPattern(QStringLiteral("*.bmp"));
    File1.setVisible(false);
    片头制作.Move(360, 3840, 5175, 495);
    片头制作.setCaption(QStringLiteral("片头设计 >>"));
    Text1.Move(2400, 4440, 2655, 270);

    C1.Move(360, 4800, 2055, 300);
    C1.setCaption(QStringLiteral("MP4标准视频分辨率"));
    C1.setValue(1);
    Cb1.Move(2400, 4800, 2655, 300);
    // Cb1 has no items yet; the first press on the picker fills it.
    Cb1.setText(QStringLiteral("720*540"));
    C2.Move(360, 5160, 2055, 300);
    C2.setCaption(QStringLiteral("输出3GP标准视频"));
    Cb2.Move(2400, 5160, 2655, 300);
    for (const char* item : {"选择分辨率", "352*288", "176*144"})
        Cb2.AddItem(QString::fromUtf8(item));
    // This placeholder contains "分辨率", which C_Click's check reads as no resolution chosen.
    Cb2.setText(QStringLiteral("选择分辨率"));
    C3.Move(360, 5520, 5655, 300);
    C3.setCaption(QStringLiteral("输出标准exe文件(直观，不依赖任何程序，可自行运行，双声道)"));
    AC.Move(360, 5880, 1935, 375);
    AC.setCaption(QStringLiteral("选择背景音乐文件"));
    m.Move(2400, 5880, 3255, 375);
    C.Move(6000, 5040, 4335, 1095);
    setStage(Stage::Ready);

    // Work boxes: pixel scale, drawings kept, 800 x 600 until a picture gives them its size.
    for (forms::PictureBox* box : {&P1, &P2}) {
        box->setScaleMode(forms::PictureBox::ScalePixels);
        box->setAutoRedraw(true);
        box->setClientSize(800, 600);
        box->setAutoSize(true);
        box->setVisible(false);
    }
    P1.setLeft(9120);
    P1.setTop(4800);
    P2.setLeft(9600);
    P2.setTop(5520);
    // C_Click starts Timer1 at a 200 interval when the capture begins, and EndExport stops it.
    Timer1.setEnabled(false);

    Cb0.Click = [this] { Cb0_Click(); };
    Image1.MouseDown = [this](int b, int s, int x, int y) { Image1_MouseDown(b, s, x, y); };
    AC.Click = [this] { AC_Click(); };
    C3.Click = [this] { C3_Click(); };
    HScroll1.Change = [this] { HScroll1_Change(); };
    lstDIBList.Click = [this] { lstDIBList_Click(); };
    片头制作.Click = [this] { 片头制作_Click(); };
    C.Click = [this] { C_Click(); };
    Timer1.Tick = [this] { Timer1_Timer(); };

    for (forms::Control* c : std::initializer_list<forms::Control*>{
             &Label2, &Label3, &Label1, &Cb0, &Label4, &txtFPS, &HScroll1, &Label6, &xg, &Image1, &lstDIBList, &File1,
             &片头制作, &Label7, &Text1, &Label8, &C1, &Cb1, &Label5, &C2, &Cb2, &Label9, &C3, &AC, &m, &C, &P1, &P2,
             &gg})
        add(*c);
    // The mode line runs into the picker's top edge: it lies above the picker, so that it is read whole.
    Label6.ZOrder(0);
    xg.ZOrder(0);
    gg.ZOrder(0);
}

Form5::~Form5() = default;

// The message is set here and used by C_Click when fewer than three list entries exist. The
// cleanup removes the work files, the half-finished batch folder, the title picture and the
// captured frames, but not the outputs.
void Form5::Form_Load() {
    FewPicturesMessage = QStringLiteral(
        "图片应当在3张以上，请重新选择专辑。图片不足请回到主页添加图片。若已经添加了图片，首次制作专辑视频要求在首页等待本专辑播放完毕，才能正确加载。");
    setIcon(source_.icon());
    // Work files of an earlier export go; its outputs (z.mp4, z.3GP, z.exe) stay for the user.
    const sys::AppFolder& app = source_.app();
    sys::AppFolder::makeDir(app.path(QStringLiteral("/temp")));
    for (const char* name : {"z.avi", "z.bat", "z.txt"})
        sys::AppFolder::removeFile(app.path(QStringLiteral("/temp/") + QString::fromUtf8(name)));
    // What a batch that was stopped left half made.
    sys::AppFolder::removeFiles(app.path(QStringLiteral("/temp/work")), QStringLiteral("*.*"));
    QDir(app.path(QStringLiteral("/temp"))).rmdir(QStringLiteral("work"));
    sys::AppFolder::removeFile(app.path(QStringLiteral("/jpg-s/piantou.bmp")));
    sys::AppFolder::removeFiles(app.path(QStringLiteral("/jpg-s/av")), QStringLiteral("*.*"));
}

QString Form5::AlbumText() const {
    // "专辑3" becomes "3"; the placeholder items keep text that isAlbumNumber rejects.
    QString text = Cb0.Text();
    text.remove(QStringLiteral("专辑"));
    return text;
}

void Form5::Cb0_Click() {
    const sys::AppFolder& app = source_.app();
    // Each choice rebuilds the list from scratch; the title picture, when it exists, comes first
    // and counts as one of the list's pictures.
    File1.setPath(app.path(QStringLiteral("/jpg-s/")));
    lstDIBList.Clear();
    const QString title = app.path(QStringLiteral("/jpg-s/piantou.bmp"));
    if (sys::AppFolder::isFile(title))
        lstDIBList.AddItem(title);
    const QString album = AlbumText();
    int listed = 0;
    for (int i = 0; i < File1.ListCount(); ++i) {
        const QString name = File1.List(i);
        // Exactly ".bmp": the standard pictures; "1-05" gives "1", "10-05" gives "10".
        if (!name.endsWith(QLatin1String(".bmp")) || QString(name.left(2)).remove(QLatin1Char('-')) != album)
            continue;
        // The match after the fiftieth brings the box and ends the scan, so the list holds at most
        // 50 album pictures plus the title picture.
        if (listed == kMaxListed) {
            source_.prompter().msgBox(QStringLiteral("多于50张的图片需要15分钟以上制作时间，将被截出。"),
                                             sys::Prompter::OkOnly, source_.caption());
            break;
        }
        lstDIBList.AddItem(app.path(QStringLiteral("/jpg-s/") + name));
        ++listed;
    }
    bool isNumber = false;
    const int n = album.toInt(&isNumber);
    // Only a number is passed on, so text that names no album leaves Text1 as it was.
    const std::optional<QString> name = isNumber ? source_.albumName(n) : std::nullopt;
    if (name)
        Text1.setText(*name);
    else
        qCDebug(lcExport) << "album text" << album << "names no album; Text1 keeps its text";
}

void Form5::Image1_MouseDown(int, int, int X, int Y) {
    // Every press first falls back to the standard state: Text1 off and grey, and Cb1 standard
    // sizes with 800*600.
    Text1.setEnabled(false);
    Text1.setBackColor(qRgb(211, 211, 211));
    fill(Cb1, kStandardSizes, QStringLiteral("800*600"));
    QString frameName = source_.frameChoice();
    if (frameName.isEmpty())
        frameName = QStringLiteral("默认");

    // Moves the gg marker under the chosen area and keeps it above the picker.
    auto mark = [this](int top, int offset) {
        gg.setTop(top);
        gg.setLeft(Image1.Left() + offset);
        gg.ZOrder(0);
    };
    // Presses on a dividing line hit no area.
    if (X < 1400 && Y < 1400) {
        setFrameMode(FrameMode::NoFrame);
        mark(2350, 200);
    } else if (X > 1400 && X < 2800 && Y < 1400) {
        setFrameMode(FrameMode::CurrentFrame, frameName);
        mark(2350, 1730);
    } else if (X > 2800 && Y < 1400) {
        Text1.setEnabled(true);
        Text1.setBackColor(qRgb(255, 255, 255));
        setFrameMode(FrameMode::TextFrame);
        mark(2350, 2910);
        // The main window switches to the text frame and its autoplay stops.
        source_.chooseFrame(QStringLiteral("文字相框"));
        source_.setSlideshowRunning(false);
    } else if (X < 2000 && Y > 1400) {
        setFrameMode(FrameMode::Template);
        mark(4250, 290);
    } else if (X > 2000 && Y > 1400) {
        setFrameMode(FrameMode::Wide);
        mark(4250, 2120);
        // Wide mode offers only the 16:9 sizes and turns off the 3GP choice.
        fill(Cb1, kWideSizes, QStringLiteral("720*405"));
        C2.setEnabled(false);
        Cb2.setEnabled(false);
    }
}

void Form5::AC_Click() {
    forms::FileChooser* chooser = source_.fileChooser();
    if (!chooser) {
        qCDebug(lcExport) << "no file chooser: the music file stays" << m.Text();
        return;
    }
    forms::FileChooser::Request request;
    // One file: the converter takes one music file, never a folder and a list of names.
    request.mode = forms::FileChooser::Mode::Open;
    request.filters = forms::parseFilterList(QStringLiteral("Mp3文件|*.mp3|Wav文件|*.wav"));
    // The last chosen file is offered again. A cancelled chooser keeps it, and m still shows it.
    request.fileName = CommonDialog1FileName;
    const std::optional<forms::FileChooser::Result> chosen = chooser->choose(request, window());
    if (chosen)
        CommonDialog1FileName = chosen->files.front();
    m.setText(CommonDialog1FileName);
}

// The program carries the MP4, so choosing it checks MP4 as well, matching C_Click's second check.
void Form5::C3_Click() { C1.setValue(1); }

void Form5::HScroll1_Change() { txtFPS.setText(QString::number(HScroll1.Value())); }

void Form5::lstDIBList_Click() {
    // The list box has selected the item; the selection is all a click does.
}

void Form5::片头制作_Click() { ShowTitleDesigner(); }

void Form5::ShowTitleDesigner() {
    // A designer the user has closed counts as unloaded: the next one starts from its design.
    if (!titleDesigner_ || !titleDesigner_->Loaded() || !titleDesigner_->window()->isVisible())
        titleDesigner_ = std::make_unique<片头设计>(source_, *this);
    titleDesigner_->Show();
}

void Form5::ShowTransparency(forms::PictureBox& source, forms::PictureBox& destination, int alpha) {
    // One fade step from source onto destination, shown at once by the refresh.
    compose::fadeStep(source, destination, alpha);
    destination.Refresh();
}

QString Form5::stageCaption(Stage stage) {
    switch (stage) {
    case Stage::Ready:
        return QStringLiteral("开始制作视频");
    // The two captions the watch counts down on are 16 characters, the blank included.
    case Stage::Drawing:
        return QStringLiteral("正在绘制效果，请勿进行其他操作 ");
    case Stage::HandedOver:
        return QStringLiteral("绘制效果完成...");
    case Stage::Compressing:
        return QStringLiteral("正在压缩视频，请勿进行其他操作 ");
    case Stage::Done:
        return QStringLiteral("制作完成，打开输出目录");
    }
    return {};
}

void Form5::setStage(Stage stage) {
    // The stage decides what the next C_Click does, and the caption tells the user.
    stage_ = stage;
    C.setCaption(stageCaption(stage));
}

QString Form5::frameModeCaption(FrameMode mode, const QString& frameName) {
    switch (mode) {
    case FrameMode::Unchosen:
        return {};
    case FrameMode::NoFrame:
        return kModeNone;
    case FrameMode::CurrentFrame:
        return kModeCurrent + frameName;
    case FrameMode::TextFrame:
        return kModeText;
    case FrameMode::Template:
        return kModeTemplate;
    case FrameMode::Wide:
        return kModeWide;
    }
    return {};
}

void Form5::setFrameMode(FrameMode mode, const QString& frameName) {
    frameMode_ = mode;
    // The frame name is kept only for CurrentFrame, so frameModeCaption and FrameText never see a
    // stale name.
    frameName_ = mode == FrameMode::CurrentFrame ? frameName : QString();
    xg.setCaption(frameModeCaption(mode, frameName_));
}

QString Form5::FrameText() const {
    // The current frame may be the text frame itself.
    const bool text = frameMode_ == FrameMode::TextFrame ||
                      (frameMode_ == FrameMode::CurrentFrame && frameName_.contains(QStringLiteral("文字")));
    return text ? Text1.Text() : QString();
}

void Form5::SaveFrame(const QImage& frame, int album, int picture, int number) {
    // Album 3, picture 2, frame 7 give /jpg-s/av/3-2-7.bmp.
    const QString name = source_.app().path(QStringLiteral("/jpg-s/av/") + QString::number(album) + QLatin1Char('-') +
                                            QString::number(picture) + QLatin1Char('-') + QString::number(number) +
                                            QStringLiteral(".bmp"));
    if (!forms::SavePicture(frame, name)) {
        // Without its frames the video cannot be made: the export ends and says so.
        qCDebug(lcExport) << "cannot write frame picture" << name;
        EndExport(StepResult::failed(QStringLiteral("保存效果图片 ") + name));
    }
}

void Form5::checkFailed(const QString& text, int icon, bool fromSlideshow) {
    // During a slideshow's hand-over, the failure ends the export, which resets the stage and
    // shows the box itself. Before the capture, only a box with the check's icon appears.
    if (fromSlideshow)
        EndExport(StepResult::failed(text));   // the capture is done for: say so once
    else
        source_.prompter().msgBox(text, sys::Prompter::OkOnly + icon, source_.caption());
}

void Form5::EndExport(const StepResult& result) {
    // Everything a running export changed goes back to Ready whatever the outcome, so the button
    // can start again.
    handOverPending_ = false;
    Timer1.setInterval(0);
    Timer1.setEnabled(false);
    setStage(Stage::Ready);
    C.setEnabled(true);
    const QStringList kept = KeptOutputs();
    if (result.outcome == StepResult::Failed) {
        qCDebug(lcExport) << "export failed at" << result.step << result.reason << result.toolLine << "kept" << kept;
        // Builds "视频制作失败：step：reason", then the tool's line, the log file and the earlier outputs
        // that stay, each only when present.
        QString text = QStringLiteral("视频制作失败：") + result.step;
        if (!result.reason.isEmpty())
            text += QStringLiteral("：") + result.reason;
        if (!result.toolLine.isEmpty())
            text += QLatin1Char('\n') + result.toolLine;
        if (!result.log.isEmpty())
            text += QStringLiteral("\n详细记录见 ") + result.log;
        if (!kept.isEmpty())
            text += QStringLiteral("\n原有的 ") + kept.join(QStringLiteral("、")) + QStringLiteral(" 保持不变。");
        source_.prompter().msgBox(text, sys::Prompter::OkOnly + sys::Prompter::Exclamation, source_.caption());
    } else if (result.outcome == StepResult::Cancelled) {
        qCDebug(lcExport) << "export cancelled; the earlier outputs stay:" << kept;
    }
}

const QStringList& Form5::OutputNames() {
    // The outputs that stay between exports, in /temp/.
    static const QStringList names{QStringLiteral("z.mp4"), QStringLiteral("z.3GP"), QStringLiteral("z.exe")};
    return names;
}

QStringList Form5::KeptOutputs() const {
    QStringList kept;
    // Only outputs that exist are named in the failure text.
    for (const QString& name : OutputNames())
        if (sys::AppFolder::isFile(source_.app().path(QStringLiteral("/temp/") + name)))
            kept << name;
    return kept;
}

void Form5::unloadWhenIdle() {
    // A C_Click still in progress, perhaps waiting in a message box, holds the unload back; its
    // Running guard calls this again when it leaves.
    if (running_ > 0) {
        unloadPending_ = true;
        return;
    }
    unloadPending_ = false;
    Timer1.setEnabled(false);
    Unload();
}

void Form5::C_Click() {
    // Message boxes and the capture let events run, so a press can arrive while a call is still
    // going. Such a press is refused.
    if (running_ > 0) {
        qCDebug(lcExport) << "export command already running; this call does nothing";
        return;
    }
    // Counts the call for unloadWhenIdle and carries out an unload asked for meanwhile when the
    // call returns by any path.
    struct Running {
        Form5& f;
        explicit Running(Form5& form) : f(form) { ++f.running_; }
        ~Running() {
            --f.running_;
            if (f.unloadPending_)
                f.unloadWhenIdle();
        }
    } running(*this);

    const sys::AppFolder& app = source_.app();
    const QString title = source_.caption();

    // Once the export is done, the button opens the work folder and does nothing else.
    if (stage_ == Stage::Done) {
        source_.launcher().open(app.path(QStringLiteral("/temp/")));
        return;
    }
    // The second call of a hand-over export, made once the slideshow has left the album. The
    // checks run again, and their failure ends the export instead of only showing a box.
    const bool fromSlideshow = stage_ == Stage::HandedOver;
    if (fromSlideshow)
        handOverPending_ = false;

    // Folders, and the work files of an earlier run (its outputs stay until the new video is made).
    sys::AppFolder::makeDir(app.path(QStringLiteral("/jpg-s/av")));
    sys::AppFolder::makeDir(app.path(QStringLiteral("/temp")));
    for (const char* name : {"z.avi", "z.bat", "z.txt"})
        sys::AppFolder::removeFile(app.path(QStringLiteral("/temp/") + QString::fromUtf8(name)));

    // The choices checked, in order; the first that fails ends the call.
    const int items = lstDIBList.ListCount();
    struct Check { bool holds; QString text; int icon; };
    const Check checks[] = {
        {C1.Value() != 1 && C2.Value() != 1, QStringLiteral("MP4视频，3GP视频，必须勾选一项"), sys::Prompter::Exclamation},
        // The program carries the MP4: without it the packing step would fail only after the capture.
        {C3.Value() == 1 && C1.Value() != 1, QStringLiteral("输出标准exe文件需要同时输出MP4视频，请勾选MP4视频"),
         sys::Prompter::Exclamation},
        {C1.Value() == 1 && Cb1.Text().contains(QStringLiteral("分辨率")), QStringLiteral("请选择MP4视频的分辨率"), 0},
        {C1.Value() == 1 && m.Text().isEmpty(), QStringLiteral("请选择背景音乐"), 0},
        {C2.Value() == 1 && Cb2.Text().contains(QStringLiteral("分辨率")), QStringLiteral("请选择3GP视频的分辨率"), 0},
        {items > 100,
         QStringLiteral("建议图片控制在100张以内，否则可能等待较长时间，建议减少开机启动的程序，删除各种影音、浏览器、输入法及来路不明的垃圾程序！"),
         0},
        {items < 3, FewPicturesMessage, 0},
        {!isAlbumNumber(AlbumText()), QStringLiteral("请选择专辑"), 0},
    };
    // For example, with both MP4 and 3GP unchecked, only the first message shows, whatever else is
    // wrong.
    for (const Check& c : checks) {
        if (c.holds) {
            checkFailed(c.text, c.icon, fromSlideshow);
            return;
        }
    }
    // What making the video will need, before anything is captured (and again before it starts).
    if (const QString problem = PhaseTwoProblem(!fromSlideshow); !problem.isEmpty()) {
        qCDebug(lcExport) << "refused before phase 2:" << problem;
        checkFailed(problem, sys::Prompter::Exclamation, fromSlideshow);
        return;
    }

    const bool handOverMode = slideshowCaptures();

    // The capture: the button waits, the main window makes room, and in the frame modes the
    // slideshow captures the album.
    if (!fromSlideshow) {
        Timer1.setInterval(200);
        Timer1.setEnabled(true);
        C.setEnabled(false);
        setStage(Stage::Drawing);
        source_.minimize();
        if (handOverMode) {
            // The slideshow captures the album and calls back once it has left it.
            source_.captureFrom(AlbumText().toInt());
            handOverPending_ = true;
            source_.setSlideshowRunning(true);
            return;
        }
    }

    // In the 16:9 and template modes the window makes the pictures itself.
    StepResult prepared = StepResult::done();
    if (frameMode_ == FrameMode::Wide)
        prepared = MakeWidePictures();
    else if (frameMode_ == FrameMode::Template)
        prepared = MakeTemplatePictures();
    // A failed or cancelled picture step ends the export with that result.
    if (prepared.outcome != StepResult::Done) {
        EndExport(prepared);
        return;
    }

    // The slideshow stops, then the user says whether the video is made.
    source_.setSlideshowRunning(false);
    if (source_.prompter().msgBox(kQuestion, sys::Prompter::YesNo, QStringLiteral("压缩视频")) != sys::Prompter::Yes) {
        EndExport(StepResult::cancelled());
        unloadWhenIdle();
        return;
    }

    // The video: the AVI file, then the converter batch. The outputs of an earlier export stay
    // until the batch has made and checked every new one.
    setStage(Stage::Compressing);
    // ProgressCount starts from 0 for the new compression.
    ProgressCount = 0;
    const StepResult made = CompressAndConvert();
    // A Done result leaves the stage to the compression steps; only other outcomes end the export
    // here.
    if (made.outcome != StepResult::Done)
        EndExport(made);
}

Form5::StepResult Form5::CompressAndConvert() {
    // The batch runs only after the AVI file is written; the first result that is not Done is
    // returned as it is.
    const StepResult written = WriteAvi();
    if (written.outcome != StepResult::Done)
        return written;
    return WriteAndRunBatch();
}

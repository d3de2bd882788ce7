#include "Form3.h"

#include "Form1.h"
#include "platform/forms/Picture.h"
#include "platform/log/Log.h"

#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QPalette>
#include <filesystem>

namespace {
const QString kTitle = QStringLiteral("zu");
const QString kFilter = QStringLiteral(
    "全部图片|*.bmp;*.jpg;*.gif;*.png;*.tif;*.tga;*.dib|BMP文件|*.bmp|JPG文件|*.jpg|*.gif|*.png|*.tif|*.tga|*.dib");

// The program's picture loader reads neither TGA nor anything unreadable: an empty preview.
QImage previewOf(const QString& path) {
    const QString resolved = sys::AppFolder::resolve(path);
    if (QFileInfo(resolved).suffix().compare(QLatin1String("tga"), Qt::CaseInsensitive) == 0 ||
        QImageReader::imageFormat(resolved) == "tga")
        return {};
    return forms::LoadPicture(resolved);
}
} // namespace

Form3::Form3(Form1& main) : CommonDialog1(main.services().fileChooser), main_(main) {
    setCaption(QStringLiteral("添加图片/照片"));
    QPalette pal = window()->palette();
    pal.setColor(QPalette::Window, QColor(218, 241, 126));
    window()->setPalette(pal);
    window()->setAutoFillBackground(true);
    setSize(9600, 6600);

    C.setCaption(QStringLiteral("点击这里：添加您的图片/照片"));
    C.Move(240, 240, 4200, 495);
    List1.Move(240, 840, 6000, 3840);
    List2.Move(6480, 840, 2640, 3840);
    List2.setFont(forms::makeFont(QStringLiteral("Arial"), 9));
    List2.AddItem(QStringLiteral("添加到哪个专辑？"));
    for (int n = 1; n <= 10; ++n)
        List2.AddItem(QString::number(n));
    C2.setCaption(QStringLiteral("移除所选文件"));
    C2.Move(240, 4800, 1800, 495);
    C3.setCaption(QStringLiteral("移除全部文件"));
    C3.Move(2160, 4800, 1800, 495);
    C1.setCaption(QStringLiteral("确定添加图片"));
    C1.Move(6480, 4800, 2640, 495);
    Label1.setCaption(QStringLiteral("预 览"));
    Label1.Move(4680, 240, 600, 300);
    imgPreview.Move(5400, 120, 1200, 660);
    imgPreview.setStretch(true);
    for (forms::Control* c : std::initializer_list<forms::Control*>{&C, &List1, &List2, &C2, &C3, &C1, &Label1, &imgPreview})
        add(*c);

    C.Click = [this] { C_Click(); };
    C1.Click = [this] { C1_Click(); };
    C2.Click = [this] { C2_Click(); };
    C3.Click = [this] { C3_Click(); };
    List1.Click = [this] { List1_Click(); };
}

void Form3::Form_Load() { window()->setWindowIcon(main_.window()->windowIcon()); }

void Form3::C_Click() {
    CommonDialog1.Flags = 0x80200;
    CommonDialog1.Filter = kFilter;
    CommonDialog1.ShowOpen(window());
    const QStringList parts = CommonDialog1.FileName.split(QChar(0));
    if (parts.size() < 2) {
        main_.services().prompter.msgBox(QStringLiteral("至少选择两个文件,点击打开"), sys::Prompter::OkOnly, kTitle);
        return;
    }
    QString folder = parts[0];
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    for (int i = 1; i < parts.size(); ++i)
        List1.AddItem(folder + parts[i]);
}

void Form3::List1_Click() { imgPreview.setPicture(previewOf(List1.Text())); }

void Form3::C2_Click() {
    if (List1.ListIndex() >= 0)
        List1.RemoveItem(List1.ListIndex());
}

void Form3::C3_Click() { List1.Clear(); }

bool Form3::copyInto(const QString& source, const QString& folder, QHash<QString, QString>& names) {
    namespace fs = std::filesystem;
    const QString from = sys::AppFolder::resolve(source);
    const QString name = QFileInfo(from).fileName();
    if (name.isEmpty())
        return false;
    // A name already in the album, in any case, is replaced under its own spelling.
    const QString key = name.toLower();
    const QString to = folder + QLatin1Char('/') + names.value(key, name);
    names.insert(key, names.value(key, name));
    std::error_code ec;
    // A picture chosen from its own album folder is already in place: copying it onto itself
    // would only risk it.
    if (fs::equivalent(fs::path(from.toStdString()), fs::path(to.toStdString()), ec) && !ec)
        return true;
    return sys::AppFolder::copyFile(sys::FilePath(from), sys::FilePath(to));
}

void Form3::C1_Click() {
    const AlbumServices& s = main_.services();
    bool isNumber = false;
    const int album = List2.Text().toInt(&isNumber);
    if (List2.Text().isEmpty() || !isNumber || album < 1 || album > 10) {
        s.prompter.msgBox(QStringLiteral("请选择一个：要添加到的专辑目录（1-10）"), sys::Prompter::OkOnly, kTitle);
        return;
    }
    const QString folder = s.app.path(QStringLiteral("/jpg/") + QString::number(album));
    // Copied here, one after the other, so that every file is in place before the restart
    // indexes the album.
    // Each entry is selected in turn; its preview is decoded only for the last one, since the
    // window is not repainted before the message and decoding every picture would cost more
    // than the copies.
    const bool made = sys::AppFolder::makeDir(folder);
    const QString albumFolder = sys::AppFolder::resolve(folder);
    QHash<QString, QString> names;   // lower case -> the name in the album folder
    for (const QString& n : sys::AppFolder::files(albumFolder))
        names.insert(n.toLower(), n);
    QStringList failed;
    auto click = std::move(List1.Click);
    List1.Click = nullptr;
    for (int LoopIndex = 0; LoopIndex < List1.ListCount(); ++LoopIndex) {
        List1.setListIndex(LoopIndex);
        const QString source = List1.List(LoopIndex);
        if (!made || !copyInto(source, albumFolder, names)) {
            qCDebug(lcAlbum) << "cannot add" << source << "to" << folder;
            failed << source;
        }
    }
    List1.Click = std::move(click);
    if (List1.ListCount() > 0)
        List1_Click();
    if (!failed.isEmpty())
        s.prompter.msgBox(QStringLiteral("以下文件未能添加到专辑") + QString::number(album) + QStringLiteral("：\n") +
                              failed.join(QLatin1Char('\n')),
                          sys::Prompter::OkOnly, kTitle);
    s.prompter.msgBox(QStringLiteral("完毕。重新加载Kelvo多媒体相册"), sys::Prompter::OkOnly, kTitle);
    s.launcher.start(QStringList{s.app.path(QStringLiteral("/zu"))}, sys::Launcher::WindowStyle::Maximized);
    if (s.endProgram)
        s.endProgram();
}

void Form3::Form_QueryUnload(int&, int) { main_.Check1.setValue(1); }

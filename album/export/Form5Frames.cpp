// The pictures the export command makes itself in the 16:9 and the background-template modes,
// which replace the items of the export list.
#include "Form5.h"

#include "FramePictures.h"
#include "platform/forms/Picture.h"
#include "platform/gdi/Gdi.h"
#include "platform/log/Log.h"

namespace {

// Step names handed to StepResult::failed, so a failure says which picture step stopped.
const QString kWideStep = QStringLiteral("16:9宽频图片");
const QString kTemplateStep = QStringLiteral("背景模板图片");

// Decides by the last four characters, lower-cased: photo.JPG counts, while an extension of
// another length never matches.
bool isPictureName(const QString& name) {
    const QString ext = name.right(4).toLower();
    return ext == QLatin1String(".jpg") || ext == QLatin1String(".bmp") || ext == QLatin1String(".tif") ||
           ext == QLatin1String(".gif") || ext == QLatin1String(".png");
}

} // namespace

// Rebuilds the export list from the album's own photos, saved as 1920 x 1080 BMPs in jpg-s/av/,
// with the title picture first when jpg-s/piantou.bmp exists. Returns cancelled for an empty
// album, and failed when a save fails or no photo could be made.
Form5::StepResult Form5::MakeWidePictures() {
    const sys::AppFolder& app = source_.app();
    sys::Prompter& prompter = source_.prompter();
    const QString title = source_.caption();
    const QString album = AlbumText();

    // The list is emptied at once and shows a loading placeholder while the prompt is up.
    lstDIBList.Clear();
    lstDIBList.AddItem(QStringLiteral("原图载入......"));
    prompter.msgBox(QStringLiteral("为保证质量，16:9宽屏需要加载原图，可能需要等待几秒到数十秒。\n请耐心等待..."),
                    sys::Prompter::OkOnly, title);

    const QString folder = app.path(QStringLiteral("/JPG/") + album);
    const QString shown = app.root() + QStringLiteral("/JPG/") + album + QLatin1Char('/');
    const QString advice = QStringLiteral("，请返回主界面，点[击Kelvo文件-图片导入]添加照片。");
    // An empty album ends the export; the list keeps its placeholder until the album is chosen again.
    if (sys::AppFolder::firstFile(folder).isEmpty()) {
        prompter.msgBox(QStringLiteral("该专辑(") + shown + QStringLiteral(")还没有照片") + advice, sys::Prompter::OkOnly,
                        title);
        return StepResult::cancelled();
    }
    File1.setPath(folder);
    File1.setPattern(QStringLiteral("*.*"));
    // The guard runs on every return below, leaving the file list unselected and back on the *.bmp
    // pattern.
    struct RestorePattern {
        forms::FileListBox& list;
        ~RestorePattern() {
            list.setListIndex(-1);
            list.setPattern(QStringLiteral("*.bmp"));
        }
    } restore{File1};
    // A folder listing one file or none counts as having no photos.
    if (File1.ListCount() <= 1) {
        prompter.msgBox(QStringLiteral("专辑(") + shown + QStringLiteral(")无照片") + advice, sys::Prompter::OkOnly, title);
        return StepResult::cancelled();
    }
    // Only now, with photos found, is the placeholder dropped.
    lstDIBList.Clear();

    // Every picture starts on a black 1920 x 1080 canvas, so nothing of the one before shows.
    auto canvas = [this] {
        P2.setClientSize(framepics::WideWidth, framepics::WideHeight);
        gdi::fillRect(P2.Image(), 0, 0, framepics::WideWidth, framepics::WideHeight, qRgb(0, 0, 0));
        return &P2.Image();
    };
    const QString titlePicture = app.path(QStringLiteral("/jpg-s/piantou.bmp"));
    // The title picture is optional. An unreadable one is only logged, but one that cannot be
    // saved fails the step.
    if (sys::AppFolder::isFile(titlePicture)) {
        const QImage picture = framepics::loadFor(titlePicture, framepics::wideTitlePlacement);
        if (picture.isNull()) {
            qCDebug(lcExport) << "title picture unreadable, left out of the 16:9 export:" << titlePicture;
        } else {
            const QString out = app.path(QStringLiteral("/jpg-s/piantou_kuanpin.bmp"));
            framepics::draw(*canvas(), picture, framepics::wideTitlePlacement(picture.width(), picture.height()));
            if (!forms::SavePicture(P2.Image(), out))
                return StepResult::failed(kWideStep);
            lstDIBList.AddItem(out);
        }
    }

    // i counts every listed file, those that are passed over too.
    int made = 0;
    // Output names keep the 1-based position in the folder listing and the original name. The
    // third file, photo.jpg of album A, becomes jpg-s/av/A-3-photo.jpg.bmp, even when earlier
    // files were skipped.
    for (int i = 1; i <= File1.ListCount(); ++i) {
        const QString name = File1.List(i - 1);
        if (!isPictureName(name))
            continue;
        QSize size;
        // size receives the photo's size in the file, so the placement keeps the true ratio even
        // when loadFor decoded it smaller.
        const QImage picture = framepics::loadFor(folder + QLatin1Char('/') + name, framepics::widePlacement, &size);
        if (picture.isNull()) {
            qCDebug(lcExport) << "unreadable picture left out of the 16:9 export:" << name;
            continue;
        }
        framepics::draw(*canvas(), picture, framepics::widePlacement(size.width(), size.height()));
        const QString out = app.path(QStringLiteral("/jpg-s/av")) + QLatin1Char('/') + album + QLatin1Char('-') +
                            QString::number(i) + QLatin1Char('-') + name + QStringLiteral(".bmp");
        if (!forms::SavePicture(P2.Image(), out)) {
            qCWarning(lcExport) << "cannot write" << out;
            return StepResult::failed(kWideStep);
        }
        lstDIBList.AddItem(out);
        ++made;
    }
    // A title alone is no album video.
    if (made == 0)
        return StepResult::failed(kWideStep);
    return StepResult::done();
}

// Frames each item of the export list on the current style template at 800 x 600. The list is then
// replaced with BMPs in jpg-s/av/ named album-k-.bmp, where k is the list position. Unreadable
// items are left out; a missing template or a failed save fails the step.
Form5::StepResult Form5::MakeTemplatePictures() {
    const sys::AppFolder& app = source_.app();
    sys::Prompter& prompter = source_.prompter();
    const QString title = source_.caption();
    prompter.msgBox(QStringLiteral("需要加载模板，可能需要等待几秒到数十秒。\n请耐心等待，不要进行其他操作..."),
                    sys::Prompter::OkOnly, title);
    prompter.msgBox(QStringLiteral("当前模板") + source_.styleTemplateName(), sys::Prompter::OkOnly, title);

    const QString templatePath =
        app.path(QStringLiteral("/风格模板/") + source_.styleTemplateName() + QStringLiteral(".jpg"));
    // The template is decoded to 800 x 600 before any item is read, so a missing template fails
    // before anything is written.
    const QImage templ = framepics::loadFor(templatePath, framepics::fullTemplate);
    if (templ.isNull()) {
        qCWarning(lcExport) << "style template missing:" << templatePath;
        return StepResult::failed(kTemplateStep);
    }

    const QString album = AlbumText();
    QStringList made;
    for (int k = 1; k <= lstDIBList.ListCount(); ++k) {
        const QString item = lstDIBList.List(k - 1);
        const QImage picture = framepics::loadFor(item, framepics::templatePlacement);
        if (picture.isNull()) {
            qCDebug(lcExport) << "unreadable picture left out of the template export:" << item;
            continue;
        }
        // The template canvas is 800 x 600 whatever size an earlier 16:9 attempt left.
        P2.setClientSize(800, 600);
        framepics::drawTemplateFrame(P2.Image(), templ, picture);
        const QString out = app.path(QStringLiteral("/jpg-s/av")) + QLatin1Char('/') + album + QLatin1Char('-') +
                            QString::number(k) + QStringLiteral("-.bmp");
        if (!forms::SavePicture(P2.Image(), out)) {
            qCWarning(lcExport) << "cannot write" << out;
            return StepResult::failed(kTemplateStep);
        }
        made << out;
    }
    // The list is replaced only after the loop, so a failed save returns with the original items
    // still listed. If nothing was made, the list is left empty and the step fails.
    lstDIBList.Clear();
    for (const QString& path : made)
        lstDIBList.AddItem(path);
    if (made.isEmpty())
        return StepResult::failed(kTemplateStep);
    return StepResult::done();
}

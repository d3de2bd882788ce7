#include "Form3_1.h"

#include "AlbumStore.h"
#include "Form1.h"
#include "platform/forms/Picture.h"
#include "platform/log/Log.h"

#include <QFile>

Form3_1::Form3_1(Form1& main) : main_(main) {
    setCaption(QStringLiteral("删除图片"));
    QPalette pal = window()->palette();
    pal.setColor(QPalette::Window, Qt::white);
    window()->setPalette(pal);
    window()->setAutoFillBackground(true);
    setSize(9000, 6600);

    List1.AddItem(QStringLiteral("选择专辑"));
    for (int n = 1; n <= 10; ++n)
        List1.AddItem(QString::number(n));
    List1.Move(240, 240, 1800, 4680);
    File1.setPattern(QStringLiteral("*.*"));
    File1.Move(2160, 240, 3600, 4680);
    Label1.setCaption(QStringLiteral("预 览"));
    Label1.Move(6000, 240, 600, 300);
    Img.Move(6000, 600, 2640, 1980);
    Img.setStretch(true);
    const char* captions[] = {"确定删除所选图片", "删除所选专辑", "删除全部文件"};
    for (int i = 0; i < 3; ++i) {
        C[i].setCaption(QString::fromUtf8(captions[i]));
        C[i].Move(240 + i * 2880, 5160, 2640, 495);
        C[i].Click = [this, i] { C_Click(i); };
    }
    for (forms::Control* c : std::initializer_list<forms::Control*>{&List1, &File1, &Label1, &Img, &C[0], &C[1], &C[2]})
        add(*c);
    List1.Click = [this] { List1_Click(); };
    File1.Click = [this] { File1_Click(); };
}

void Form3_1::Form_Load() { window()->setWindowIcon(main_.window()->windowIcon()); }

int Form3_1::chosenAlbum() const {
    bool ok = false;
    const int a = List1.Text().toInt(&ok);
    return ok && a >= 1 && a <= album::AlbumCount && List1.Text() == QString::number(a) ? a : 0;
}

void Form3_1::List1_Click() {
    const int a = chosenAlbum();
    // The heading lists nothing, so no file of another album stays on offer.
    File1.setPath(a ? main_.services().app.path(QStringLiteral("/jpg/") + QString::number(a)) : QString());
}

void Form3_1::File1_Click() {
    const int a = chosenAlbum();
    const QString f = File1.FileName();
    if (!a || f.isEmpty())
        return;
    const QImage picture = forms::LoadPicture(File1.Path() + QLatin1Char('/') + f);
    if (!picture.isNull())
        Img.setPicture(picture);
    else
        qCDebug(lcAlbum) << "no preview of" << f;
}

void Form3_1::C_Click(int Index) {
    const AlbumServices& s = main_.services();
    const int a = chosenAlbum();
    const QString f = File1.FileName();
    // One picture needs an album and one of the names File1 lists; an album needs an album.
    const bool fileOk = !f.isEmpty() && !f.contains(QLatin1Char('/')) && f != QLatin1String(".") &&
                        f != QLatin1String("..");
    if ((Index == 0 && (!a || !fileOk)) || (Index == 1 && !a) || Index < 0 || Index > 2) {
        qCDebug(lcAlbum) << "nothing chosen to delete" << Index << List1.Text() << f;
        return;
    }
    if (s.prompter.msgBox(QStringLiteral("删除图片可能无法恢复，是否确定？"), sys::Prompter::YesNo,
                          QStringLiteral("zu")) != sys::Prompter::Yes)
        return;
    const QString standards = s.app.path(QStringLiteral("/jpg-s"));
    switch (Index) {
    case 0:
        deletePicture(a);
        break;
    case 1:
        sys::AppFolder::removeFiles(s.app.path(QStringLiteral("/jpg/") + QString::number(a)), QStringLiteral("*.*"));
        sys::AppFolder::removeFiles(standards, QString::number(a) + QStringLiteral("-*"));
        break;
    case 2:
        for (int LoopIndex = 1; LoopIndex <= album::AlbumCount; ++LoopIndex)
            sys::AppFolder::removeFiles(s.app.path(QStringLiteral("/jpg/") + QString::number(LoopIndex)),
                                        QStringLiteral("*.*"));
        sys::AppFolder::removeFiles(standards, QStringLiteral("*.*"));
        break;
    }
    File1.Refresh();
    // The pictures after a deleted one move up a number: the tables follow at once.
    main_.reindex();
}

void Form3_1::deletePicture(int a) {
    const AlbumServices& s = main_.services();
    const QString folder = s.app.path(QStringLiteral("/jpg/") + QString::number(a));
    const QString f = File1.FileName();
    // Its picture number is its place among the album's pictures, as the scan counts them.
    int number = 0, counted = 0;
    sys::FilePath target;
    for (const sys::FilePath& file : sys::AppFolder::list(folder)) {
        const QString name = file.displayName();
        const bool picture = album::isAlbumPicture(name);
        if (picture)
            ++counted;
        if (name == f) {
            target = file;
            number = picture ? counted : 0;
            break;
        }
    }
    if (target.isEmpty() || !sys::AppFolder::removeFile(target)) {
        qCDebug(lcAlbum) << "cannot delete" << f << "of album" << a;
        return;
    }
    if (number < 1)
        return;
    // The later pictures move up a number: each standard picture follows its picture, in order,
    // so a caption burnt into it stays; the next view composes only what is missing.
    const QString gone = album::standardPictureName(s.app.root(), a, number);
    if (sys::AppFolder::isFile(gone) && !sys::AppFolder::removeFile(gone))
        qCWarning(lcAlbum) << "cannot delete the standard picture" << gone;
    for (int p = number + 1; p <= album::MaxPictures; ++p) {
        const QString from = album::standardPictureName(s.app.root(), a, p);
        if (!sys::AppFolder::isFile(from))
            continue;
        const QString to = album::standardPictureName(s.app.root(), a, p - 1);
        // The slot below is free: its own file was deleted or moved one step earlier.
        if (!QFile::rename(from, to))
            qCWarning(lcAlbum) << "cannot move the standard picture" << from << "to" << to;
    }
    // The picture on show keeps its place: a later one of this album is now one number lower.
    if (main_.CurrentAlbum == a && main_.CurrentPicture > number)
        main_.CurrentPicture = main_.CurrentPicture - 1;
}

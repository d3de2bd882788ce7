// Picture navigation, the link labels and the programs they start, the screen captures, and the
// seams to the picture dialogs.
#include "Form1.h"

#include "album/Form2.h"
#include "album/Form3.h"
#include "album/Form3_1.h"
#include "album/Form4.h"
#include "platform/forms/Picture.h"
#include "platform/forms/Twips.h"
#include "platform/gdi/Gdi.h"
#include "platform/log/Log.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

namespace {
// Shown by showPosition whenever the position has no standard path. That includes position 0, one
// step before the first picture, and lastPicture + 1, one step past the last; stepPicture can land
// on either.
const QString kAlbumEnd = QStringLiteral("本辑已到最初一张，请重新选择专辑");
}

// The tables are indexed from 1, so the range check lets stepPicture and showPosition ask about
// position 0 or lastPicture + 1 and get an empty string instead of reading out of range.
QString Form1::standardPath(int album, int picture) const {
    if (album < 1 || album > album::AlbumCount || picture < 1 || picture > album::MaxPictures)
        return {};
    return StandardPaths[album][picture];
}

sys::FilePath Form1::albumPicturePath(int album, int picture) const {
    if (album < 1 || album > album::AlbumCount || picture < 1 || picture > album::MaxPictures)
        return {};
    return AlbumPicturePaths[album][picture];
}

// Scans down from MaxPictures and returns the highest picture number with a non-empty album path,
// so gaps below it do not count: pictures 1, 2 and 5 give 5. An empty album, or an album outside
// 1..AlbumCount, gives 0, which makes stepPicture's forward limit 1.
int Form1::lastPicture(int album) const {
    if (album < 1 || album > album::AlbumCount)
        return 0;
    for (int p = album::MaxPictures; p >= 1; --p)
        if (!AlbumPicturePaths[album][p].isEmpty())
            return p;
    return 0;
}

// Does nothing when the position has no standard path. A missing or unreadable standard file is
// only logged, so P1 keeps whatever it showed before.
void Form1::showCurrentStandard() {
    const QString standard = standardPath(CurrentAlbum, CurrentPicture);
    if (standard.isEmpty())
        return;
    const QImage picture = sys::AppFolder::isFile(standard) ? loadOwnPicture(standard) : QImage();
    if (!picture.isNull())
        P1.setPicture(picture);
    else
        qCDebug(lcAlbum) << "no standard picture to show" << standard;
}

void Form1::Command_Click(int Index) {
    // Check1 is the slideshow switch (setSlideshowRunning sets it), so any picture command stops
    // the slideshow first.
    Check1.setValue(0);
    // A photo still being read for an earlier command is no longer wanted.
    ++navigation_;
    switch (Index) {
    case 1:
    case 2:
        stepPicture(Index);
        return;
    case 3: {
        showEnlargedView();
        Check1.setValue(0);
        Check2.setValue(0);
        // The enlarge command decodes the album picture once, for the view and for p20.
        const sys::FilePath file = albumPicturePath(CurrentAlbum, CurrentPicture);
        QImage enlarged;
        // A large photo is read twice: whole by the enlarged view on its own thread, and at the
        // composer's size here for p20 and composing.
        if (!file.isEmpty() && album::isLargePicture(file)) {
            // The view reads the photo whole on its own thread, beside the read at the
            // composer's size that p20 takes here, and shows that one until it is back.
            form2().readWhole(file);
            // When p20 already holds a picture decoded from this same file, it is reused instead
            // of being decoded a second time.
            enlarged = album::pictureSource(p20.Picture()) == file
                           ? p20.Picture()
                           : album::loadPictureFor(file, album::standardShownSize);
            form2().showWhileReading(enlarged);
        } else {
            // A small picture is decoded whole once, and that one image feeds both the view and
            // showPosition.
            enlarged = file.isEmpty() ? QImage() : album::loadPicture(file);
            enlargedViewPicture(enlarged);
        }
        enlargedViewPath(file.display());
        // showPosition composes a missing standard picture and refreshes P1 and Label7, so
        // enlarging can also create the position's standard picture.
        showPosition(enlarged);
        return;
    }
    // The add-pictures command and any other index fall through to the common re-read below. An
    // out-of-range index simply redisplays the current position.
    case 4:
        showAddPictures();
        break;
    default:
        break;
    }
    const sys::FilePath file = albumPicturePath(CurrentAlbum, CurrentPicture);
    showPosition(file.isEmpty() ? QImage() : album::loadPictureFor(file, album::standardShownSize));
}

void Form1::stepPicture(int Index) {
    // A snapshot of the command counter. The decoder's callback compares it with navigation_ to
    // tell whether a newer picture command has started since.
    const uint64_t command = navigation_;
    // One step past either end at most, so one step back shows the end picture again. A
    // picture that cannot be read and has no standard picture yet is passed over, as the
    // slideshow does, so the screen never keeps the previous picture under its name.
    for (;;) {
        // Worked example with lastPicture 5: next from 5 gives min(6, 6) = 6, and next again still
        // gives 6; previous from 1 gives 0 and stays 0. Positions 0 and 6 have no album path, so
        // the loop stops and the end message is shown.
        CurrentPicture = Index == 1 ? std::max(0, CurrentPicture - 1)
                                    : std::min(lastPicture(CurrentAlbum) + 1, CurrentPicture + 1);
        const sys::FilePath file = albumPicturePath(CurrentAlbum, CurrentPicture);
        // An empty album path (either end, or a gap in the table) ends the loop, and showPosition
        // gets a null picture.
        if (file.isEmpty())
            break;
        // The position is copied for the callback, which may run after the user or the slideshow
        // has moved on.
        const int A = CurrentAlbum, P = CurrentPicture;
        if (album::isLargePicture(file)) {
            // Read on the decoder's thread, as the slideshow reads it; until it is back the
            // screen and the label stay on the picture before.
            decoder_->decode([file] { return album::loadPictureFor(file, album::standardShownSize); },
                             [this, Index, command, A, P, file](const QImage& picture) {
                                 // The result is used only if no newer command ran and the
                                 // position is unchanged; otherwise it is dropped. runWaitingTick
                                 // runs either way, because a slideshow tick may be waiting for
                                 // the decoder to have nothing out.
                                 if (command == navigation_ && CurrentAlbum == A && CurrentPicture == P) {
                                     if (!picture.isNull() || sys::AppFolder::isFile(standardPath(A, P))) {
                                         showPosition(picture);
                                     } else {
                                         qCDebug(lcAlbum) << "passing over unreadable picture" << file.display();
                                         // Steps again in the same direction from the unreadable
                                         // position. This may start another decode, with the same
                                         // counter value.
                                         stepPicture(Index);
                                     }
                                 }
                                 runWaitingTick();
                             });
            // Returns without showing anything; the callback does the showing later.
            return;
        }
        const QImage picture = album::loadPictureFor(file, album::standardShownSize);
        // A picture that cannot be read is still shown when its standard file already exists,
        // because showing uses only the standard picture.
        if (!picture.isNull() || sys::AppFolder::isFile(standardPath(A, P))) {
            showPosition(picture);
            return;
        }
        qCDebug(lcAlbum) << "passing over unreadable picture" << file.display();
    }
    // Reached only through the break on an empty album path.
    showPosition(QImage());
}

void Form1::showPosition(const QImage& albumPicture) {
    // The album picture goes to p20; a missing or unreadable one leaves nothing behind there.
    const sys::FilePath file = albumPicturePath(CurrentAlbum, CurrentPicture);
    // A null image clears p20, so no earlier photo is left behind there for the composer or the
    // export.
    p20.setPicture(albumPicture);
    // A standard picture is composed only when there is none, so a burnt-in caption stays.
    const QString standard = standardPath(CurrentAlbum, CurrentPicture);
    // Composing needs a decoded photo, a standard path and no existing standard file. 规划图片 takes
    // its source from p20.
    if (!albumPicture.isNull() && !standard.isEmpty() && !sys::AppFolder::isFile(standard))
        规划图片(p20, P2);

    if (!standard.isEmpty()) {
        // showCurrentStandard reloads the standard file from disk, so a picture composed just
        // above is what P1 shows.
        showCurrentStandard();
        // CurrentPicturePath keeps the path's real case, while Label7 shows it in upper case.
        CurrentPicturePath = file;
        Label7.setCaption(QStringLiteral("当前图片位置: ") + file.display().toUpper());
    } else {
        // The message waits for OK. Afterwards the title label shows the album's name, or is
        // emptied when CurrentAlbum is out of range.
        s_.prompter.msgBox(kAlbumEnd, sys::Prompter::OkOnly, Caption());
        tu0.setCaption(CurrentAlbum >= 1 && CurrentAlbum <= album::AlbumCount ? AlbumNames[CurrentAlbum] : QString());
    }
}

// Both labels act exactly as the enlarge command: they stop the slideshow, bump navigation_ and
// compose if needed.
void Form1::C2_Click() { Command_Click(3); }
void Form1::Label7_Click() { Command_Click(3); }

// Thumbnails are 0..9. The click shows the thumbnail's own picture in the enlarged view's Image1
// without changing the position or the command counter.
void Form1::Im_Click(int Index) {
    if (Index < 0 || Index > 9)
        return;
    Check1.setValue(0);
    showEnlargedView();
    enlargedViewImage(Im[Index].Picture());
}

// relPath is relative to the application folder. The result is false when the file is missing, and
// otherwise whatever the launcher returns.
bool Form1::startProgram(const QString& relPath, const QStringList& arguments) {
    const QString program = s_.app.path(relPath);
    if (!sys::AppFolder::isFile(program)) {
        qCDebug(lcAlbum) << "program not installed:" << program;
        return false;
    }
    return s_.launcher.start(QStringList{program} + arguments, sys::Launcher::WindowStyle::Normal);
}

// Both labels do nothing but log when their program is not installed.
void Form1::Label2_Click() { startProgram(QStringLiteral("/KelvoVU4-3ZErir/KelvoVU4-3ZErir")); }
void Form1::Label8_Click() { startProgram(QStringLiteral("/KMPlayer/KMPlayer")); }

// Index 0 opens the manual text file and also the download page. An index outside 0..3 is ignored.
void Form1::Label3_Click(int Index) {
    switch (Index) {
    case 0:
        s_.launcher.open(s_.app.path(QStringLiteral("/软件使用说明.txt")));
        s_.launcher.open(address(QStringLiteral("DownloadPage")));
        break;
    case 1:
        s_.launcher.open(s_.app.path(QStringLiteral("/jpg")));
        break;
    case 2:
        s_.launcher.open(s_.app.path(QStringLiteral("/avi")));
        break;
    case 3:
        s_.launcher.open(address(QStringLiteral("SoftwareSite")));
        break;
    default:
        break;
    }
}

void Form1::ver_Click() { s_.launcher.open(address(QStringLiteral("DownloadPage"))); }

// Cancel is set to 1 only on No. On Yes, endProgram runs when it is set and Cancel is left as it
// came. The unload mode is ignored.
void Form1::ConfirmClose(int& Cancel, int) {
    if (s_.prompter.msgBox(QStringLiteral("是否要关闭？"), sys::Prompter::YesNo, Caption()) == sys::Prompter::Yes) {
        if (s_.endProgram)
            s_.endProgram();
    } else {
        Cancel = 1;
    }
}

namespace {
// Falls back to the primary screen when the window is null or has no screen, and gives a null
// image when there is no screen at all. grabWindow(0) captures the whole screen, not just this
// window.
QImage grabScreen(QWidget* window) {
    QScreen* screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    return screen->grabWindow(0).toImage();
}
} // namespace

void Form1::抓屏2() {
    const QImage screen = grabScreen(window());
    if (screen.isNull())
        qCDebug(lcAlbum) << "screen capture gave no picture";
    // The conversion result is set even when the capture failed, so p20 then holds no picture.
    p20.setPicture(gdi::toRaster(screen));
}

void Form1::抓屏3() {
    // p20 gets a fixed client size given in twips. The screen is then copied into it at 1:1 from
    // its top-left corner with no scaling, so only that part of the screen lands in the box.
    p20.setScaleMode(forms::PictureBox::ScalePixels);
    p20.setAutoSize(false);
    p20.setAutoRedraw(true);
    p20.setClientSize(forms::toPixels(12055), forms::toPixels(9060));
    // Clearing first means that a failed capture still saves a cleared picture rather than p20's
    // old content.
    p20.Cls();
    const QImage screen = grabScreen(window());
    if (screen.isNull())
        qCDebug(lcAlbum) << "screen capture gave no picture";
    else
        gdi::bitBlt(p20.Image(), 0, 0, p20.ClientWidth(), p20.ClientHeight(), gdi::toRaster(screen), 0, 0);
    p20.Refresh();
    const QString target = s_.app.path(QStringLiteral("/jpg-s/p.bmp"));
    if (!forms::SavePicture(p20.Image(), target))
        qCDebug(lcAlbum) << "cannot save the screen capture" << target;
}

// Created on the first call and kept in form4_; later calls return the same window while form4_
// holds it.
Form4& Form1::form4() {
    if (!form4_)
        form4_ = std::make_unique<Form4>(*this);
    return *form4_;
}

// ---- The picture dialogs

Form2& Form1::form2() {
    if (!form2_)
        form2_ = std::make_unique<Form2>(*this);
    return *form2_;
}

Form3& Form1::form3() {
    if (!form3_)
        form3_ = std::make_unique<Form3>(*this);
    return *form3_;
}

Form3_1& Form1::form3_1() {
    if (!form3_1_)
        form3_1_ = std::make_unique<Form3_1>(*this);
    return *form3_1_;
}

// Each of these seams always returns true. The dialog is created through its accessor on first
// use.
bool Form1::showEnlargedView() {
    form2().Show();
    return true;
}

bool Form1::enlargedViewPicture(const QImage& picture) {
    form2().showPicture(picture);
    return true;
}

bool Form1::enlargedViewImage(const QImage& picture) {
    form2().Image1.setPicture(picture);
    return true;
}

bool Form1::enlargedViewPath(const QString& path) {
    form2().t.setText(path);
    return true;
}

bool Form1::showAddPictures() {
    form3().Show();
    return true;
}

bool Form1::showDeletePictures() {
    form3_1().Show();
    return true;
}

bool Form1::composeStandardPicture(const QString& path) {
    // Searches all albums and pictures in order, and the first entry equal to path wins. Empty
    // entries are skipped, so an empty path never matches and gives false.
    for (int a = 1; a <= album::AlbumCount; ++a) {
        for (int p = 1; p <= album::MaxPictures; ++p) {
            if (StandardPaths[a][p].isEmpty() || StandardPaths[a][p] != path)
                continue;
            const sys::FilePath file = AlbumPicturePaths[a][p];
            // Off-screen boxes, so the slideshow's P1, P2 and p20 are left untouched. The target
            // is 800 by 600 pixels on white.
            forms::PictureBox source, target;
            source.setAutoSize(true);
            source.setPicture(file.isEmpty() ? QImage() : album::loadPicture(file));
            if (source.Picture().isNull()) {
                qCDebug(lcAlbum) << "no album picture to compose" << path << "from";
                return false;
            }
            target.setClientSize(800, 600);
            target.setScaleMode(forms::PictureBox::ScalePixels);
            target.setBackColor(qRgb(255, 255, 255));
            // The composer names its file after the current position.
            const int album = CurrentAlbum, picture = CurrentPicture;
            CurrentAlbum = a;
            CurrentPicture = p;
            规划图片(source, target);
            // The real position is restored right after the call, with no return in between, so
            // the slideshow's position is unchanged.
            CurrentAlbum = album;
            CurrentPicture = picture;
            // Success is judged by whether the standard file now exists, since the composer
            // returns nothing.
            return sys::AppFolder::isFile(path);
        }
    }
    qCDebug(lcAlbum) << path << "is no standard picture of the albums";
    return false;
}

// Every album and standard path is cleared first. Then the shipped fallback is set again before
// browser rescans the folders.
void Form1::reindex() {
    for (auto& row : AlbumPicturePaths)
        row.fill(sys::FilePath());
    for (auto& row : StandardPaths)
        row.fill(QString());
    setShippedFallback();
    browser();
}

// The slideshow of the main window: the tick, the transitions drawn by the composer onto its
// picture boxes, and the standard picture of each position.
#include "Form1.h"

#include "album/compose/BoxFade.h"
#include "album/compose/Composer.h"
#include "album/export/Form5.h"
#include "platform/forms/Picture.h"
#include "platform/log/Log.h"

#include <cmath>

namespace {

// The fade's length on screen, and the shortest time between two pictures on screen.
constexpr int kFadeMs = 250;
constexpr int kDisplayFrameMs = 16;

} // namespace

// The blinds save a frame at every 600th line, the mosaic every 4th round, the fade every 12th
// alpha step.
const std::array<Form1::Transition, 7> Form1::kTransitions = {{
    {"惟梦渐变", &Form1::drawFade, 0, 12},
    {"横式百叶", &Form1::drawBlinds, 2, 600},
    {"竖式百叶", &Form1::drawBlinds, 1, 600},
    {"缤纷阵点", &Form1::drawBlinds, 3, 600},
    {"马赛克", &Form1::drawMosaic, 0, 4},
    {"综合", &Form1::drawRandom, 0, 0},
    {"无", nullptr, 0, 0},
}};

// 1..3 draw the blinds of that pattern, 4 and 5 the mosaic, the others the fade: rows of
// kTransitions.
const std::array<uint8_t, 9> Form1::kRandomDraws = {0, 2, 1, 3, 4, 4, 0, 0, 0};

const Form1::Transition& Form1::chosenTransition(const QString& menuEntry) {
    const Transition* mixed = nullptr;
    for (const Transition& t : kTransitions) {
        if (menuEntry == QString::fromUtf8(t.name))
            return t;
        if (t.draw == &Form1::drawRandom)
            mixed = &t;
    }
    return *mixed;
}

void Form1::Timer2_Timer() {
    // The next picture is still being read: this tick runs when it is back.
    if (decoder_->pending() > 0) {
        tickWaiting_ = true;
        return;
    }
    // Caption of the album on show.
    tu0.setCaption(CurrentAlbum >= 1 && CurrentAlbum <= album::AlbumCount ? AlbumNames[CurrentAlbum] : QString());

    // Hand-over: the slideshow has left the album being captured, so the export goes on.
    {
        Form5& export_ = form5();
        // Only for a capture this window started, and never inside its running command. An
        // advance past the album's last picture counts as leaving, also when it wraps back
        // into the same album.
        QString chosen = export_.Cb0.Text();
        chosen.remove(QStringLiteral("专辑"));
        const bool left = chosen != QString::number(CurrentAlbum) || AdvanceLeftAlbum;
        if (left && export_.isDrawingFrames() && export_.HandOverPending()) {
            // The stage changes first, so no tick during the export command passes here again.
            export_.setStage(Form5::Stage::HandedOver);
            if (export_.C.Click)
                export_.C.Click();
        }
    }

    // A random effect, never the previous one.
    do {
        EffectNumber = static_cast<int16_t>(s_.random.below(static_cast<int>(kRandomDraws.size())));
    } while (EffectNumber == PreviousEffect);
    PreviousEffect = EffectNumber;
    FrameCounter = 0;

    // Draw the transition the effects menu chooses, or the random one.
    const Transition& chosen = chosenTransition(fff[6].Text());
    if (chosen.draw)
        (this->*chosen.draw)(chosen);

    // Whatever was drawn, the new picture ends on screen.
    P1.setPicture(P2.Picture());

    // With autoplay off the tick ends here: position, labels and thumbnails stay.
    if (Check1.Value() != 1)
        return;

    prepareNext();
}

void Form1::prepareNext() {
    // Advance to the next picture that exists.
    QImage albumPicture;
    bool decodeAway = false;
    if (!advance(albumPicture, decodeAway))
        return;   // no picture anywhere: stay where we are
    if (!decodeAway) {
        preparePosition(albumPicture);
        return;
    }
    // A large photo is read on the decoder's thread; the rest of the tick runs when it is back,
    // and a tick that comes meanwhile waits for it (Timer2_Timer).
    const int A = CurrentAlbum, P = CurrentPicture;
    const sys::FilePath file = AlbumPicturePaths[A][P];
    decoder_->decode([file] { return album::loadPictureFor(file, album::standardShownSize); },
                     [this, A, P, file](const QImage& picture) {
                         // Navigation moved on meanwhile: this position is no longer the slideshow's.
                         if (CurrentAlbum == A && CurrentPicture == P) {
                             if (!picture.isNull() || sys::AppFolder::isFile(StandardPaths[A][P])) {
                                 awayFailures_ = 0;
                                 preparePosition(picture);
                             } else if (++awayFailures_ <= album::AlbumCount * album::MaxPictures) {
                                 qCDebug(lcAlbum) << "skipping unreadable picture" << file.display();
                                 prepareNext();
                                 return;
                             }
                         }
                         runWaitingTick();
                     });
}

void Form1::runWaitingTick() {
    if (tickWaiting_ && decoder_->pending() == 0) {
        tickWaiting_ = false;
        Timer2_Timer();
    }
}

void Form1::preparePosition(const QImage& albumPicture) {
    // Prepare the new position: compose its standard picture when there is none yet, then
    // let it wait in P2.
    const int A = CurrentAlbum, P = CurrentPicture;
    if (!albumPicture.isNull())
        p20.setPicture(albumPicture);
    if (!sys::AppFolder::isFile(StandardPaths[A][P]) && !p20.Picture().isNull())
        规划图片(p20, P2);
    if (!StandardPaths[A][P].isEmpty()) {
        CurrentPicturePath = AlbumPicturePaths[A][P];
        Label7.setCaption(QStringLiteral("当前图片位置: ") + CurrentPicturePath.display().toUpper());
        const QImage standard = forms::LoadPicture(StandardPaths[A][P]);
        if (!standard.isNull())
            P2.setPicture(standard);
        else
            qCDebug(lcAlbum) << "cannot load standard picture" << StandardPaths[A][P];
    }

    // Thumbnails of the next picture and of the one on screen, and the marker over the latter.
    const int d = P % 10, e = ((P - 1) % 10 + 10) % 10;
    Im[d].setPicture(P2.Picture());
    Im[e].setPicture(P1.Picture());
    Shape1.setTop(Im[e].Top() + 466);
    Shape1.setLeft(Im[e].Left() + 333);

    // Decorations; a missing file leaves the decoration as it was.
    const int n = s_.random.below(20) + 1;
    const QString frameGif = s_.app.path(QStringLiteral("/相框/GIF/A") + fff[5].Text() + QStringLiteral(".gif"));
    if (AniGIF3.LoadFile(frameGif))
        AniGIF3.Play();
    else
        qCDebug(lcAlbum) << "no frame decoration" << frameGif;
    const QString randomGif = s_.app.path(QStringLiteral("/相框/GIF/") + QString::number(n) + QStringLiteral(".gif"));
    if (AniGIF2.LoadFile(randomGif))
        AniGIF2.Play();
    else
        qCDebug(lcAlbum) << "no decoration" << randomGif;
}

bool Form1::advance(QImage& albumPicture, bool& decodeAway) {
    decodeAway = false;
    const int startAlbum = CurrentAlbum, startPicture = CurrentPicture;
    int albumChanges = 0;
    for (;;) {
        CurrentPicture = CurrentPicture + 1;
        if (CurrentAlbum > album::AlbumCount) {
            CurrentAlbum = 1;
            CurrentPicture = 1;
            ++albumChanges;
        }
        if (CurrentPicture > album::MaxPictures) {
            CurrentAlbum = CurrentAlbum + 1;
            CurrentPicture = 1;
            ++albumChanges;
        }
        const bool inTables = CurrentAlbum >= 1 && CurrentAlbum <= album::AlbumCount;
        const sys::FilePath* file = inTables ? &AlbumPicturePaths[CurrentAlbum][CurrentPicture] : nullptr;
        if (file && sys::AppFolder::isFile(*file)) {
            // Read at the size the composer draws it; a large photo is left to the decoder's thread.
            if (album::isLargePicture(*file)) {
                decodeAway = true;
                if (albumChanges > 0)
                    AdvanceLeftAlbum = true;
                return true;
            }
            albumPicture = album::loadPictureFor(*file, album::standardShownSize);
            // A picture that cannot be read is skipped unless its standard picture is already made.
            if (!albumPicture.isNull() || sys::AppFolder::isFile(StandardPaths[CurrentAlbum][CurrentPicture])) {
                if (albumChanges > 0)
                    AdvanceLeftAlbum = true;
                return true;
            }
            qCDebug(lcAlbum) << "skipping unreadable picture" << file->display();
        } else {
            if (file && !file->isEmpty())
                qCDebug(lcAlbum) << "skipping picture that is gone:" << file->display();
            CurrentAlbum = CurrentAlbum + 1;
            CurrentPicture = 0;
            ++albumChanges;
        }
        // One full round over every album without a picture: keep the position.
        if (albumChanges > album::AlbumCount + 1) {
            qCDebug(lcAlbum) << "no picture in any album; the slideshow stays";
            CurrentAlbum = startAlbum;
            CurrentPicture = startPicture;
            AdvanceLeftAlbum = true;
            return false;
        }
    }
}

void Form1::drawRandom(const Transition&) {
    const Transition& drawn = kTransitions[kRandomDraws[EffectNumber]];
    (this->*drawn.draw)(drawn);
}

void Form1::drawBlinds(const Transition& blinds) {
    // The pattern stands as the effect number, also when the menu chose it.
    EffectNumber = static_cast<int16_t>(blinds.lineMode);
    P1.Cls();
    P2.Cls();
    const QImage& from = P2.Image();
    QImage& to = P1.Image();
    for (int pass = 0; pass < compose::kBlindsPasses; ++pass) {
        for (int y = pass; y <= compose::kBlindsReachX; y += compose::kBlindsGap) {
            compose::blindsLine(to, from, blinds.lineMode, y);
            if (y % blinds.saveEvery == 0 && exporting())
                SaveFramePicture();
        }
        if (!exporting())
            s_.sleeper.sleepMs(20);
        P1.Refresh();
    }
}

void Form1::drawMosaic(const Transition& mosaic) {
    const int w = P1.ClientWidth(), h = P1.ClientHeight();
    const QImage from = P2.Picture();
    for (int c = 1; c <= 87; ++c) {
        const double a = static_cast<double>(w) / (88 - c);
        const double b = static_cast<double>(h) / (88 - c);
        for (int i = 1; i <= 50 + 22 * c; i += 2 * (111 - c)) {
            const double x = s_.random.next() * (w - 1);
            const double y = s_.random.next() * (h - 1);
            const int px = static_cast<int>(std::lround(x)), py = static_cast<int>(std::lround(y));
            const QRect block(px, py, static_cast<int>(std::lround(a)), static_cast<int>(std::lround(b)));
            compose::mosaicBlock(P1.Image(), from, block);
            P1.Refresh(block);
        }
        if (c % mosaic.saveEvery == 0 && exporting())
            SaveFramePicture();
    }
    P1.PaintPicture(from, 0, 0);
}

void Form1::drawFade(const Transition& fade) {
    // Every step is drawn, but the screen gets a picture at most once a display frame, and the
    // steps are spread over the fade's length so that it runs as long and as smoothly as when
    // each step went to the screen at once. While exporting nothing waits.
    const int64_t began = s_.clock.nowMs();
    int64_t shownAt = began - kDisplayFrameMs;
    for (int alpha = 0; alpha <= 255; ++alpha) {
        const bool capturing = exporting();
        // Only a step that will be shown is waited for; the ones before it are drawn at once.
        const int64_t due = began + int64_t(kFadeMs) * alpha / 255;
        if (const int64_t early = due - s_.clock.nowMs();
            !capturing && early > 0 && (alpha == 255 || due >= shownAt + kDisplayFrameMs))
            s_.sleeper.sleepMs(static_cast<int>(early));
        compose::fadeStep(P2, P1, alpha);
        if (alpha % fade.saveEvery == 0 && capturing)
            SaveFramePicture();
        const int64_t now = s_.clock.nowMs();
        if (alpha == 255 || now - shownAt >= kDisplayFrameMs) {
            P1.Refresh();
            shownAt = now;
        } else {
            P1.Invalidate();
        }
    }
    qCDebug(lcAlbum) << "fade took" << s_.clock.nowMs() - began << "ms";
}

void Form1::ShowTransparency(forms::PictureBox& source, forms::PictureBox& destination, int alpha) {
    compose::fadeStep(source, destination, alpha);
    destination.Refresh();
}

void Form1::规划图片(forms::PictureBox& source, forms::PictureBox& destination) {
    // A background at random; a missing one leaves the white background colour.
    const int k = s_.random.below(30);
    const QString background = s_.app.path(QStringLiteral("/mid/opion") + QString::number(k) + QStringLiteral(".jpg"));
    destination.setPicture(loadOwnPicture(background));
    // A photo read small for this drawing (album::standardShownSize) is measured and placed by
    // the size it has in its file.
    const QImage picture = source.Picture();
    const QSize original = forms::OriginalSize(picture);
    const double SW = original.width(), SH = original.height();
    if (SW <= 0 || SH <= 0)
        return;
    if (SH < 480 || SW < 640) {
        const double x0 = std::floor((800 - SW) / 2), y0 = std::floor((600 - SH) / 2);
        destination.PaintPicture(picture, x0, y0, SW, SH);
        destination.Line(x0, y0, x0 + SW, y0 + SH, qRgb(255, 255, 255), true);
        destination.Line(x0 + 1, y0 + 1, x0 + SW - 1, y0 + SH - 1, qRgb(255, 255, 255), true);
    } else {
        const double C = 800 * SH / SW;
        const double D = 600 * SW / SH;
        if (C >= 600)
            destination.PaintPicture(picture, 0, (600 - C) / 2, 800, C);
        else
            destination.PaintPicture(picture, (800 - D) / 2, 0, D, 600);
    }
    destination.Refresh();
    const QString target = StandardPaths[CurrentAlbum][CurrentPicture];
    if (!forms::SavePicture(destination.Image(), target))
        qCDebug(lcAlbum) << "cannot write standard picture" << target;
}

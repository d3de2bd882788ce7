/*
 * Shows one picture of the main window at full size in a window of its own, where it can be
 * dragged with the left button or shown as a scaled copy. On load it shows the main window's p20
 * picture, and burns a waiting caption into the standard picture when there is one. A small
 * picture that has its source file known is replaced by the whole photo read from that file, on
 * the decoder's thread when the photo is large. Replies that come too late are dropped by
 * comparing image cache keys or read tickets.
 */
#include "Form2.h"

#include "Form1.h"
#include "platform/forms/Picture.h"
#include "platform/log/Log.h"

#include <QPalette>
#include <QTimer>
#include <cmath>

namespace {
// The place label shows only this prefix when no caption was burnt, and the caption's picture path
// after it when one was.
const QString kPlace = QStringLiteral("图片位置：");
}

Form2::Form2(Form1& main) : main_(main) {
    setCaption(QStringLiteral("大Kelvo"));
    QPalette pal = window()->palette();
    pal.setColor(QPalette::Window, QColor(185, 210, 106));
    window()->setPalette(pal);
    window()->setAutoFillBackground(true);
    setSize(13200, 10200);

    // Image1 first, so that the picture box lies above it.
    Image1.Move(1800, 840, 6000, 4500);
    Image1.setStretch(true);
    add(Image1);
    P1.setLeft(480);
    P1.setTop(600);
    P1.setAutoRedraw(true);
    P1.setAutoSize(true);
    add(P1);
    C.setCaption(QStringLiteral("放大"));
    C.Move(120, 120, 900, 375);
    e.setCaption(QStringLiteral("中等尺寸"));
    e.Move(1080, 120, 1200, 375);
    d.setCaption(QStringLiteral("缩小"));
    d.Move(6960, 120, 900, 375);
    t.setText(QStringLiteral("位置"));
    t.Move(2400, 120, 4440, 375);
    Label1.setCaption(QStringLiteral("直接拖动图片显示细节"));
    Label1.Move(7980, 180, 3000, 300);
    for (forms::Control* c : std::initializer_list<forms::Control*>{&C, &e, &d, &t, &Label1})
        add(*c);

    C.Click = [this] { C_Click(); };
    d.Click = [this] { d_Click(); };
    e.Click = [this] { e_Click(); };
    P1.MouseDown = [this](int b, int s, int x, int y) { P1_MouseDown(b, s, float(x), float(y)); };
    P1.MouseMove = [this](int b, int s, int x, int y) { P1_MouseMove(b, s, float(x), float(y)); };
    P1.MouseUp = [this](int b, int s, int x, int y) { P1_MouseUp(b, s, float(x), float(y)); };
}

void Form2::Form_Load() {
    window()->setWindowIcon(main_.window()->windowIcon());
    dragging_ = false;
    P1.setAutoRedraw(true);
    P1.setAutoSize(true);
    P1.setVisible(true);
    showWhole(main_.p20.Picture());
    // The && short-circuits, so with no caption text nothing is composed or written, and t shows
    // only the prefix.
    const bool burnt = !main_.CaptionText.isEmpty() && burnCaption();
    t.setText(burnt ? kPlace + main_.CaptionPicturePath : kPlace);
}

void Form2::showWhole(const QImage& picture) {
    P1.setPicture(picture);
    const sys::FilePath source = album::pictureSource(picture);
    if (source.isEmpty())
        return;
    // Read again only if P1 still shows it once the caller is done: the enlarge command gives
    // P1 the whole photo itself right after the load.
    const qint64 key = P1.Picture().cacheKey();
    // The zero-delay timer runs after the caller returns. The key taken now lets the deferred step
    // and the decoder's reply see whether P1 still shows this same image, so a picture set in
    // between makes them drop the read.
    QTimer::singleShot(0, &decoder_, [this, key, source] {
        // The enlarge command reads it whole itself.
        if (P1.Picture().cacheKey() != key || readingWhole())
            return;
        // A photo that is not large is read here on the window's thread. Only a large one goes to
        // the decoder.
        if (!album::isLargePicture(source)) {
            const QImage whole = album::loadPicture(source);
            if (!whole.isNull())
                P1.setPicture(whole);
            return;
        }
        // Shown small until the whole photo is read, unless P1 has been given another picture by then.
        decoder_.decode([source] { return album::loadPicture(source); },
                        [this, key](const QImage& whole) {
                            if (!whole.isNull() && P1.Picture().cacheKey() == key)
                                P1.setPicture(whole);
                        });
    });
}

void Form2::showPicture(const QImage& picture) {
    // A zero ticket matches no pending readWhole reply, so a late whole photo cannot overwrite the
    // picture given here.
    wholeTicket_ = 0;
    P1.setPicture(picture);
}

void Form2::readWhole(const sys::FilePath& file) {
    // Each call takes a new ticket. With calls holding tickets 1 and then 2, the reply for 1 finds
    // wholeTicket_ at 2 and is dropped.
    const uint64_t ticket = wholeTicket_ = ++lastTicket_;
    decoder_.decode([file] { return album::loadPicture(file); },
                    [this, ticket](const QImage& whole) {
                        if (ticket != wholeTicket_)
                            return;
                        wholeTicket_ = 0;
                        if (!whole.isNull())
                            P1.setPicture(whole);
                    });
}

bool Form2::burnCaption() {
    const QString target = main_.CaptionPicturePath;
    // Only the standard picture takes the caption: one not made yet is composed first, so the
    // album picture never lands under a standard name.
    QImage picture;
    // The standard picture is composed first, so the next check finds the file and the caption
    // goes onto it.
    if (!target.isEmpty() && !sys::AppFolder::isFile(target))
        main_.composeStandardPicture(target);
    if (!target.isEmpty() && sys::AppFolder::isFile(target))
        picture = forms::LoadPicture(target);

    bool saved = false;
    if (!picture.isNull()) {
        P1.setPicture(picture);
        P1.setScaleMode(forms::PictureBox::ScaleTwips);
        P1.Font = forms::makeFont(QStringLiteral("黑体"), 15);
        const QString text = main_.CaptionText;
        struct Print { int x, y; QRgb colour; };
        const QRgb grey = qRgb(133, 133, 133);
        // Three grey prints, offset by about 22 around the white one at 4444,6844, give the white
        // text a grey edge.
        for (const Print& p : {Print{4422, 6822, grey}, Print{4466, 6822, grey}, Print{4466, 6855, grey},
                               Print{4444, 6844, qRgb(255, 255, 255)}}) {
            P1.CurrentX = p.x;
            P1.CurrentY = p.y;
            P1.ForeColor = p.colour;
            P1.Print(text);
        }
        P1.Refresh();
        saved = forms::SavePicture(P1.Image(), target);
        if (saved) {
            // Reloading shows what was actually written. If the reload fails, the drawn image
            // stays on show.
            const QImage again = forms::LoadPicture(target);
            P1.setPicture(again.isNull() ? P1.Image() : again);
        } else {
            P1.setPicture(picture);
        }
    }
    // The caption is used once, whether or not it was written. On failure the user is told it is
    // cancelled.
    main_.CaptionText.clear();
    if (!saved) {
        qCDebug(lcAlbum) << "caption not burnt into" << target;
        main_.services().prompter.msgBox(QStringLiteral("无法把字幕写入图片，字幕已取消：") + target,
                                         sys::Prompter::OkOnly, QStringLiteral("zu"));
    }
    return saved;
}

void Form2::P1_MouseDown(int Button, int, float X, float Y) {
    if (Button != 1)
        return;
    dragX_ = X;
    dragY_ = static_cast<int>(std::lround(Y));
    dragging_ = true;
}

void Form2::P1_MouseMove(int, int, float X, float Y) {
    if (!dragging_)
        return;
    // X and Y are in P1's own coordinates, which move with P1, so shifting P1 by the offset from
    // the grab point keeps that point under the pointer.
    P1.setLeft(static_cast<int>(std::lround(P1.Left() + X - dragX_)));
    P1.setTop(static_cast<int>(std::lround(P1.Top() + Y - dragY_)));
}

void Form2::P1_MouseUp(int Button, int, float, float) {
    if (Button == 1)
        dragging_ = false;
}

void Form2::showScaled(int widthTwips) {
    Image1.setPicture(P1.Picture());
    Image1.setVisible(true);
    Image1.setWidth(widthTwips);
    // The copy keeps P1's shape: a P1 of 8000 by 6000 shown at 6000 wide gets a height of 4500. A
    // zero width leaves the height as it was.
    if (P1.Width() > 0)
        Image1.setHeight(static_cast<int>(std::lround(double(P1.Height()) * widthTwips / P1.Width())));
    P1.setVisible(false);
}

void Form2::d_Click() { showScaled(6000); }
void Form2::e_Click() { showScaled(9999); }

void Form2::C_Click() {
    P1.setVisible(true);
    Image1.setVisible(false);
}

// Closing sets the main window's Check1 back to 1, the value its tick needs before it advances to
// the next picture.
void Form2::Form_QueryUnload(int&, int) { main_.Check1.setValue(1); }

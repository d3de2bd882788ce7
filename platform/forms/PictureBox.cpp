#include "PictureBox.h"

#include "ControlWidget.h"
#include "Twips.h"
#include "platform/gdi/Gdi.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRegion>

namespace forms {

namespace {
QRect cw_rect(QPainter& p) { return QRect(0, 0, p.device()->width(), p.device()->height()); }
} // namespace

PictureBox::PictureBox() : Control(new ControlWidget(this)) {
    auto* cw = static_cast<ControlWidget*>(w_.data());
    // The box paints every one of its pixels, so the window under it is not painted first:
    // a refresh costs the box's own blit and nothing more.
    cw->setAttribute(Qt::WA_OpaquePaintEvent);
    cw->paint = [this](QPainter& p) {
        const int b = border_ ? 2 : 0;
        // The background only where the surface does not cover: no full fill under every paint.
        const QRegion behind = QRegion(cw_rect(p)).subtracted(QRegion(b, b, image_.width(), image_.height()));
        for (const QRect& r : behind)
            p.fillRect(r, QColor(backColor_));
        p.drawImage(b, b, image_);
        if (border_) {
            p.setPen(QColor(128, 128, 128));
            p.drawRect(0, 0, p.device()->width() - 1, p.device()->height() - 1);
        }
    };
    Font = makeFont(QStringLiteral("MS Sans Serif"), 8);
}



void PictureBox::setClientSize(int w, int h) {
    w = std::max(1, w);
    h = std::max(1, h);
    // A picture of exactly this size becomes the surface in rebuild(): nothing to allocate.
    if (picture_.size() == QSize(w, h))
        image_ = picture_;
    else if (image_.size() != QSize(w, h))
        image_ = QImage(w, h, QImage::Format_RGB32);
    rebuild();
    const int b = border_ ? 2 : 0;
    width_ = toTwips(w + 2 * b);
    height_ = toTwips(h + 2 * b);
    geometryChanged();
}

void PictureBox::setPicture(const QImage& pic) {
    picture_ = gdi::toRaster(pic);
    if (autoSize_ && !picture_.isNull())
        setClientSize(picture_.width(), picture_.height());
    else
        rebuild();
    if (w_)
        w_->update();
}

const QImage* PictureBox::ClearedImage() const {
    return !picture_.isNull() && picture_.size() == image_.size() && picture_.format() == QImage::Format_RGB32
               ? &picture_
               : nullptr;
}

void PictureBox::rebuild() {
    if (image_.isNull())
        return;
    if (const QImage* cleared = ClearedImage()) {
        image_ = *cleared;   // shared until the next drawing
        return;
    }
    // A surface still shared with an earlier picture is not copied only to be overwritten.
    if (!image_.isDetached())
        image_ = QImage(image_.size(), QImage::Format_RGB32);
    image_.fill(backColor_);
    if (!picture_.isNull())
        gdi::bitBlt(image_, 0, 0, picture_.width(), picture_.height(), picture_, 0, 0);
}

void PictureBox::Cls() {
    rebuild();
    CurrentX = CurrentY = 0;
    // Shown at the next refresh or paint, so a clear-and-redraw step never flickers.
    if (w_)
        w_->update();
}

void PictureBox::Refresh() {
    // Drawing code refreshes inside long loops: paint now, not at the next event.
    if (w_ && w_->isVisible())
        w_->repaint();
}

void PictureBox::Invalidate() {
    if (w_)
        w_->update();
}

void PictureBox::Refresh(const QRect& changed) {
    const int b = border_ ? 2 : 0;
    if (w_ && w_->isVisible())
        w_->repaint(changed.translated(b, b));
}

void PictureBox::setAutoSize(bool a) {
    autoSize_ = a;
    if (a && !picture_.isNull())
        setClientSize(picture_.width(), picture_.height());
}

double PictureBox::ScaleWidth() const { return scaleMode_ == ScaleTwips ? image_.width() * 15.0 : image_.width(); }
double PictureBox::ScaleHeight() const { return scaleMode_ == ScaleTwips ? image_.height() * 15.0 : image_.height(); }

void PictureBox::setBackColor(QRgb c) {
    backColor_ = c;
    rebuild();
    Refresh();
}

void PictureBox::setBorder(bool b) {
    border_ = b;
    if (!image_.isNull())
        setClientSize(image_.width(), image_.height());
}

void PictureBox::PaintPicture(const QImage& pic, double x, double y, double w, double h) {
    if (pic.isNull())
        return;
    const double pw = w < 0 ? pic.width() : toPx(w);
    const double ph = h < 0 ? pic.height() : toPx(h);
    gdi::paintPicture(image_, pic, toPx(x), toPx(y), pw, ph);
}

void PictureBox::Line(double x1, double y1, double x2, double y2, QRgb color, bool box) {
    const int a = static_cast<int>(std::lround(toPx(x1))), b = static_cast<int>(std::lround(toPx(y1)));
    const int c = static_cast<int>(std::lround(toPx(x2))), d = static_cast<int>(std::lround(toPx(y2)));
    if (box)
        gdi::box(image_, a, b, c, d, color);
    else
        gdi::lineTo(image_, a, b, c, d, color);
    CurrentX = x2;
    CurrentY = y2;
}

void PictureBox::Print(const QString& text) {
    QPainter p(&image_);
    p.setFont(Font);
    p.setPen(QColor(ForeColor));
    const QFontMetrics fm(Font);
    // Text is placed by the top-left of its cell, not by its baseline.
    p.drawText(QPointF(toPx(CurrentX), toPx(CurrentY) + fm.ascent()), text);
    CurrentX = 0;
    CurrentY += scaleMode_ == ScaleTwips ? fm.height() * 15.0 : fm.height();
}

} // namespace forms

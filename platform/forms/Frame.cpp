/*
 * Draws the frame as an etched outline: a grey rectangle with a white copy one pixel lower and to
 * the right. The top edge runs through the middle of the caption's line height, and the caption is
 * painted over a patch of window colour that cuts a gap in that edge. Controls added to the frame
 * become children of its widget.
 */
#include "Frame.h"

#include "ControlWidget.h"

#include <QFontMetrics>
#include <QPainter>

namespace forms {

Frame::Frame() : Control(new ControlWidget(this)) {
    w_->setFont(makeFont(QStringLiteral("MS Sans Serif"), 9));
    static_cast<ControlWidget*>(w_.data())->paint = [this](QPainter& p) {
        const QFontMetrics fm(w_->font());
        // The outline runs through the middle of the caption, which sits on a gap in it.
        const int top = fm.height() / 2;
        // The 2-pixel shortfall leaves room for the white copy shifted by one pixel.
        const QRect outline(0, top, w_->width() - 2, w_->height() - top - 2);
        p.setPen(QColor(160, 160, 160));
        p.drawRect(outline);
        p.setPen(QColor(255, 255, 255));
        p.drawRect(outline.translated(1, 1));
        if (caption_.isEmpty())
            return;
        // Starts 8 pixels in; the extra 4 pixels of width leave 2 pixels of margin on each side of
        // the centred text.
        const QRect text(8, 0, fm.horizontalAdvance(caption_) + 4, fm.height());
        p.fillRect(text, w_->palette().window());
        p.setPen(QColor(0, 0, 0));
        p.setFont(w_->font());
        p.drawText(text, Qt::AlignCenter, caption_);
    };
}

void Frame::setCaption(const QString& c) {
    caption_ = c;
    w_->update();
}

void Frame::add(Control& c) { c.setParentWidget(w_.data()); }

} // namespace forms

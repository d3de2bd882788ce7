/*
 * Turns Qt mouse events on a ControlWidget into its control's button and shift codes and calls the
 * control's fire methods, which convert pixels to twips. Painting goes to the paint function when
 * one is set. A left press followed by a left release inside the widget also produces Click, after
 * MouseUp.
 */
#include "ControlWidget.h"

#include "Control.h"

#include <QMouseEvent>
#include <QPainter>

namespace forms {

int buttonCode(Qt::MouseButtons b) {
    // With left and middle held, the result is 1 | 4 = 5.
    return (b & Qt::LeftButton ? 1 : 0) | (b & Qt::RightButton ? 2 : 0) | (b & Qt::MiddleButton ? 4 : 0);
}

int shiftCode(Qt::KeyboardModifiers m) {
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
}

ControlWidget::ControlWidget(Control* owner) : owner_(owner) { setMouseTracking(true); }

void ControlWidget::paintEvent(QPaintEvent*) {
    if (paint) {
        QPainter p(this);
        paint(p);
    }
}

void ControlWidget::mouseMoveEvent(QMouseEvent* e) {
    e->accept();
    owner_->fireMouseMove(buttonCode(e->buttons()), shiftCode(e->modifiers()), e->position().toPoint().x(),
                          e->position().toPoint().y());
}

void ControlWidget::mousePressEvent(QMouseEvent* e) {
    e->accept();
    // Only a left press can lead to Click.
    pressed_ = e->button() == Qt::LeftButton;
    const QPoint at = e->position().toPoint();
    owner_->fireMouseDown(buttonCode(e->button()), shiftCode(e->modifiers()), at.x(), at.y());
}

void ControlWidget::mouseReleaseEvent(QMouseEvent* e) {
    e->accept();
    const QPoint at = e->position().toPoint();
    owner_->fireMouseUp(buttonCode(e->button()), shiftCode(e->modifiers()), at.x(), at.y());
    // Click needs a left press on this widget and a left release inside its rectangle. A drag that
    // ends outside runs MouseUp only. pressed_ is then cleared for the next press.
    if (pressed_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        owner_->fireClick();
    pressed_ = false;
}

} // namespace forms

/*
 * Implements the base of the controls. The setters store twips exactly as given, and
 * geometryChanged converts them to pixels on the widget. Visibility reaches the widget only once
 * the widget has a parent. The fire methods turn widget pixel positions into twips and run the
 * matching handler; Click, MouseDown and MouseUp are skipped while the control is disabled.
 * makeFont maps the families the forms name onto fonts installed here and sizes them in pixels.
 */
#include "Control.h"

#include "Twips.h"

#include <QFontDatabase>
#include <cmath>

namespace forms {

Control::Control(QWidget* w) : w_(w) {
    // Tracking lets MouseMove run while no button is held.
    w_->setMouseTracking(true);
}

Control::~Control() {
    // The widget may already have gone with its parent window.
    delete w_.data();
}

void Control::setParentWidget(QWidget* parent) {
    w_->setParent(parent);
    // Applies any visibility set while the control had no parent, which setVisible held back.
    w_->setVisible(visible_);
    geometryChanged();
}

void Control::setLeft(int t) { left_ = t; geometryChanged(); }
void Control::setTop(int t) { top_ = t; geometryChanged(); }
void Control::setWidth(int t) { width_ = t; geometryChanged(); }
void Control::setHeight(int t) { height_ = t; geometryChanged(); }
void Control::Move(int left, int top, int width, int height) {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    geometryChanged();
}

void Control::geometryChanged() {
    if (!w_)
        return;
    // A negative width or height becomes 0 pixels.
    w_->setGeometry(toPixels(left_), toPixels(top_), std::max(0, toPixels(width_)), std::max(0, toPixels(height_)));
}

void Control::setVisible(bool v) {
    visible_ = v;
    // A parentless widget that is shown becomes a window of its own, so the value is only stored
    // until setParentWidget applies it.
    if (w_->parentWidget())
        w_->setVisible(v);
}

void Control::setEnabled(bool e) {
    enabled_ = e;
    w_->setEnabled(e);
}

void Control::setToolTipText(const QString& t) { w_->setToolTip(t); }
QString Control::ToolTipText() const { return w_->toolTip(); }

void Control::fireClick() {
    if (enabled_ && Click)
        Click();
}

void Control::fireMouseMove(int button, int shift, int xPx, int yPx) {
    // Unlike the other events, MouseMove also runs while the control is disabled.
    if (MouseMove)
        MouseMove(button, shift, toTwips(xPx), toTwips(yPx));
}

void Control::fireMouseDown(int button, int shift, int xPx, int yPx) {
    if (enabled_ && MouseDown)
        MouseDown(button, shift, toTwips(xPx), toTwips(yPx));
}

void Control::fireMouseUp(int button, int shift, int xPx, int yPx) {
    if (enabled_ && MouseUp)
        MouseUp(button, shift, toTwips(xPx), toTwips(yPx));
}

void Control::ZOrder(int position) {
    if (!w_)
        return;
    if (position == 0)
        w_->raise();
    else
        w_->lower();
}

QFont makeFont(const QString& family, double points, bool bold) {
    // Families the forms name, mapped to the fonts installed here.
    QString f = family;
    if (f.compare(QLatin1String("Arial"), Qt::CaseInsensitive) == 0)
        f = QStringLiteral("Liberation Sans");
    else if (f.compare(QLatin1String("MS Sans Serif"), Qt::CaseInsensitive) == 0)
        f = QStringLiteral("DejaVu Sans");
    else if (f == QStringLiteral("黑体") || f == QStringLiteral("宋体") || f == QStringLiteral("标宋"))
        f = QStringLiteral("WenQuanYi Zen Hei");
    QFont font(f);
    // Points become pixels at 96 per 72 points: 9 pt gives lround(12.0) = 12 px, and the result is
    // never below 1 px.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(points * 96.0 / 72.0))));
    font.setBold(bold);
    return font;
}

} // namespace forms

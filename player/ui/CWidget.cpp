/*
 * Base of the widget tree. Each widget keeps a position relative to its parent and a cached
 * absolute one, and draws through a canvas. Every draw call first sets the widget's colours and a
 * clip to its own rectangle on the canvas, then offsets the coordinates by the absolute position.
 * This way each draw uses this widget's settings, whatever another widget set on the canvas
 * before. Children are stored as untyped pointers and cast back to widgets.
 */
#include "player/ui/CWidget.h"

#include "player/ui/CCanvas.h"
#include "player/ui/CPtrArray.h"

CWidget::CWidget(CCanvas* canvas) : canvas_(canvas) {}

CWidget::~CWidget() = default;

void CWidget::paint() {}

void CWidget::addChild(CWidget* child)
{
    if (!child)
        return;
    if (!children_)
        children_ = std::make_unique<CPtrArray>();
    children_->append(child);
    // The child's absolute position is not recomputed here; it changes only on a later move of the
    // child or an ancestor.
    child->parent_ = this;
}

void CWidget::move(int x, int y)
{
    relX_ = x;
    relY_ = y;
    updatePositions();
}

void CWidget::updatePositions()
{
    // The parent's cached absolute position plus the relative one; recursing lets one move update
    // the whole subtree.
    absX_ = parent_ ? relX_ + parent_->absX_ : relX_;
    absY_ = parent_ ? relY_ + parent_->absY_ : relY_;
    if (!children_)
        return;
    for (int i = 0; i < children_->getCount(); ++i) {
        if (auto* child = static_cast<CWidget*>(children_->get(i)))
            child->updatePositions();
    }
}

void CWidget::setSize(int width, int height)
{
    width_ = width;
    height_ = height;
}

void CWidget::getSize(int& width, int& height) const
{
    width = width_;
    height = height_;
}

void CWidget::setForeColor(const CColor& color) { fore_ = color; }
void CWidget::setBackColor(const CColor& color) { back_ = color; }

void CWidget::getPosition(int& x, int& y) const
{
    x = relX_;
    y = relY_;
}

void CWidget::getAbsolutePosition(int& x, int& y) const
{
    x = absX_;
    y = absY_;
}

bool CWidget::hitTest(int x, int y) const
{
    // Edges are inclusive: x 10 and width 5 hit 10 through 14, and a zero width hits nothing.
    return absX_ <= x && x <= absX_ + width_ - 1 && absY_ <= y && y <= absY_ + height_ - 1;
}

bool CWidget::prepareCanvas()
{
    if (!canvas_)
        return false;
    canvas_->setForeColor(fore_);
    canvas_->setBackColor(back_);
    canvas_->setClipRect(CRect{absX_, absY_, width_, height_});
    return true;
}

void CWidget::drawLine(int x1, int y1, int x2, int y2)
{
    if (prepareCanvas())
        canvas_->drawLine(x1 + absX_, y1 + absY_, x2 + absX_, y2 + absY_);
}

void CWidget::drawRect(const CRect& rect)
{
    if (prepareCanvas())
        canvas_->drawRect(CRect{rect.x + absX_, rect.y + absY_, rect.width, rect.height});
}

void CWidget::drawText(int x, int y, const char* text, bool rightAlign)
{
    if (prepareCanvas())
        canvas_->drawText(x + absX_, y + absY_, text, rightAlign);
}

void CWidget::drawWrappedText(int left, int top, int right, int& bottom, const char* text)
{
    if (!prepareCanvas())
        return;
    // bottom is passed in and returned in widget coordinates, shifted by absY_ on the way in and
    // on the way out.
    int b = bottom + absY_;
    canvas_->drawWrappedText(left + absX_, top + absY_, right + absX_, b, text);
    bottom = b - absY_;
}

void CWidget::drawBitmap(const CRect& rect, const CBitmap* bitmap)
{
    if (prepareCanvas())
        canvas_->drawBitmap(CRect{rect.x + absX_, rect.y + absY_, rect.width, rect.height}, bitmap);
}

#pragma once

#include "player/ui/CColor.h"
#include "player/ui/CRect.h"

#include <memory>

class CBitmap;
class CCanvas;
class CPtrArray;

// A rectangle in a tree of widgets. It draws in its own coordinates through a canvas and
// never outside its rectangle. A widget does not own its canvas or its children.
class CWidget {
public:
    explicit CWidget(CCanvas* canvas);
    virtual ~CWidget();
    virtual void paint();

    CWidget(const CWidget&) = delete;
    CWidget& operator=(const CWidget&) = delete;

    void addChild(CWidget* child);   // positions are not recomputed
    void move(int x, int y);         // relative to the parent
    void updatePositions();
    void setSize(int width, int height);
    void getSize(int& width, int& height) const;
    void setForeColor(const CColor& color);
    void setBackColor(const CColor& color);

    void drawLine(int x1, int y1, int x2, int y2);
    void drawRect(const CRect& rect);
    void drawText(int x, int y, const char* text, bool rightAlign);
    // bottom is in the widget's coordinates on entry and on return.
    void drawWrappedText(int left, int top, int right, int& bottom, const char* text);
    void drawBitmap(const CRect& rect, const CBitmap* bitmap);

    CCanvas* getCanvas() const { return canvas_; }
    CWidget* getParent() const { return parent_; }
    const CPtrArray* getChildren() const { return children_.get(); }
    void getPosition(int& x, int& y) const;           // relative to the parent
    void getAbsolutePosition(int& x, int& y) const;   // in window client coordinates

protected:
    // Inside when absX <= x <= absX + width - 1 and likewise for y.
    bool hitTest(int x, int y) const;
    // Colours and clip of this widget into the canvas; false without a canvas.
    bool prepareCanvas();

    CCanvas* canvas_;
    CWidget* parent_ = nullptr;
    std::unique_ptr<CPtrArray> children_;   // made at the first child
    CColor fore_{255, 255, 255};
    CColor back_{0, 0, 0};
    int absX_ = 0;
    int absY_ = 0;
    int width_ = 50;
    int height_ = 50;
    int relX_ = 0;
    int relY_ = 0;
};

#pragma once
#include <QFont>
#include <QRgb>
#include <QString>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace forms {

// Base of every control: position and size in twips (kept exactly as set), visibility,
// and the click and mouse-move events. Owns its widget until a form adopts it.
class Control {
public:
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    QWidget* widget() const { return w_.data(); }
    void setParentWidget(QWidget* parent);

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void setLeft(int twips);
    void setTop(int twips);
    void setWidth(int twips);
    void setHeight(int twips);
    void Move(int left, int top, int width, int height);

    bool Visible() const { return visible_; }
    void setVisible(bool v);
    bool Enabled() const { return enabled_; }
    void setEnabled(bool e);
    void setToolTipText(const QString& t);
    QString ToolTipText() const;

    // Stacking among the form's controls: 0 brings the control to the front, 1 sends it back.
    void ZOrder(int position = 0);

    std::function<void()> Click;
    // Button (1 left, 2 right, 4 middle), shift state (1 shift, 2 ctrl, 4 alt) and position in
    // twips relative to the control. MouseDown and MouseUp name the one button that changed,
    // MouseMove every button held.
    std::function<void(int, int, int, int)> MouseDown;
    std::function<void(int, int, int, int)> MouseUp;
    std::function<void(int, int, int, int)> MouseMove;

    // Used by the widgets: run the events.
    virtual void fireClick();
    void fireMouseMove(int button, int shift, int xPx, int yPx);
    void fireMouseDown(int button, int shift, int xPx, int yPx);
    void fireMouseUp(int button, int shift, int xPx, int yPx);

protected:
    explicit Control(QWidget* w);
    virtual void geometryChanged();

    QPointer<QWidget> w_;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool visible_ = true;
    bool enabled_ = true;
};

// Font of the album program's forms: family and size in points, converted to pixels at 96 dpi.
QFont makeFont(const QString& family, double points, bool bold = false);

} // namespace forms

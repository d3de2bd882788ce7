#pragma once
#include <QWidget>
#include <functional>

namespace forms {

class Control;

// The widget behind the custom-drawn controls: paints through a function and reports mouse
// events to its control. Mouse moves are accepted so that they do not reach the parent.
class ControlWidget : public QWidget {
    Q_OBJECT
public:
    explicit ControlWidget(Control* owner);
    std::function<void(QPainter&)> paint;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    Control* owner_;
    bool pressed_ = false;
};

int buttonCode(Qt::MouseButtons b);
int shiftCode(Qt::KeyboardModifiers m);

} // namespace forms

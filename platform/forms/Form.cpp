/*
 * Ties a Form to its top-level window. FormWindow paints the window colour and the form's picture
 * at the top-left, passes mouse moves to MouseMove as button and shift codes with a position in
 * twips, and sends a user's close through Form_QueryUnload and then Unload. Form owns that window,
 * switches loaded_ in Load and Unload around the hooks, and remembers a window state that Show
 * applies.
 */
#include "Form.h"

#include "ControlWidget.h"
#include "Twips.h"

#include <QCloseEvent>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

namespace forms {

class FormWindow : public QWidget {
public:
    explicit FormWindow(Form* form) : form_(form) {
        setMouseTracking(true);
        // The window belongs to window_, so closing it must not delete it.
        setAttribute(Qt::WA_DeleteOnClose, false);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        const QImage& pic = form_->picture_;
        if (!pic.isNull())
            p.drawImage(0, 0, pic);
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        e->accept();
        if (form_->MouseMove)
            form_->MouseMove(buttonCode(e->buttons()), shiftCode(e->modifiers()), toTwips(e->position().x()),
                             toTwips(e->position().y()));
    }

    void closeEvent(QCloseEvent* e) override {
        // A window hidden by Unload() closes without asking again.
        if (!form_->loaded_) {
            e->accept();
            return;
        }
        int cancel = 0;
        // The user closed the window, so the reason passed is FormControlMenu.
        form_->Form_QueryUnload(cancel, Form::FormControlMenu);
        if (cancel != 0) {
            e->ignore();
            return;
        }
        e->accept();
        form_->Unload();
    }

private:
    Form* form_;
};

Form::Form() : window_(std::make_unique<FormWindow>(this)) {}

Form::~Form() = default;

QWidget* Form::window() const { return window_.get(); }

void Form::Load() {
    if (loaded_)
        return;
    loaded_ = true;
    Form_Load();
}

void Form::Show() {
    Load();
    // Form_Load may itself unload the form, and then nothing is shown.
    if (!loaded_)
        return;
    if (windowState_ == Minimized)
        window_->showMinimized();
    else if (windowState_ == Maximized)
        window_->showMaximized();
    else
        window_->show();
}

void Form::Hide() { window_->hide(); }

void Form::Unload() {
    if (!loaded_)
        return;
    Form_Unload();
    // Cleared only after the hook, so Form_Unload still runs on a loaded form.
    loaded_ = false;
    window_->hide();
}

QString Form::Caption() const { return window_->windowTitle(); }
void Form::setCaption(const QString& c) { window_->setWindowTitle(c); }

void Form::setWindowState(int s) {
    windowState_ = s;
    // While hidden the state is only stored; Show applies it later.
    if (!window_->isVisible())
        return;
    if (s == Minimized)
        window_->showMinimized();
    else if (s == Maximized)
        window_->showMaximized();
    else
        window_->showNormal();
}

void Form::setPicture(const QImage& pic) {
    picture_ = pic;
    window_->update();
}

void Form::setIcon(const QImage& icon) {
    // A null icon leaves the current window icon in place.
    if (!icon.isNull())
        window_->setWindowIcon(QIcon(QPixmap::fromImage(icon)));
}

void Form::setSize(int w, int h) { window_->resize(toPixels(w), toPixels(h)); }
int Form::Width() const { return toTwips(window_->width()); }
int Form::Height() const { return toTwips(window_->height()); }

void Form::add(Control& c) { c.setParentWidget(window_.get()); }

} // namespace forms

#pragma once
#include "Control.h"

#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

namespace forms {

class FormWindow;

// A form: a top-level window with a background picture, loaded once (Form_Load) before it is
// first used, shown or hidden, and unloaded (Form_Unload).
class Form {
public:
    enum { Normal = 0, Minimized = 1, Maximized = 2 };
    Form();
    virtual ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    QWidget* window() const;

    // Runs Form_Load the first time; later calls do nothing until the form is unloaded.
    void Load();
    bool Loaded() const { return loaded_; }
    void Show();
    void Hide();
    // Runs Form_Unload and hides the window; the next Load() runs Form_Load again.
    void Unload();

    QString Caption() const;
    void setCaption(const QString& c);
    int WindowState() const { return windowState_; }
    void setWindowState(int s);
    const QImage& Picture() const { return picture_; }
    void setPicture(const QImage& pic);
    void setIcon(const QImage& icon);
    // Outer size in twips.
    void setSize(int widthTwips, int heightTwips);
    int Width() const;
    int Height() const;

    std::function<void(int, int, int, int)> MouseMove;

    // Why a window is about to close, as Form_QueryUnload is told.
    enum { FormControlMenu = 0, FormCode = 1 };

protected:
    virtual void Form_Load() {}
    virtual void Form_Unload() {}
    // Runs when the user closes the window; setting Cancel to non-zero keeps it open.
    // Otherwise the form is unloaded.
    virtual void Form_QueryUnload(int& Cancel, int UnloadMode) { (void)Cancel; (void)UnloadMode; }
    // Puts a control on this form at its design position.
    void add(Control& c);

private:
    friend class FormWindow;
    // The form owns its top-level window; the controls' widgets are the window's children.
    std::unique_ptr<FormWindow> window_;
    QImage picture_;
    bool loaded_ = false;
    int windowState_ = Normal;
};

} // namespace forms

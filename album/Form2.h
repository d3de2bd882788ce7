#pragma once
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/PictureBox.h"
#include "album/PictureDecoder.h"

class Form1;

// "大Kelvo": one picture at its own size, dragged with the left button, or scaled down; its load
// burns a pending caption into the standard picture it was typed for.
class Form2 : public forms::Form {
public:
    explicit Form2(Form1& main);

    forms::PictureBox P1;
    forms::ImageBox Image1;
    forms::CommandButton C, e, d;
    forms::TextBox t;
    forms::Label Label1;

    void P1_MouseDown(int Button, int Shift, float X, float Y);
    void P1_MouseMove(int Button, int Shift, float X, float Y);
    void P1_MouseUp(int Button, int Shift, float X, float Y);
    void C_Click();
    void d_Click();
    void e_Click();

protected:
    void Form_Load() override;
    void Form_QueryUnload(int& Cancel, int UnloadMode) override;

private:
    // True when the caption went into the file; false (caption dropped, user told) otherwise.
    bool burnCaption();
    void showScaled(int widthTwips);

    // p20 may hold a photo read small for the composer: the view reads it again at its own size.
    void showWhole(const QImage& picture);

    Form1& main_;
    float dragX_ = 0;
    int dragY_ = 0;
    bool dragging_ = false;
    // Reads large photos for P1 off the GUI thread; last, so its thread is joined first.
    album::PictureDecoder decoder_;
};

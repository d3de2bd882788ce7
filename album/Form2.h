#pragma once
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/PictureBox.h"
#include "album/compose/PictureDecoder.h"
#include "platform/system/FilePath.h"

#include <cstdint>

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

    // P1 shows picture; a whole photo still being read for P1 (readWhole) is dropped.
    void showPicture(const QImage& picture);
    // Starts reading the photo in file whole on this window's decoder; P1 takes it when it is
    // back, unless showPicture gave P1 another picture meanwhile. Until then P1 shows what
    // showWhileReading gives it.
    void readWhole(const sys::FilePath& file);
    void showWhileReading(const QImage& picture) { P1.setPicture(picture); }
    // A whole photo is still being read for P1.
    bool readingWhole() const { return wholeTicket_ != 0; }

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
    // The read readWhole started and P1 still waits for; 0 when none.
    uint64_t wholeTicket_ = 0, lastTicket_ = 0;
    // Reads large photos for P1 off the GUI thread; last, so its thread is joined first.
    album::PictureDecoder decoder_;
};

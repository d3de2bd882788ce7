#pragma once
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"

class Form1;

// The export window. The main window's slideshow reads its album choice and the caption of
// its start button at every tick, which loads it hidden.
class Form5 : public forms::Form {
public:
    explicit Form5(Form1& main);
    ~Form5() override;

    forms::ComboBox Cb0;
    forms::CommandButton C;
    forms::Timer Timer1;
    QString FewPicturesMessage;

    // The start button's click (C.Click) is the export command; the slideshow calls it too,
    // once the capture of the chosen album is done.

protected:
    void Form_Load() override;
    Form1& main_;
};

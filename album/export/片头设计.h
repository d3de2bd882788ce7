#pragma once
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/Frame.h"
#include "platform/forms/PictureBox.h"

#include <array>

class ExportSource;
class Form5;

// The title designer: one line of text in a chosen font, size and colour on a chosen
// background, saved as the title picture that leads the export list. Opened by the export
// window without blocking it; every load starts from the design values.
class 片头设计 : public forms::Form {
public:
    片头设计(ExportSource& source, Form5& exportWindow);
    ~片头设计() override;

    forms::Frame Frame1;
    forms::Label Label9, FTT, FL, FF;
    forms::TextBox FT;
    forms::ComboBox Cb, CA, FS, Combo1;
    forms::ImageBox Image2, Image1, Img;
    forms::PictureBox Picture1, gg;
    std::array<forms::CommandButton, 3> FC;   // 1 "确定", 2 "取消"

    void FT_Change();
    void Cb_Click();
    void CA_Click();
    void FS_Click();
    // X and Y in twips relative to the picker.
    void Image2_MouseDown(int Button, int Shift, int X, int Y);
    void Image1_Click();
    void Combo1_Click();
    void FC_Click(int Index);

protected:
    void Form_Load() override;

private:
    void design();
    QString file(const QString& rel) const;
    void moveMarker(int top, int left);
    // Shows a picture file in the preview; one that cannot be read leaves the preview as it was.
    bool preview(const QString& path);
    // The shipped background named by Combo1's text; false when the text names none.
    bool previewNumbered();
    void applySampleFont();
    void writeTitle();

    ExportSource& source_;
    Form5& export_;
    QString sampleFont_;
    double samplePoints_ = 14.25;
};

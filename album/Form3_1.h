#pragma once
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"

#include <array>

class Form1;

// "删除图片": deletes one picture, one album or every album, each with its standard pictures.
class Form3_1 : public forms::Form {
public:
    explicit Form3_1(Form1& main);

    forms::ListBox List1;
    forms::FileListBox File1;
    forms::ImageBox Img;
    forms::Label Label1;
    std::array<forms::CommandButton, 3> C;

    void List1_Click();
    void File1_Click();
    void C_Click(int Index);

protected:
    void Form_Load() override;

private:
    // The album chosen in List1, 1..10, or 0.
    int chosenAlbum() const;
    // Deletes the chosen file of album a, and the standard pictures from its picture number on.
    void deletePicture(int a);

    Form1& main_;
};

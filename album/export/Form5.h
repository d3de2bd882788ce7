#pragma once
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/PictureBox.h"

#include <QString>

class Form1;

// The export window. The main window's slideshow reads its album choice and the caption of
// its start button at every tick, which loads it hidden.
//
// One GUI thread. The export command C_Click runs from the button and from the slideshow tick;
// message boxes inside it run nested event loops, so the window records whether a call is
// running and whether a hand-over to the slideshow is pending, and is never unloaded or
// replaced while a call runs (Form1::form5 asks CommandRunning()).
class Form5 : public forms::Form {
public:
    explicit Form5(Form1& main);
    ~Form5() override;

    // What a step of the export did: finished, stopped by the user (or by a step that has told
    // the user itself), or failed at the named step.
    struct StepResult {
        enum Outcome { Done, Cancelled, Failed };
        Outcome outcome = Done;
        QString step;
        static StepResult done() { return {Done, {}}; }
        static StepResult cancelled() { return {Cancelled, {}}; }
        static StepResult failed(const QString& step) { return {Failed, step}; }
    };

    // Controls, named as the window's design names them.
    forms::Label Label1, Label2, Label3, Label4, Label5, Label6, Label7, Label8, Label9;
    forms::Label xg;
    forms::ComboBox Cb0, Cb1, Cb2;
    forms::TextBox txtFPS, Text1, m;
    forms::HScrollBar HScroll1;
    forms::ImageBox Image1;
    forms::PictureBox gg;
    forms::ListBox lstDIBList;
    forms::FileListBox File1;
    forms::CommandButton 片头制作, AC, C;
    forms::CheckBox C1, C2, C3;
    forms::PictureBox P1, P2;   // hidden work boxes
    forms::Timer Timer1;
    // The music dialog's last chosen file; a cancelled dialog gives it back.
    QString CommonDialog1FileName;

    QString FewPicturesMessage;
    int ProgressCount = 0;

    // Handlers.
    void Cb0_Click();
    void Image1_MouseDown(int Button, int Shift, int X, int Y);
    void AC_Click();
    void C3_Click();
    void HScroll1_Change();
    void lstDIBList_Click();
    void 片头制作_Click();
    // The export command (C.Click); the slideshow calls it once the capture is done.
    void C_Click();
    void ShowTransparency(forms::PictureBox& source, forms::PictureBox& destination, int alpha);

    // The album text of the choice ("专辑3" gives "3").
    QString AlbumText() const;
    // True while C_Click runs, also inside its message boxes.
    bool CommandRunning() const { return running_ > 0; }
    // True from the first press of a hand-over mode until the slideshow's call.
    bool HandOverPending() const { return handOverPending_; }
    // Ends the export: capture off, watch off, the button enabled with its design caption, and,
    // for a failure, "视频制作失败：" with the step.
    void EndExport(const StepResult& result);

    // Step 7: the pictures of the 16:9 and the background-template modes.
    StepResult MakeWidePictures();
    StepResult MakeTemplatePictures();
    // Phase 2 (steps 10 and 11): the AVI file from the export list, then the converter batch.
    StepResult CompressAndConvert();
    // The title designer window, shown without making it modal.
    void ShowTitleDesigner();

protected:
    void Form_Load() override;

private:
    void checkFailed(const QString& text, int icon, bool fromSlideshow);
    // Unloads now, or when the running call ends.
    void unloadWhenIdle();

    Form1& main_;
    int running_ = 0;
    bool handOverPending_ = false;
    bool unloadPending_ = false;
};

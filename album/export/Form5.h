#pragma once
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/PictureBox.h"
#include "platform/avifile/AviFile.h"
#include "ExportSource.h"
#include "片头设计.h"

#include <memory>

#include <QString>
#include <QStringList>

// The export window. The main window's slideshow reads its album choice and whether it draws
// the frames of an export at every tick, which loads it hidden.
//
// One GUI thread. The export command C_Click runs from the button and from the slideshow tick;
// message boxes inside it run nested event loops, so the window records whether a call is
// running and whether a hand-over to the slideshow is pending, and is never unloaded or
// replaced while a call runs (the main window asks CommandRunning()).
class Form5 : public forms::Form {
public:
    explicit Form5(ExportSource& source);
    ~Form5() override;

    // The stages of an export; the caption of C shows the stage (stageCaption), and the watch
    // appends its countdown to it.
    enum class Stage {
        Ready,         // a press starts an export
        Drawing,       // the pictures are made; in the hand-over modes the slideshow captures them
        HandedOver,    // the slideshow has left the album and calls the command again
        Compressing,   // the AVI file and the converter batch
        Done,          // a press opens the work folder
    };
    // The frame modes of the picker (Image1); Unchosen until the user presses one. The mode's
    // text on xg comes from frameModeCaption.
    enum class FrameMode { Unchosen, NoFrame, CurrentFrame, TextFrame, Template, Wide };

    static QString stageCaption(Stage stage);
    Stage stage() const { return stage_; }
    // Enters the stage and shows its caption on C.
    void setStage(Stage stage);
    // True while the slideshow draws the frames of an export: the pictures are being made and no
    // export command is running (a tick inside one of its boxes captures nothing).
    bool isDrawingFrames() const { return stage_ == Stage::Drawing && !CommandRunning(); }

    // frameName is the main window's frame choice, which the current-frame mode names.
    static QString frameModeCaption(FrameMode mode, const QString& frameName);
    void setFrameMode(FrameMode mode, const QString& frameName = {});
    // The modes in which the slideshow captures the album and hands over to the command.
    bool slideshowCaptures() const {
        return frameMode_ == FrameMode::CurrentFrame || frameMode_ == FrameMode::TextFrame;
    }

    // What a step of the export did: finished, stopped by the user (or by a step that has told
    // the user itself), or failed at the named step, for a reason (Chinese), with the last line
    // the failing tool wrote and the log that keeps all it wrote.
    struct StepResult {
        enum Outcome { Done, Cancelled, Failed };
        Outcome outcome = Done;
        QString step;
        QString reason;
        QString toolLine;
        QString log;
        static StepResult done() { return {Done, {}, {}, {}, {}}; }
        static StepResult cancelled() { return {Cancelled, {}, {}, {}, {}}; }
        static StepResult failed(const QString& step, const QString& reason = {}, const QString& toolLine = {},
                                 const QString& log = {}) {
            return {Failed, step, reason, toolLine, log};
        }
    };
    // The outputs of an export, in temp/; an export replaces them only once all it makes are good.
    static const QStringList& OutputNames();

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
    // Alpha of the current cross-fade frame of the AVI writer.
    int16_t BlendAlpha = 0;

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
    // The text the frames of the text-frame mode carry; empty in the other modes.
    QString FrameText() const;
    // Writes a frame the slideshow captured, the number-th of the album's picture, into the
    // export's frames; a frame that cannot be written ends the export.
    void SaveFrame(const QImage& frame, int album, int picture, int number);
    // The completion watch and countdown, every 200 ms while an export runs.
    void Timer1_Timer();

    // The album text of the choice ("专辑3" gives "3").
    QString AlbumText() const;
    // True while C_Click runs, also inside its message boxes.
    bool CommandRunning() const { return running_ > 0; }
    // True from the first press of a hand-over mode until the slideshow's call.
    bool HandOverPending() const { return handOverPending_; }
    // Ends the export: capture off, watch off, the button enabled with its design caption, and,
    // for a failure, a box: "视频制作失败：" with the step and the reason, the tool's last line,
    // where its log is, and which earlier outputs stay as they were.
    void EndExport(const StepResult& result);
    // The outputs of an earlier export now in temp/.
    QStringList KeptOutputs() const;
    // Before the capture (and again on the slideshow's call): the first thing making the
    // video would fail on, as the text of a refusal, or empty.
    QString PhaseTwoProblem(bool beforeCapture) const;
    // After the compressor is chosen: room for the AVI file of that choice and the outputs.
    QString RoomForAvi(int width, int height, const avi::AVICOMPRESSOPTIONS& options) const;

    // The pictures of the 16:9 and the background-template modes, made in place of the capture.
    StepResult MakeWidePictures();
    StepResult MakeTemplatePictures();
    // The video: the AVI file from the export list, then the converter batch.
    StepResult CompressAndConvert();
    // The title designer window, shown without making it modal.
    void ShowTitleDesigner();
    片头设计* TitleDesigner() const { return titleDesigner_.get(); }

    // The video's halves: \temp\z.avi from the export list, then \temp\z.bat written and started.
    StepResult WriteAvi();
    StepResult WriteAndRunBatch();
    // The batch's text for the current options.
    QString BatchScript() const;
    // The failure a marker line names ("step<TAB>status<TAB>the tool's last line"), with its
    // reason in Chinese and the log.
    static StepResult FailureOf(const QString& markerLine, const QString& log);
    // Frames per second of the video for a speed text: 3 x (its leading number + 10, rounded
    // half to even, limited to 1..4).
    static int FrameRate(const QString& speedText);

protected:
    void Form_Load() override;
    void Form_Unload() override;

private:
    void checkFailed(const QString& text, int icon, bool fromSlideshow);
    // Unloads now, or when the running call ends.
    void unloadWhenIdle();

    ExportSource& source_;
    Stage stage_ = Stage::Ready;
    FrameMode frameMode_ = FrameMode::Unchosen;
    QString frameName_;   // the current-frame mode's frame
    int running_ = 0;
    bool handOverPending_ = false;
    bool unloadPending_ = false;
    std::unique_ptr<片头设计> titleDesigner_;
};

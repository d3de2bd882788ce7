#pragma once
#include "AlbumServices.h"
#include "AlbumStore.h"
#include "album/compose/PictureDecoder.h"
#include "album/export/ExportSource.h"

#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/PictureBox.h"

#include <array>
#include <cstdint>
#include <memory>

class Form2;
class Form3;
class Form3_1;
class Form4;
class Form5;

// The album program's main window: the album model, the slideshow picture boxes, the menu
// lists, the music and autoplay switches and the version label. It is the export's source.
class Form1 : public forms::Form, public ExportSource {
public:
    explicit Form1(const AlbumServices& services);
    ~Form1() override;

    // Public state that the other windows use.
    int CurrentAlbum = 1;
    int CurrentPicture = 1;
    QString StyleTemplateName;
    QString StyleRegistryPath;
    QString StyleBackgroundPath;
    QString PicturesFound;
    QString LoadedAlbumName;
    int MusicTrack = 1;
    QString CaptionText;
    QString CaptionPicturePath;
    double ProgramVersion = 3.1;
    int16_t EffectNumber = 0;
    int16_t PreviousEffect = 0;
    album::PictureTable AlbumPicturePaths;
    album::PathTable StandardPaths;
    std::array<QString, 12> AlbumNames;   // 1..10 used
    // The real path of the picture whose upper-case path Label7 shows.
    sys::FilePath CurrentPicturePath;
    // True once start-up has refused to run; the program then ends.
    bool Ended = false;

    // Controls, named as the window's design names them.
    forms::PictureBox P1, P2, p20;
    forms::ImageBox I1, I2;
    forms::Label tu0, Label7, Label4, ver, Label5, Label6, Label2, Label8;
    std::array<forms::Label, 4> Label3;
    std::array<forms::ImageBox, 10> Im;
    std::array<forms::ListBox, 7> fff;
    std::array<forms::Label, 7> FF;
    std::array<forms::Label, 3> lr;          // 1 previous album, 2 next album
    std::array<forms::ImageBox, 3> Image1;   // 0 close, 1 icon, 2 minimise
    std::array<forms::ImageBox, 7> Image2;   // 0 the toolbar strip, 1..6 its hot areas
    forms::CheckBox Check1, Check2;
    forms::Timer Timer2, MusicTimer;
    forms::AniGif AniGIF1, AniGIF2, AniGIF3;
    forms::LineControl Line1;
    forms::Shape Shape1;
    midi::MidiDevice& MMControl1;
    sys::InternetTransfer& Inet1;
    QString Inet1URL;

    // Handlers.
    void browser();
    void lr_Click(int Index);
    void Check1_Click();
    void Check2_Click();
    void MusicTimer_Timer();
    // The version check is a chain of background steps on the window's event loop: the request's
    // state, then the fetch whose headers may say 404, then the fetch of the published version.
    // No step waits, so the slideshow runs between them; none runs once the window is gone.
    void Inet1_StateChanged(int State);
    void Timer2_Timer();
    void Image1_Click(int Index);

    // Composes the standard picture of the current position from the picture in source.
    void 规划图片(forms::PictureBox& source, forms::PictureBox& destination);
    void ShowTransparency(forms::PictureBox& source, forms::PictureBox& destination, int alpha);

    // The export window, loaded (hidden) when first touched and again after it was unloaded.
    Form5& form5();
    // Where the transitions save the frames of an export: the screen picture framed by the
    // composer (white octagon margin, the decorative frame and, in the text-frame mode, the
    // export window's text) in p20, written by the export.
    void SaveFramePicture();
    int frameCounter() const { return FrameCounter; }
    // Set when an advance goes past an album's last picture, even back into the same album; the
    // export's hand-over clears it, so the tick knows when a capture has left its album.
    bool AdvanceLeftAlbum = false;

    const AlbumServices& services() const { return s_; }
    // True while the slideshow's next photo is out on the decoder's thread.
    bool preparingNext() const { return decoder_->pending() > 0; }
    // The address of the version script with the current date and time.
    QString versionUrl() const;

    // ---- Menu bar, toolbar, window buttons and decorations (Form1Menus.cpp)
    void FF_MouseMove(int Index, int Button, int Shift, int X, int Y);
    // The closing handlers: each hides every list and title border.
    void Form_MouseMove(int Button, int Shift, int X, int Y);
    void Label1_MouseMove(int Button, int Shift, int X, int Y);
    void Label2_MouseMove(int Button, int Shift, int X, int Y);
    void Label8_MouseMove(int Button, int Shift, int X, int Y);
    void P1_MouseMove(int Button, int Shift, int X, int Y);
    void AniGIF1_MouseMove(int Button, int Shift, int X, int Y);
    void Image2_MouseMove(int Index, int Button, int Shift, int X, int Y);
    void Image2_Click(int Index);
    void AniGIF1_Click();
    void AniGIF2_Click();
    void AniGIF3_Click();
    // The command dispatcher of the drop-down lists.
    void fff_Click(int Index);

    // ---- Picture navigation and launch commands (Form1Commands.cpp)
    std::array<forms::ImageBox, 5> Command;   // 1 previous, 2 next, 3 enlarge
    forms::Label C2;                          // "拍照"
    void Command_Click(int Index);
    void C2_Click();
    void Label7_Click();
    void Im_Click(int Index);
    void Label2_Click();
    void Label8_Click();
    void Label3_Click(int Index);
    void ver_Click();
    // Asks before the program ends; nothing wires it to the window.
    void ConfirmClose(int& Cancel, int UnloadMode);
    // Screen captures into p20; nothing calls them. 抓屏3 also saves \jpg-s\p.bmp.
    void 抓屏2();
    void 抓屏3();

    // The templates page, loaded on its first Show and again after the user closed it.
    Form4& form4();
    // The maker's web pages: settings beside VersionServer ("DownloadPage", "SoftwareSite",
    // "MixingPage", "PerformancePage", "TemplatePage"); a setting that is not an http(s)
    // address gives the default on the maker's server.
    QString address(const QString& setting) const;
    // Where "转为JPG" puts its pictures: jpg under the user's Pictures folder.
    static QString jpgFolder();
    // Guarded readers of the path tables: empty outside albums 1..10 and pictures 1..100.
    QString standardPath(int album, int picture) const;
    sys::FilePath albumPicturePath(int album, int picture) const;

    // The picture dialogs: the enlarged view, add pictures, delete pictures. Each is loaded on
    // its first Show and again after the user closed it.
    Form2& form2();
    Form3& form3();
    Form3_1& form3_1();
    bool showEnlargedView();
    bool enlargedViewPicture(const QImage& picture);   // Form2.P1
    bool enlargedViewImage(const QImage& picture);     // Form2.Image1
    bool enlargedViewPath(const QString& path);        // Form2.t
    bool showAddPictures();
    bool showDeletePictures();
    // Composes the standard picture named path from its album picture, without touching the
    // slideshow's boxes; false when path is no standard picture of the tables or it failed.
    bool composeStandardPicture(const QString& path);
    // Empties both path tables and runs the start-up scan again, after files were deleted.
    void reindex();

    // ---- What the export takes from the album (Form1Export.cpp)
    const sys::AppFolder& app() const override { return s_.app; }
    sys::Prompter& prompter() const override { return s_.prompter; }
    sys::Launcher& launcher() const override { return s_.launcher; }
    forms::FileChooser* fileChooser() const override { return s_.fileChooser; }
    avi::CompressorDialog* compressorDialog() const override { return s_.compressorDialog; }
    QString caption() const override { return Caption(); }
    QImage icon() const override;
    QImage background() const override { return Picture(); }
    void minimize() override;
    std::optional<QString> albumName(int album) const override;
    QString styleTemplateName() const override { return StyleTemplateName; }
    QString frameChoice() const override { return fff[5].Text(); }
    void chooseFrame(const QString& name) override { fff[5].setText(name); }
    void setSlideshowRunning(bool on) override { Check1.setValue(on ? 1 : 0); }
    void captureFrom(int album) override;

protected:
    void Form_Load() override;

private:
    // The shipped picture stands for album 1's first picture while album 1 is empty.
    void setShippedFallback();
    QImage designPicture(const QString& name) const;
    void layOut();
    // Labels whose colour is ours keep it where it reads against the window's background under
    // them (contrast 4.5:1), and take black or white, whichever reads better, where it does not.
    void keepLabelsReadable();
    void readStyleTemplate();
    void fillTemplateList();
    void sendVersionRequest();
    void versionHeadersFetched(const sys::InternetTransfer::Reply& reply);
    void versionDocumentFetched(const sys::InternetTransfer::Reply& reply);
    // A picture the program ships or builds; a failure is logged and gives a null image.
    QImage loadOwnPicture(const QString& path) const;

    bool exporting();
    // Moves to the next picture that exists and reads it at the composer's size; a large photo
    // is not read but left for the decoder's thread (decodeAway).
    bool advance(QImage& albumPicture, bool& decodeAway);
    // The tick from its advance on: advance, then prepare the position, now or when the
    // decoder hands the photo back.
    void prepareNext();
    // Composes the position's standard picture if it has none, lets it wait in P2, thumbnails
    // and decorations.
    void preparePosition(const QImage& albumPicture);
    // A transition of the effects menu. A new transition adds a row to kTransitions (its menu
    // entry, its drawing step and where that step saves an export frame) and, to be drawn by
    // "综合" too, its row number in kRandomDraws, which changes every random sequence.
    struct Transition {
        const char* name;                         // its entry in the effects menu (fff[6])
        void (Form1::*draw)(const Transition&);   // null: nothing is drawn
        int lineMode;                             // the blinds' pattern: 1 vertical, 2 horizontal, 3 dots
        int saveEvery;                            // an export frame where the step's count is a multiple of it
    };
    // In the effects menu's order.
    static const std::array<Transition, 7> kTransitions;
    // The row of kTransitions that "综合" draws for each random number (EffectNumber).
    static const std::array<uint8_t, 9> kRandomDraws;
    // The menu's choice; one that names no transition (none yet) draws at random, as "综合".
    static const Transition& chosenTransition(const QString& menuEntry);
    void drawRandom(const Transition& mixed);
    void drawBlinds(const Transition& blinds);
    void drawMosaic(const Transition& mosaic);
    void drawFade(const Transition& fade);

    AlbumServices s_;
    int FrameCounter = 0;
    std::unique_ptr<Form5> form5_;

    // Menus and commands.
    void wireMenusAndCommands();
    void closeMenus();
    // Each returns false when its list stays open.
    bool fileCommand(const QString& entry);
    bool albumCommand(const QString& entry);
    bool captionCommand(bool intoImage);
    bool videoCommand(const QString& entry);
    bool templateCommand(const QString& entry);
    bool frameCommand(const QString& entry);
    void regenerate();
    void convertToJpg();
    bool nameAlbum();
    // Not wired to any control: toggles one list and, for list 2, runs the caption command.
    void AddCaption(int Index);
    // Shows the standard picture of the current position in P1 and its path in Label7.
    void showCurrentStandard();
    // The previous (1) or next (2) command: steps over unreadable pictures, reads the one it
    // lands on at the composer's size (a large photo on the decoder's thread) and shows it.
    void stepPicture(int Index);
    // The end of every picture command: albumPicture (the current position's photo, read at
    // the composer's size, or null) goes to p20, is composed when the position has no standard
    // picture yet, and the standard picture is shown; past an album's end, the end message.
    void showPosition(const QImage& albumPicture);
    // A tick that waited for the decoder runs once nothing is out any more.
    void runWaitingTick();
    int lastPicture(int album) const;
    // Starts a program of the application folder in a normal window; false when it is missing.
    bool startProgram(const QString& relPath, const QStringList& arguments = {});
    std::unique_ptr<Form4> form4_;
    std::unique_ptr<Form2> form2_;
    std::unique_ptr<Form3> form3_;
    std::unique_ptr<Form3_1> form3_1_;

    // The slideshow's large photos are read on this decoder's thread and come back on the GUI
    // thread; a tick that comes while one is out waits for it (tickWaiting_, GUI thread only).
    bool tickWaiting_ = false;
    int awayFailures_ = 0;
    // Counts picture commands (GUI thread only): a photo that comes back for an older command
    // than the last is not shown.
    uint64_t navigation_ = 0;
    // Last, so that it goes first: its thread is joined before the window's parts go.
    std::unique_ptr<album::PictureDecoder> decoder_ = std::make_unique<album::PictureDecoder>();
};

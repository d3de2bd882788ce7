#pragma once

#include "player/app/LanguageSwitch.h"
#include "player/app/OpenFlow.h"
#include "player/app/RecentList.h"
#include "player/app/SettingsDialogs.h"
#include "player/app/ShellInput.h"
#include "player/app/ShellMenus.h"
#include "player/engine/PostFilter.h"
#include "player/ui/CCanvasView.h"

#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class CBitmap;
class MovieInfoWindow;
class CPlayerCtrl;
class QAction;
class QDialog;

namespace sys { class Prompter; class Registry; }
namespace forms { class FileChooser; }

// What the player's shell uses of the outside world.
struct PlayerServices {
    sys::Registry& registry;
    sys::Prompter& prompter;
    forms::FileChooser& files;
};

// The player's shell: the main window, the fullscreen window, the 100 ms timer, mouse and
// keyboard input and every menu command; it wires its pieces to them: the menu table
// (ShellMenus), the opening of media with the recent list (OpenFlow) and the language switch
// (LanguageSwitch). GUI thread only. It owns the controller (and through it the playback
// thread); teardown() stops and frees it once, after which every handler does nothing. Streams
// open in the background: what follows an open runs when the controller reports it, later, on
// this thread; isOpening() tells whether one is pending.
class PlayerShell : public QObject, private OpenFlow::Host {
    Q_OBJECT
public:
    explicit PlayerShell(PlayerServices services, QObject* parent = nullptr);
    ~PlayerShell() override;

    // Windows, controller, skin, playback thread, timer and recent list. False when the main
    // window cannot be made.
    // openGL: the windows are made ready for the OpenGL renderer before they are first shown,
    // so that its first picture does not make them anew (the picture goes into a native child
    // window; the windows themselves stay raster windows).
    bool initInstance(bool openGL = true);
    // The command line (the arguments after the program name), then the languages.
    void start(const QStringList& args);

    bool command(int id);   // false for an id that is not handled
    void setZoom(int percent);
    void runCommandLine(const QStringList& args);
    void openFileDialog(const QString& initialName) { open_.openFileDialog(initialName); }
    void openMediaPath(const QString& path) { open_.openMediaPath(path); }
    void openUrlDialog() { open_.openUrlDialog(); }
    void openMediaUrl(const QString& url) { open_.openMediaUrl(url); }
    void mruOpen(int n) { open_.mruOpen(n); }
    void mruAdd(bool isUrl, const QString& name) { open_.mruAdd(isUrl, name); }
    void mruInit() { open_.mruInit(); }   // the list from the registry into the File menu
    void mruSave() { open_.mruSave(); }
    void showOpenError(const QString& name) { open_.showOpenError(name); }
    void loadBackgroundImage();
    void applyBackground() override;
    void updateMenuChecks();
    void updatePostfilterChecks(PostFilter mode);   // checks the item of mode, if it has one
    void setLanguage(int index);
    void showAbout();

    // The settings dialogs on their program-wide objects; each returns whether the user
    // confirmed.
    bool yuvSettingsDialog() override;
    bool netOptionsDialog();
    bool saveStreamDialog();
    CYuvSettingsDlg& yuvSettings() override { return yuvSettings_; }
    CNetOptionsDlg& netOptions() { return netOptions_; }
    CSaveStreamDlg& saveStreamSettings() { return saveStream_; }
    void showMovieInfo();
    void refreshMovieInfo() override;

    // A drop: the first local file opens.
    void dropFiles(const QList<QUrl>& urls);
    void mouseStep(int x, int y, unsigned keyState);
    void timerStep();
    // Stops and frees the controller, frees the background, saves the recent list; once.
    void teardown();
    // The window system asked the main window to close while a modal box or dialog blocks it
    // (Qt drops such a request): the boxes are dismissed and the window closes as usual.
    void closeRequested();

    // Runs a modal dialog; replaceable so that tests can answer it.
    std::function<int(QDialog&)> runDialog;

    QWidget* mainWindow() const { return main_; }
    CCanvasView* mainView() const { return mainView_; }
    CCanvasView* fullscreenView() const { return fullView_; }
    CPlayerCtrl* controller() const override { return ctrl_.get(); }
    QMenuBar* menuBar() const { return menuBar_; }
    QMenu* popupMenu() const { return menus_.popup(); }
    const RecentList& recent() const { return open_.recent(); }
    const UrlHistory& urlHistory() const { return open_.urlHistory(); }
    std::vector<QAction*> actions(int id) const { return menus_.actions(id); }   // menu bar and popup
    QString title() const;
    MovieInfoWindow* movieInfoWindow() const;
    bool isTornDown() const { return tornDown_; }
    bool isOpening() const;

    // Menus, popup and accelerators again from the current resource module.
    void rebuildMenus();

    // Where the language libraries are looked for: the program's folder unless a test says.
    void setLanguageFolder(const QString& folder) { languages_.setFolder(folder); }
    void scanLanguages() { languages_.scan(); }
    int loadLanguage() { return languages_.stored(); }
    const std::vector<LanguageEntry>& languages() const { return languages_.languages(); }
    int currentLanguage() const { return languages_.current(); }

signals:
    void finished(int exitCode);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What the open flow asks of the shell.
    QWidget* dialogOwner() const override;
    int runModal(QDialog& dialog) override { return runDialog(dialog); }
    void showTitle(const QString& text) override;
    void recentChanged() override { menus_.showRecent(open_.recent()); }

    void deliverMouse(const std::optional<MouseStepper::Event>& event);

    PlayerServices services_;
    QPointer<QWidget> main_;
    QPointer<CCanvasView> mainView_;
    QPointer<CCanvasView> fullView_;
    QPointer<QMenuBar> menuBar_;
    // The windows as the event filter tells them apart; compared, never used.
    const QObject* mainObject_ = nullptr;
    const QObject* mainViewObject_ = nullptr;
    const QObject* fullObject_ = nullptr;
    ShellMenus menus_;
    std::unique_ptr<CPlayerCtrl> ctrl_;
    QTimer timer_;
    MouseStepper mouse_;
    OpenFlow open_;
    QString backgroundPath_;
    QImage background_;   // what the engine draws behind shaped video; lives until replaced
    LanguageSwitch languages_;
    QPointer<MovieInfoWindow> info_;
    CYuvSettingsDlg yuvSettings_;
    CNetOptionsDlg netOptions_;
    CSaveStreamDlg saveStream_;
    bool tornDown_ = false;
    // While the clock of a new medium waits, looks for the next paint of the video area.
    class PaintWatch;
    std::unique_ptr<PaintWatch> paintWatch_;
    class CloseRequestFilter;
    std::unique_ptr<CloseRequestFilter> closeFilter_;
};

// The 36 skin bitmaps in the controller's order, from the pictures compiled in.
std::array<CBitmap*, 36> loadPlayerSkin();
// Loads one skin picture compiled into the program (133 .. 169, 179); null when absent.
QImage playerSkinImage(int id);

#pragma once

#include "player/app/LanguageLibrary.h"
#include "player/app/RecentList.h"
#include "player/app/SettingsDialogs.h"
#include "player/app/ShellInput.h"
#include "player/ui/CCanvasView.h"
#include "platform/forms/QtTranslation.h"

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
#include <map>
#include <memory>
#include <vector>

class CBitmap;
class MovieInfoWindow;
class CPlayerCtrl;
class QAction;
class QDialog;
class QShortcut;
struct ResourceModule;
struct ResourceMenuItem;

namespace sys { class Prompter; class Registry; }
namespace forms { class FileChooser; }

// What the player's shell uses of the outside world.
struct PlayerServices {
    sys::Registry& registry;
    sys::Prompter& prompter;
    forms::FileChooser& files;
};

// The player's shell: the main window with its menus, the fullscreen window, the 100 ms timer,
// mouse and keyboard input, every menu command, opening media and the recent list.
// GUI thread only. It owns the controller (and through it the playback thread); teardown()
// stops and frees it once, after which every handler does nothing. Streams open in the
// background: what follows an open (recent list, title, background, layout, or "Cannot open")
// runs when the controller reports it, later, on this thread; isOpening() tells whether one is
// pending.
class PlayerShell : public QObject {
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
    void openFileDialog(const QString& initialName);
    void openMediaPath(const QString& path);
    void openUrlDialog();
    void openMediaUrl(const QString& url);
    void mruOpen(int n);
    void mruAdd(bool isUrl, const QString& name);
    void mruInit();   // the list from the registry into the File menu
    void mruSave();
    void showOpenError(const QString& name);
    void loadBackgroundImage();
    void applyBackground();
    void updateMenuChecks();
    void updatePostfilterChecks();
    void setLanguage(int index);
    void showAbout();

    // The settings dialogs on their program-wide objects; each returns whether the user
    // confirmed.
    bool yuvSettingsDialog();
    bool netOptionsDialog();
    bool saveStreamDialog();
    CYuvSettingsDlg& yuvSettings() { return yuvSettings_; }
    CNetOptionsDlg& netOptions() { return netOptions_; }
    CSaveStreamDlg& saveStreamSettings() { return saveStream_; }
    void showMovieInfo();
    void refreshMovieInfo();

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
    CPlayerCtrl* controller() const { return ctrl_.get(); }
    QMenuBar* menuBar() const { return menuBar_; }
    QMenu* popupMenu() const { return popup_; }
    const RecentList& recent() const { return recent_; }
    const UrlHistory& urlHistory() const { return urlHistory_; }
    std::vector<QAction*> actions(int id) const;   // menu bar and popup
    QString title() const;
    MovieInfoWindow* movieInfoWindow() const;
    bool isTornDown() const { return tornDown_; }
    bool isOpening() const;

    // Menus, popup and accelerators again from the current resource module.
    void rebuildMenus();

    // Where the language libraries are looked for: the program's folder unless a test says.
    void setLanguageFolder(const QString& folder) { languageFolder_ = folder; }
    void scanLanguages();
    int loadLanguage();
    const std::vector<LanguageEntry>& languages() const { return languages_; }
    int currentLanguage() const { return currentLanguage_; }

signals:
    void finished(int exitCode);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QMenu* buildMenu(const ResourceMenuItem& item, QWidget* parent);
    void buildAccelerators();
    void showRecentInMenu();
    void setCheck(int id, bool on);
    void setTitle(const QString& text);
    enum class YuvOpen { Opened, Failed, Cancelled };
    YuvOpen openYuv(const QString& path);
    void openYuvNamed(const QString& path);   // title and layout, or the error
    // After an open from the Open dialog, a drop, Open URL or the recent list.
    void opened(int ok, bool isUrl, const QString& name);
    void saveLanguage(int index);
    void deliverMouse(const std::optional<MouseStepper::Event>& event);
    QWidget* dialogOwner() const;

    PlayerServices services_;
    QPointer<QWidget> main_;
    QPointer<CCanvasView> mainView_;
    QPointer<CCanvasView> fullView_;
    QPointer<QMenuBar> menuBar_;
    // The windows as the event filter tells them apart; compared, never used.
    const QObject* mainObject_ = nullptr;
    const QObject* mainViewObject_ = nullptr;
    const QObject* fullObject_ = nullptr;
    QPointer<QMenu> popup_;
    std::vector<QShortcut*> shortcuts_;
    std::vector<QAction*> recentActions_;
    std::multimap<int, QPointer<QAction>> actions_;
    std::unique_ptr<CPlayerCtrl> ctrl_;
    QTimer timer_;
    MouseStepper mouse_;
    RecentList recent_;
    UrlHistory urlHistory_;
    QString backgroundPath_;
    QImage background_;   // what the engine draws behind shaped video; lives until replaced
    std::vector<LanguageEntry> languages_;
    QString languageFolder_;
    QPointer<MovieInfoWindow> info_;
    int currentLanguage_ = 0;
    forms::QtTranslation qtTexts_;   // Qt's dialogs and buttons in the language shown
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

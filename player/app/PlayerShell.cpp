/*
 * Builds and runs the player's windows around a CPlayerCtrl. initInstance creates the main window
 * with its menu bar and canvas view, the fullscreen window, the controller and the event filters.
 * start then applies the command line and the stored language. Menu commands come in through
 * command(), which dispatches to zoom, opening (through OpenFlow, for which the shell is the
 * Host), language, the settings dialogs and teardown. Input from the main window and both canvas
 * views goes through eventFilter to the mouse stepper and the controller, and a 100 ms timer
 * drives the stepper's timed events and movie-info refreshes. teardown runs once; after it, most
 * entry points return early because ctrl_ is null.
 */
#include "player/app/PlayerShell.h"

#include "platform/forms/FileChooser.h"
#include "platform/log/Log.h"
#include "platform/system/QueuedCall.h"
#include "player/app/CMovieInfo.h"
#include "player/app/CPlayerCtrl.h"
#include "player/app/CommandLine.h"
#include "player/app/ResourceModule.h"
#include "player/engine/PostFilter.h"
#include "player/render/CDDrawRenderer.h"
#include "player/render/CGlVideoWindow.h"
#include "player/ui/CBitmap.h"
#include "player/ui/CCanvas.h"
#include "player/ui/CCanvasView.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDialog>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

static void initSkinResources() { Q_INIT_RESOURCE(skin); }

QImage playerSkinImage(int id)
{
    // call_once registers the resources exactly once, whichever call comes first.
    static std::once_flag once;
    std::call_once(once, initSkinResources);
    // The .bmp file is tried first, then a .png file with the same number.
    QImage image(QStringLiteral(":/skin/%1.bmp").arg(id));
    if (image.isNull())
        image.load(QStringLiteral(":/skin/%1.png").arg(id));
    return image;
}

std::array<CBitmap*, CPlayerCtrl::kSkinCount> loadPlayerSkin()
{
    // The position in this array is the skin slot the controller expects and the value is the
    // picture number, so the order matters and is not ascending.
    static constexpr int ids[CPlayerCtrl::kSkinCount] = {
        133, 134, 135, 136, 137, 138, 139, 140, 132, 141, 142, 143, 145, 146, 147, 148, 151, 149,
        152, 150, 156, 153, 154, 155, 161, 157, 158, 160, 162, 163, 164, 165, 166, 167, 168, 169};
    std::array<CBitmap*, CPlayerCtrl::kSkinCount> skin{};
    for (int i = 0; i < CPlayerCtrl::kSkinCount; ++i) {
        const QImage image = playerSkinImage(ids[i]);
        // A missing picture only logs a warning; CBitmap::create still receives the null image.
        if (image.isNull())
            qCWarning(lcPlayer) << "skin picture missing:" << ids[i];
        skin[static_cast<size_t>(i)] = CBitmap::create(image);
    }
    return skin;
}

namespace {

using namespace res;

// The post-filter menu items and the mode each one sets and shows checked.
struct PostFilterItem {
    int id;
    PostFilter mode;
};
constexpr PostFilterItem kPostFilterItems[] = {
    {IDM_PF_NONE, PostFilter::None}, {IDM_PF_DEBLOCK, PostFilter::Deblock}, {IDM_PF_DERING, PostFilter::Dering},
    {IDM_PF_BOTH, PostFilter::Both}, {IDM_PF_AUTO, PostFilter::Automatic}};

unsigned keyStateOf(const QMouseEvent* e)
{
    unsigned state = 0;
    const Qt::MouseButtons b = e->buttons();
    if (b & Qt::LeftButton) state |= MouseStepper::LeftButton;
    if (b & Qt::RightButton) state |= MouseStepper::RightButton;
    if (b & Qt::MiddleButton) state |= MouseStepper::MiddleButton;
    if (e->modifiers() & Qt::ShiftModifier) state |= MouseStepper::Shift;
    if (e->modifiers() & Qt::ControlModifier) state |= MouseStepper::Control;
    return state;
}

QRect screenGeometry(QWidget* w)
{
    QScreen* screen = w && w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 800, 600);
}

} // namespace

// Passes every event of the application to a function before its receiver sees it.
class PlayerShell::PaintWatch : public QObject {
public:
    explicit PaintWatch(std::function<void(QObject*, QEvent*)> see) : see_(std::move(see)) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The function runs for every event of every object while the filter is installed.
        // Returning false lets the event go on to its receiver.
        see_(watched, event);
        return false;
    }

private:
    std::function<void(QObject*, QEvent*)> see_;
};

// Sees the window system's close requests (WM_DELETE_WINDOW) for the main window before Qt
// drops those that a modal box blocks. X11 only; elsewhere it is not installed.
class PlayerShell::CloseRequestFilter : public QAbstractNativeEventFilter {
public:
    CloseRequestFilter(PlayerShell* shell, xcb_connection_t* connection) : shell_(shell)
    {
        protocols_ = atom(connection, "WM_PROTOCOLS");
        deleteWindow_ = atom(connection, "WM_DELETE_WINDOW");
    }
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        // Other event types pass through, and so does everything when either atom could not be
        // interned.
        if (type != "xcb_generic_event_t" || !protocols_ || !deleteWindow_)
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The 0x7f mask drops the bit that X sets on events sent by another client, which is how
        // WM_DELETE_WINDOW arrives.
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto* cm = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (cm->format != 32 || cm->type != protocols_ || cm->data.data32[0] != deleteWindow_)
            return false;
        QWidget* main = shell_->main_;
        // The Created test comes first so that winId is asked only of a window that already has a
        // native window.
        if (!main || !main->testAttribute(Qt::WA_WState_Created) || cm->window != main->winId())
            return false;
        // Unblocked, Qt closes the window itself; blocked, it would drop the request.
        if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
            QMetaObject::invokeMethod(shell_, [s = QPointer<PlayerShell>(shell_)] {
                if (s)
                    s->closeRequested();
            }, Qt::QueuedConnection);
        return false;
    }

private:
    // Returns 0 when there is no connection or no reply; the reply is freed with free, as xcb
    // requires.
    static xcb_atom_t atom(xcb_connection_t* c, const char* name)
    {
        if (!c)
            return 0;
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : 0;
        std::free(reply);
        return a;
    }
    PlayerShell* shell_;
    xcb_atom_t protocols_ = 0, deleteWindow_ = 0;
};

PlayerShell::PlayerShell(PlayerServices services, QObject* parent)
    : QObject(parent), services_(services), menus_(this, [this](int id) { command(id); }),
      open_(*this, services.registry, services.prompter, services.files), languages_(services.registry)
{
    // The default runs each dialog with exec; every dialog the shell shows goes through runDialog.
    runDialog = [](QDialog& d) { return d.exec(); };
    languages_.setFolder(QCoreApplication::applicationDirPath());
    // The timer drives the mouse stepper's timed events and the movie-info refreshes every 100 ms.
    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, &PlayerShell::timerStep);
}

PlayerShell::~PlayerShell()
{
    // The application-wide filters are removed first, so neither sees events while the controller
    // and windows go away.
    if (closeFilter_ && qApp)
        qApp->removeNativeEventFilter(closeFilter_.get());
    if (paintWatch_ && qApp)
        qApp->removeEventFilter(paintWatch_.get());
    teardown();
    // No events of windows half destroyed reach the filter.
    for (QObject* watched : {static_cast<QObject*>(main_.data()), static_cast<QObject*>(mainView_.data()),
                             static_cast<QObject*>(fullView_.data())})
        if (watched)
            watched->removeEventFilter(this);
    // These windows have no parent, so they are deleted here. A window already gone leaves its
    // QPointer null, and deleting null does nothing.
    delete info_.data();
    delete fullView_.data();
    delete main_.data();
}

bool PlayerShell::initInstance(bool openGL)
{
    // The program's own table is in use until start picks the stored language.
    setResourceModule(nullptr);
    auto* window = new QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                            Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                                            Qt::WindowCloseButtonHint);
    main_ = window;
    window->setObjectName(QStringLiteral("MYQUENTA"));
    window->setWindowTitle(programModule().string(IDS_TITLE));
    window->setWindowIcon(QIcon(QPixmap::fromImage(playerSkinImage(108))));
    window->setAcceptDrops(true);
    window->setMinimumSize(349, 149);
    auto* column = new QVBoxLayout(window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    menuBar_ = new QMenuBar(window);
    column->setMenuBar(menuBar_);
    mainView_ = new CCanvasView(window);
    mainView_->setMouseTracking(true);
    column->addWidget(mainView_, 1);
    window->move(0, 0);
    window->resize(500, 500);
    mainObject_ = window;
    mainViewObject_ = mainView_;
    window->installEventFilter(this);
    mainView_->installEventFilter(this);

    // The canvas on the main view is the controller's drawing target outside fullscreen.
    ctrl_ = std::make_unique<CPlayerCtrl>(new CCanvas(mainView_));
    // Streams open on a worker; the result comes back as a queued call, which Qt drops with
    // the shell (the controller stops posting before the shell goes).
    ctrl_->setPoster([this](std::function<void()> call) {
        sys::postQueued(this, std::move(call));
    });
    const QRect screen = screenGeometry(window);
    // The controller gets the screen size minus the menu bar's height as the space it may use.
    ctrl_->setScreenSize(screen.width(), screen.height() - menuBar_->sizeHint().height());

    // The clock of a new medium starts once its first picture has been painted on screen.
    paintWatch_ = std::make_unique<PaintWatch>([this](QObject* watched, QEvent* event) {
        // swapped is the event an OpenGL window sends after it has shown a picture.
        const bool swapped = event->type() == CGlVideoWindow::pictureShownEvent();
        if ((event->type() != QEvent::Paint && !swapped) || !watched->isWidgetType())
            return;
        // A paint of the video area, or a swap of the OpenGL window over it. The queued call runs
        // once Qt has sent the painted window to the X server; a round trip then waits until the
        // server has put it on the screen.
        auto* w = static_cast<QWidget*>(watched);
        QWidget* area = mainView_ && (w == mainView_ || mainView_->isAncestorOf(w)) ? mainView_.data()
                        : fullView_ && (w == fullView_ || fullView_->isAncestorOf(w)) ? fullView_.data()
                                                                                       : nullptr;
        if (!area || !w->isVisible())
            return;
        // Where an OpenGL window shows the picture, a paint of the area underneath is not it.
        const CGlVideoWindow* gl = CGlVideoWindow::in(area);
        if (!swapped && gl && gl->container()->isVisible())
            return;
        // The watch removes itself at the first paint that counts, so it fires once per medium;
        // the start watcher installs it again for the next one.
        qApp->removeEventFilter(paintWatch_.get());
        QMetaObject::invokeMethod(this, [this] {
            // Off screen (no X server) the interface is there without a connection.
            auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
            if (xcb_connection_t* c = x11 ? x11->connection() : nullptr)
                std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
            if (ctrl_)
                ctrl_->pictureShown();
        }, Qt::QueuedConnection);
    });
    ctrl_->setStartWatcher([this] {
        qApp->installEventFilter(paintWatch_.get());   // once: Qt moves it to the front
        // Forcing a paint of the view, and asking any OpenGL window to draw its newest picture,
        // makes sure an event arrives for the watch to see.
        if (mainView_)
            mainView_->update();
        for (QWidget* area : {static_cast<QWidget*>(mainView_.data()), static_cast<QWidget*>(fullView_.data())})
            if (CGlVideoWindow* gl = CGlVideoWindow::in(area))
                gl->drawNewest();
    });

    ctrl_->setSkin(loadPlayerSkin());
    // The picture is converted to RGB32 so that its bits are 32-bit pixels, as the pointer cast
    // assumes.
    const QImage audioOnly = playerSkinImage(179).convertToFormat(QImage::Format_RGB32);
    ctrl_->setAudioOnlyPicture(audioOnly.width(), audioOnly.height(),
                               reinterpret_cast<const uint32_t*>(audioOnly.constBits()));
    // Each view's resize triggers a layout only while that view is the one in use.
    connect(mainView_, &CCanvasView::clientResized, this, [this] {
        if (ctrl_ && !ctrl_->isFullscreen())
            ctrl_->layout();
    });

    // The fullscreen window lives for the whole run and is only shown or hidden. Without a
    // window manager, showFullScreen would leave it small: it gets the screen's geometry.
    fullView_ = new CCanvasView(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    fullView_->setObjectName(QStringLiteral("QuentaFWin"));
    fullView_->setWindowTitle(programModule().string(IDS_TITLE));
    fullView_->setMouseTracking(true);
    // The window is placed over the screen that holds the main window.
    fullView_->setGeometry(screen);
    fullObject_ = fullView_;
    fullView_->installEventFilter(this);
    connect(fullView_, &CCanvasView::clientResized, this, [this] {
        if (ctrl_ && ctrl_->isFullscreen())
            ctrl_->layout();
    });

    // Both windows may show the picture through OpenGL later: made ready now, they keep their
    // first X window instead of being made anew when the first picture comes.
    if (openGL) {
        CDDrawRenderer::prepareWindow(window);
        CDDrawRenderer::prepareWindow(fullView_);
    }
    menus_.setWindows(window, menuBar_, fullView_);
    rebuildMenus();
    // The native interface exists only on X11, so the close filter is installed only there.
    if (auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>()) {
        closeFilter_ = std::make_unique<CloseRequestFilter>(this, x11->connection());
        qApp->installNativeEventFilter(closeFilter_.get());
    }
    // Once the menus exist the window is shown, laid out and given its menu checks. Then the
    // controller and timer start, and the recent list is loaded into the menus.
    window->show();
    ctrl_->layout();
    updateMenuChecks();
    ctrl_->start();
    timer_.start();
    mruInit();
    return true;
}

void PlayerShell::start(const QStringList& args)
{
    runCommandLine(args);
    // A box shown for the command line's medium can let the user close the window; after that
    // teardown, nothing more is set up.
    if (tornDown_)
        return;   // closed while the command line's medium was refused
    scanLanguages();
    // Without a language list the program's own table stays. Otherwise the stored index is used,
    // which is 0 when nothing matching was kept.
    if (languages().empty())
        setResourceModule(nullptr);
    else
        setLanguage(loadLanguage());
}

// ---- menus ------------------------------------------------------------------------------

void PlayerShell::rebuildMenus()
{
    if (!menuBar_)
        return;
    // Another language's menu bar may be taller: the picture keeps its client area.
    const bool shown = main_ && main_->isVisible() && mainView_;
    // The view's size is saved so that a menu bar of another height does not change the picture
    // area; after the layout the view is resized back to it.
    const QSize client = shown ? mainView_->size() : QSize();
    menus_.build();
    // The list in memory, not the registry's: names opened in this run stay.
    menus_.showRecent(open_.recent());
    updateMenuChecks();
    if (shown && main_->layout()) {
        main_->layout()->activate();
        if (mainView_->size() != client)
            mainView_->resizeClient(client.width(), client.height());
    }
}

void PlayerShell::updateMenuChecks()
{
    if (!ctrl_)
        return;
    const CPlayerCtrl::MenuState state = ctrl_->menuState();
    menus_.setCheck(IDM_FULLSCREEN, ctrl_->isFullscreen());
    menus_.setCheck(IDM_REPEAT, state.repeat);
    menus_.setCheck(IDM_DIRECTX, state.directX);
    updatePostfilterChecks(state.postFilter);
    // Reached through their ids only.
    for (int hidden : {IDM_SAVESTREAM, IDM_BACKGROUND})
        menus_.hideOutsidePopup(hidden);
    menus_.showLanguages(languages(), currentLanguage());
}

void PlayerShell::updatePostfilterChecks(PostFilter mode)
{
    // A mode not in the table, such as a command-line number cast to PostFilter, leaves every
    // check as it was.
    if (std::ranges::none_of(kPostFilterItems, [mode](const PostFilterItem& item) { return item.mode == mode; }))
        return;
    for (const PostFilterItem& item : kPostFilterItems)
        menus_.setCheck(item.id, item.mode == mode);
}

// ---- languages ----------------------------------------------------------------------------

void PlayerShell::setLanguage(int index)
{
    // use refuses an index outside the list, and then the menus are not rebuilt.
    if (!languages_.use(index))
        return;
    rebuildMenus();
    // An open movie-info window gets its title and contents in the new language.
    if (info_) {
        info_->setWindowTitle(CResString(IDS_MOVIE_INFO).text());
        info_->redraw();
    }
}

// ---- commands -----------------------------------------------------------------------------

bool PlayerShell::command(int id)
{
    if (!ctrl_ || tornDown_)
        return false;
    // The id itself is passed to mruOpen as the 1-based position in the recent list.
    if (id >= IDM_MRU_FIRST && id <= open_.recent().count()) {
        mruOpen(id);
        return true;
    }
    // Language ids are consecutive from IDM_LANGUAGE_FIRST, so the offset is the index into the
    // list.
    if (id >= IDM_LANGUAGE_FIRST && id < IDM_LANGUAGE_FIRST + static_cast<int>(languages().size())) {
        setLanguage(id - IDM_LANGUAGE_FIRST);
        return true;
    }
    switch (id) {
    case IDM_OPEN: openFileDialog(QString()); return true;
    case IDM_OPENURL: openUrlDialog(); return true;
    case IDM_BACKGROUND: loadBackgroundImage(); return true;
    case IDM_MOVIEINFO: showMovieInfo(); return true;
    // Exit only tears down; the windows themselves are not closed here.
    case IDM_EXIT: teardown(); return true;
    case IDM_ZOOM25: setZoom(25); return true;
    case IDM_ZOOM50: setZoom(50); return true;
    case IDM_ZOOM100: setZoom(100); return true;
    case IDM_ZOOM200: setZoom(200); return true;
    case IDM_ZOOM400: setZoom(400); return true;
    // The fullscreen item is zoom 0, which setZoom toggles.
    case IDM_FULLSCREEN: setZoom(0); return true;
    case IDM_REPEAT:
        // The check mark follows the state the toggle returns.
        menus_.setCheck(IDM_REPEAT, ctrl_->toggleRepeat());
        return true;
    case IDM_DIRECTX:
        menus_.setCheck(IDM_DIRECTX, ctrl_->toggleDirectX());
        return true;
    case IDM_PF_AUTO: case IDM_PF_DEBLOCK: case IDM_PF_DERING: case IDM_PF_BOTH: case IDM_PF_NONE:
        // The controller gets the chosen mode, and the checks then move to that item.
        for (const PostFilterItem& item : kPostFilterItems)
            if (item.id == id) {
                ctrl_->setPostFilter(item.mode);
                updatePostfilterChecks(item.mode);
            }
        return true;
    case IDM_NETOPTIONS: {
        const CPlayerCtrl::NetSettings now = ctrl_->netSettings();
        // The dialog works in whole seconds, with integer division: 2500 ms shows as 2 and comes
        // back as 2000 ms if the dialog is accepted.
        netOptions_.bufferSeconds = now.bufferMs / 1000;
        netOptions_.timeoutSeconds = now.timeoutMs / 1000;
        netOptions_.udpPort = now.udpPort;
        // Cancelling leaves the controller's settings unchanged.
        if (!netOptionsDialog())
            return true;
        ctrl_->setNetSettings({netOptions_.bufferSeconds * 1000, netOptions_.timeoutSeconds * 1000, netOptions_.udpPort});
        return true;
    }
    case IDM_SAVESTREAM: {
        using D = CSaveStreamDlg;
        D& d = saveStream_;
        const CPlayerCtrl::SaveFiles now = ctrl_->saveFiles();
        const QString video = QString::fromStdString(now.videoES);
        const QString audio = QString::fromStdString(now.audioES);
        // The video and audio flags follow whether the controller has a path for them. The YUV
        // flag keeps its value from the last dialog, and only its path is refreshed. The PCM path
        // is never read back from the controller.
        d.flags[D::SaveVideoES] = !video.isEmpty();
        d.flags[D::SaveAudioES] = !audio.isEmpty();
        if (d.flags[D::SaveVideoES])
            d.paths[D::VideoES] = video;
        if (d.flags[D::SaveAudioES])
            d.paths[D::AudioES] = audio;
        if (d.flags[D::SaveYuv])
            d.paths[D::Yuv] = QString::fromStdString(now.yuv);
        d.flags[D::FrameFile] = now.separateYuvFiles;
        if (!saveStreamDialog())
            return true;
        // A file not chosen is not saved.
        auto chosen = [&d](D::Flag flag, D::Row path) { return d.flags[flag] ? d.paths[path].toStdString() : std::string(); };
        CPlayerCtrl::SaveFiles files;
        files.videoES = chosen(D::SaveVideoES, D::VideoES);
        files.audioES = chosen(D::SaveAudioES, D::AudioES);
        files.yuv = chosen(D::SaveYuv, D::Yuv);
        files.pcm = chosen(D::SavePcm, D::Pcm);
        // The separate-files flag goes through whatever the YUV choice was.
        files.separateYuvFiles = d.flags[D::FrameFile];
        ctrl_->setSaveFiles(files);
        return true;
    }
    case IDM_ABOUT: showAbout(); return true;
    default: return false;
    }
}

void PlayerShell::setZoom(int percent)
{
    if (!ctrl_)
        return;
    // In fullscreen any zoom command, 0 included, first returns to the main window. A nonzero
    // percent is then applied there, so the fullscreen item switches fullscreen off.
    if (ctrl_->isFullscreen()) {
        ctrl_->setFullscreen(nullptr);
        fullView_->hide();
        main_->show();
        main_->activateWindow();
        menus_.setCheck(IDM_FULLSCREEN, false);
        if (percent != 0)
            ctrl_->zoom(percent);
        return;
    }
    if (percent != 0) {
        ctrl_->zoom(percent);
        return;
    }
    // The geometry is set anew each time, from the screen the main window is on now.
    fullView_->setGeometry(screenGeometry(main_));
    // Each entry into fullscreen hands the controller a new canvas; setFullscreen(nullptr) ends
    // fullscreen again.
    ctrl_->setFullscreen(new CCanvas(fullView_));
    fullView_->show();
    fullView_->raise();
    // Shortcuts reach only the active window.
    fullView_->activateWindow();
    // The main window is hidden only after the fullscreen window has been shown and activated.
    main_->hide();
    ctrl_->layout();
    menus_.setCheck(IDM_FULLSCREEN, true);
}

void PlayerShell::showAbout()
{
    const ResourceDialog* d = resourceModule().dialog(IDD_ABOUT);
    // Without an About dialog in the module, nothing is shown.
    if (!d)
        return;
    QDialog dialog(dialogOwner());
    dialog.setObjectName(QStringLiteral("about"));
    dialog.setWindowTitle(d->title);
    auto* column = new QVBoxLayout(&dialog);
    auto* icon = new QLabel(&dialog);
    icon->setPixmap(QPixmap::fromImage(playerSkinImage(108)));
    column->addWidget(icon);
    for (const auto& [id, text] : d->texts) {
        if (id == IDOK)
            continue;
        column->addWidget(new QLabel(text, &dialog));
    }
    auto* ok = new QPushButton(d->texts.count(IDOK) ? d->texts.at(IDOK) : QStringLiteral("OK"), &dialog);
    connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    column->addWidget(ok);
    runDialog(dialog);
}

QWidget* PlayerShell::dialogOwner() const
{
    // Dialogs belong to whichever window is visible, so in fullscreen they open over the
    // fullscreen window.
    if (ctrl_ && ctrl_->isFullscreen())
        return fullView_;
    return main_;
}

// ---- settings and information windows ------------------------------------------------------

bool PlayerShell::yuvSettingsDialog() { return yuvSettings_.doModal(dialogOwner(), runDialog); }

bool PlayerShell::netOptionsDialog() { return netOptions_.doModal(dialogOwner(), services_.prompter, runDialog); }

bool PlayerShell::saveStreamDialog() { return saveStream_.doModal(dialogOwner(), services_.files, runDialog); }

void PlayerShell::showMovieInfo()
{
    // Only one movie-info window exists at a time; asking again while it is open does nothing.
    if (info_)
        return;
    info_ = new MovieInfoWindow();
    // At the top of the screen beside the main window (right of it, else left of it), whole on
    // the screen: where no window manager places it, it would cover the video.
    if (main_) {
        const QRect screen = screenGeometry(main_);
        const QRect beside = main_->frameGeometry();
        const int width = info_->frameGeometry().width();
        // Example: screen 0..1919, main frame 0..499, info width 300 gives x = 500. With the main
        // frame at 1700..1919, x = 1920 does not fit, and 1700 - 300 = 1400 lies on the screen, so
        // x becomes 1400. If neither side fits, the window is aligned to the screen's right edge.
        int x = beside.right() + 1;
        if (x + width > screen.right() + 1)
            x = beside.left() - width >= screen.left() ? beside.left() - width : screen.right() + 1 - width;
        info_->move(std::max(x, screen.left()), screen.top());
    }
    info_->show();
    refreshMovieInfo();
}

MovieInfoWindow* PlayerShell::movieInfoWindow() const { return info_; }

void PlayerShell::refreshMovieInfo()
{
    if (!info_ || !ctrl_)
        return;
    // The controller fills the values in first, and then the window draws them.
    ctrl_->fillMovieInfo(info_->info());
    info_->info().draw();
}

// ---- opening --------------------------------------------------------------------------------

void PlayerShell::showTitle(const QString& text)
{
    if (main_)
        main_->setWindowTitle(text);
}

QString PlayerShell::title() const { return main_ ? main_->windowTitle() : QString(); }

bool PlayerShell::isOpening() const { return ctrl_ && ctrl_->isOpening(); }

void PlayerShell::runCommandLine(const QStringList& args)
{
    if (!ctrl_ || args.isEmpty())
        return;
    const CommandLine line = parseCommandLine(args);
    if (line.postFilter)
        ctrl_->setPostFilter(static_cast<PostFilter>(*line.postFilter));
    if (line.directX)
        ctrl_->setDirectX(*line.directX);
    // The zoom follows the medium, which a stream only has once it is open.
    open_.openNamed(line.media, [this, zoom = line.zoom] {
        // zoom is 100 unless the command line gave one; "-zoom 0" starts in fullscreen.
        setZoom(zoom);
        updateMenuChecks();
    });
}

// ---- background -----------------------------------------------------------------------------

void PlayerShell::loadBackgroundImage()
{
    forms::FileChooser::Request request;
    request.mode = forms::FileChooser::Mode::Open;
    request.filters = {{QStringLiteral("Windows Bitmap (*.bmp)"), {QStringLiteral("*.bmp")}}};
    const auto chosen = services_.files.choose(request, dialogOwner());
    if (!chosen || chosen->files.isEmpty())
        return;
    backgroundPath_ = chosen->files.first();
    applyBackground();
    if (ctrl_)
        ctrl_->layout();
}

void PlayerShell::applyBackground()
{
    if (!ctrl_ || backgroundPath_.isEmpty())
        return;
    int w = 0, h = 0;
    // With no picture size yet, nothing is applied; the path stays, and opened applies it after
    // the next successful open.
    if (!ctrl_->pictureSize(w, h))
        return;
    const QImage loaded(backgroundPath_);
    if (loaded.isNull() || w <= 0 || h <= 0) {
        qCDebug(lcPlayer) << "background picture not loaded:" << backgroundPath_;
        return;
    }
    // The picture is stretched to the video's size, ignoring its aspect ratio, and stored as RGB32
    // so that each pixel is one uint32_t.
    QImage next = loaded.scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation).convertToFormat(QImage::Format_RGB32);
    ctrl_->setBackground(w, h, reinterpret_cast<const uint32_t*>(next.constBits()));
    // The engine draws from the new picture now; the old one may go.
    background_ = std::move(next);
}

// ---- input ----------------------------------------------------------------------------------

void PlayerShell::deliverMouse(const std::optional<MouseStepper::Event>& event)
{
    if (event && ctrl_)
        ctrl_->onMouse(event->x, event->y, event->kind);
}

void PlayerShell::mouseStep(int x, int y, unsigned keyState) { deliverMouse(mouse_.step(x, y, keyState)); }

void PlayerShell::timerStep()
{
    if (!ctrl_)
        return;
    // The stepper decides when the movie info is due for a refresh on the timer.
    if (mouse_.infoDue())
        refreshMovieInfo();
    deliverMouse(mouse_.timer());
}

bool PlayerShell::eventFilter(QObject* watched, QEvent* event)
{
    const bool isMain = watched == mainObject_;
    const bool isFull = watched == fullObject_;
    const bool isView = watched == mainViewObject_ || isFull;
    // Closing the fullscreen window is refused; setZoom(0) returns to the main window instead.
    if (isFull && event->type() == QEvent::Close) {
        // Only the main window ends the program; closing this one returns to the window.
        event->ignore();
        if (ctrl_ && ctrl_->isFullscreen())
            setZoom(0);
        return true;
    }
    if (isMain && event->type() == QEvent::Close) {
        // The main window's close tears down, but the event goes on so that the window still
        // closes.
        teardown();
        return false;
    }
    if (isMain && event->type() == QEvent::DragEnter) {
        auto* e = static_cast<QDragEnterEvent*>(event);
        // A drag is accepted only when it carries URLs; the event is consumed either way.
        if (e->mimeData()->hasUrls())
            e->acceptProposedAction();
        return true;
    }
    if (isMain && event->type() == QEvent::Drop) {
        auto* e = static_cast<QDropEvent*>(event);
        e->acceptProposedAction();
        dropFiles(e->mimeData()->urls());
        return true;
    }
    if (isFull && event->type() == QEvent::KeyPress) {
        // Escape leaves fullscreen. The key is not consumed, so shortcuts still see it.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && ctrl_ && ctrl_->isFullscreen())
            setZoom(0);
        return false;
    }
    if (!isView || !ctrl_)
        return false;
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        const QPoint p = e->position().toPoint();
        // Releasing the right button opens the popup menu at the cursor; the stepper never sees
        // that event.
        if (event->type() == QEvent::MouseButtonRelease && e->button() == Qt::RightButton) {
            if (QMenu* popup = menus_.popup())
                popup->popup(e->globalPosition().toPoint());
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress && e->button() == Qt::MiddleButton) {
            // A middle press is remembered by the stepper and sent straight to the controller.
            mouse_.remember(p.x(), p.y());
            ctrl_->onMiddleClick(p.x(), p.y());
            return true;
        }
        mouseStep(p.x(), p.y(), keyStateOf(e));
        return true;
    }
    default:
        return false;
    }
}

void PlayerShell::dropFiles(const QList<QUrl>& urls)
{
    // Only the first local file of a drop is opened; the rest are ignored.
    for (const QUrl& url : urls)
        if (url.isLocalFile()) {
            openMediaPath(url.toLocalFile());
            return;
        }
    qCDebug(lcPlayer) << "drop without a local file";
}

void PlayerShell::closeRequested()
{
    if (tornDown_)
        return;
    qCDebug(lcPlayer) << "close asked while a box is open: the boxes go first";
    // An open popup is closed first, before any modal box.
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    // Each box's own loop ends as it is dismissed; one that will not go is hidden.
    for (int i = 0; i < 16; ++i) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            break;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        if (QApplication::activeModalWidget() == modal)
            modal->hide();
    }
    // Closing the main window goes through eventFilter, which tears down.
    if (main_)
        main_->close();
}

void PlayerShell::teardown()
{
    // teardown runs once, whether Exit, a close or the destructor calls it first.
    if (tornDown_)
        return;
    tornDown_ = true;
    // The timer stops first, so timerStep cannot reach the controller. The controller stops before
    // it is destroyed, and only then is the background picture it drew from released.
    timer_.stop();
    if (ctrl_) {
        ctrl_->stop();
        ctrl_.reset();
    }
    background_ = QImage();
    // The recent list is written to the registry on every teardown.
    mruSave();
    if (fullView_)
        fullView_->hide();
    emit finished(0);
}

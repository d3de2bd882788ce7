#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "player/engine/PostFilter.h"
#include "player/media/CSpinLock.h"
#include "player/ui/CWidget.h"

class CBitmap;
class CButton;
class CCanvas;
class CMediaSource;
class CMovieInfo;
class CPlayerEngine;
class CSlider;

// Stands between the player's windows and the engine: the skinned control bar, the output
// window, the transport and the playback thread.
//
// Threads: the GUI thread calls everything except run(); the playback thread (started by
// start(), owned and joined here) runs run(). The spin lock guards the engine, its source,
// the playing flag's writes and all drawing through the canvases and widgets; it is not
// re-entrant, so the public operations take it themselves and never call each other while
// holding it (updateTime and updateButtons excepted: their caller holds it). playing_ and
// threadState_ are atomic because the loop reads them outside the lock. lock() may block for
// one engine tick. The controller frees itself only through its owner, after stop().
//
// Streams open in the background (openFileAsync, openUrlAsync, and Play after Stop): making and
// opening a network source may wait for the network time-out, so a worker thread does it with
// neither the GUI thread nor the lock. The worker touches only its PendingOpen: the request (a
// copy of everything the factory needs), its abort flag (atomic), and, under the PendingOpen's
// mutex, the made source until it is handed over. It hands it over through the poster (a queued
// call to the GUI thread); there, under the lock, the engine adopts it. A newer open, Stop and
// stop() give a pending open up: it is aborted (its RTSP waits and pre-buffering end early),
// its result is freed by the worker or, when already handed over, by the GUI thread, and its
// callback never runs. Every worker waits for the one before it, so an old stream has let go of
// its ports before a new one binds them. stop() waits (bounded) for the aborted workers; one
// still stuck (a host name that does not resolve) finishes detached on what it owns.
// pending_ and PendingOpen::owner are GUI-thread only.
//
// The engine's settings that the menus and dialogs read and change go through the methods
// below (CPlayerCtrlSettings.cpp), each taking the lock itself: the shell never takes it.
class CPlayerCtrl {
public:
    enum ButtonIndex { Play = 0, Stop = 1, StepForward = 2, StepBack = 3, ToStart = 4, ToEnd = 5 };
    enum ThreadState { Running = 0, StopRequested = 1, Finished = 2 };
    static constexpr int kSkinCount = 36;

    explicit CPlayerCtrl(CCanvas* mainCanvas);   // takes the canvas
    // With the engine reaching the outside world through the services given.
    CPlayerCtrl(CCanvas* mainCanvas, CPlayerEngine* engine);   // takes both
    ~CPlayerCtrl();
    CPlayerCtrl(const CPlayerCtrl&) = delete;
    CPlayerCtrl& operator=(const CPlayerCtrl&) = delete;

    // The 36 skin bitmaps in their fixed order; takes them all. No repaint.
    void setSkin(const std::array<CBitmap*, kSkinCount>& bitmaps);
    void layout();
    void zoom(int percent);
    int setFullscreen(CCanvas* canvas);   // takes the canvas; null returns to the window
    void setDirectX(int on);
    void setBackground(int width, int height, const uint32_t* pixels);

    // The engine's settings for the menus and dialogs. GUI thread; each takes the lock.
    struct MenuState {   // what the main window's check marks show
        bool repeat = false;
        bool directX = false;
        PostFilter postFilter = PostFilter::Automatic;
    };
    MenuState menuState() const;   // takes the lock
    bool toggleRepeat();    // takes the lock; the new setting
    bool toggleDirectX();   // takes the lock; the new setting, the renderer made for it
    void setPostFilter(PostFilter mode);   // takes the lock
    // The picture shown for media without video; the engine copies it. Takes the lock.
    void setAudioOnlyPicture(int width, int height, const uint32_t* pixels);
    struct NetSettings {   // take effect at the next open
        int bufferMs = 0, timeoutMs = 0, udpPort = 0;
    };
    NetSettings netSettings() const;   // takes the lock
    void setNetSettings(const NetSettings& settings);   // takes the lock
    struct SaveFiles {   // where received streams are saved; empty: not saved; next open
        std::string videoES, audioES, yuv, pcm;
        bool separateYuvFiles = false;
    };
    SaveFiles saveFiles() const;   // takes the lock
    void setSaveFiles(const SaveFiles& files);   // takes the lock
    void fillMovieInfo(CMovieInfo& info) const;   // from the engine's source; takes the lock
    // The source's picture size; false without a source. Takes the lock.
    bool pictureSize(int& width, int& height) const;
    int openFile(const char* name);
    int openUrl(const char* url);
    int openSource(CMediaSource* source);
    // Runs a function on the GUI thread later (a queued call); set once, before opening. Without
    // it the asynchronous opens below open at once.
    using Poster = std::function<void(std::function<void()>)>;
    void setPoster(Poster post) { post_ = std::move(post); }
    // Opens a stream in the background, anything else at once. The current medium closes at
    // once. done(result) runs on the GUI thread, at once or later; never for an open given up.
    using OpenDone = std::function<void(int ok)>;
    void openFileAsync(const char* name, OpenDone done);
    void openUrlAsync(const char* url, OpenDone done);
    bool isOpening() const { return pending_ != nullptr; }   // GUI thread
    // The first picture of each opened medium stays for its whole duration: with a watcher set,
    // the engine's clock waits after the open until pictureShown(); the watcher is called (GUI
    // thread, without the lock) each time it begins to wait, to look for the picture on screen.
    void setStartWatcher(std::function<void()> watcher);
    void pictureShown();   // GUI thread; takes the lock
    void updateTime();      // caller holds the lock
    void updateButtons();   // caller holds the lock
    void onMouse(int x, int y, int event);
    void onMiddleClick(int x, int y);

    // Starts the playback thread (once).
    void start();
    void run();    // the playback loop; playback thread only
    // Stops playing, ends the loop and joins the thread; idempotent.
    void stop();

    // What Play does with a remembered name after Stop: streams are connected again.
    enum class Reopen { None, Url, File };
    static Reopen reopenKind(const std::string& name);

    // Client sizes larger than this are cut to it (0 x 0: no bound). GUI thread.
    void setScreenSize(int width, int height);

    CSpinLock& lock() const { return lock_; }
    CPlayerEngine* engine() const { return engine_.get(); }   // under the lock
    CCanvas* mainCanvas() const { return mainCanvas_.get(); }
    CCanvas* fullscreenCanvas() const { return fullCanvas_.get(); }
    bool isFullscreen() const { return fullCanvas_ != nullptr; }
    bool isPlaying() const { return playing_.load(); }
    int threadState() const { return threadState_.load(); }
    CButton* button(int index) const { return buttons_[static_cast<size_t>(index)].get(); }
    CSlider* slider() const { return slider_.get(); }
    const std::string& mediaName() const { return mediaName_; }
    // The video area of the main window: left, top, width, height.
    void videoArea(int& x, int& y, int& width, int& height) const;

private:
    void videoAreaOf(int cw, int ch, int& x, int& y, int& w, int& h) const;
    enum class OpenKind { File, Url, Source };
    int openShared(OpenKind kind, const char* name, CMediaSource* source);
    // The part after the engine opened the medium: playing, buttons, zoom.
    int startPlaying(OpenKind kind, const std::string& name);
    struct PendingOpen;
    struct Workers;
    void openAsync(OpenKind kind, const char* name, OpenDone done);
    void finishOpen(const std::shared_ptr<PendingOpen>& pending);
    // Gives the pending open up (not under the lock: a handed-over source is freed here).
    void cancelPending();
    static void work(std::shared_ptr<PendingOpen> pending, std::shared_ptr<Workers> workers);
    void releasePlay();   // under the lock: Play pops up, playing stops
    void playThreadProc();

    std::string shownTime_;   // the time text on the bar now (under the lock); empty: none
    int left_ = 0, right_ = 0, top_ = 0, bottom_ = 0;
    std::atomic<int> playing_{0};
    std::atomic<int> threadState_{Finished};
    std::thread thread_;
    std::string mediaName_;   // empty: none remembered
    Poster post_;
    std::function<void()> startWatcher_;
    std::shared_ptr<PendingOpen> pending_;   // the open in the background, if any
    std::weak_ptr<PendingOpen> lastWorker_;  // the newest worker, whether given up or not
    std::shared_ptr<Workers> workers_;
    int screenWidth_ = 0, screenHeight_ = 0;

    // The parts, owned here and freed after everything above, in the reverse order of this list:
    // the engine first (it draws on the canvases), the widgets, the skin, the canvases, the lock.
    struct BitmapDeleter {
        void operator()(CBitmap* b) const;
    };
    mutable CSpinLock lock_;
    std::unique_ptr<CCanvas> mainCanvas_;
    std::unique_ptr<CCanvas> fullCanvas_;
    // Corners, then the top, bottom, left and right edges.
    std::array<std::unique_ptr<CBitmap, BitmapDeleter>, 8> frame_;
    CWidget bar_;
    std::unique_ptr<CSlider> slider_;
    std::array<std::unique_ptr<CButton>, 6> buttons_;
    std::unique_ptr<CPlayerEngine> engine_;
};

// True when the source has sound but no picture.
bool isAudioOnly(const CMediaSource* source);

#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

class CBitmap;
class CButton;
class CCanvas;
class CMediaSource;
class CPlayerEngine;
class CSlider;
class CSpinLock;
class CWidget;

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
    int openFile(const char* name);
    int openUrl(const char* url);
    int openSource(CMediaSource* source);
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

    CSpinLock& lock() const { return *lock_; }
    CPlayerEngine* engine() const { return engine_; }   // under the lock
    CCanvas* mainCanvas() const { return mainCanvas_; }
    CCanvas* fullscreenCanvas() const { return fullCanvas_; }
    bool isFullscreen() const { return fullCanvas_ != nullptr; }
    bool isPlaying() const { return playing_.load(); }
    int threadState() const { return threadState_.load(); }
    CButton* button(int index) const { return buttons_[static_cast<size_t>(index)]; }
    CSlider* slider() const { return slider_; }
    const std::string& mediaName() const { return mediaName_; }
    // The video area of the main window: left, top, width, height.
    void videoArea(int& x, int& y, int& width, int& height) const;

private:
    void videoAreaOf(int cw, int ch, int& x, int& y, int& w, int& h) const;
    enum class OpenKind { File, Url, Source };
    int openShared(OpenKind kind, const char* name, CMediaSource* source);
    void releasePlay();   // under the lock: Play pops up, playing stops
    void playThreadProc();

    CCanvas* mainCanvas_;
    CWidget* bar_ = nullptr;
    CCanvas* fullCanvas_ = nullptr;
    // Corners, then the top, bottom, left and right edges.
    std::array<CBitmap*, 8> frame_{};
    std::array<CButton*, 6> buttons_{};
    CSlider* slider_ = nullptr;
    int left_ = 0, right_ = 0, top_ = 0, bottom_ = 0;
    CPlayerEngine* engine_ = nullptr;
    std::atomic<int> playing_{0};
    CSpinLock* lock_ = nullptr;
    std::atomic<int> threadState_{Finished};
    std::thread thread_;
    std::string mediaName_;   // empty: none remembered
    int screenWidth_ = 0, screenHeight_ = 0;
};

// True when the source has sound but no picture.
bool isAudioOnly(const CMediaSource* source);

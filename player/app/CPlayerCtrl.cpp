/*
 * Drives a player engine from a skinned control bar. Frame bitmaps, buttons and a slider are laid
 * out around the video area, mouse events become engine commands, and a thread ticks the engine
 * about every millisecond while playing. lock_, a spin lock, guards the engine and the bar between
 * the GUI thread and that thread. Calls that may lay the window out again, such as a resize or
 * layout(), run outside it. Opens of network media run on detached worker threads, one after
 * another. Each worker hands its result over under its own mutex and posts finishOpen to the GUI
 * thread, which adopts only the open still pending.
 */
#include "player/app/CPlayerCtrl.h"

#include "platform/log/Log.h"
#include "platform/rtsp/OpenAbort.h"
#include "player/engine/CPlayerEngine.h"
#include "player/media/CMediaSource.h"
#include "player/media/CSpinLock.h"
#include "player/render/CVideoRenderer.h"
#include "player/ui/CBitmap.h"
#include "player/ui/CButton.h"
#include "player/ui/CCanvas.h"
#include "player/ui/CSlider.h"
#include "player/ui/CWidget.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <utility>

namespace {

// A missing bitmap counts as 0 by 0, so a skin without some frame pieces lays out with no border
// on those sides.
void sizeOf(const CBitmap* b, int& w, int& h)
{
    w = h = 0;
    if (b)
        b->getSize(w, h);
}
int widthOf(const CBitmap* b) { int w, h; sizeOf(b, w, h); return w; }
int heightOf(const CBitmap* b) { int w, h; sizeOf(b, w, h); return h; }

// Compares the text from the last '.' with ext, case-sensitively. "a.sdp" matches ".sdp", while
// "a.SDP" and "a.sdp.bak" do not.
bool endsWithExactly(const std::string& name, const char* ext)
{
    const auto dot = name.rfind('.');
    return dot != std::string::npos && name.compare(dot, std::string::npos, ext) == 0;
}

// The order in which frame_ keeps the frame bitmaps.
enum Frame { TopLeft = 0, TopRight, BottomLeft, BottomRight, TopEdge, BottomEdge, LeftEdge, RightEdge };

// The engine as the program runs it: it hands the engine the real renderers.
CPlayerEngine* makeEngine()
{
    CPlayerEngine::Services services;
    services.renderers = &CVideoRenderer::createInstance;
    return new CPlayerEngine(std::move(services));
}

} // namespace

bool isAudioOnly(const CMediaSource* source)
{
    return source && source->hasVideo == 0 && source->hasAudio != 0;
}

void CPlayerCtrl::BitmapDeleter::operator()(CBitmap* b) const
{
    CBitmap::destroy(b);
}

CPlayerCtrl::CPlayerCtrl(CCanvas* mainCanvas) : CPlayerCtrl(mainCanvas, makeEngine()) {}

// The Play button latches and the other buttons are push buttons. Each is a child of bar_, and
// bar_ starts at the canvas's client size.
CPlayerCtrl::CPlayerCtrl(CCanvas* mainCanvas, CPlayerEngine* engine)
    : mainCanvas_(mainCanvas), bar_(mainCanvas), engine_(engine)
{
    for (size_t i = 0; i < buttons_.size(); ++i) {
        buttons_[i] = std::make_unique<CButton>(mainCanvas);
        buttons_[i]->setMode(i == Play ? CButton::Latching : CButton::Push);
        bar_.addChild(buttons_[i].get());
    }
    slider_ = std::make_unique<CSlider>(mainCanvas);
    bar_.addChild(slider_.get());
    int cw = 0, ch = 0;
    mainCanvas_->getClientSize(cw, ch);
    bar_.setSize(cw, ch);
    bar_.setBackColor(CColor(0, 0, 0));
    bar_.setForeColor(CColor(255, 255, 255));
}

CPlayerCtrl::~CPlayerCtrl()
{
    // The thread goes before anything it touches; the parts go after it, in the reverse order
    // of their declaration.
    stop();
}

// The frame bitmaps go into frame_, which takes them over and destroys them through BitmapDeleter
// when replaced. Button k takes the four bitmaps starting at 8 + 4k, so button 1 takes 12 to 15,
// and the slider takes 32 to 35.
void CPlayerCtrl::setSkin(const std::array<CBitmap*, kSkinCount>& b)
{
    std::lock_guard<CSpinLock> guard(lock_);
    // Arguments: four corners, then left, right, top and bottom edges; kept as corners, top,
    // bottom, left, right.
    CBitmap* const frame[8] = {b[0], b[1], b[2], b[3], b[6], b[7], b[4], b[5]};
    for (size_t i = 0; i < frame_.size(); ++i)
        frame_[i].reset(frame[i]);
    for (size_t k = 0; k < buttons_.size(); ++k)
        buttons_[k]->setBitmaps(b[8 + 4 * k], b[9 + 4 * k], b[10 + 4 * k], b[11 + 4 * k]);
    slider_->setBitmaps(b[32], b[33], b[34], b[35]);
}

void CPlayerCtrl::setScreenSize(int width, int height)
{
    screenWidth_ = std::max(0, width);
    screenHeight_ = std::max(0, height);
}

// The frame widths come from the last layout(). On a canvas narrower than left_ + right_, w comes
// out negative.
void CPlayerCtrl::videoAreaOf(int cw, int ch, int& x, int& y, int& w, int& h) const
{
    x = left_;
    y = top_;
    w = cw - left_ - right_;
    h = ch - top_ - bottom_;
}

void CPlayerCtrl::videoArea(int& x, int& y, int& w, int& h) const
{
    int cw = 0, ch = 0;
    mainCanvas_->getClientSize(cw, ch);
    videoAreaOf(cw, ch, x, y, w, h);
}

// In full screen, the whole canvas is blacked out and handed to the engine. Otherwise the border
// sizes come from the bitmaps: top from the top-left corner, bottom from the bottom-right corner,
// and the sides from their edges. The video area inside them is cleared and given to the engine
// before the frame, buttons, slider and time are drawn around it.
void CPlayerCtrl::layout()
{
    std::lock_guard<CSpinLock> guard(lock_);
    if (fullCanvas_) {
        int w = 0, h = 0;
        fullCanvas_->getClientSize(w, h);
        fullCanvas_->setForeColor(CColor(0, 0, 0));
        fullCanvas_->setBackColor(CColor(0, 0, 0));
        fullCanvas_->drawRect(CRect{0, 0, w, h});
        engine_->setWindow(fullCanvas_.get(), 0, 0, w, h);
        engine_->present();
        return;
    }
    int cw = 0, ch = 0;
    mainCanvas_->getClientSize(cw, ch);
    bar_.setSize(cw, ch);
    top_ = heightOf(frame_[TopLeft].get());
    bottom_ = heightOf(frame_[BottomRight].get());
    right_ = widthOf(frame_[RightEdge].get());
    left_ = widthOf(frame_[LeftEdge].get());

    bar_.setForeColor(CColor(0, 0, 0));
    bar_.setBackColor(CColor(0, 0, 0));
    int vx, vy, vw, vh;
    videoAreaOf(cw, ch, vx, vy, vw, vh);
    bar_.drawRect(CRect{vx, vy, vw, vh});
    engine_->setWindow(mainCanvas_.get(), vx, vy, vw, vh);
    engine_->present();

    int tlw, tlh, trw, trh, blw, blh, brw, brh;
    sizeOf(frame_[TopLeft].get(), tlw, tlh);
    sizeOf(frame_[TopRight].get(), trw, trh);
    sizeOf(frame_[BottomLeft].get(), blw, blh);
    sizeOf(frame_[BottomRight].get(), brw, brh);
    bar_.drawBitmap(CRect{0, 0, tlw, tlh}, frame_[TopLeft].get());
    bar_.drawBitmap(CRect{cw - trw, 0, trw, trh}, frame_[TopRight].get());
    bar_.drawBitmap(CRect{0, ch - blh, blw, blh}, frame_[BottomLeft].get());
    bar_.drawBitmap(CRect{cw - brw, ch - brh, brw, brh}, frame_[BottomRight].get());
    const int beh = heightOf(frame_[BottomEdge].get());
    bar_.drawBitmap(CRect{blw, ch - beh, cw - brw - blw, beh}, frame_[BottomEdge].get());
    bar_.drawBitmap(CRect{cw - right_, top_, right_, ch - top_ - bottom_}, frame_[RightEdge].get());
    bar_.drawBitmap(CRect{0, top_, left_, ch - top_ - bottom_}, frame_[LeftEdge].get());
    bar_.drawBitmap(CRect{tlw, 0, cw - trw - tlw, heightOf(frame_[TopEdge].get())}, frame_[TopEdge].get());

    // Each button sits at its own width times c from the bottom-left corner. With 20-pixel
    // buttons, Stop lands 21 pixels in and ToStart 46. All sit 13 pixels above the bottom.
    struct Place { int index; double c; };
    static constexpr Place places[] = {{Play, 0.0},      {Stop, 1.05},    {ToStart, 2.3},
                                       {ToEnd, 3.35},    {StepBack, 4.6}, {StepForward, 5.65}};
    int lastHeight = 0;
    for (const Place& p : places) {
        CButton* b = buttons_[static_cast<size_t>(p.index)].get();
        int bw = 0, bh = 0;
        b->getSize(bw, bh);
        b->move(blw + static_cast<int>(p.c * bw), ch - bh - 13);
        b->paint();
        lastHeight = bh;
    }
    // The slider goes 32 pixels above the height of the last placed button and is 74 pixels
    // shorter than the space between the bottom corners.
    slider_->move(blw + 4, ch - lastHeight - 32);
    slider_->setSize(cw - brw - blw - 74, 15);
    slider_->paint();
    shownTime_.clear();   // the bar was drawn anew: so is the time
    updateTime();
}

// Moves the slider knob to position over duration and draws the time as hours, minutes, seconds
// and frames. It runs from the play thread and under lock_ from the GUI calls shown here.
void CPlayerCtrl::updateTime()
{
    const CMediaSource* source = engine_->getSource();
    const int position = engine_->getCurrentPosition();
    if (source) {
        // A medium without a known length keeps the knob at the start.
        const double p = source->duration > 0 ? static_cast<double>(position) / source->duration : 0.0;
        if (p != slider_->getPos())
            slider_->setPos(p);
    }
    int hours = 0, minutes = 0, seconds = 0, frames = 0;
    // Without an engine timecode, the time is derived from milliseconds: 3725000 gives 1 hour, 62
    // - 60 = 2 minutes and 5 seconds, shown as "01:02:05:00".
    if (!engine_->getTimecode(&hours, &minutes, &seconds, &frames)) {
        const int s = position / 1000;
        hours = s / 3600;
        minutes = s / 60 - hours * 60;
        seconds = s % 60;
        frames = 0;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.2d:%.2d:%.2d:%.2d", hours, minutes, seconds, frames);
    // Called about every millisecond while playing: the text is drawn only when it changes.
    if (shownTime_ == text)
        return;
    shownTime_ = text;
    int bw = 0, bh = 0;
    bar_.getSize(bw, bh);
    bar_.setForeColor(CColor(200, 220, 240));
    bar_.setBackColor(CColor(64, 80, 100));
    bar_.drawText(bw - 100, bh - 35, text, false);
    bar_.setForeColor(CColor(0, 0, 0));
    bar_.setBackColor(CColor(0, 0, 0));
}

// Sizes the window for the picture at percent of its display size, or of the current video area
// when there is no source. A negative percent means 100. The window is at least 350 pixels wide
// and is clamped to a known screen size. A 176-pixel picture at 100% with a 20-pixel frame needs
// 196, so the video width becomes 330. At 200% it needs 372, so 352 is kept.
void CPlayerCtrl::zoom(int percent)
{
    if (percent < 0)
        percent = 100;
    int videoW = 0, videoH = 0;
    {
        std::lock_guard<CSpinLock> guard(lock_);
        if (const CMediaSource* source = engine_->getSource()) {
            videoW = static_cast<int>(static_cast<long long>(source->displayWidth) * percent / 100);
            videoH = static_cast<int>(static_cast<long long>(source->displayHeight) * percent / 100);
        } else {
            int x, y, w, h;
            videoArea(x, y, w, h);
            videoW = static_cast<int>(static_cast<long long>(std::max(0, w)) * percent / 100);
            videoH = static_cast<int>(static_cast<long long>(std::max(0, h)) * percent / 100);
        }
    }
    if (left_ + right_ + videoW < 350)
        videoW = 350 - left_ - right_;
    int cw = left_ + right_ + videoW;
    int ch = top_ + bottom_ + videoH;
    if (screenWidth_ > 0 && cw > screenWidth_)
        cw = std::max(350, screenWidth_);
    if (screenHeight_ > 0 && ch > screenHeight_)
        ch = screenHeight_;
    // The resize may lay the window out at once, which takes the lock.
    mainCanvas_->setClientSize(cw, ch);
}

// Takes over canvas as the full-screen surface, or returns to the main window for null, and always
// returns 1. The old full-screen canvas is destroyed only after the lock is released and the
// engine has been given the new surface.
int CPlayerCtrl::setFullscreen(CCanvas* canvas)
{
    std::unique_ptr<CCanvas> previous;
    {
        std::lock_guard<CSpinLock> guard(lock_);
        previous = std::exchange(fullCanvas_, std::unique_ptr<CCanvas>(canvas));
        if (fullCanvas_) {
            int w = 0, h = 0;
            fullCanvas_->getClientSize(w, h);
            engine_->setWindow(fullCanvas_.get(), 0, 0, w, h);
        } else {
            int vx, vy, vw, vh;
            videoArea(vx, vy, vw, vh);
            bar_.setForeColor(CColor(0, 0, 0));
            bar_.setBackColor(CColor(0, 0, 0));
            bar_.drawRect(CRect{vx, vy, vw, vh});
            engine_->setWindow(mainCanvas_.get(), vx, vy, vw, vh);
            engine_->present();
        }
    }
    // Only now that the engine draws elsewhere.
    previous.reset();
    return 1;
}

void CPlayerCtrl::setDirectX(int on)
{
    std::lock_guard<CSpinLock> guard(lock_);
    engine_->setDirectX(on);
}

void CPlayerCtrl::setBackground(int width, int height, const uint32_t* pixels)
{
    std::lock_guard<CSpinLock> guard(lock_);
    engine_->setBackground(width, height, reinterpret_cast<const uint8_t*>(pixels));
}

// One open in the background; see the header for who touches what.
struct CPlayerCtrl::PendingOpen {
    // Set before the worker starts; the worker reads them.
    CPlayerEngine::SourceRequest request;
    Poster post;
    std::shared_ptr<PendingOpen> previous;   // the worker waits for it to finish
    // Set when the open is given up. The worker checks it before making the source and runs the
    // make under a netabort::Scope on it.
    std::atomic<bool> abort{false};
    // Under mutex.
    std::mutex mutex;
    std::condition_variable finishedChanged;
    bool finished = false;
    bool discard = false;
    // Moved out either by finishOpen or by cancelPending, whichever takes the mutex first after
    // the worker stored it.
    CPlayerEngine::MadeSource result;   // handed over, waiting for the GUI thread
    // GUI thread only.
    CPlayerCtrl* owner = nullptr;
    OpenKind kind = OpenKind::Url;
    std::string name;
    OpenDone done;
};

// The running workers, so that stop() can wait for them; outlives the controller when one does.
struct CPlayerCtrl::Workers {
    std::mutex mutex;
    std::condition_variable changed;
    // Counted up before a worker thread starts and down when it ends. stop() waits for it to reach
    // 0.
    int running = 0;
};

// Drops any background open first, so a late result cannot replace this medium. The name is
// copied, so null becomes "" and the caller's buffer is not needed afterwards.
int CPlayerCtrl::openShared(OpenKind kind, const char* name, CMediaSource* source)
{
    cancelPending();
    const std::string copy = name ? name : "";
    bool ok = false;
    {
        std::lock_guard<CSpinLock> guard(lock_);
        engine_->setBackground(0, 0, nullptr);
        mediaName_.clear();
        switch (kind) {
        case OpenKind::File: ok = engine_->openFile(copy.c_str()); break;
        case OpenKind::Url: ok = engine_->openUrl(copy.c_str()); break;
        case OpenKind::Source: ok = engine_->openSource(source); break;
        }
    }
    if (!ok) {
        qCDebug(lcPlayer) << "engine refused to open" << copy.c_str();
        return 0;
    }
    return startPlaying(kind, copy);
}

// zoom() takes the lock itself, so it runs between the two locked blocks. Only file and URL names
// are kept in mediaName_, because those are what Play can reopen after Stop. The start watcher is
// called outside the lock, and only when the engine holds the start.
int CPlayerCtrl::startPlaying(OpenKind kind, const std::string& name)
{
    {
        std::lock_guard<CSpinLock> guard(lock_);
        slider_->setPos(0.0);
    }
    zoom(100);
    bool held = false;
    {
        std::lock_guard<CSpinLock> guard(lock_);
        playing_ = 1;
        engine_->play();
        held = engine_->isStartHeld();
        updateTime();
        updateButtons();
    }
    if (kind != OpenKind::Source)
        mediaName_ = name;
    if (held && startWatcher_)
        startWatcher_();
    return 1;
}

void CPlayerCtrl::setStartWatcher(std::function<void()> watcher)
{
    startWatcher_ = std::move(watcher);
    std::lock_guard<CSpinLock> guard(lock_);
    // The engine holds the start for the watcher only while a watcher is set.
    engine_->setStartGate(startWatcher_ != nullptr);
}

void CPlayerCtrl::pictureShown()
{
    std::lock_guard<CSpinLock> guard(lock_);
    engine_->pictureShown();
}

void CPlayerCtrl::openFileAsync(const char* name, OpenDone done) { openAsync(OpenKind::File, name, std::move(done)); }
void CPlayerCtrl::openUrlAsync(const char* url, OpenDone done) { openAsync(OpenKind::Url, url, std::move(done)); }

void CPlayerCtrl::openAsync(OpenKind kind, const char* name, OpenDone done)
{
    // Only URLs, and files whose name the source calls network, are opened on a worker, and only
    // when a poster exists. Everything else opens at once, and done is called before return.
    const bool slow = kind == OpenKind::Url || (name && CMediaSource::isNetworkName(nullptr, name));
    if (!post_ || !slow) {
        const int ok = openShared(kind, name, nullptr);
        if (done)
            done(ok);
        return;
    }
    cancelPending();
    auto pending = std::make_shared<PendingOpen>();
    pending->kind = kind;
    pending->name = name ? name : "";
    pending->done = std::move(done);
    pending->post = post_;
    bool ok = false;
    {
        std::lock_guard<CSpinLock> guard(lock_);
        // The request is built on the GUI thread under the lock, and only its make() runs on the
        // worker. The old medium is closed right after, as an immediate open would close it.
        ok = kind == OpenKind::Url ? engine_->requestUrl(name, pending->request)
                                   : engine_->requestFile(name, pending->request);
        if (ok) {
            // As an open at once would: the old medium goes now (it may hold the new one's ports).
            engine_->setBackground(0, 0, nullptr);
            mediaName_.clear();
            if (playing_)
                releasePlay();
            engine_->close();
            updateButtons();
        }
    }
    if (!ok) {
        qCDebug(lcPlayer) << "engine refused to open" << pending->name.c_str();
        if (pending->done)
            pending->done(0);
        return;
    }
    // The counter goes up before the thread exists. A failing thread start takes it back down, so
    // stop() never waits for a thread that never ran.
    if (!workers_)
        workers_ = std::make_shared<Workers>();
    {
        std::lock_guard<std::mutex> guard(workers_->mutex);
        ++workers_->running;
    }
    pending->owner = this;
    // Chains this worker behind the last one started, even one already given up, so opens to the
    // same server never overlap.
    pending->previous = lastWorker_.lock();
    try {
        std::thread(&CPlayerCtrl::work, pending, workers_).detach();
    } catch (const std::system_error& e) {
        qCWarning(lcPlayer) << "no thread to open" << pending->name.c_str() << e.what();
        {
            std::lock_guard<std::mutex> guard(workers_->mutex);
            --workers_->running;
        }
        if (pending->done)
            pending->done(0);
        return;
    }
    lastWorker_ = pending;
    pending_ = pending;
}

// Runs on its own thread and holds the pending open and the counter by shared pointer, so both
// outlive the controller if need be. It waits for the previous worker's finished flag, then makes
// the source unless already given up.
void CPlayerCtrl::work(std::shared_ptr<PendingOpen> p, std::shared_ptr<Workers> workers)
{
    if (std::shared_ptr<PendingOpen> previous = std::move(p->previous)) {
        std::unique_lock<std::mutex> guard(previous->mutex);
        previous->finishedChanged.wait(guard, [&] { return previous->finished; });
    }
    {
        netabort::Scope scope(&p->abort);
        CPlayerEngine::MadeSource made;
        if (!p->abort.load())
            made = p->request.make();
        std::unique_lock<std::mutex> guard(p->mutex);
        // When given up, the result is freed here with the mutex released, so a slow close blocks
        // neither the mutex nor the GUI thread.
        if (p->discard) {
            guard.unlock();
            // Given up: freed here, still under the abort, so a goodbye to the server does not wait.
            made.source.reset();
            guard.lock();
        } else {
            p->result = std::move(made);
            // Under the mutex: whoever gives the open up waits for this call to be posted.
            p->post([p] {
                if (p->owner)
                    p->owner->finishOpen(p);
            });
        }
        p->finished = true;
        p->finishedChanged.notify_all();
    }
    // Drops this thread's hold on the pending open before reporting the end, then wakes stop().
    p.reset();
    std::lock_guard<std::mutex> guard(workers->mutex);
    --workers->running;
    workers->changed.notify_all();
}

// Runs on the GUI thread. An open that is no longer pending_, because a later open or a cancel
// replaced it, is ignored. done gets 1 only when the engine adopts the source and playing starts.
void CPlayerCtrl::finishOpen(const std::shared_ptr<PendingOpen>& p)
{
    if (p != pending_)
        return;
    pending_.reset();
    p->owner = nullptr;
    CPlayerEngine::MadeSource made;
    {
        std::lock_guard<std::mutex> guard(p->mutex);
        made = std::move(p->result);
    }
    bool ok = false;
    {
        std::lock_guard<CSpinLock> guard(lock_);
        ok = engine_->adopt(std::move(made));
    }
    int result = 0;
    if (ok)
        result = startPlaying(p->kind, p->name);
    else
        qCDebug(lcPlayer) << "engine refused to open" << p->name.c_str();
    if (p->done)
        p->done(result);
}

// Clears owner first, so a finishOpen already posted does nothing. Under the mutex it marks the
// open discarded and takes any result already stored; that result is freed when this function
// returns. Setting abort then lets a worker still making the source give up.
void CPlayerCtrl::cancelPending()
{
    std::shared_ptr<PendingOpen> p = std::move(pending_);
    if (!p)
        return;
    p->owner = nullptr;
    CPlayerEngine::MadeSource handedOver;
    {
        std::lock_guard<std::mutex> guard(p->mutex);
        p->discard = true;
        handedOver = std::move(p->result);
    }
    p->abort = true;
    if (handedOver.source)
        qCDebug(lcPlayer) << "open of" << p->name.c_str() << "given up after it finished";
    else
        qCDebug(lcPlayer) << "open of" << p->name.c_str() << "given up";
}

int CPlayerCtrl::openFile(const char* name) { return openShared(OpenKind::File, name, nullptr); }
int CPlayerCtrl::openUrl(const char* url) { return openShared(OpenKind::Url, url, nullptr); }
int CPlayerCtrl::openSource(CMediaSource* source) { return openShared(OpenKind::Source, nullptr, source); }

// On a network source, the step, ToStart and ToEnd buttons and the slider are disabled. On an
// audio-only source, only the step and ToEnd buttons are. Only these four buttons are repainted
// here.
void CPlayerCtrl::updateButtons()
{
    buttons_[Play]->setState(playing_ ? CButton::Pressed : CButton::Normal);
    const CMediaSource* source = engine_->getSource();
    const int steps[] = {StepForward, StepBack, ToEnd};
    if (source && source->isNetwork) {
        for (int i : steps)
            buttons_[static_cast<size_t>(i)]->setState(CButton::Disabled);
        buttons_[ToStart]->setState(CButton::Disabled);
        slider_->setDisabled(1);
    } else {
        buttons_[ToStart]->setState(CButton::Normal);
        slider_->setDisabled(0);
        const int state = source && isAudioOnly(source) ? CButton::Disabled : CButton::Normal;
        for (int i : steps)
            buttons_[static_cast<size_t>(i)]->setState(state);
    }
    for (int i : {ToStart, ToEnd, StepForward, StepBack})
        buttons_[static_cast<size_t>(i)]->paint();
}

// Called with lock_ held, from the GUI thread or the play thread.
void CPlayerCtrl::releasePlay()
{
    buttons_[Play]->setState(CButton::Normal);
    buttons_[Play]->paint();
    playing_ = 0;
}

// In full screen, any release toggles play and stop. Otherwise the event is offered to each button
// and the slider in turn. Each control checks for itself whether the position and event concern
// it.
void CPlayerCtrl::onMouse(int x, int y, int event)
{
    if (fullCanvas_) {
        if (event != CButton::Release)
            return;
        std::lock_guard<CSpinLock> guard(lock_);
        if (playing_) {
            releasePlay();
            engine_->stop();
        } else {
            playing_ = 1;
            engine_->play();
        }
        updateTime();
        return;
    }
    std::string reopen;
    bool reopenAsUrl = false;
    bool stopPressed = false;
    {
        std::lock_guard<CSpinLock> guard(lock_);
        if (buttons_[Play]->onMouse(x, y, event) && !playing_) {
            const Reopen kind = reopenKind(mediaName_);
            if (kind != Reopen::None) {
                reopen = mediaName_;
                reopenAsUrl = kind == Reopen::Url;
            } else {
                playing_ = 1;
                engine_->play();
                updateTime();
            }
        }
        if (reopen.empty()) {
            if (buttons_[Stop]->onMouse(x, y, event)) {
                stopPressed = true;
                releasePlay();
                engine_->stop();
                updateTime();
            }
            if (buttons_[StepBack]->onMouse(x, y, event)) {
                releasePlay();
                engine_->stepBack();
                updateTime();
            }
            if (buttons_[StepForward]->onMouse(x, y, event)) {
                releasePlay();
                engine_->stepForward();
                updateTime();
            }
            if (buttons_[ToStart]->onMouse(x, y, event)) {
                engine_->rewind();
                updateTime();
            }
            if (buttons_[ToEnd]->onMouse(x, y, event)) {
                releasePlay();
                engine_->toEnd();
                updateTime();
            }
            if (slider_->onMouse(x, y, event)) {
                // Without a known length there is nowhere to seek to.
                const CMediaSource* source = engine_->getSource();
                if (source && source->duration > 0) {
                    // Seeks to the same fraction of the duration: a knob at 0.25 of 60000 ms seeks
                    // to 15000.
                    engine_->seek(static_cast<int>(source->duration * slider_->getPos()));
                    updateTime();
                }
            }
        }
    }
    // Stop also gives up an open still running on a worker. This is done outside the spin lock
    // because it waits on the open's mutex.
    if (stopPressed)
        cancelPending();
    // Stop closed the stream: playing again means connecting again.
    if (!reopen.empty()) {
        if (reopenAsUrl)
            openUrlAsync(reopen.c_str(), nullptr);
        else
            openFileAsync(reopen.c_str(), nullptr);
    }
}

CPlayerCtrl::Reopen CPlayerCtrl::reopenKind(const std::string& name)
{
    // rfind at position 0 tests only for a prefix, case-sensitively.
    if (name.rfind("rtsp://", 0) == 0)
        return Reopen::Url;
    if (endsWithExactly(name, ".sdp"))
        return Reopen::File;
    return Reopen::None;
}

// Passes the click to the source as fractions of the video area. A click 80 pixels into a
// 160-pixel-wide area gives 0.5. layout() runs after the lock is released, because it takes the
// lock itself.
void CPlayerCtrl::onMiddleClick(int x, int y)
{
    bool hasSource = false;
    {
        std::lock_guard<CSpinLock> guard(lock_);
        CMediaSource* source = engine_->getSource();
        if (!source)
            return;
        hasSource = true;
        double fx, fy, w, h;
        if (fullCanvas_) {
            int cw = 0, ch = 0;
            fullCanvas_->getClientSize(cw, ch);
            fx = x;
            fy = y;
            w = cw;
            h = ch;
        } else {
            int vx, vy, vw, vh;
            videoArea(vx, vy, vw, vh);
            fx = x - vx;
            fy = y - vy;
            w = vw;
            h = vh;
        }
        // An empty video area has no position in it.
        if (w <= 0 || h <= 0)
            return;
        source->setObjectPosition(static_cast<float>(fx / w), static_cast<float>(fy / h));
    }
    if (hasSource)
        layout();
}

// A second call while the thread exists does nothing.
void CPlayerCtrl::start()
{
    if (thread_.joinable())
        return;
    // Set before the thread runs, so that a stop requested at once is not overwritten.
    threadState_ = Running;
    thread_ = std::thread([this] { playThreadProc(); });
}

void CPlayerCtrl::playThreadProc()
{
    run();
    threadState_ = Finished;
}

// Polls every millisecond. It takes the lock only while playing, and stops playing when a tick
// reports false.
void CPlayerCtrl::run()
{
    while (threadState_.load() == Running) {
        if (playing_.load()) {
            std::lock_guard<CSpinLock> guard(lock_);
            // Checked again under the lock: the GUI may have stopped meanwhile.
            if (playing_.load()) {
                if (!engine_->tick())
                    releasePlay();
                updateTime();
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Gives up the pending open, then waits up to two seconds for the workers. It then stops the
// engine and asks the play thread to end, both under the lock, and joins that thread. threadState_
// moves only from Running to StopRequested, so a thread that already finished keeps Finished.
void CPlayerCtrl::stop()
{
    cancelPending();
    if (workers_) {
        // Given up, a worker ends within a wait step; one stuck where it cannot be given up
        // (resolving a host name) is left to finish on its own.
        std::unique_lock<std::mutex> guard(workers_->mutex);
        if (!workers_->changed.wait_for(guard, std::chrono::seconds(2), [this] { return workers_->running == 0; }))
            qCDebug(lcPlayer) << workers_->running << "stream opens still running at stop";
    }
    {
        std::lock_guard<CSpinLock> guard(lock_);
        if (playing_) {
            playing_ = 0;
            engine_->stop();
        }
        if (threadState_.load() == Running)
            threadState_ = StopRequested;
    }
    if (thread_.joinable())
        thread_.join();
    threadState_ = Finished;
}

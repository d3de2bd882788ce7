#include "player/app/CPlayerCtrl.h"

#include "platform/log/Log.h"
#include "player/media/CMediaSource.h"
#include "player/media/CPlayerEngine.h"
#include "player/media/CSpinLock.h"
#include "player/ui/CBitmap.h"
#include "player/ui/CButton.h"
#include "player/ui/CCanvas.h"
#include "player/ui/CSlider.h"
#include "player/ui/CWidget.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>

namespace {

void sizeOf(const CBitmap* b, int& w, int& h)
{
    w = h = 0;
    if (b)
        b->getSize(w, h);
}
int widthOf(const CBitmap* b) { int w, h; sizeOf(b, w, h); return w; }
int heightOf(const CBitmap* b) { int w, h; sizeOf(b, w, h); return h; }

bool endsWithExactly(const std::string& name, const char* ext)
{
    const auto dot = name.rfind('.');
    return dot != std::string::npos && name.compare(dot, std::string::npos, ext) == 0;
}

enum Frame { TopLeft = 0, TopRight, BottomLeft, BottomRight, TopEdge, BottomEdge, LeftEdge, RightEdge };

} // namespace

bool isAudioOnly(const CMediaSource* source)
{
    return source && source->hasVideo == 0 && source->hasAudio != 0;
}

CPlayerCtrl::CPlayerCtrl(CCanvas* mainCanvas) : CPlayerCtrl(mainCanvas, new CPlayerEngine()) {}

CPlayerCtrl::CPlayerCtrl(CCanvas* mainCanvas, CPlayerEngine* engine) : mainCanvas_(mainCanvas), engine_(engine)
{
    bar_ = new CWidget(mainCanvas_);
    for (size_t i = 0; i < buttons_.size(); ++i) {
        buttons_[i] = new CButton(mainCanvas_);
        buttons_[i]->setMode(i == Play ? CButton::Latching : CButton::Push);
        bar_->addChild(buttons_[i]);
    }
    slider_ = new CSlider(mainCanvas_);
    bar_->addChild(slider_);
    int cw = 0, ch = 0;
    mainCanvas_->getClientSize(cw, ch);
    bar_->setSize(cw, ch);
    bar_->setBackColor(CColor(0, 0, 0));
    bar_->setForeColor(CColor(255, 255, 255));
    lock_ = new CSpinLock();
}

CPlayerCtrl::~CPlayerCtrl()
{
    // The thread goes before anything it touches.
    stop();
    delete engine_;
    for (CButton* b : buttons_)
        delete b;
    delete slider_;
    delete bar_;
    for (CBitmap* b : frame_)
        CBitmap::destroy(b);
    delete fullCanvas_;
    delete mainCanvas_;
    delete lock_;
}

void CPlayerCtrl::setSkin(const std::array<CBitmap*, kSkinCount>& b)
{
    std::lock_guard<CSpinLock> guard(*lock_);
    // Arguments: four corners, then left, right, top and bottom edges; kept as corners, top,
    // bottom, left, right.
    CBitmap* const frame[8] = {b[0], b[1], b[2], b[3], b[6], b[7], b[4], b[5]};
    for (size_t i = 0; i < frame_.size(); ++i) {
        CBitmap::destroy(frame_[i]);
        frame_[i] = frame[i];
    }
    for (size_t k = 0; k < buttons_.size(); ++k)
        buttons_[k]->setBitmaps(b[8 + 4 * k], b[9 + 4 * k], b[10 + 4 * k], b[11 + 4 * k]);
    slider_->setBitmaps(b[32], b[33], b[34], b[35]);
}

void CPlayerCtrl::setScreenSize(int width, int height)
{
    screenWidth_ = std::max(0, width);
    screenHeight_ = std::max(0, height);
}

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

void CPlayerCtrl::layout()
{
    std::lock_guard<CSpinLock> guard(*lock_);
    if (fullCanvas_) {
        int w = 0, h = 0;
        fullCanvas_->getClientSize(w, h);
        fullCanvas_->setForeColor(CColor(0, 0, 0));
        fullCanvas_->setBackColor(CColor(0, 0, 0));
        fullCanvas_->drawRect(CRect{0, 0, w, h});
        engine_->setWindow(fullCanvas_, 0, 0, w, h);
        engine_->present();
        return;
    }
    int cw = 0, ch = 0;
    mainCanvas_->getClientSize(cw, ch);
    bar_->setSize(cw, ch);
    top_ = heightOf(frame_[TopLeft]);
    bottom_ = heightOf(frame_[BottomRight]);
    right_ = widthOf(frame_[RightEdge]);
    left_ = widthOf(frame_[LeftEdge]);

    bar_->setForeColor(CColor(0, 0, 0));
    bar_->setBackColor(CColor(0, 0, 0));
    int vx, vy, vw, vh;
    videoAreaOf(cw, ch, vx, vy, vw, vh);
    bar_->drawRect(CRect{vx, vy, vw, vh});
    engine_->setWindow(mainCanvas_, vx, vy, vw, vh);
    engine_->present();

    int tlw, tlh, trw, trh, blw, blh, brw, brh;
    sizeOf(frame_[TopLeft], tlw, tlh);
    sizeOf(frame_[TopRight], trw, trh);
    sizeOf(frame_[BottomLeft], blw, blh);
    sizeOf(frame_[BottomRight], brw, brh);
    bar_->drawBitmap(CRect{0, 0, tlw, tlh}, frame_[TopLeft]);
    bar_->drawBitmap(CRect{cw - trw, 0, trw, trh}, frame_[TopRight]);
    bar_->drawBitmap(CRect{0, ch - blh, blw, blh}, frame_[BottomLeft]);
    bar_->drawBitmap(CRect{cw - brw, ch - brh, brw, brh}, frame_[BottomRight]);
    const int beh = heightOf(frame_[BottomEdge]);
    bar_->drawBitmap(CRect{blw, ch - beh, cw - brw - blw, beh}, frame_[BottomEdge]);
    bar_->drawBitmap(CRect{cw - right_, top_, right_, ch - top_ - bottom_}, frame_[RightEdge]);
    bar_->drawBitmap(CRect{0, top_, left_, ch - top_ - bottom_}, frame_[LeftEdge]);
    bar_->drawBitmap(CRect{tlw, 0, cw - trw - tlw, heightOf(frame_[TopEdge])}, frame_[TopEdge]);

    struct Place { int index; double c; };
    static constexpr Place places[] = {{Play, 0.0},      {Stop, 1.05},    {ToStart, 2.3},
                                       {ToEnd, 3.35},    {StepBack, 4.6}, {StepForward, 5.65}};
    int lastHeight = 0;
    for (const Place& p : places) {
        CButton* b = buttons_[static_cast<size_t>(p.index)];
        int bw = 0, bh = 0;
        b->getSize(bw, bh);
        b->move(blw + static_cast<int>(p.c * bw), ch - bh - 13);
        b->paint();
        lastHeight = bh;
    }
    slider_->move(blw + 4, ch - lastHeight - 32);
    slider_->setSize(cw - brw - blw - 74, 15);
    slider_->paint();
    updateTime();
}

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
    if (!engine_->getTimecode(&hours, &minutes, &seconds, &frames)) {
        const int s = position / 1000;
        hours = s / 3600;
        minutes = s / 60 - hours * 60;
        seconds = s % 60;
        frames = 0;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.2d:%.2d:%.2d:%.2d", hours, minutes, seconds, frames);
    int bw = 0, bh = 0;
    bar_->getSize(bw, bh);
    bar_->setForeColor(CColor(200, 220, 240));
    bar_->setBackColor(CColor(64, 80, 100));
    bar_->drawText(bw - 100, bh - 35, text, false);
    bar_->setForeColor(CColor(0, 0, 0));
    bar_->setBackColor(CColor(0, 0, 0));
}

void CPlayerCtrl::zoom(int percent)
{
    if (percent < 0)
        percent = 100;
    int videoW = 0, videoH = 0;
    {
        std::lock_guard<CSpinLock> guard(*lock_);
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

int CPlayerCtrl::setFullscreen(CCanvas* canvas)
{
    CCanvas* previous = fullCanvas_;
    {
        std::lock_guard<CSpinLock> guard(*lock_);
        fullCanvas_ = canvas;
        if (fullCanvas_) {
            int w = 0, h = 0;
            fullCanvas_->getClientSize(w, h);
            engine_->setWindow(fullCanvas_, 0, 0, w, h);
        } else {
            int vx, vy, vw, vh;
            videoArea(vx, vy, vw, vh);
            bar_->setForeColor(CColor(0, 0, 0));
            bar_->setBackColor(CColor(0, 0, 0));
            bar_->drawRect(CRect{vx, vy, vw, vh});
            engine_->setWindow(mainCanvas_, vx, vy, vw, vh);
            engine_->present();
        }
    }
    // Only now that the engine draws elsewhere.
    delete previous;
    return 1;
}

void CPlayerCtrl::setDirectX(int on)
{
    std::lock_guard<CSpinLock> guard(*lock_);
    engine_->setDirectX(on);
}

void CPlayerCtrl::setBackground(int width, int height, const uint32_t* pixels)
{
    std::lock_guard<CSpinLock> guard(*lock_);
    engine_->setBackground(width, height, reinterpret_cast<const uint8_t*>(pixels));
}

int CPlayerCtrl::openShared(OpenKind kind, const char* name, CMediaSource* source)
{
    const std::string copy = name ? name : "";
    lock_->lock();
    engine_->setBackground(0, 0, nullptr);
    mediaName_.clear();
    bool ok = false;
    switch (kind) {
    case OpenKind::File: ok = engine_->openFile(copy.c_str()); break;
    case OpenKind::Url: ok = engine_->openUrl(copy.c_str()); break;
    case OpenKind::Source: ok = engine_->openSource(source); break;
    }
    if (!ok) {
        lock_->unlock();
        qCDebug(lcPlayer) << "engine refused to open" << copy.c_str();
        return 0;
    }
    slider_->setPos(0.0);
    lock_->unlock();
    zoom(100);
    {
        std::lock_guard<CSpinLock> guard(*lock_);
        playing_ = 1;
        engine_->play();
        updateTime();
        updateButtons();
    }
    if (kind != OpenKind::Source)
        mediaName_ = copy;
    return 1;
}

int CPlayerCtrl::openFile(const char* name) { return openShared(OpenKind::File, name, nullptr); }
int CPlayerCtrl::openUrl(const char* url) { return openShared(OpenKind::Url, url, nullptr); }
int CPlayerCtrl::openSource(CMediaSource* source) { return openShared(OpenKind::Source, nullptr, source); }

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

void CPlayerCtrl::releasePlay()
{
    buttons_[Play]->setState(CButton::Normal);
    buttons_[Play]->paint();
    playing_ = 0;
}

void CPlayerCtrl::onMouse(int x, int y, int event)
{
    if (fullCanvas_) {
        if (event != CButton::Release)
            return;
        std::lock_guard<CSpinLock> guard(*lock_);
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
    {
        std::lock_guard<CSpinLock> guard(*lock_);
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
                    engine_->seek(static_cast<int>(source->duration * slider_->getPos()));
                    updateTime();
                }
            }
        }
    }
    // Stop closed the stream: playing again means connecting again.
    if (!reopen.empty()) {
        if (reopenAsUrl)
            openUrl(reopen.c_str());
        else
            openFile(reopen.c_str());
    }
}

CPlayerCtrl::Reopen CPlayerCtrl::reopenKind(const std::string& name)
{
    if (name.rfind("rtsp://", 0) == 0)
        return Reopen::Url;
    if (endsWithExactly(name, ".sdp"))
        return Reopen::File;
    return Reopen::None;
}

void CPlayerCtrl::onMiddleClick(int x, int y)
{
    bool hasSource = false;
    {
        std::lock_guard<CSpinLock> guard(*lock_);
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

void CPlayerCtrl::run()
{
    while (threadState_.load() == Running) {
        if (playing_.load()) {
            std::lock_guard<CSpinLock> guard(*lock_);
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

void CPlayerCtrl::stop()
{
    {
        std::lock_guard<CSpinLock> guard(*lock_);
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

// The controller's part that reads and changes the engine's settings for the menus and dialogs,
// each under the controller's lock, so that the shell never takes it.
#include "player/app/CPlayerCtrl.h"

#include "player/app/CMovieInfo.h"
#include "player/engine/CPlayerEngine.h"
#include "player/media/CMediaSource.h"

#include <mutex>

CPlayerCtrl::MenuState CPlayerCtrl::menuState() const
{
    std::lock_guard<CSpinLock> guard(lock_);
    MenuState state;
    state.repeat = engine_->repeat != 0;
    state.directX = engine_->getDirectX() != 0;
    state.postFilter = static_cast<PostFilter>(engine_->getPostFilter());
    return state;
}

// Any nonzero repeat value turns into 0 and 0 into 1, so the result is always true or false of the
// value just stored.
bool CPlayerCtrl::toggleRepeat()
{
    std::lock_guard<CSpinLock> guard(lock_);
    engine_->repeat = engine_->repeat ? 0 : 1;
    return engine_->repeat != 0;
}

bool CPlayerCtrl::toggleDirectX()
{
    std::lock_guard<CSpinLock> guard(lock_);
    // The new setting is worked out and applied within one hold of the lock, so the playback loop
    // cannot switch renderers between the read and the write.
    const int on = engine_->getDirectX() ? 0 : 1;
    engine_->setDirectX(on);
    return on != 0;
}

void CPlayerCtrl::setPostFilter(PostFilter mode)
{
    std::lock_guard<CSpinLock> guard(lock_);
    // The engine takes the mode as a plain int; the cast in menuState turns it back, so
    // PostFilter's values must match the engine's numbering.
    engine_->setPostFilter(static_cast<int>(mode));
}

void CPlayerCtrl::setAudioOnlyPicture(int width, int height, const uint32_t* pixels)
{
    std::lock_guard<CSpinLock> guard(lock_);
    engine_->setAudioOnlyPicture(width, height, pixels);
}

CPlayerCtrl::NetSettings CPlayerCtrl::netSettings() const
{
    std::lock_guard<CSpinLock> guard(lock_);
    // The braces fill NetSettings in its declared field order: buffer, time-out, then UDP port.
    return NetSettings{engine_->getBufferMs(), engine_->getTimeoutMs(), engine_->getUdpPort()};
}

void CPlayerCtrl::setNetSettings(const NetSettings& settings)
{
    std::lock_guard<CSpinLock> guard(lock_);
    engine_->setBufferMs(settings.bufferMs);
    engine_->setTimeoutMs(settings.timeoutMs);
    engine_->setUdpPort(settings.udpPort);
}

CPlayerCtrl::SaveFiles CPlayerCtrl::saveFiles() const
{
    std::lock_guard<CSpinLock> guard(lock_);
    SaveFiles files;
    files.videoES = engine_->getVideoESFile();
    files.audioES = engine_->getAudioESFile();
    files.yuv = engine_->getYUVFile();
    files.pcm = engine_->getPCMFile();
    files.separateYuvFiles = engine_->getSeparateYUVFiles() != 0;
    return files;
}

void CPlayerCtrl::setSaveFiles(const SaveFiles& files)
{
    std::lock_guard<CSpinLock> guard(lock_);
    engine_->setVideoESFile(files.videoES.c_str());
    engine_->setAudioESFile(files.audioES.c_str());
    // The separate-files flag has no setter of its own; it travels with the YUV name, so both
    // change together.
    engine_->setYUVFile(files.yuv.c_str(), files.separateYuvFiles ? 1 : 0);
    engine_->setPCMFile(files.pcm.c_str());
}

void CPlayerCtrl::fillMovieInfo(CMovieInfo& info) const
{
    std::lock_guard<CSpinLock> guard(lock_);
    info.fill(engine_->getSource());
}

bool CPlayerCtrl::pictureSize(int& width, int& height) const
{
    std::lock_guard<CSpinLock> guard(lock_);
    const CMediaSource* source = engine_->getSource();
    // Without a source, width and height are left as the caller passed them.
    if (!source)
        return false;
    width = source->pictureWidth;
    height = source->pictureHeight;
    return true;
}

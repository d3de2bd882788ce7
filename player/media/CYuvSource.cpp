#include "player/media/CYuvSource.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "platform/log/Log.h"
#include "player/media/CColorConverter.h"

static_assert(sizeof(off_t) >= 8, "frame offsets beyond 2 GiB need a 64-bit off_t");

namespace {

// The biggest picture this source offers: its 32-bit output (pitch x height bytes, the largest
// the renderer's buffer gets) must still be counted in an int.
constexpr int64_t kMaxPixels = INT_MAX / 4;

int clampToInt(int64_t value) { return value > INT_MAX ? INT_MAX : static_cast<int>(value); }

}  // namespace

CYuvSource::CYuvSource(const char* fileName, int width, int height, int frameRate, int layout, int format) {
    outputFormat = format;
    hasAudio = 0;
    if (!open(fileName, width, height, frameRate, layout)) {
        hasVideo = 0;
        file_.reset();
    }
}

CYuvSource::~CYuvSource() = default;

bool CYuvSource::open(const char* fileName, int width, int height, int frameRate, int layout) {
    // A name that does not fit the name field is refused, not cut short.
    if (!fileName || std::strlen(fileName) >= sizeof(name)) {
        qCDebug(lcMedia) << "YUV source: no name or a name longer than the name field";
        return false;
    }
    std::strcpy(name, fileName);

    // A size or rate of 0 would divide by zero later, and a size whose byte counts do not fit
    // an int would overrun them: such a file offers no video.
    const int64_t pixels = static_cast<int64_t>(width) * height;
    if (width <= 0 || height <= 0 || frameRate <= 0 || pixels > kMaxPixels || (layout != OF_IYUV && layout != OF_YUY2)) {
        qCDebug(lcMedia) << "YUV source: refused size" << width << "x" << height << "rate" << frameRate << "layout"
                         << layout;
        return false;
    }
    frameSize_ = layout == OF_IYUV ? pixels * 3 / 2 : pixels * 2;
    frameRate_ = frameRate;
    layout_ = layout;
    pictureWidth = displayWidth = width;
    pictureHeight = displayHeight = height;

    file_.reset(std::fopen(fileName, "rb"));
    if (!file_) {
        qCDebug(lcMedia) << "YUV source: cannot open" << fileName;
        return false;
    }
    struct stat info {};
    if (fstat(fileno(file_.get()), &info) != 0 || info.st_size < frameSize_) {
        qCDebug(lcMedia) << "YUV source:" << fileName << "holds less than one frame of" << frameSize_ << "bytes";
        return false;
    }
    // A trailing part frame is not a frame; frames past what an int counts cannot be reached.
    const int64_t frames = static_cast<int64_t>(info.st_size) / frameSize_;
    frameCount = frames > INT_MAX ? INT_MAX : static_cast<int>(frames);

    frameBuffer_.reset(static_cast<uint8_t*>(std::malloc(static_cast<size_t>(frameSize_))));
    if (!frameBuffer_) {
        qCDebug(lcMedia) << "YUV source: no memory for a frame of" << frameSize_ << "bytes";
        return false;
    }
    frameIndex_ = 0;
    if (!readFrame(0))
        return false;
    converter_.reset(CColorConverter::createInstance(true));
    if (!converter_) {
        qCDebug(lcMedia) << "YUV source: no colour converter";
        return false;
    }
    hasVideo = 1;
    duration = clampToInt(static_cast<int64_t>(frameCount) * 1000 / frameRate_);
    return true;
}

bool CYuvSource::readFrame(int index) {
    frameIndex_ = index;
    frameValid_ = false;
    // Every frame is positioned to, so a failed read cannot leave the file out of step.
    const off_t offset = static_cast<off_t>(index) * static_cast<off_t>(frameSize_);
    if (fseeko(file_.get(), offset, SEEK_SET) != 0 ||
        std::fread(frameBuffer_.get(), 1, static_cast<size_t>(frameSize_), file_.get()) !=
            static_cast<size_t>(frameSize_)) {
        qCDebug(lcMedia) << "YUV source: frame" << index << "unreadable";
        return false;
    }
    frameValid_ = true;
    return true;
}

bool CYuvSource::getVideoFrame(int mode, int pitch, const uint8_t*, int, int, uint8_t* dst, int* positionMs) {
    if (!file_ || !hasVideo)
        return false;
    switch (mode) {
    case FM_FIRST:
        if (!readFrame(0))
            return false;
        break;
    case FM_LAST:
        if (!readFrame(frameCount - 1))
            return false;
        break;
    case FM_NEXT:
    case FM_NEXT_SKIP:
        if (frameIndex_ + 1 >= frameCount) {
            frameIndex_ = frameCount - 1;
            return false;
        }
        if (!readFrame(frameIndex_ + 1))
            return false;
        break;
    case FM_PREVIOUS:
    case FM_PREVIOUS2:
        if (frameIndex_ <= 0)
            return false;
        if (!readFrame(frameIndex_ - 1))
            return false;
        break;
    case FM_POSITION: {
        // rate x ms / 1000, truncated toward zero; counted in 64 bits so no position overflows.
        int64_t index = static_cast<int64_t>(frameRate_) * (positionMs ? *positionMs : 0) / 1000;
        if (index >= frameCount)
            index = frameCount - 1;
        if (index < 0)
            index = 0;
        if (!readFrame(static_cast<int>(index)))
            return false;
        break;
    }
    default:
        // The frame in the buffer again; after a failed read there is none to show.
        if (!frameValid_)
            return false;
        break;
    }
    if (!convert(pitch, dst))
        return false;
    if (positionMs)
        *positionMs = clampToInt(static_cast<int64_t>(frameIndex_) * 1000 / frameRate_);
    return true;
}

bool CYuvSource::convert(int pitch, uint8_t* dst) const {
    const int w = pictureWidth, h = pictureHeight;
    if (layout_ == OF_YUY2) {
        // A packed file is already YUY2 and has no way to RGB.
        if (outputFormat != OF_YUY2) {
            qCDebug(lcMedia) << "YUV source: a packed file shows in YUY2 only, not in format" << outputFormat;
            return false;
        }
        if (!dst)
            return true;
        const size_t row = static_cast<size_t>(w) * 2;
        for (int r = 0; r < h; ++r)
            std::memcpy(dst + static_cast<std::ptrdiff_t>(r) * pitch, frameBuffer_.get() + row * r, row);
        return true;
    }
    const uint8_t* y = frameBuffer_.get();
    const uint8_t* u = y + static_cast<std::ptrdiff_t>(w) * h;
    const uint8_t* v = y + static_cast<std::ptrdiff_t>(w) * h * 5 / 4;
    switch (outputFormat) {
    case OF_YUY2:
        if (dst)
            converter_->toYuy2(dst, pitch / 2, y, w, h, w, u, v, w / 2, h / 2, w / 2);
        return true;
    case OF_RGB24:
        if (dst)
            converter_->toBgr24(dst, pitch, y, w, h, w, u, v, w / 2, h / 2, w / 2, 0);
        return true;
    case OF_RGB32:
        if (dst)
            converter_->toRgb32(dst, pitch, y, w, h, w, u, v, w / 2, h / 2, w / 2, 1, 0);
        return true;
    default:
        qCDebug(lcMedia) << "YUV source: no conversion to output format" << outputFormat;
        return false;
    }
}

bool CYuvSource::getAudioFrame(int, CAudioBuffer** blocks, int*) {
    if (blocks)
        *blocks = nullptr;
    return false;
}

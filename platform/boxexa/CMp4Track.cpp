/*
 * Answers questions about one track from two sources. Codec facts such as type, configuration
 * bytes, channel count, sample rate and colour come from the demuxer's stream parameters in
 * file_->fmt. Sizes, edit start and per-sample data come from header_, samples_ and shown_, which
 * CMp4File fills. Sample bytes are read straight from their file offsets through the demuxer's
 * byte reader, which the file and all its tracks share. Time lookups binary-search samples_
 * (decode order) or shown_ (presentation order); sync lookups then walk backward in decode order.
 */
#include "platform/boxexa/CMp4Track.h"

#include <algorithm>
#include <cstring>

#include "platform/boxexa/Mp4FileData.h"
#include "platform/log/Log.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

namespace {
// Codec parameters the demuxer filled for a stream; stream is expected to be an index into the
// demuxer's streams.
const AVCodecParameters* params(const std::shared_ptr<Mp4FileData>& f, int stream) {
    return f->fmt->streams[stream]->codecpar;
}
}  // namespace

MP4Err CMp4Track::getSampleCount(uint32_t* count) {
    if (!count)
        return -1;
    *count = static_cast<uint32_t>(samples_.size());
    return 0;
}

MP4Err CMp4Track::getKind(uint32_t* kind) {
    if (!kind)
        return -1;
    // Subtitle, data and any other media types all report kOther.
    switch (params(file_, stream_)->codec_type) {
    case AVMEDIA_TYPE_VIDEO: *kind = kVideo; break;
    case AVMEDIA_TYPE_AUDIO: *kind = kAudio; break;
    default: *kind = kOther; break;
    }
    return 0;
}

MP4Err CMp4Track::getObjectType(uint32_t* type) {
    if (!type)
        return -1;
    // Codecs outside this list return -2 and leave *type unwritten.
    switch (params(file_, stream_)->codec_id) {
    case AV_CODEC_ID_MPEG4: *type = 1; return 0;
    case AV_CODEC_ID_H263: *type = 4; return 0;
    case AV_CODEC_ID_AAC: *type = 2; return 0;
    case AV_CODEC_ID_AMR_WB: *type = 5; return 0;
    case AV_CODEC_ID_AMR_NB: *type = 6; return 0;
    default: return -2;
    }
}

MP4Err CMp4Track::getTimeScale(uint32_t* timeScale) {
    if (!timeScale)
        return -1;
    *timeScale = timeScale_;
    return 0;
}

MP4Err CMp4Track::getDuration(uint64_t* duration) {
    const AVStream* st = file_->fmt->streams[stream_];
    // Fails when the stream has no known duration or either scale is zero. The result is duration
    // times num/den times the movie scale: 90000 ticks at time base 1/90000 with a movie scale of
    // 600 gives av_rescale(90000, 600, 90000) * 1 = 600.
    if (!duration || st->duration == AV_NOPTS_VALUE || st->duration < 0 || !file_->haveMovieHeader ||
        file_->movieTimeScale == 0 || timeScale_ == 0)
        return -1;
    // The media header counts in its own units; the movie counts in the movie's.
    *duration = static_cast<uint64_t>(
        av_rescale(st->duration, file_->movieTimeScale, st->time_base.den) * st->time_base.num);
    return 0;
}

MP4Err CMp4Track::getDisplaySize(uint32_t* width, uint32_t* height) {
    if (!width || !height)
        return -1;
    *width = header_.displayWidth;
    *height = header_.displayHeight;
    return 0;
}

MP4Err CMp4Track::getPictureSize(int16_t* width, int16_t* height) {
    if (!width || !height)
        return -1;
    // As the sample description states it; above 32767 reads as negative.
    *width = static_cast<int16_t>(header_.entryWidth);
    *height = static_cast<int16_t>(header_.entryHeight);
    return 0;
}

MP4Err CMp4Track::getColourDescription(int* matrixCoefficients, int* fullRange) {
    if (!matrixCoefficients || !fullRange)
        return -1;
    // libavformat reads the colr box into the stream's parameters; its codes are the box's own.
    const AVCodecParameters* p = params(file_, stream_);
    *matrixCoefficients = static_cast<int>(p->color_space);
    *fullRange = p->color_range == AVCOL_RANGE_JPEG ? 1 : p->color_range == AVCOL_RANGE_MPEG ? 0 : -1;
    return 0;
}

MP4Err CMp4Track::getAmrParamA(uint16_t* value) {
    if (!value)
        return -1;
    *value = static_cast<uint16_t>(params(file_, stream_)->ch_layout.nb_channels);
    return 0;
}

MP4Err CMp4Track::getAmrParamB(uint32_t* value) {
    if (!value)
        return -1;
    *value = static_cast<uint32_t>(std::max(params(file_, stream_)->sample_rate, 0));
    return 0;
}

MP4Err CMp4Track::getConfig(uint32_t description, uint32_t bufferSize, uint32_t* length, unsigned char* buffer) {
    const AVCodecParameters* p = params(file_, stream_);
    // buffer may be null only when the track has no configuration bytes. Return -2 means
    // bufferSize is too small, so callers size the buffer with getConfigLength first.
    if (description != 1 || !length || (p->extradata_size > 0 && !buffer))
        return -1;
    const uint32_t n = static_cast<uint32_t>(std::max(p->extradata_size, 0));
    if (n > bufferSize)
        return -2;
    if (n)
        std::memcpy(buffer, p->extradata, n);
    *length = n;
    return 0;
}

MP4Err CMp4Track::getConfigLength(uint32_t description, uint32_t* length) {
    if (description != 1 || !length)
        return -1;
    *length = static_cast<uint32_t>(std::max(params(file_, stream_)->extradata_size, 0));
    return 0;
}

MP4Err CMp4Track::readSample(uint32_t number, uint32_t bufferSize, uint32_t* length, unsigned char* buffer) {
    // Returns -1 for a bad number or null pointer, -2 for a too-small buffer with nothing read,
    // and -3 when the seek or read falls short; *length is written only on success.
    if (!length || !buffer || number < 1 || number > samples_.size())
        return -1;
    const Sample& s = samples_[number - 1];
    if (s.size > bufferSize)
        return -2;
    // By offset, never through the demuxer's packet reader, so reads in any order stay exact.
    AVIOContext* pb = file_->fmt->pb;
    // A zero-size sample needs only the seek and yields length 0.
    if (avio_seek(pb, s.pos, SEEK_SET) != s.pos ||
        (s.size && avio_read(pb, buffer, static_cast<int>(s.size)) != static_cast<int>(s.size))) {
        qCDebug(lcMedia) << "boxexa: sample" << number << "of" << s.size << "bytes at" << s.pos << "unreadable";
        return -3;
    }
    *length = s.size;
    return 0;
}

MP4Err CMp4Track::getSampleSize(uint32_t number, uint32_t* size) {
    if (!size || number < 1 || number > samples_.size())
        return -1;
    *size = samples_[number - 1].size;
    return 0;
}

MP4Err CMp4Track::getSampleTime(uint32_t number, uint64_t* time) {
    if (!time || number < 1 || number > samples_.size())
        return -1;
    *time = samples_[number - 1].time;
    return 0;
}

MP4Err CMp4Track::getSampleAtTime(uint64_t time, uint32_t* number) {
    if (!number || samples_.empty())
        return -1;
    // upper_bound finds the first sample starting after time, so its index is the 1-based number
    // of the last sample at or before it; this needs samples_ in ascending time. With times 0, 10,
    // 20, time 15 gives number 2 (time 10) and time 25 gives number 3.
    auto it = std::upper_bound(samples_.begin(), samples_.end(), time,
                               [](uint64_t t, const Sample& s) { return t < s.time; });
    *number = it == samples_.begin() ? 1 : static_cast<uint32_t>(it - samples_.begin());
    return 0;
}

MP4Err CMp4Track::getSyncSampleAt(uint64_t time, uint32_t* number) {
    uint32_t n = 0;
    if (!number || getSampleAtTime(time, &n) != 0)
        return -1;
    // Walks back from that sample in decode order to the nearest sync sample; returns -2 when none
    // precedes it.
    for (; n >= 1; --n) {
        if (samples_[n - 1].sync) {
            *number = n;
            return 0;
        }
    }
    return -2;
}

MP4Err CMp4Track::getEditStart(uint64_t* time) {
    if (!time)
        return -1;
    *time = header_.editMediaTime > 0 ? static_cast<uint64_t>(header_.editMediaTime) : 0;
    return 0;
}

MP4Err CMp4Track::getSamplePresentationTime(uint32_t number, uint64_t* time) {
    if (!time || number < 1 || number > samples_.size())
        return -1;
    *time = samples_[number - 1].presentation;
    return 0;
}

MP4Err CMp4Track::getSampleAtPresentationTime(uint64_t time, uint32_t* number) {
    if (!number || shown_.empty())
        return -1;
    // shown_ must be ordered by presentation time. With indices 0, 2, 1 shown at 0, 10, 20, time
    // 12 stops before index 1, so index 2 is taken and number 3 is returned.
    auto it = std::upper_bound(shown_.begin(), shown_.end(), time,
                               [this](uint64_t t, uint32_t i) { return t < samples_[i].presentation; });
    *number = (it == shown_.begin() ? shown_.front() : *(it - 1)) + 1;
    return 0;
}

MP4Err CMp4Track::getSyncSampleFor(uint32_t number, uint32_t* sync) {
    if (!sync || number < 1 || number > samples_.size())
        return -1;
    const uint64_t shownAt = samples_[number - 1].presentation;
    for (uint32_t n = number; n >= 1; --n) {
        const Sample& s = samples_[n - 1];
        if (s.sync && s.presentation <= shownAt) {
            *sync = n;
            return 0;
        }
    }
    return -2;
}

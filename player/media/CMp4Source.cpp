/*
 * Plays an MP4 or 3GP file. open reads the metadata and tracks, keeps the first MPEG-4 Visual or
 * H.263 video track and the last usable audio track, and sets up a decoder for each. Samples go
 * from a track through readSample into an input pin; the decoder turns them into pictures or PCM
 * on an output pin, and getVideoFrame and getAudioFrame take them from there. Video is positioned
 * by presentation time, decoding from a sync sample; audio is positioned by sample number, with
 * decoded frames before the exact point counted off in audioSkipFrames_. videoSampleIndex_ and
 * audioFedTo_ record the last sample fed to each decoder, and audio that does not continue from
 * there restarts its decoder.
 */
#include "player/media/CMp4Source.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/boxexa/CMp4File.h"
#include "platform/log/Log.h"
#include "platform/pipexa/CIOStrmPin.h"
#include "platform/pipexa/CInStrmPin.h"
#include "platform/pipexa/COutStrmPin.h"
#include "platform/sonexa/CSonexaIf.h"
#include "platform/videxa/Mpeg4CodecIf.h"

namespace {

// Text metadata beyond this is not a text a file carries honestly; such a file is refused.
constexpr uint32_t kMaxMetadata = 1u << 20;

// value * 1000 / scale without overflow, limited to what an int holds.
int toMs(uint64_t value, uint64_t scale) {
    // A zero time scale gives 0 instead of dividing by zero.
    if (scale == 0)
        return 0;
    // Splitting value into whole units and a remainder keeps value * 1000 from overflowing: 45
    // ticks at scale 90 give 0 * 1000 + 45000 / 90 = 500 ms.
    const uint64_t ms = value / scale * 1000 + value % scale * 1000 / scale;
    return ms > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(ms);
}

}  // namespace

CMp4Source::CMp4Source(const char* name, int outputFormat, int postFilter, const char* videoES,
                       const char* audioES, const char* yuv, const char* pcm, int separate, int audioOnlyWidth,
                       int audioOnlyHeight, const uint32_t* audioOnlyPixels) {
    // These hold the audio-only picture's size; open overwrites them with the decoded picture's
    // size when there is video.
    pictureWidth = audioOnlyWidth;
    pictureHeight = audioOnlyHeight;
    audioOnlyPicture = audioOnlyPixels;
    // Audio samples are numbered from 1.
    audioSampleIndex_ = 1;
    // The YUV and PCM files can be set before open, but the elementary-stream files need the
    // configurations that open reads.
    setYUVFile(yuv, separate);
    setPCMFile(pcm);
    // On failure both flags are cleared, so createInstance deletes the source and the destructor
    // closes whatever open left open.
    if (!open(name, outputFormat, postFilter)) {
        hasVideo = 0;
        hasAudio = 0;
        return;
    }
    if (hasVideo)
        setVideoESFile(videoES, videoConfig_.get(), videoConfigLength_);
    if (hasAudio)
        setAudioESFile(audioES, audioConfig_.get(), audioConfigLength_);
    // open decoded up to the first picture while videoESFile was still null, so nothing was saved
    // then; seeking to 0 again feeds the opening samples into the new file.
    if (hasVideo)
        seekVideo(0);
}

CMp4Source::~CMp4Source() {
    closeFile();
    destroyVideoDecoder();
    videoIn_.reset();
    destroyAudioDecoder();
    CIOStrmPin::freeBufferElem(&currentPicture_);
}

// Tracks are released before the file is closed. A null file makes this a no-op, so it can run
// more than once.
void CMp4Source::closeFile() {
    if (!file_)
        return;
    if (videoTrack_)
        file_->releaseTrack(videoTrack_);
    if (audioTrack_)
        file_->releaseTrack(audioTrack_);
    videoTrack_ = audioTrack_ = nullptr;
    file_->close();
    file_.reset();
}

// The track's own duration is in the movie's time scale; without it, the last sample's time in the
// track's scale is used, and 0 when there are no samples.
int CMp4Source::trackDurationMs(CMp4Track* track, uint32_t timeScale, uint32_t sampleCount) {
    uint64_t value = 0;
    if (track->getDuration(&value) == 0 && movieTimeScale_ != 0)
        return toMs(value, movieTimeScale_);
    uint64_t last = 0;
    if (sampleCount == 0 || track->getSampleTime(sampleCount, &last) != 0)
        return 0;
    return toMs(last, timeScale);
}

bool CMp4Source::open(const char* fileName, int outputFormat, int postFilter) {
    hasVideo = 0;
    hasAudio = 0;
    // A name that does not fit the name field is refused, not cut short.
    if (!fileName || std::strlen(fileName) >= sizeof(name))
        return false;
    std::strcpy(name, fileName);

    CMp4File* made = nullptr;
    CMp4File::createInstance(&made);
    file_.reset(made);
    if (!file_)
        return false;
    if (const MP4Err err = file_->open(name, 0, 0); err != 0) {
        qCDebug(lcMedia) << "MP4 source: cannot open" << name << "error" << err;
        file_.reset();
        return false;
    }

    uint32_t length = 0;
    // The first call asks only for the length; the second fills a buffer one byte longer, for the
    // terminator.
    if (file_->getTextMetadata("eng", nullptr, &length, 0) == 0 && length > 0) {
        if (length > kMaxMetadata) {
            qCDebug(lcMedia) << "MP4 source: refused" << length << "bytes of text metadata in" << name;
            closeFile();
            return false;
        }
        metadata = static_cast<char*>(std::calloc(length + 1, 1));
        if (metadata) {
            uint32_t got = length;
            // got may come back shorter than length; a longer result is refused, because the
            // buffer holds only length bytes.
            if (file_->getTextMetadata("eng", metadata, &got, 0) == 0 && got <= length) {
                metadata[got] = 0;
                metadataLength = got;
            } else {
                qCDebug(lcMedia) << "MP4 source: text metadata unreadable, dropped";
                std::free(metadata);
                metadata = nullptr;
            }
        }
    }

    uint32_t tracks = 0;
    // A zero movie time scale is refused because durations divide by it.
    if (file_->getTrackCount(&tracks) != 0 || file_->getTimeScale(&movieTimeScale_) != 0 || movieTimeScale_ == 0) {
        qCDebug(lcMedia) << "MP4 source: no track count or movie time scale in" << name;
        closeFile();
        return false;
    }

    // Tracks are numbered from 1; a track that cannot be read is skipped, and the file still
    // opens.
    for (uint32_t i = 1; i <= tracks; ++i) {
        CMp4Track* track = nullptr;
        if (file_->getTrack(i, &track) != 0 || !track) {
            qCDebug(lcMedia) << "MP4 source: track" << i << "skipped: its sample table does not fit the file";
            continue;
        }
        uint32_t kind = 0;
        track->getKind(&kind);
        if (kind == CMp4Track::kVideo) {
            uint32_t type = 0, count = 0, scale = 0, dw = 0, dh = 0;
            int16_t pw = 0, ph = 0;
            // Only the first acceptable video track is kept, of object type 1 or 4, the values
            // videoType names MPEG-4 Visual and H.263.
            if (videoTrack_ || track->getObjectType(&type) != 0 || (type != 1 && type != 4)) {
                qCDebug(lcMedia) << "MP4 source: video track" << i << "skipped (a second one or not MPEG-4/H.263)";
                file_->releaseTrack(track);
                continue;
            }
            track->getSampleCount(&count);
            track->getTimeScale(&scale);
            track->getDisplaySize(&dw, &dh);
            track->getPictureSize(&pw, &ph);
            // Positions divide by the time scale and buffers are sized by the picture.
            if (scale == 0 || pw <= 0 || ph <= 0 || count > static_cast<uint32_t>(INT_MAX)) {
                qCDebug(lcMedia) << "MP4 source: video track" << i << "skipped: time scale" << scale << "picture" << pw
                                 << "x" << ph << "samples" << count;
                file_->releaseTrack(track);
                continue;
            }
            videoType = static_cast<int>(type);
            hasVideo = 1;
            videoTrack_ = track;
            frameCount = static_cast<int>(count);
            videoTimeScale_ = scale;
            displayWidth = static_cast<int>(std::min<uint32_t>(dw, INT_MAX));
            displayHeight = static_cast<int>(std::min<uint32_t>(dh, INT_MAX));
            pictureWidth = pw;
            pictureHeight = ph;
            duration = trackDurationMs(track, scale, count);
            videoBytes_ = 0;
            // The byte count adds the size of each sample whose size can be read.
            for (uint32_t n = 1; n <= count; ++n) {
                uint32_t size = 0;
                if (track->getSampleSize(n, &size) == 0)
                    videoBytes_ += size;
            }
        } else if (kind == CMp4Track::kAudio) {
            uint32_t type = 0, count = 0, scale = 0;
            track->getTimeScale(&scale);
            track->getSampleCount(&count);
            if (scale == 0 || count > static_cast<uint32_t>(INT_MAX)) {
                qCDebug(lcMedia) << "MP4 source: audio track" << i << "skipped: time scale" << scale << "samples" << count;
                file_->releaseTrack(track);
                continue;
            }
            hasAudio = 1;
            if (track->getObjectType(&type) == 0)
                audioType = static_cast<int>(type);
            // Unlike video, a later audio track replaces an earlier one, which is released.
            if (audioTrack_)
                file_->releaseTrack(audioTrack_);
            audioTrack_ = track;
            // decodedBits is set here already; the rate and channel count come from the decoder in
            // initAudioDecoder.
            decodedBits = 16;
            audioSampleCount = static_cast<int>(count);
            audioTimeScale_ = scale;
            audioEditStart_ = 0;
            // The edit start, in the audio time scale, is the media time that presentation time 0
            // maps to; it stays 0 when the track has none.
            track->getEditStart(&audioEditStart_);
            audioBytes_ = 0;
            for (uint32_t n = 1; n <= count; ++n) {
                uint32_t size = 0;
                if (track->getSampleSize(n, &size) == 0)
                    audioBytes_ += size;
            }
        } else {
            file_->releaseTrack(track);
        }
    }

    if (hasVideo) {
        // When the video decoder cannot be set up, only the video is dropped, and the file may
        // still play as audio only.
        if (!initVideoDecoder(outputFormat, postFilter)) {
            file_->releaseTrack(videoTrack_);
            videoTrack_ = nullptr;
            hasVideo = 0;
        } else {
            // Decodes up to the first picture, which becomes currentPicture_.
            seekVideo(0);
        }
    }
    if (hasAudio) {
        if (!initAudioDecoder()) {
            file_->releaseTrack(audioTrack_);
            audioTrack_ = nullptr;
            hasAudio = 0;
        } else if (!hasVideo) {
            // Only an audio-only file takes its duration from the audio track.
            duration = trackDurationMs(audioTrack_, audioTimeScale_, static_cast<uint32_t>(audioSampleCount));
        }
    }
    if (!hasVideo && !hasAudio) {
        closeFile();
        return false;
    }
    // The failure is left to the constructor, which clears both flags; the file stays open until
    // the destructor runs.
    if (hasVideo && !currentPicture_) {
        qCDebug(lcMedia) << "MP4 source: the first picture of" << name << "did not decode";
        return false;
    }
    if (hasVideo) {
        CVidStreamPayloadDesc* desc = nullptr;
        CIOStrmPin::getDesc(currentPicture_, &desc);
        // The decoded picture's size replaces the size the track states, since the buffers are
        // filled from what the decoder gives.
        pictureWidth = desc->getWidth();
        pictureHeight = desc->getHeight();
    }
    // displayAsPicture runs unless a video track states its own display size and it differs from
    // the picture, as with a 640 x 480 display for a 352 x 288 picture.
    if (!(hasVideo && displayWidth != 0 && (displayWidth != pictureWidth || displayHeight != pictureHeight)))
        displayAsPicture();
    return true;
}

bool CMp4Source::initVideoDecoder(int format, int postFilter) {
    // A format without a decoder code fails here even for audio-only files; with no video, an
    // accepted code needs nothing more.
    const int code = takeOutputFormat(format, lcMedia, "MP4 source:");
    if (code == 0)
        return false;
    if (!hasVideo)
        return true;
    // A new decoder starts from a new input pin: what the old one held belongs to it.
    videoIn_.reset();
    bool ok = makeVideoDecoder(code, postFilter);
    if (ok) {
        control()->setPictureSize(pictureWidth, pictureHeight);
        uint32_t type = 0;
        ok = videoTrack_->getObjectType(&type) == 0;
        if (ok && type == 4)
            control()->setH263();
        // Writers may state the colour in the file's box only; the stream's own word wins.
        int matrix = 2, fullRange = -1;
        // matrix and fullRange are only starting values; they reach the decoder only when the
        // track states a colour description.
        if (ok && videoTrack_->getColourDescription(&matrix, &fullRange) == 0)
            control()->setContainerColour(matrix, fullRange);
    }
    if (ok) {
        uint32_t length = 0;
        videoConfig_.reset();
        videoConfigLength_ = 0;
        // A configuration too long for an int, or one read short, fails the setup; a track without
        // a configuration starts the decoder with none.
        if (videoTrack_->getConfigLength(1, &length) == 0 && length > 0) {
            uint32_t got = 0;
            if (length <= static_cast<uint32_t>(INT_MAX))
                videoConfig_.reset(new (std::nothrow) uint8_t[length]);
            ok = videoConfig_ && videoTrack_->getConfig(1, length, &got, videoConfig_.get()) == 0 && got == length;
            if (ok)
                videoConfigLength_ = static_cast<int>(length);
            else
                videoConfig_.reset();
        }
    }
    if (ok)
        ok = startVideoDecoder(videoConfig_.get(), static_cast<size_t>(videoConfigLength_));
    if (!ok) {
        // Without a working decoder there is no video to offer.
        qCDebug(lcMedia) << "MP4 source: the video decoder could not be set up for output format" << format;
        destroyVideoDecoder();
        videoIn_.reset();
        hasVideo = 0;
        return false;
    }
    unsigned num = 1, den = 1, unused = 0;
    control()->getAspect(&num, &den, &unused);
    // A zero denominator falls back to square pixels, 1.0.
    aspect = den ? static_cast<double>(num) / den : 1.0;
    int flag = 1;
    videoDecoder_->decode(&flag);
    return true;
}

CBufferElem* CMp4Source::readSample(CMp4Track* track, uint32_t number, bool presentationTime) {
    uint32_t size = 0, count = 0;
    uint64_t time = 0;
    // When the count cannot be read, the sample is tried anyway and its own errors decide.
    if (track->getSampleCount(&count) == 0 && number > count)
        return nullptr;   // past the last sample: the end, not a failure
    // Video asks for presentation times, which seekVideo compares; audio asks for decode times,
    // which aimAudioAt and the audio-only position use.
    const MP4Err timed =
        presentationTime ? track->getSamplePresentationTime(number, &time) : track->getSampleTime(number, &time);
    if (track->getSampleSize(number, &size) != 0 || timed != 0 || size > static_cast<uint32_t>(INT_MAX)) {
        qCDebug(lcMedia) << "MP4 source: sample" << number << "has no size or time";
        return nullptr;
    }
    CBufferElem* elem = nullptr;
    uint32_t got = 0;
    if (CIOStrmPin::allocateBufferElem(&elem, static_cast<int>(size)) != 0) {
        qCDebug(lcMedia) << "MP4 source: no buffer for sample" << number << "of" << size << "bytes";
        return nullptr;
    }
    if (const MP4Err err = track->readSample(number, size, &got, elem->data()); err != 0 || got != size) {
        qCDebug(lcMedia) << "MP4 source: sample" << number << "unreadable, error" << err;
        CIOStrmPin::freeBufferElem(&elem);
        return nullptr;
    }
    elem->desc().setTimestamp(time);
    return elem;
}

void CMp4Source::seekVideo(int64_t t) {
    if (!hasVideo || !videoDecoder_)
        return;
    if (t < 0)
        t = 0;
    // Times here are presentation times: pictures come out of the decoder in the order they are
    // shown, each stamped with its own sample's presentation time. The target is the picture on
    // show at t; decoding starts at a sync sample from which that picture comes out whole.
    uint32_t target = 1, sync = 1;
    uint64_t targetTime = 0, syncTime = 0;
    // Example: at scale 30000 with a picture every 1001 ticks, t 5000 finds sample 5, shown at
    // 4004; with sync samples at 1 and 31, decoding starts at sample 1.
    videoTrack_->getSampleAtPresentationTime(static_cast<uint64_t>(t), &target);
    videoTrack_->getSamplePresentationTime(target, &targetTime);
    if (videoTrack_->getSyncSampleFor(target, &sync) != 0) {
        qCDebug(lcMedia) << "MP4 source: no sync sample before sample" << target << "; decoding from the first";
        sync = 1;
    }
    videoTrack_->getSamplePresentationTime(sync, &syncTime);
    control()->setStartTime(static_cast<int64_t>(syncTime));

    bool reached = false;
    uint32_t next = sync;
    // Each pass feeds one sample, or the end of input once the track runs out, and then drains
    // every picture that is ready. All of them are taken with YuvCopy::Drop, including the one
    // reached.
    while (!reached) {
        CBufferElem* elem = readSample(videoTrack_, next, true);
        const bool haveSample = elem != nullptr;
        if (elem) {
            appendVideoES(elem->data(), elem->size());
            videoIn_->put(elem);
            // videoSampleIndex_ keeps the last sample fed, and decodeVideoFrame reads on from it.
            videoSampleIndex_ = next++;
        } else {
            videoIn_->setEndOfInput();
        }
        if (videoDecoder_->getStatus() == 0) {
            int flag = 1;
            videoDecoder_->decode(&flag);
        }
        while (videoOut_->getCount() > 0) {
            takeDecodedPicture(YuvCopy::Drop);
            CVidStreamPayloadDesc* desc = nullptr;
            CIOStrmPin::getDesc(currentPicture_, &desc);
            currentPictureTime_ = desc->getTimestamp();
            // At or past the target: a picture that failed to decode must not make the seek
            // read on to the end of the file.
            if (currentPictureTime_ >= targetTime) {
                reached = true;
                break;
            }
        }
        // Once input has ended, a decoder that reports an error or has no pictures left ends the
        // loop even though the target was never reached.
        if (!haveSample && (videoDecoder_->getStatus() != 0 || videoOut_->getCount() == 0))
            break;
    }
}

bool CMp4Source::decodeVideoFrame() {
    // Feeds samples one at a time until a picture is ready or the decoder reports a non-zero
    // status.
    while (videoDecoder_->getStatus() == 0 && videoOut_->getCount() == 0) {
        const uint32_t next = videoSampleIndex_ + 1;
        CBufferElem* elem = readSample(videoTrack_, next, true);
        if (elem) {
            appendVideoES(elem->data(), elem->size());
            videoIn_->put(elem);
            videoSampleIndex_ = next;
        } else {
            videoIn_->setEndOfInput();
        }
        int flag = 1;
        videoDecoder_->decode(&flag);
    }
    // At the end, the held picture goes back to the output pin and currentPicture_ is cleared, so
    // getVideoFrame returns false until a seek decodes another picture.
    if (videoOut_->getCount() == 0) {
        videoOut_->giveBack(currentPicture_);
        currentPicture_ = nullptr;
        return false;
    }
    // Pictures reached by playing on are taken with YuvCopy::Write, unlike those passed over in
    // seekVideo.
    takeDecodedPicture(YuvCopy::Write);
    CVidStreamPayloadDesc* desc = nullptr;
    CIOStrmPin::getDesc(currentPicture_, &desc);
    currentPictureTime_ = desc->getTimestamp();
    return true;
}

bool CMp4Source::getVideoFrame(int mode, int pitch, const uint8_t* background, int backgroundWidth,
                               int backgroundHeight, uint8_t* dst, int* positionMs) {
    if (!hasVideo) {
        // An audio-only file shows its fixed picture and reports the time of the current audio
        // sample, less the edit start.
        if (!hasAudio || !audioTrack_)
            return false;
        copyAudioOnlyPicture(pitch, dst);
        uint32_t count = 0;
        audioTrack_->getSampleCount(&count);
        uint64_t time = 0;
        // Past the last sample, or for a sample without a time, nothing is delivered.
        if (audioSampleIndex_ > static_cast<int>(count) ||
            audioTrack_->getSampleTime(static_cast<uint32_t>(audioSampleIndex_), &time) != 0)
            return false;
        const int pos = toMs(time > audioEditStart_ ? time - audioEditStart_ : 0, audioTimeScale_);
        if (positionMs)
            *positionMs = pos;
        const int seconds = pos / 1000, hours = seconds / 3600;
        // Example: 3723500 ms gives 3723 s, so 1 hour, 62 - 60 = 2 minutes and 3723 - 3720 = 3
        // seconds.
        setTimecode(hours, seconds / 60 - hours * 60, seconds - (seconds / 60) * 60, 0);
        return true;
    }
    switch (mode) {
    case FM_FIRST: seekVideo(0); break;
    // duration is in ms and is scaled back to ticks: 10000 ms at scale 30000 aims at tick 300000.
    case FM_LAST: seekVideo(static_cast<int64_t>(videoTimeScale_ * static_cast<double>(duration) * 0.001)); break;
    case FM_NEXT:
    case FM_NEXT_SKIP: decodeVideoFrame(); break;
    // One tick before the current picture's time lands the seek on the picture before it: with
    // pictures at 0, 1001 and 2002, tick 2001 gives the one at 1001.
    case FM_PREVIOUS: seekVideo(static_cast<int64_t>(currentPictureTime_) - 1); break;
    case FM_POSITION:
        seekVideo(static_cast<int64_t>(videoTimeScale_ * static_cast<double>(positionMs ? *positionMs : 0) * 0.001));
        break;
    // FM_CURRENT, FM_PREVIOUS2 and any other mode copy the picture already held.
    default: break;
    }
    if (!currentPicture_)
        return false;

    CVidStreamPayloadDesc* desc = nullptr;
    CIOStrmPin::getDesc(currentPicture_, &desc);
    copyDecodedPicture(currentPicture_, pitch, background, backgroundWidth, backgroundHeight, dst);
    currentPictureTime_ = desc->getTimestamp();
    const int pos = toMs(currentPictureTime_, videoTimeScale_);
    if (positionMs)
        *positionMs = pos;
    const int seconds = pos / 1000, hours = seconds / 3600;
    int frames = 0;
    // Frames within the second are counted only for these time scales: at 25 each tick is a frame,
    // at 30000 a frame is 1001 ticks and at 2997 it is 100; other scales report frame 0. Example:
    // tick 31031 at 30000 gives 1031 / 1001 = frame 1.
    switch (videoTimeScale_) {
    case 25: frames = static_cast<int>(currentPictureTime_ % 25); break;
    case 30000: frames = static_cast<int>((currentPictureTime_ % 30000) / 1001); break;
    case 2997: frames = static_cast<int>((currentPictureTime_ % 2997) / 100); break;
    default: break;
    }
    setTimecode(hours, seconds / 60 - hours * 60, seconds - (seconds / 60) * 60, frames);
    return true;
}

bool CMp4Source::getTimecode(int* hours, int* minutes, int* seconds, int* frames) {
    if (hours)
        *hours = timecode[0];
    if (minutes)
        *minutes = timecode[1];
    if (seconds)
        *seconds = timecode[2];
    if (frames)
        *frames = videoType == 4 ? 0 : timecode[3];
    return true;
}

bool CMp4Source::setTimecode(int hours, int minutes, int seconds, int frames) {
    timecode[0] = hours;
    timecode[1] = minutes;
    timecode[2] = seconds;
    timecode[3] = frames;
    return true;
}

bool CMp4Source::getAudioFrame(int mode, CAudioBuffer** blocks, int* positionMs) {
    // The chain pointer is cleared first, so a failure never leaves an old value for the caller.
    if (blocks)
        *blocks = nullptr;
    if (!hasAudio || !audioDecoder_ || !blocks)
        return false;
    switch (mode) {
    case FM_FIRST: aimAudioAt(0.0); break;
    // FM_LAST aims at sample count - 1, the highest index the range check below lets through.
    case FM_LAST: audioSampleIndex_ = audioSampleCount - 1; audioSkipFrames_ = 0; break;
    case FM_NEXT:
    case FM_NEXT_SKIP: ++audioSampleIndex_; break;
    case FM_PREVIOUS:
    // Stepping back drops any pending skip, which belongs to the position last aimed at.
    case FM_PREVIOUS2: --audioSampleIndex_; audioSkipFrames_ = 0; break;
    case FM_POSITION: {
        const double t = audioTimeScale_ * 0.001 * (positionMs ? *positionMs : 0);
        aimAudioAt(t > 0.0 ? t : 0.0);
        break;
    }
    default: break;
    }
    // The index is kept at 1 or more, so stepping back from sample 1 stays there.
    if (audioSampleIndex_ < 1)
        audioSampleIndex_ = 1;
    if (audioSampleIndex_ >= audioSampleCount)
        return false;
    // Only a sample that does not follow the last one fed needs a restart; playing on feeds the
    // decoder directly.
    if (audioSampleIndex_ != audioFedTo_ + 1 && !restartAudio())
        return false;
    return decodeAudioSample(blocks);
}

void CMp4Source::aimAudioAt(double presentation) {
    // The encoder's delay (the edit's start) is decoded but not heard: presentation time 0 is
    // media time audioEditStart_, so sound and pictures start together.
    const double media = presentation + static_cast<double>(audioEditStart_);
    // When no sample is found for the time, decoding starts from sample 1 at time 0 and skips
    // frames up to the time aimed at.
    uint32_t n = 1;
    uint64_t start = 0;
    if (audioTrack_->getSampleAtTime(static_cast<uint64_t>(media), &n) != 0 ||
        audioTrack_->getSampleTime(n, &start) != 0) {
        n = 1;
        start = 0;
    }
    audioSampleIndex_ = static_cast<int>(n);
    // Example: with 1024-tick samples, scale and rate both 44100, edit start 2112 and presentation
    // 0, media time 2112 lies in sample 3, which starts at 2048, so 64 frames are skipped.
    const double skip = (media - static_cast<double>(start)) * decodedRate / std::max<uint32_t>(audioTimeScale_, 1);
    // A hostile edit may point far past the sound: never more than every frame there is.
    audioSkipFrames_ = skip > 0.0 && decodedRate > 0 ? static_cast<int64_t>(std::llround(std::min(skip, 1e15))) : 0;
}

bool CMp4Source::restartAudio() {
    // A jump: the decoder's overlap, its other inner state and the resampler's carry belong to
    // samples far from this one. Decoding starts as after opening, primed with the sample
    // before the new one so that the first block is whole; a stretch played twice then gives
    // the same PCM both times.
    audioIn_->reset();
    audioOut_->reset();
    audioFedTo_ = 0;
    if (!audioDecoder_->restart()) {
        qCDebug(lcMedia) << "MP4 source: the audio decoder did not restart at sample" << audioSampleIndex_;
        return false;
    }
    const int prime = audioSampleIndex_ - 1;
    // Sample 1 has nothing before it and starts from the freshly restarted decoder.
    if (prime < 1)
        return true;
    if (CBufferElem* elem = readSample(audioTrack_, static_cast<uint32_t>(prime), false)) {
        audioIn_->put(elem);
        if (audioDecoder_->decode() == 0)
            qCDebug(lcMedia) << "MP4 source: audio sample" << prime << "did not decode while priming";
        // The primed PCM is thrown away; audioFedTo_ records that the sample went in, so the
        // wanted sample follows it. A priming sample that cannot be read leaves audioFedTo_ at 0.
        audioOut_->reset();
        audioFedTo_ = prime;
    }
    return true;
}

bool CMp4Source::decodeAudioSample(CAudioBuffer** blocks) {
    // Feeds the current sample and decodes; a sample that yields no PCM moves the index to the
    // next one, until PCM comes out or the output pin reports its end.
    for (;;) {
        CBufferElem* elem = readSample(audioTrack_, static_cast<uint32_t>(audioSampleIndex_), false);
        if (elem) {
            appendAudioES(elem->data(), elem->size());
            audioIn_->put(elem);
            audioFedTo_ = audioSampleIndex_;
        } else {
            audioIn_->setEndOfInput();
        }
        if (audioDecoder_->decode() == 0) {
            qCDebug(lcMedia) << "MP4 source: audio sample" << audioSampleIndex_ << "failed to decode";
            return false;
        }
        if (audioOut_->getCount() > 0)
            break;
        // audioSampleIndex_ stays on the sample that produced the PCM, and the next FM_NEXT steps
        // past it.
        ++audioSampleIndex_;
        if (audioOut_->isAtEnd())
            return false;
    }
    CAudioBuffer* last = nullptr;
    CBufferElem* pcm = nullptr;
    // frameBytes is at least 1, so the division below never sees zero when the format is unknown.
    const int frameBytes = std::max(1, decodedBits / 8 * decodedChannels);
    for (audioOut_->take(&pcm); pcm; audioOut_->take(&pcm)) {
        // Frames before the point aimed at are dropped here, whole frames only, and are not
        // saved either: the PCM file holds what is heard.
        int from = 0;
        if (audioSkipFrames_ > 0) {
            // Example: a skip of 64 frames over a 4096-byte block of 16-bit stereo drops 64 * 4 =
            // 256 bytes and hands on 3840; a larger skip uses up whole blocks and carries the rest
            // to the next block.
            const int64_t frames = std::min<int64_t>(audioSkipFrames_, pcm->size() / frameBytes);
            audioSkipFrames_ -= frames;
            from = static_cast<int>(frames) * frameBytes;
        }
        const int size = pcm->size() - from;
        if (size <= 0) {
            CIOStrmPin::freeBufferElem(&pcm);
            continue;
        }
        auto* block = new (std::nothrow) CAudioBuffer(size);
        if (block && block->size == size) {
            appendPCM(pcm->data() + from, size);
            std::memcpy(block->data, pcm->data() + from, static_cast<size_t>(size));
            // convertAudio may replace the block, so the chain is linked only after it returns.
            convertAudio(&block);
            if (last)
                last->next = block;
            else
                *blocks = block;
            last = block;
        } else {
            // A block that cannot be allocated is dropped and logged; the PCM element is freed
            // either way.
            qCDebug(lcMedia) << "MP4 source: no memory for a PCM block of" << pcm->size() << "bytes; dropped";
            delete block;
        }
        CIOStrmPin::freeBufferElem(&pcm);
    }
    // Blocks handed over are always reported as delivered; the end shows on the next call.
    return *blocks != nullptr || !audioOut_->isAtEnd();
}

bool CMp4Source::initAudioDecoder() {
    uint32_t type = 0;
    if (audioTrack_->getObjectType(&type) != 0) {
        qCDebug(lcMedia) << "MP4 source: audio track of a type no decoder takes";
        return false;
    }
    int id = 0;
    // Object type 2 goes to the AAC decoder and types 5 and 6 to the AMR one, with the type
    // picking the AMR stream kind below.
    if (type == 2)
        id = CSonexaIf::kAac;
    else if (type == 5 || type == 6)
        id = CSonexaIf::kAmr;
    else {
        qCDebug(lcMedia) << "MP4 source: audio object type" << type << "is not played";
        hasAudio = 0;
        return false;
    }
    audioDecoder_.reset(CSonexaIf::createInstance(id));
    if (!audioDecoder_) {
        qCDebug(lcMedia) << "MP4 source: no audio decoder" << id;
        hasAudio = 0;
        return false;
    }
    audioIn_.reset(CInStrmPin::createInstance(kPinCapacity));
    audioOut_.reset(COutStrmPin::createInstance(kPinCapacity));
    if (!audioIn_ || !audioOut_) {
        qCDebug(lcMedia) << "MP4 source: no memory for the audio pins";
        destroyAudioDecoder();
        hasAudio = 0;
        return false;
    }
    audioDecoder_->connectInput(audioIn_.get(), 0);
    audioDecoder_->connectOutput(audioOut_.get(), 0);
    uint32_t length = 0;
    // The configuration is read into a pin element, and a copy is kept for the elementary-stream
    // file whatever the audio type.
    if (audioTrack_->getConfigLength(1, &length) == 0 && length > 0 && length <= static_cast<uint32_t>(INT_MAX)) {
        CBufferElem* elem = nullptr;
        uint32_t got = 0;
        if (CIOStrmPin::allocateBufferElem(&elem, static_cast<int>(length)) == 0 &&
            audioTrack_->getConfig(1, length, &got, elem->data()) == 0 && got == length) {
            audioConfig_.reset(new (std::nothrow) uint8_t[length]);
            if (audioConfig_) {
                std::memcpy(audioConfig_.get(), elem->data(), length);
                audioConfigLength_ = static_cast<int>(length);
            }
            if (type == 2) {
                // Only AAC takes its configuration from the element; elem is nulled so that
                // freeBufferElem below leaves it to the decoder.
                audioDecoder_->setConfig(elem);
                elem = nullptr;
            }
        }
        CIOStrmPin::freeBufferElem(&elem);
    }
    // AMR needs the track's two parameters and the stream kind before open.
    if (id == CSonexaIf::kAmr) {
        uint16_t a = 0;
        uint32_t b = 0;
        audioTrack_->getAmrParamA(&a);
        audioTrack_->getAmrParamB(&b);
        audioDecoder_->setAmrParamA(a);
        audioDecoder_->setAmrParamB(b);
        audioDecoder_->setStreamType(type == 5 ? CSonexaIf::kAmrWb : CSonexaIf::kAmrNb);
    }
    if (!audioDecoder_->open()) {
        destroyAudioDecoder();
        hasAudio = 0;
        return false;
    }
    // Rate and channels are read only after open; the PCM is 16-bit.
    audioDecoder_->getSampleRate(&decodedRate);
    audioDecoder_->getChannels(&decodedChannels);
    decodedBits = 16;
    return true;
}

bool CMp4Source::setOutputFormat(int format) {
    // A code without a decoder format leaves the decoder as it is.
    if (decoderFormatCode(format) == 0)
        return false;
    // Without video the code is only stored, since there is no decoder to rebuild.
    if (!hasVideo) {
        outputFormat = format;
        return true;
    }
    // The result of stopVideoDecoder is passed as the post-filter of the new decoder.
    const int mode = stopVideoDecoder();
    const bool hadPicture = currentPicture_ != nullptr;
    CIOStrmPin::freeBufferElem(&currentPicture_);
    // When the new decoder cannot be set up, initVideoDecoder clears hasVideo and the call still
    // returns true.
    if (!initVideoDecoder(format, mode))
        return true;
    // The seek returns to the picture shown before the change, decoded again in the new format.
    if (hadPicture)
        seekVideo(static_cast<int64_t>(currentPictureTime_));
    return true;
}

// -1 when there is no track; otherwise the sum of sample sizes counted in open.
int64_t CMp4Source::getVideoBytes() { return videoTrack_ ? static_cast<int64_t>(videoBytes_) : -1; }
int64_t CMp4Source::getAudioBytes() { return audioTrack_ ? static_cast<int64_t>(audioBytes_) : -1; }

/*
 * Plays a network stream of MPEG-4 video and AAC audio, opened from an RTSP base URL plus a name
 * or from SDP text. The streaming session's receive thread calls back into the source: packets are
 * split into access units, stamped with times and put into per-medium input pins, and the last
 * arrival times are kept in atomics. The engine thread decodes from those pins through
 * getVideoFrame and getAudioFrame. When a pin runs short, a stall starts and isBuffering reports
 * it until the pin refills or the buffering limit passes, after which that medium is ended. The
 * session is always destroyed first, so no callback runs while pins and decoders are being freed.
 */
#include "player/media/CNetSource.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "platform/log/Log.h"
#include "platform/pipexa/CIOStrmPin.h"
#include "platform/pipexa/CInStrmPin.h"
#include "platform/pipexa/COutStrmPin.h"
#include "platform/rtsp/OpenAbort.h"
#include "platform/sdp/sdp.h"
#include "platform/sonexa/CSonexaIf.h"
#include "platform/sonexa/LatmConfig.h"
#include "platform/videxa/Mpeg4CodecIf.h"
#include "player/net/CMediaNode.h"
#include "player/net/CRtpFrame.h"
#include "player/net/CStreamSession.h"
#include "player/net/PayloadTable.h"
#include "player/net/RtpUnpack.h"

namespace {

// Units that must wait in the video input pin before a picture is decoded.
constexpr int kVideoUnitsAhead = 3;
// Pause between arrival checks while pre-buffering, and the unit that the wait count is measured
// in: bufferingLimitMs is that count times this step.
constexpr int kWaitStepMs = 100;

// The sound decoder's stream type for a payload format; -1 when the AAC decoder takes none.
int aacStreamType(const rtppayload::Format* format) {
    // A null format counts as no decoder, so it yields -1 like any payload format other than the
    // two AAC ones.
    switch (format ? format->decoder : rtppayload::Decoder::None) {
    case rtppayload::Decoder::AacGeneric: return CSonexaIf::kAacGeneric;
    case rtppayload::Decoder::AacLatm: return CSonexaIf::kAacLatm;
    default: return -1;
    }
}

// The medium's fmtp parameter text, or null when the node, its medium or its format is missing;
// the AU header layout is parsed from it.
const char* fmtpOf(const CMediaNode* node) {
    return node && node->medium && node->medium->fmt ? node->medium->fmt->fmt_param : nullptr;
}

// A copy of part of an element, stamped with a timestamp; null when there is no memory.
CBufferElem* copyUnit(const uint8_t* data, size_t size, uint64_t timestamp) {
    CBufferElem* unit = nullptr;
    // The pin allocator takes an int size, so anything above INT_MAX is refused rather than
    // truncated.
    if (size > static_cast<size_t>(INT_MAX) || CIOStrmPin::allocateBufferElem(&unit, static_cast<int>(size)) != 0) {
        qCDebug(lcNet) << "net source: no buffer for a unit of" << size << "bytes; dropped";
        return nullptr;
    }
    std::memcpy(unit->data(), data, size);
    unit->desc().setTimestamp(timestamp);
    return unit;
}

}  // namespace

// Deleter for session_, so each reset goes through the session's own destroy call, which also
// stops its receive thread.
void CNetSource::SessionDestroy::operator()(CStreamSession* s) const { CStreamSession::destroyInstance(s); }

// Null parts count as empty text, so "base" and null give "base/". The result fits only when it is
// shorter than kNameSize, leaving room for the terminating zero that open writes.
bool CNetSource::joinUrl(const char* base, const char* name, std::string& url) {
    url = std::string(base ? base : "") + "/" + (name ? name : "");
    return url.size() < static_cast<size_t>(kNameSize);
}

// Negative buffering and timeout values become 0, and a buffer of 0 also turns off the "nothing
// arrived" checks in preBuffer. The audio-only picture size stands until a video decoder reports
// the real picture size.
CNetSource::CNetSource(const char* baseUrl, const char* name, int format, int postFilter, int udpPort, int bufferMs,
                       int timeoutMs, int audioOnlyWidth, int audioOnlyHeight, const uint32_t* audioOnlyPixels,
                       const char* videoESName, const char* audioESName, const char* yuvName, const char* pcmName,
                       int separate) {
    isNetwork = 1;
    isStreaming = 1;
    pictureWidth = audioOnlyWidth;
    pictureHeight = audioOnlyHeight;
    audioOnlyPicture = audioOnlyPixels;
    bufferMs_ = static_cast<uint32_t>(std::max(bufferMs, 0));
    timeoutMs_ = static_cast<uint32_t>(std::max(timeoutMs, 0));
    prepare(baseUrl, name, format, postFilter, udpPort, videoESName, audioESName, yuvName, pcmName, separate);
    if (!session_)
        return;   // not opened
    // A refused set-up or play leaves the source with no media; clearing the accepting flags makes
    // the callbacks free whatever still arrives.
    if (session_->setup(nullptr) != 0 || session_->play() != 0) {
        qCDebug(lcNet) << "net source: set-up or play refused for" << mediaText_.c_str();
        hasVideo = hasAudio = 0;
        videoAccepting_ = audioAccepting_ = false;
        return;
    }
    // Blocks the constructor until enough has arrived, the wait limit passes or an abort is
    // requested.
    preBuffer();
    if (displayWidth == 0)
        displayAsPicture();
}

// Takes SDP text only and opens on port 0. It does no set-up, play or pre-buffering and writes no
// stream or dump files; buffering and timeout keep their member defaults.
CNetSource::CNetSource(FramesHandedIn, const char* sdp, int format) {
    isNetwork = 1;
    isStreaming = 1;
    prepare(nullptr, sdp, format, 0, 0, nullptr, nullptr, nullptr, nullptr, 0);
    if (displayWidth == 0)
        displayAsPicture();
}

// Opens first, because the decoders need the configurations that open collects from the session's
// media. A medium whose decoder cannot start is dropped while the other medium carries on.
void CNetSource::prepare(const char* baseUrl, const char* name, int format, int postFilter, int udpPort,
                         const char* videoESName, const char* audioESName, const char* yuvName,
                         const char* pcmName, int separate) {
    if (!open(baseUrl, name, udpPort))
        return;
    outputFormat = format;
    if (hasVideo) {
        setVideoESFile(videoESName, videoConfig_.get(), videoConfigLength_);
        setYUVFile(yuvName, separate);
        if (!initVideoDecoder(format, postFilter))
            hasVideo = 0;
    }
    if (hasAudio) {
        audioType = 2;
        // The saved stream needs the AudioSpecificConfig; LATM carries it in its StreamMuxConfig.
        std::vector<uint8_t> asc(audioConfig_.get(), audioConfig_.get() + audioConfigLength_);
        // For LATM the session's configuration is a StreamMuxConfig, so the AudioSpecificConfig is
        // taken out of it before the ES file is written.
        if (audioFormat_->decoder == rtppayload::Decoder::AacLatm)
            asc = audioSpecificConfigFromStreamMuxConfig(audioConfig_.get(), static_cast<size_t>(audioConfigLength_));
        setAudioESFile(audioESName, asc.data(), static_cast<int>(asc.size()));
        setPCMFile(pcmName);
        if (!initAudioDecoder())
            hasAudio = 0;
    }
    // Set last so the receive thread queues units only for a medium whose decoder exists; until
    // then its frame callbacks free the packets.
    videoAccepting_ = hasVideo && videoDecoder_;
    audioAccepting_ = hasAudio && audioDecoder_;
}

bool CNetSource::open(const char* baseUrl, const char* text, int udpPort) {
    if (!text)
        return false;
    // With a base URL the text is a name to join onto it; without one the text is the SDP
    // description itself.
    if (baseUrl) {
        if (!joinUrl(baseUrl, text, mediaText_)) {
            qCDebug(lcNet) << "net source: a URL longer than the name field is refused";
            return false;
        }
    } else {
        mediaText_ = text;
    }
    // SDP text may be longer than the name field: the session gets it whole, the field a cut copy.
    std::strncpy(name, mediaText_.c_str(), kNameSize - 1);
    name[kNameSize - 1] = 0;

    CStreamSession* made = nullptr;
    if (CStreamSession::createInstance(&made, nullptr, allocCallback, getDataCallback, this) != 0 || !made) {
        qCDebug(lcNet) << "net source: no streaming session";
        return false;
    }
    session_.reset(made);
    session_->setReleaseCallback(releaseCallback);
    // Out-of-range ports are clamped into 0..65535 rather than wrapped by the cast.
    const uint16_t port = static_cast<uint16_t>(std::clamp(udpPort, 0, 65535));
    const int err = baseUrl ? session_->openUrl(mediaText_.c_str(), port) : session_->openSdp(mediaText_.c_str(), port);
    if (err != 0) {
        qCDebug(lcNet) << "net source: cannot open" << name << "error" << err;
        session_.reset();
        return false;
    }
    takeNodes();
    // A medium counts only when its configuration decoded, so a stream with none of those is
    // closed.
    if (!hasVideo && !hasAudio) {
        qCDebug(lcNet) << "net source: no MPEG-4 video or AAC audio with a configuration in" << name;
        session_.reset();
        return false;
    }
    if (session_->isAggregateAvailable())
        session_->setAggregate(1);
    return true;
}

// Walks the session's media list and registers each medium that has a payload format. Each kind
// keeps the last such medium, along with its configuration, clock rate and duration.
void CNetSource::takeNodes() {
    CMediaNode* node = nullptr;
    session_->getMediaList(&node);
    const double sessionStart = session_->getRangeStart(), sessionEnd = session_->getRangeEnd();
    for (; node; node = node->next) {
        const rtppayload::Format* format = node->getPayloadFormat();
        if (!format)
            continue;
        const bool video = format->kind == CMediaNode::KIND_VIDEO;
        // The frame callback is set before the stream is added, so the first delivered frame
        // already goes to the right handler.
        node->setFrameCallback(video ? videoFrameCallback : audioFrameCallback);
        if (session_->addStream(node) != 0) {
            qCDebug(lcNet) << "net source: a medium could not be added to the session";
            continue;
        }
        // A later medium of the same kind takes over; the earlier one stays received.
        const int length = node->getConfigLength();
        // The nothrow allocation gives null for a zero length or when there is no memory; either
        // way the medium counts as unconfigured.
        std::unique_ptr<uint8_t[]> config(length > 0 ? new (std::nothrow) uint8_t[length] : nullptr);
        const bool configured = config && node->decodeConfig(config.get(), length) == 0;
        const int duration = rtpunpack::durationMs(node->getRangeEnd(), sessionStart, sessionEnd);
        if (video) {
            videoNode_ = node;
            videoFormat_ = format;
            // A clock rate the node does not give falls back to 25 for video and 44100 for audio.
            videoClockRate_ = rtpunpack::clockRateOr(node->getClockRate(), 25);
            // The local duration shadows the member, so the member is named through this.
            this->duration = duration;
            videoConfig_ = configured ? std::move(config) : nullptr;
            videoConfigLength_ = configured ? length : 0;
            hasVideo = configured ? 1 : 0;
            // The VOL's time resolution is later used to turn each VOP's time increment into RTP
            // clock ticks; it is 0 without a configuration.
            videoUnpacking_.volResolution = configured ? rtpunpack::volTimeResolution(videoConfig_.get(), length) : 0;
        } else {
            audioNode_ = node;
            audioClockRate_ = rtpunpack::clockRateOr(node->getClockRate(), 44100);
            audioDuration_ = duration;
            audioConfig_ = configured ? std::move(config) : nullptr;
            audioConfigLength_ = configured ? length : 0;
            hasAudio = configured ? 1 : 0;
            audioFormat_ = format;
            audioUnpacking_.auLayout = rtpunpack::parseAuHeaderLayout(fmtpOf(node));
        }
    }
}

void CNetSource::preBuffer() {
    // The number of kWaitStepMs pauses allowed before starting anyway.
    const uint32_t limit = rtpunpack::bufferingWaits(bufferMs_, timeoutMs_);
    uint32_t waits = 0;
    // Whoever asked for the stream no longer wants it: the source stays unusable.
    auto givenUp = [this] {
        if (!netabort::requested())
            return false;
        qCDebug(lcNet) << "net source: opening" << name << "given up";
        hasVideo = hasAudio = 0;
        return true;
    };
    if (hasVideo) {
        // The sound is buffered as well: starting with less of it than of the pictures would
        // make the sound run dry at once.
        auto audioShort = [this] { return hasAudio && lastAudioTime_.load() - firstAudioTime_.load() <= bufferMs_; };
        // Waits while the span from the first queued picture to the newest is no more than the
        // buffer. For example, with a 2000 ms buffer, a first picture at 1000 ms and the newest at
        // 2900 ms, the 1900 ms span means another 100 ms wait.
        while ((lastVideoTime_.load() - videoPosition_.load() <= bufferMs_ || audioShort()) && waits < limit &&
               !netabort::requested()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kWaitStepMs));
            ++waits;
        }
        if (givenUp())
            return;
        // Running out the wait limit with an empty video pin means nothing arrived, so both media
        // are dropped; this check is skipped when the buffer is 0.
        if (bufferMs_ != 0 && videoIn_ && videoIn_->getCount() == 0) {
            qCDebug(lcNet) << "net source: no video arrived from" << name;
            hasVideo = hasAudio = 0;
        }
    } else if (hasAudio) {
        // Audio-only streams take their length from the audio medium.
        duration = audioDuration_;
        while (lastAudioTime_.load() - firstAudioTime_.load() <= bufferMs_ && waits < limit && !netabort::requested()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kWaitStepMs));
            ++waits;
        }
        if (givenUp())
            return;
        if (bufferMs_ != 0 && audioIn_ && audioIn_->getCount() == 0) {
            qCDebug(lcNet) << "net source: no audio arrived from" << name;
            hasVideo = hasAudio = 0;
        }
    }
}

CNetSource::~CNetSource() {
    // The receive thread stops with the session, before anything it uses goes.
    session_.reset();
    // Pins are emptied before the decoders and pins are destroyed, so no queued element is lost
    // with its pin.
    drainPins();
    destroyVideoDecoder();
    videoIn_.reset();
    destroyAudioDecoder();
    audioIn_.reset();
    CIOStrmPin::freeBufferElem(&currentPicture_);
}

// Frees every element still queued in each existing pin; output and input pins hand elements out
// through different take calls.
void CNetSource::drainPins() {
    auto drainOut = [](COutStrmPin* pin) {
        CBufferElem* e = nullptr;
        for (pin->take(&e); e; pin->take(&e))
            CIOStrmPin::freeBufferElem(&e);
    };
    auto drainIn = [](CInStrmPin* pin) {
        for (CBufferElem* e = pin->take(); e; e = pin->take())
            CIOStrmPin::freeBufferElem(&e);
    };
    if (audioOut_)
        drainOut(audioOut_.get());
    if (audioIn_)
        drainIn(audioIn_.get());
    if (videoOut_)
        drainOut(videoOut_.get());
    if (yuvPin_)
        drainOut(yuvPin_.get());
    if (videoIn_)
        drainIn(videoIn_.get());
}

bool CNetSource::initVideoDecoder(int format, int postFilter) {
    // Until a displayable picture has been decoded, decodeVideoFrame paints undisplayable ones
    // black.
    waitingForDisplay_ = true;
    videoPosition_ = 0;
    lastVideoTime_ = 0;
    // A zero code means the output format is not supported, and the call fails before anything is
    // built.
    const int code = takeOutputFormat(format, lcNet, "net source:");
    if (code == 0)
        return false;
    // With no video, only the output format is recorded and the call succeeds.
    if (!hasVideo)
        return true;
    if (!videoConfig_ || videoConfigLength_ <= 0)
        return false;
    // The input pin outlives decoders: the receive thread may be putting into it right now.
    const bool ok = makeVideoDecoder(code, postFilter) &&
                    startVideoDecoder(videoConfig_.get(), static_cast<size_t>(videoConfigLength_));
    if (!ok) {
        qCDebug(lcNet) << "net source: the video decoder could not be set up for output format" << format;
        destroyVideoDecoder();
        return false;
    }
    unsigned num = 1, den = 1, unused = 0;
    control()->getAspect(&num, &den, &unused);
    // An aspect reported with a zero part falls back to 1.0; for example 16 over 11 gives about
    // 1.4545.
    aspect = den != 0 && num != 0 ? static_cast<double>(num) / den : 1.0;
    control()->getPictureSize(&pictureWidth, &pictureHeight);
    int clipA = 0, clipB = 0;
    // Without a session or a clip rectangle, the display size follows the picture size.
    if (!session_ || !session_->getClipRect(&clipA, &clipB, &displayWidth, &displayHeight))
        displayAsPicture();
    return true;
}

bool CNetSource::initAudioDecoder() {
    // Counters are cleared first so a failed start leaves no stale positions behind.
    audioGap_ = 0;
    audioPosition_ = 0;
    firstAudioTime_ = 0;
    lastAudioTime_ = 0;
    if (!audioConfig_ || audioConfigLength_ <= 0)
        return false;
    const int streamType = aacStreamType(audioFormat_);
    if (streamType < 0) {
        qCDebug(lcNet) << "net source: audio payload that no decoder takes";
        return false;
    }
    audioDecoder_.reset(CSonexaIf::createInstance(CSonexaIf::kAac));
    if (!audioDecoder_) {
        hasAudio = 0;
        return false;
    }
    // Audio pins are created here, before the decoder is connected to them, and the configuration
    // goes to the decoder as an element stamped 0.
    audioIn_.reset(CInStrmPin::createInstance(kPinCapacity));
    audioOut_.reset(COutStrmPin::createInstance(kPinCapacity));
    CBufferElem* config =
        audioIn_ && audioOut_ ? copyUnit(audioConfig_.get(), static_cast<size_t>(audioConfigLength_), 0) : nullptr;
    if (!config) {
        destroyAudioDecoder();
        return false;
    }
    audioDecoder_->connectInput(audioIn_.get(), 0);
    audioDecoder_->connectOutput(audioOut_.get(), 0);
    audioDecoder_->setStreamType(streamType);
    audioDecoder_->setConfig(config);
    if (!audioDecoder_->open()) {
        qCDebug(lcNet) << "net source: the audio decoder refused the configuration";
        destroyAudioDecoder();
        return false;
    }
    audioDecoder_->getSampleRate(&decodedRate);
    audioDecoder_->getChannels(&decodedChannels);
    // The decoder's output is counted as 16-bit samples for every block size and position
    // calculation.
    decodedBits = 16;
    // Positions divide by the decoded rate.
    if (decodedRate <= 0 || decodedChannels <= 0) {
        qCDebug(lcNet) << "net source: audio without a decoded rate or channels is not played";
        destroyAudioDecoder();
        return false;
    }
    return true;
}

// ---- receive thread ----

void CNetSource::allocCallback(CRtpFrame* frame, uint32_t size, void*) {
    frame->element = nullptr;
    if (size > static_cast<uint32_t>(INT_MAX) || CIOStrmPin::allocateBufferElem(&frame->element, static_cast<int>(size)) != 0)
        frame->element = nullptr;
}

// Gives the session the element's data pointer so it can write the payload there; the size is not
// passed back.
void CNetSource::getDataCallback(CBufferElem* element, uint8_t** data, void*) {
    unsigned char* bytes = nullptr;
    int size = 0;
    CIOStrmPin::getData(element, &bytes, &size);
    *data = bytes;
}

// Frees an element that the session hands back instead of delivering it.
void CNetSource::releaseCallback(CBufferElem* element, void*) { CIOStrmPin::freeBufferElem(&element); }

// A frame marked as a discontinuity is dropped. Otherwise the element's ownership passes to
// onVideoFrame, and the frame wrapper is deleted in either case.
void CNetSource::videoFrameCallback(CRtpFrame* frame, void* user) {
    if (frame->discontinuity)
        CIOStrmPin::freeBufferElem(&frame->element);
    else
        static_cast<CNetSource*>(user)->onVideoFrame(frame->element, static_cast<int64_t>(frame->timestamp));
    delete frame;
}

void CNetSource::audioFrameCallback(CRtpFrame* frame, void* user) {
    if (frame->discontinuity)
        CIOStrmPin::freeBufferElem(&frame->element);
    else
        static_cast<CNetSource*>(user)->onAudioFrame(frame->element, static_cast<int64_t>(frame->timestamp));
    delete frame;
}

// A full pin refuses the unit; the refusal is only logged, with no retry.
void CNetSource::putUnit(CInStrmPin* pin, CBufferElem* element) {
    if (pin->put(element) != 0)
        qCDebug(lcNet) << "net source: input pin full; a unit was dropped";
}

void CNetSource::onVideoFrame(CBufferElem* element, int64_t timestamp) {
    // Negative RTP timestamps are clamped to 0 before any other check.
    if (timestamp < 0)
        timestamp = 0;
    if (!element)
        return;
    if (!videoAccepting_.load()) {
        CIOStrmPin::freeBufferElem(&element);
        return;
    }
    // Payloaders may put several pictures into one packet: each VOP becomes a unit of its own,
    // timed from its header.
    std::vector<rtpunpack::Unit> units;
    // Splits the packet into units. The unpacking state also records the index of the first intra
    // picture in this packet, or -1 when there is none.
    videoFormat_->unpack(element->data(), static_cast<size_t>(element->size()), videoUnpacking_, units);
    const int firstIntra = videoUnpacking_.firstIntra;
    const bool savingBefore = videoESStarted_;
    if (firstIntra >= 0)
        videoESStarted_ = true;
    // When the packet holds exactly one unit, the element itself is passed on; otherwise each unit
    // is copied and the packet is freed after the loop, which also covers a packet that yields no
    // units.
    const bool whole = units.size() == 1;
    for (size_t i = 0; i < units.size(); ++i) {
        const auto& u = units[i];
        // A unit's header delta is rescaled from the VOL's time resolution to the RTP clock. For
        // example, a delta of 1 at a resolution of 30 becomes 3000 ticks at 90000 Hz, which
        // clockToMs turns into about 33 ms added to the packet's time.
        const int64_t t = timestamp + rtpunpack::rescale(u.delta, videoUnpacking_.volResolution, videoClockRate_);
        const uint32_t time = rtpunpack::clockToMs(t, videoClockRate_);
        CBufferElem* unit = whole ? element : copyUnit(element->data() + u.offset, u.size, time);
        if (!unit)
            continue;
        unit->desc().setTimestamp(time);
        // The saved stream starts at a picture a player can decode on its own.
        if (savingBefore || (videoESStarted_ && static_cast<int>(i) >= firstIntra))
            appendVideoES(unit->data(), unit->size());
        putUnit(videoIn_.get(), unit);
        // The first unit ever received sets the starting position, so the buffered span is
        // measured from the first arrival rather than from 0.
        if (lastVideoTime_.load() == 0)
            videoPosition_ = time;
        lastVideoTime_ = time;
    }
    if (!whole)
        CIOStrmPin::freeBufferElem(&element);
}

void CNetSource::onAudioFrame(CBufferElem* element, int64_t timestamp) {
    if (timestamp < 0)
        timestamp = 0;
    if (!element)
        return;
    // Empty packets are freed like those of a medium that is not accepting.
    if (!audioAccepting_.load() || element->size() <= 0) {
        CIOStrmPin::freeBufferElem(&element);
        return;
    }
    std::vector<rtpunpack::Unit> units;
    const auto* payload = element->data();
    const auto size = static_cast<size_t>(element->size());
    // A packet that does not split into whole units is logged, and any units unpack did return are
    // still queued.
    if (!audioFormat_->unpack(payload, size, audioUnpacking_, units))
        qCDebug(lcNet) << "net source: an audio packet of" << size << "bytes does not hold whole units; dropped";
    for (const auto& u : units) {
        const int64_t t = timestamp + u.delta;
        // Audio units keep their RTP clock timestamp; decodeAudioBlock converts it to decoded
        // samples. Only the buffering span below uses milliseconds.
        CBufferElem* unit = copyUnit(payload + u.offset, u.size, static_cast<uint64_t>(t));
        if (!unit)
            continue;
        appendAudioES(unit->data(), unit->size());
        putUnit(audioIn_.get(), unit);
        const uint32_t time = rtpunpack::clockToMs(t, audioClockRate_);
        if (lastAudioTime_.load() == 0)
            firstAudioTime_ = time;
        lastAudioTime_ = time;
    }
    // Every unit was copied, so the packet is always freed here.
    CIOStrmPin::freeBufferElem(&element);
}

// ---- engine thread ----

namespace {
// Monotonic milliseconds, so stall timing is not thrown off by changes to the wall clock.
int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

bool CNetSource::isBuffering() const {
    // A readiness check that failed is reported exactly once, because reading the flag clears it.
    if (failedBuffering_.exchange(false))
        return true;
    // A medium counts as buffering while it is in a stall that has neither refilled nor run past
    // the limit.
    const bool video = videoStall_.waiting.load() && !videoFilled() && !stallExpired(videoStall_);
    const bool audio = audioStall_.waiting.load() && !audioFilled() && !stallExpired(audioStall_);
    return video || audio;
}

int CNetSource::bufferingLimitMs() const {
    // For example, 50 allowed waits give 5000 ms; the product is capped at INT_MAX so the int
    // cannot overflow.
    return static_cast<int>(std::min<uint64_t>(rtpunpack::bufferingWaits(bufferMs_, timeoutMs_) * uint64_t(kWaitStepMs),
                                               INT_MAX));
}

void CNetSource::startStall(Stall& stall) {
    // Repeated calls during one stall keep its first start time, so the limit counts from when the
    // shortfall began.
    if (stall.waiting.load())
        return;
    stall.sinceMs = steadyMs();
    stall.waiting = true;
}

bool CNetSource::stallExpired(const Stall& stall) const {
    return steadyMs() - stall.sinceMs.load() >= bufferingLimitMs();
}

bool CNetSource::videoFilled() const {
    // A refilled video pin needs at least three units and a span of arrival times beyond the
    // buffer.
    return videoIn_ && videoIn_->getCount() >= kVideoUnitsAhead &&
           lastVideoTime_.load() - videoPosition_.load() > bufferMs_;
}

bool CNetSource::audioFilled() const {
    const int waiting = audioIn_ ? audioIn_->getCount() : 0;
    // Each waiting unit counts as 1024 decoded samples. For example, 50 units at 48000 Hz make 50
    // × 1024000 / 48000 ≈ 1067 ms, which fills a 1000 ms buffer.
    return waiting > 0 && decodedRate > 0 && waiting * 1024000.0 / decodedRate > bufferMs_;
}

bool CNetSource::videoReady() {
    // An ended medium stays ready, because its input is marked ended and the decoder only drains
    // what is left.
    if (videoStall_.ended)
        return true;
    const int waiting = videoIn_->getCount();
    // Outside a stall, three queued units are enough; below that a stall begins and the stricter
    // filled test applies until it clears.
    if (!videoStall_.waiting.load() && waiting >= kVideoUnitsAhead)
        return true;
    startStall(videoStall_);
    if (videoFilled()) {
        videoStall_.waiting = false;
        return true;
    }
    if (!stallExpired(videoStall_)) {
        // Marks the shortfall so that the next isBuffering call reports it.
        failedBuffering_ = true;
        return false;
    }
    // Stalled past its limit: what arrived is still shown, then the stream ends.
    qCDebug(lcNet) << "net source: video stalled for" << bufferingLimitMs() << "ms; ending with" << waiting
                   << "units left";
    videoStall_.waiting = false;
    videoStall_.ended = true;
    // Marking the input ended lets the decoder use up what is left without waiting for more.
    videoIn_->setEndOfInput();
    return true;
}

bool CNetSource::audioReady() {
    if (audioStall_.ended)
        return true;
    const int waiting = audioIn_->getCount();
    // Outside a stall, any queued audio unit is enough.
    if (!audioStall_.waiting.load() && waiting > 0)
        return true;
    startStall(audioStall_);
    if (audioFilled()) {
        audioStall_.waiting = false;
        return true;
    }
    if (!stallExpired(audioStall_)) {
        failedBuffering_ = true;
        return false;
    }
    qCDebug(lcNet) << "net source: audio stalled for" << bufferingLimitMs() << "ms; ending with" << waiting
                   << "units left";
    audioStall_.waiting = false;
    audioStall_.ended = true;
    audioIn_->setEndOfInput();
    return true;
}

bool CNetSource::decodeVideoFrame() {
    // A decoder that reports a nonzero status has failed or finished, so nothing more is decoded
    // from it.
    if (!videoDecoder_ || videoDecoder_->getStatus() != 0)
        return false;
    // Decodes step by step until a picture appears, checking readiness before each step so that a
    // shortfall returns false and is reported as buffering.
    for (;;) {
        if (!videoReady())
            return false;
        int flag = 1;
        videoDecoder_->decode(&flag);
        if (videoOut_->getCount() > 0)
            break;
        if (videoDecoder_->getStatus() != 0)
            return false;
    }
    // Makes the decoded picture current and writes it to the YUV file; its timestamp, in
    // milliseconds, becomes the video position.
    takeDecodedPicture(YuvCopy::Write);
    CVidStreamPayloadDesc* desc = nullptr;
    CIOStrmPin::getDesc(currentPicture_, &desc);
    videoPosition_ = static_cast<uint32_t>(desc->getTimestamp());
    if (waitingForDisplay_) {
        // Pictures that cannot be shown before the first displayable one are handed over as black
        // frames and still count as decoded.
        if (desc->isNotDisplayable()) {
            rtpunpack::paintBlack(currentPicture_->data(), static_cast<size_t>(currentPicture_->size()), outputFormat);
            return true;
        }
        waitingForDisplay_ = false;
    }
    return true;
}

bool CNetSource::getVideoFrame(int mode, int pitch, const uint8_t* background, int backgroundWidth,
                               int backgroundHeight, uint8_t* dst, int* positionMs) {
    // With no video, the still picture stands in for it. The call fails once the last sound
    // position passes the audio duration, and fails at once when there is no audio either.
    if (!hasVideo) {
        if (!hasAudio)
            return false;
        copyAudioOnlyPicture(pitch, dst);
        // The picture stands for the sound: it carries the last PCM block's position.
        if (positionMs)
            *positionMs = lastAudioPositionMs_;
        return lastAudioPositionMs_ <= audioDuration_;
    }
    bool decoded = true;
    switch (mode) {
    // The current picture is decoded only when there is none yet, so repeated FM_CURRENT calls
    // show the same picture.
    case FM_CURRENT:
        if (!currentPicture_)
            decoded = decodeVideoFrame();
        break;
    case FM_NEXT:
    case FM_NEXT_SKIP: decoded = decodeVideoFrame(); break;
    default: break;   // a live stream has no other pictures to go to
    }
    if (!decoded || !currentPicture_) {
        // A failure that still leaves an older picture does not overwrite the caller's position.
        if (positionMs && !currentPicture_)
            *positionMs = 0;
        return false;
    }
    copyDecodedPicture(currentPicture_, pitch, background, backgroundWidth, backgroundHeight, dst);
    if (positionMs)
        *positionMs = static_cast<int>(static_cast<uint32_t>(currentPicture_->desc().getTimestamp()) & 0x7FFFFFFF);
    return true;
}

CAudioBuffer* CNetSource::silenceBlock(int64_t* timestamp) {
    // One AAC frame of 16-bit PCM; with F frame samples and two channels that is F × 4 bytes.
    const int size = rtpunpack::kAacFrameSamples * decodedChannels * decodedBits / 8;
    auto* silence = new (std::nothrow) CAudioBuffer(size);
    // A size mismatch also catches a buffer whose own allocation failed.
    if (!silence || silence->size != size) {
        qCDebug(lcNet) << "net source: no memory for a block of silence";
        delete silence;
        return nullptr;
    }
    std::memset(silence->data, 0, static_cast<size_t>(size));
    // Silence sits where the sound has got to, not at 0.
    *timestamp = audioPosition_;
    audioPosition_ += rtpunpack::kAacFrameSamples;
    convertAudio(&silence);
    return silence;
}

// Hands over one PCM block. Silence fills a gap left by missing packets, and otherwise the decoder
// is run up to twice to produce output.
bool CNetSource::decodeAudioBlock(CAudioBuffer** block, int64_t* timestamp) {
    *timestamp = 0;
    *block = nullptr;
    if (!audioDecoder_ || audioOut_->isAtEnd())
        return false;
    if (audioOut_->getCount() == 0) {
        // A gap recorded from an earlier block's timestamp is filled first, one silent frame per
        // call.
        if (rtpunpack::takeSilenceBlock(audioGap_)) {
            *block = silenceBlock(timestamp);
            return *block != nullptr;
        }
        // Every waiting unit is decoded in one step; a step that gives nothing means the input
        // ran dry, which the next readiness check turns into a buffering.
        for (int step = 0; step < 2 && audioOut_->getCount() == 0 && !audioOut_->isAtEnd(); ++step) {
            if (!audioReady())
                return false;
            if (audioDecoder_->decode() == 0)
                qCDebug(lcNet) << "net source: audio units refused by the decoder; skipped";
        }
    }
    CBufferElem* pcm = nullptr;
    audioOut_->take(&pcm);
    if (!pcm)
        return false;
    appendPCM(pcm->data(), pcm->size());
    // For example, a 4096-byte block of 16-bit stereo holds 1024 samples.
    const int frameBytes = decodedBits / 8 * decodedChannels;
    const int samples = frameBytes > 0 ? pcm->size() / frameBytes : 0;
    auto* made = new (std::nothrow) CAudioBuffer(pcm->size());
    if (!made || made->size != pcm->size()) {
        qCDebug(lcNet) << "net source: no memory for a PCM block; dropped";
        delete made;
        CIOStrmPin::freeBufferElem(&pcm);
        return false;
    }
    std::memcpy(made->data, pcm->data(), static_cast<size_t>(pcm->size()));
    // Units carry RTP clock time; gaps and positions count decoded samples.
    const int64_t t = rtpunpack::rescale(static_cast<int64_t>(pcm->desc().getTimestamp()), audioClockRate_, decodedRate);
    *timestamp = t;
    // The gap is measured before advancing, so a positive value means samples went missing ahead
    // of this block; it is clamped to the int32 range.
    audioGap_ = static_cast<int32_t>(std::clamp<int64_t>(t - audioPosition_, INT32_MIN, INT32_MAX));
    audioPosition_ += samples;
    CIOStrmPin::freeBufferElem(&pcm);
    convertAudio(&made);
    *block = made;
    return true;
}

bool CNetSource::getAudioFrame(int mode, CAudioBuffer** blocks, int* positionMs) {
    if (blocks)
        *blocks = nullptr;
    if (!hasAudio || !blocks)
        return false;
    // The mode only moves audioFrameIndex_; the next decoded block from the live stream is
    // returned for every mode.
    switch (mode) {
    case FM_FIRST: audioFrameIndex_ = 1; break;
    case FM_LAST: audioFrameIndex_ = frameCount - 1; break;
    case FM_NEXT:
    case FM_NEXT_SKIP: ++audioFrameIndex_; break;
    case FM_PREVIOUS:
    case FM_PREVIOUS2: --audioFrameIndex_; break;
    default: break;
    }
    int64_t timestamp = 0;
    if (!decodeAudioBlock(blocks, &timestamp)) {
        // A stream whose sound has ended while pictures are still to be shown goes on in
        // silence, so the pictures keep their clock (as a file's do) until they end too.
        if (!audioStall_.ended || !audioOut_->isAtEnd() || !videoDecoder_ || videoDecoder_->getStatus() != 0 ||
            !(*blocks = silenceBlock(&timestamp)))
            return false;
    }
    // Samples to milliseconds; decodedRate is positive once the decoder has started. For example,
    // 48000 samples at 48000 Hz is 1000 ms, and negative results clamp to 0.
    const int64_t ms = timestamp * 1000 / decodedRate;
    lastAudioPositionMs_ = static_cast<int>(std::clamp<int64_t>(ms, 0, INT_MAX));
    if (positionMs)
        *positionMs = lastAudioPositionMs_;
    return true;
}

bool CNetSource::setOutputFormat(int format) {
    // Without video, the format is only recorded and used if a decoder is started later.
    if (!hasVideo) {
        outputFormat = format;
        return true;
    }
    // The mode returned by stopping the decoder is passed back in as the post filter. The current
    // picture is freed so the next FM_CURRENT decodes with the new format.
    const int mode = stopVideoDecoder();
    CIOStrmPin::freeBufferElem(&currentPicture_);
    videoStall_.waiting = false;
    // A decoder that cannot restart drops video and stops the receive thread queueing for it; the
    // call still returns true.
    if (!initVideoDecoder(format, mode)) {
        hasVideo = 0;
        videoAccepting_ = false;
    }
    return true;
}

// Counts come from the session's node only while the medium's decoder exists, and are 0 otherwise.
int64_t CNetSource::getVideoRecvCount() { return videoNode_ && videoDecoder_ ? videoNode_->getRecvCount() : 0; }
int64_t CNetSource::getVideoLostCount() { return videoNode_ && videoDecoder_ ? videoNode_->getLostCount() : 0; }
int64_t CNetSource::getAudioRecvCount() { return audioNode_ && audioDecoder_ ? audioNode_->getRecvCount() : 0; }
int64_t CNetSource::getAudioLostCount() { return audioNode_ && audioDecoder_ ? audioNode_->getLostCount() : 0; }

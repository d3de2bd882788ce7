#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "player/media/DecodingSource.h"
#include "player/net/PayloadTable.h"

class CStreamSession;
class CMediaNode;
class CRtpFrame;
class CInStrmPin;
class CBufferElem;

// The source for live streams: an "rtsp:" URL or an SDP description (a file, or text after
// "buff://"). MPEG-4 Visual video (MP4V-ES) and AAC audio (mpeg4-generic or MP4A-LATM) arrive
// through a streaming session, are unpacked into access units and decoded through pins.
// Picture positions are the received times in ms; audio positions come from the RTP time line
// converted to decoded samples.
//
// Threads. Two threads meet here.
// - The session's receive thread runs the frame callbacks (onVideoFrame, onAudioFrame): it puts
//   units into the two input pins, appends to the elementary-stream files and writes the
//   received-time fields. It reads videoAccepting_/audioAccepting_, the payload formats, the
//   audio unpacking state (AU-header layout) and the clock rates, set before the session plays,
//   and the video unpacking state (VOL time resolution) and ES-start flag, which only it writes
//   once playing. A medium accepts units only with a decoder, and so with a format that has an
//   unpack function.
// - The engine's thread calls every public operation under the controller's lock: it decodes,
//   takes from the output pins and writes the YUV and PCM files. It never sleeps there: a stall
//   makes getVideoFrame/getAudioFrame return false at once with isBuffering() true.
// The input pins are the only hand-over of units; they stay from construction to destruction
// (an output-format change keeps the video input pin), so the receive thread never meets a freed
// pin. The received-time fields and the buffering flags are atomics read without a lock. The
// packet counters may be read from any thread. Only the constructor blocks (RTSP exchange,
// pre-buffering); it gives up early, leaving the source unusable, when the constructing thread's
// open is given up (platform/rtsp/OpenAbort.h).
// Frees: the engine deletes the source; the destructor destroys the session first, which stops
// the receive thread, before any pin or decoder goes.
class CNetSource : public DecodingSource {
public:
    CNetSource(const char* baseUrl, const char* name, int outputFormat, int postFilter, int udpPort, int bufferMs,
               int timeoutMs, int audioOnlyWidth, int audioOnlyHeight, const uint32_t* audioOnlyPixels,
               const char* videoESName, const char* audioESName, const char* yuvName, const char* pcmName,
               int separateYUVFiles);
    // Opened from an SDP description as above, decoders included, but nothing is set up or
    // played: no sockets and no receive thread. Frames come only from whoever calls the frame
    // callbacks (the frame-handling fuzz target feeds them as the receive thread would).
    struct FramesHandedIn {};
    CNetSource(FramesHandedIn, const char* sdp, int outputFormat);
    ~CNetSource() override;

    // The URL the session opens: base, '/', name. False when it would not fit the name field.
    static bool joinUrl(const char* base, const char* name, std::string& url);

    bool setOutputFormat(int outputFormat) override;
    bool getVideoFrame(int mode, int pitch, const uint8_t* background, int backgroundWidth, int backgroundHeight,
                       uint8_t* dst, int* positionMs) override;
    bool getAudioFrame(int mode, CAudioBuffer** blocks, int* positionMs) override;
    int64_t getVideoRecvCount() override;
    int64_t getVideoLostCount() override;
    int64_t getAudioRecvCount() override;
    int64_t getAudioLostCount() override;
    // True while a stalled stream waits for its buffer to fill again (getVideoFrame or
    // getAudioFrame returned false for that reason); false once it ended.
    // Worked out from what has arrived, so it turns false once the buffer is filled again
    // (or the stall has lasted its limit) without the engine asking for a picture.
    bool isBuffering() const override;
    // How long a stall may last before the stream counts as ended: buffer time + time-out.
    int bufferingLimitMs() const override;

    // The whole URL, SDP text or SDP file name (the name field holds a cut copy).
    const std::string& mediaText() const { return mediaText_; }

    // Session callbacks (receive thread); user is the source.
    static void allocCallback(CRtpFrame* frame, uint32_t size, void* user);
    static void getDataCallback(CBufferElem* element, uint8_t** data, void* user);
    static void releaseCallback(CBufferElem* element, void* user);
    static void videoFrameCallback(CRtpFrame* frame, void* user);
    static void audioFrameCallback(CRtpFrame* frame, void* user);
    void onVideoFrame(CBufferElem* element, int64_t timestamp);
    void onAudioFrame(CBufferElem* element, int64_t timestamp);

private:
    // One medium's buffering after a stall: since when, and whether it ended the medium.
    struct Stall {
        std::atomic<bool> waiting{false};
        std::atomic<int64_t> sinceMs{0};   // steady clock
        bool ended = false;
    };

    // Everything up to setting the session up: media, configurations, decoders.
    void prepare(const char* baseUrl, const char* name, int outputFormat, int postFilter, int udpPort,
                 const char* videoESName, const char* audioESName, const char* yuvName, const char* pcmName,
                 int separateYUVFiles);
    bool open(const char* baseUrl, const char* name, int udpPort);
    void takeNodes();
    void preBuffer();
    bool initVideoDecoder(int outputFormat, int postFilter);
    bool initAudioDecoder();
    // Whether decoding may go on now; starts, continues or ends a buffering otherwise.
    bool videoReady();
    bool audioReady();
    // True when the stall has lasted its limit (the medium then decodes what it has and ends).
    bool stallExpired(const Stall& stall) const;
    void startStall(Stall& stall);
    // Whether a medium's buffering would end now (filled again or past its limit).
    bool videoFilled() const;
    bool audioFilled() const;
    bool decodeVideoFrame();
    bool decodeAudioBlock(CAudioBuffer** block, int64_t* timestamp);
    // 1024 samples of silence in the device format at the audio position, which it moves on.
    CAudioBuffer* silenceBlock(int64_t* timestamp);
    void drainPins();
    void putUnit(CInStrmPin* pin, CBufferElem* element);

    struct SessionDestroy {
        void operator()(CStreamSession* s) const;
    };

    std::unique_ptr<CStreamSession, SessionDestroy> session_;
    CMediaNode* videoNode_ = nullptr;
    CMediaNode* audioNode_ = nullptr;
    const rtppayload::Format* videoFormat_ = nullptr;   // rows of the payload table
    const rtppayload::Format* audioFormat_ = nullptr;
    rtppayload::Unpacking audioUnpacking_;
    int videoClockRate_ = 25;
    int audioClockRate_ = 44100;
    int audioDuration_ = 0;
    int audioFrameIndex_ = 0;
    std::atomic<uint32_t> firstAudioTime_{0};
    std::atomic<uint32_t> lastAudioTime_{0};
    std::atomic<uint32_t> videoPosition_{0};
    std::atomic<uint32_t> lastVideoTime_{0};
    uint32_t bufferMs_ = 0;
    uint32_t timeoutMs_ = 0;
    bool waitingForDisplay_ = false;
    int32_t audioGap_ = 0;
    int64_t audioPosition_ = 0;        // decoded samples delivered, silence included
    int lastAudioPositionMs_ = 0;      // position of the last PCM block handed out
    std::atomic<bool> videoAccepting_{false};
    std::atomic<bool> audioAccepting_{false};
    Stall videoStall_;
    Stall audioStall_;
    // Set when a call failed for a buffering: the next isBuffering() says so even if the buffer
    // filled in between, so that a caller never takes that failure for the end.
    mutable std::atomic<bool> failedBuffering_{false};
    // Receive thread only once playing.
    rtppayload::Unpacking videoUnpacking_;
    bool videoESStarted_ = false;
    std::string mediaText_;
};

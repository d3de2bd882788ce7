#pragma once
#include "platform/rtsp/rtsp_client.h"
#include "player/net/CMediaNode.h"
#include "player/net/CRtpFrame.h"
#include "player/net/CStreamRecord.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct session_desc_t;
struct media_desc_t;
struct sdp_decode_info_t;
struct SDL_mutex;
struct SDL_Thread;
class RTPSession;
class RTPPacket;
class RTPSourceData;

// Result codes of the session (0 is success).
constexpr int STREAM_ERR_OUT_OF_MEMORY = 1000001;
constexpr int STREAM_ERR_PLAYING = 5000001;
constexpr int STREAM_ERR_NOT_READY = 5000002;
constexpr int STREAM_ERR_BAD_ARGUMENT = 5000003;
constexpr int STREAM_ERR_HAS_STREAM = 5000012;
constexpr int STREAM_ERR_THREAD = 6000001;
constexpr int STREAM_ERR_SOCKETS = 6000004;
constexpr int STREAM_ERR_NO_BASE_OR_CONFIG = 9999999;
constexpr int STREAM_ERR_RTSP_BASE = 11000000;
constexpr int STREAM_ERR_SDP_BASE = 12000000;
constexpr int STREAM_ERR_RTP_BASE = 13000000;


// One network stream: RTSP control (or an SDP description alone), one RTP session per
// received medium and the receive thread that assembles frames for the user's callbacks.
//
// Files. CStreamSession.cpp: creation, SETUP (or listening for an SDP alone), PLAY, TEARDOWN.
// SessionDescription.cpp: DESCRIBE or the SDP text, the media list, what the description says.
// SessionReceive.cpp: the receive thread, sender reports, routing a packet to its stream.
// FrameAssembly.cpp: sequence and loss accounting, the held packets, frames for the callbacks.
//
// Threads. Everything except the receive side runs on the owner's thread (the network
// source's caller). setup() starts the receive thread; close() and destroyInstance() stop it
// and wait for it before anything it uses is freed, so they must not be called from a
// callback. The packet counters (CMediaNode::getRecvCount, getLostCount) may be read from any
// thread without a lock.
//
// Lock. mutex_ guards the sequence state, the frame header state and the held-packet table of
// every stream record (CStreamRecord: firstSequence, highestSequence, lostCount, discontinuity,
// extendedTimestamp, held, heldCount). Every access to those fields takes it, on any path: the
// receive thread per packet, resetCounters() (so play()), freeHeldPackets(), buildFrame(),
// buildFrameFromHeld() and close(). A record's RTP session is set by setup() before the receive
// thread starts and only read after. The rest of a record (sender-report state, offsets, base)
// is written by the receive thread alone.
//
// Routing. A packet belongs to the stream of the RTP session (socket pair) it arrived on; its
// payload type is then checked within that stream. Servers may give video and audio the same
// dynamic payload type, each in its own session.
//
// Lock order. mutex_ is innermost: while holding it the session calls nothing outside itself
// (no callback, no logging, no socket). A frame is taken out of its record under the lock and
// the allocation, data and frame callbacks run after it is released, on the receive thread, in
// this order per frame: allocation, data, copy of the payload, frame callback (or the release
// callback for a frame that could not be filled). Callbacks may therefore hold the owner's own
// locks (pin locks, a source's lock) and call back into the session (resetCounters, play, the
// counters), and the owner's threads may call those while holding the locks the callbacks take.
//
// Frees. The owner frees the session with destroyInstance(); the receive thread never does.
// A finished frame belongs to the frame callback; an unfinished one goes back through the
// release callback.
class CStreamSession {
public:
    static int createInstance(CStreamSession** session, RtpFrameCallback frameCallback,
                              RtpAllocCallback allocCallback, RtpDataCallback dataCallback, void* user);
    static void destroyInstance(CStreamSession* session);

    // Lets a dropped frame's element go back to its owner; without it such an element is
    // only forgotten.
    void setReleaseCallback(RtpReleaseCallback callback) { releaseCallback_ = callback; }

    int openUrl(const char* url, uint16_t basePort);
    int openSdp(const char* sdp, uint16_t basePort);

    int getMediaList(CMediaNode** first);
    int addStream(CMediaNode* node);
    int setAggregate(int flag);
    double getRangeStart() const;
    double getRangeEnd() const;
    bool getClipRect(int* a, int* b, int* c, int* d) const;

    int setup(const char* localAddress);
    int play();
    int close();

    // Receive side (run on the receive thread, and by tests).
    void receiveLoop();
    int resetCounters();
    void alignStreams();
    // Fill a frame from one packet (deleted here) or from the held packets of a record; the
    // record's part is taken under the lock, the callbacks run after it is released.
    int buildFrame(CRtpFrame* frame, RTPPacket* packet, CStreamRecord* record);
    int buildFrameFromHeld(CRtpFrame* frame, CStreamRecord* record);
    void freeHeldPackets(CStreamRecord* record);

    static uint32_t resolveServer(const char* text);
    // The URL a control attribute names under the base URL: "*" is the base itself, an
    // rtsp:// URL stands as it is, anything else goes under the base with one "/" between.
    static std::string resolveControl(std::string_view base, std::string_view control);
    static int parseServerPort(const rtsp_decode_t* reply);

    bool isOpened() const { return opened_ != 0; }
    bool isPlaying() const { return playing_.load() != 0; }
    bool isAggregateAvailable() const { return aggregateAvailable_ != 0; }
    bool isSdpOnly() const { return sdpOnly_ != 0; }
    uint32_t getServerAddress() const { return serverAddress_; }
    const session_desc_t* getDescription() const { return description_; }
    RTPSession* getVideoSession() const { return videoSession_; }
    RTPSession* getAudioSession() const { return audioSession_; }
    CStreamRecord* getFirstStream() const { return streamFirst_; }

private:
    CStreamSession() = default;
    ~CStreamSession();
    int buildMediaList(const rtsp_decode_t* reply, const char* requestUrl);
    // PLAY or TEARDOWN (request, named method in the log) for the whole stream: to the aggregate
    // URL, or to each medium where the server takes only requests for single media, always in the
    // one RTSP session. The reply of the last request is freed.
    using RtspStreamRequest = int (*)(rtsp_client_t*, const char*, rtsp_command_t*, rtsp_decode_t**);
    int sendToAllMedia(const char* method, RtspStreamRequest request, rtsp_command_t* options);
    int listenSdp(uint32_t localAddress);
    int startThread();
    void appendNode(media_desc_t* m);
    void freeOpenState();
    void processPacket(RTPSession* rtp, RTPPacket* packet);
    bool updateWallClock(CStreamRecord* record, const RTPSourceData* source);
    // A frame taken out of its record under the lock: its header and its packets, which now
    // belong to the taker.
    struct TakenFrame {
        uint64_t timestamp = 0;
        int discontinuity = 0;
        int count = 0;
        RTPPacket* packets[CStreamRecord::MAX_HELD];
    };
    // The *Locked steps need mutex_ held by the caller.
    void accountSequenceLocked(CStreamRecord* record, int64_t seq);
    void holdPacketLocked(CStreamRecord* record, RTPPacket* packet);
    void freeHeldLocked(CStreamRecord* record);
    void takeHeldLocked(CStreamRecord* record, TakenFrame& taken);
    void takeHeaderLocked(CStreamRecord* record, const RTPPacket* first, TakenFrame& taken);
    // Runs the user's callbacks and copies the payloads: never under the lock. Deletes the packets.
    int fillFrame(CRtpFrame* frame, TakenFrame& taken);
    void dropFrame(CRtpFrame* frame);
    // The stream of a packet: the record received on rtp whose payload type it carries.
    CStreamRecord* recordForPacket(const RTPSession* rtp, int payloadType) const;
    RTPSession* newRtpSession();

    std::atomic<int> playing_{0};
    int opened_ = 0;
    std::atomic<int> run_{0};
    int aggregateAvailable_ = 0;
    int useAggregate_ = 0;
    int sdpOnly_ = 0;
    RTPSession* videoSession_ = nullptr;
    RTPSession* audioSession_ = nullptr;
    std::vector<std::unique_ptr<RTPSession>> rtpSessions_;   // every RTP session made
    uint16_t basePort_ = 0;
    rtsp_command_t options_{};
    std::string transportText_;
    std::string rangeText_;
    rtsp_decode_t* lastResponse_ = nullptr;
    rtsp_session_t* rtspSession_ = nullptr;
    std::string baseUrl_;   // Content-Base, else Content-Location, else the described URL
    rtsp_client_t* client_ = nullptr;
    session_desc_t* description_ = nullptr;
    media_desc_t* currentMedium_ = nullptr;
    sdp_decode_info_t* decodeInfo_ = nullptr;
    RtpFrameCallback defaultFrameCallback_ = nullptr;
    RtpAllocCallback allocCallback_ = nullptr;
    RtpDataCallback dataCallback_ = nullptr;
    RtpReleaseCallback releaseCallback_ = nullptr;
    void* userData_ = nullptr;
    std::vector<std::unique_ptr<CMediaNode>> nodes_;         // own the nodes the list links
    std::vector<std::unique_ptr<CStreamRecord>> records_;    // own the records the list links
    CMediaNode* nodeFirst_ = nullptr;
    CMediaNode* nodeLast_ = nullptr;
    CStreamRecord* streamFirst_ = nullptr;
    CStreamRecord* streamLast_ = nullptr;
    SDL_Thread* thread_ = nullptr;
    uint32_t serverAddress_ = 0;
    std::atomic<float> startPosition_{0.0f};
    SDL_mutex* mutex_ = nullptr;   // see "Lock" above
};

int receiveThreadProc(void* session);

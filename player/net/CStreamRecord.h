#pragma once
#include <atomic>
#include <cstdint>

class CMediaNode;
class RTPPacket;
class RTPSession;

// Receive state of one added stream, owned by its session (made by addStream, freed by
// close). The session mutex guards the sequence state (firstSequence, highestSequence,
// lostCount, discontinuity), extendedTimestamp and the held-packet table (held, heldCount):
// every access takes it, on the receive thread and on the owner's (play, close). The counters
// are atomic besides, because the user's threads read them without the mutex. rtp is set by the
// session's set-up before the receive thread starts and only read afterwards. The other fields
// are written by the receive thread alone. Nothing here blocks.
class CStreamRecord {
public:
    static constexpr int MAX_HELD = 500;

    CStreamRecord() = default;
    CStreamRecord(const CStreamRecord&) = delete;
    CStreamRecord& operator=(const CStreamRecord&) = delete;

    // Extends a 32-bit RTP timestamp with the wrap count of the previous extended value:
    // a clear bit 31 after a set one counts one wrap.
    static uint64_t extendTimestamp(uint64_t previous, uint32_t timestamp);

    CMediaNode* node = nullptr;
    CStreamRecord* next = nullptr;
    uint64_t extendedTimestamp = 0;
    int64_t wallClockOffset = 0;      // ms; 0 = no sender report yet
    int64_t timelineOffset = 0;       // clock units added to every frame timestamp
    uint64_t senderReportTimestamp = 0;
    int64_t timestampBase = -1;
    std::atomic<int64_t> firstSequence{-1};
    std::atomic<int64_t> highestSequence{-1};
    std::atomic<int64_t> lostCount{0};
    int discontinuity = 0;
    int heldCount = 0;
    RTPPacket* held[MAX_HELD] = {};
    int port = 0;
    // The RTP session (socket pair) the stream arrives on; null when none was made for it.
    // Payload types are unique only within one RTP session, so a packet's stream is found here
    // first and its payload type checked after.
    RTPSession* rtp = nullptr;
};

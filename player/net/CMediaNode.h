#pragma once
#include "player/net/CRtpFrame.h"

#include <cstdint>

struct media_desc_t;
class CStreamRecord;
namespace rtppayload {
struct Format;
}

// One medium of the decoded description, in description order. Made and freed by the session
// (open and close), set up on the owner's thread before the receive thread starts, read-only
// afterwards. getRecvCount and getLostCount may be called from any thread without a lock: they
// read the record's atomic counters, and a reader may see a value that is being updated.
class CMediaNode {
public:
    enum Kind { KIND_OTHER = -1, KIND_VIDEO = 0, KIND_AUDIO = 1 };

    int setMedia(media_desc_t* m);
    int setFrameCallback(RtpFrameCallback callback);
    int setStream(CStreamRecord* record);

    // 0 MPEG-4 video, 1 MPEG-4 audio, -1 anything else.
    int getMediaKind() const;
    // The payload table's row for the first format (player/net/PayloadTable.h); null for a
    // payload the player does not take.
    const rtppayload::Format* getPayloadFormat() const;
    uint64_t getClockRate() const;
    int getEncodingName(const char** name) const;
    double getRangeEnd() const;
    int getConfigLength() const;
    int decodeConfig(uint8_t* out, int capacity) const;
    int64_t getRecvCount() const;
    int64_t getLostCount() const;
    // The first format's payload number, -1 when it is not a number in 0..127.
    int getPayloadNumber() const;

    media_desc_t* medium = nullptr;            // owned by the session description
    CStreamRecord* stream = nullptr;
    RtpFrameCallback frameCallback = nullptr;  // null: the session's default
    CMediaNode* next = nullptr;
};

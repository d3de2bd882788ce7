#pragma once
#include <cstdint>

class CBufferElem;   // a buffer element of the stream pins; opaque here
class CRtpFrame;

// The session's user supplies the memory of every frame and takes the finished frames.
// The user data given at creation comes back as the last argument.
typedef void (*RtpFrameCallback)(CRtpFrame* frame, void* user);                    // becomes the frame's owner
typedef void (*RtpAllocCallback)(CRtpFrame* frame, uint32_t size, void* user);     // sets frame->element, null when it cannot
typedef void (*RtpDataCallback)(CBufferElem* element, uint8_t** data, void* user);  // stores the element's byte address
typedef void (*RtpReleaseCallback)(CBufferElem* element, void* user);               // frees an element of a dropped frame

// One assembled frame: the payloads of its packets back to back in the user's element.
// Made and filled on the receive thread without any lock held; from the frame callback on it
// belongs to the callback, which deletes it (a frame that could not be filled is deleted by the
// session, its element handed to the release callback).
class CRtpFrame {
public:
    CBufferElem* element = nullptr;
    uint8_t* data = nullptr;
    uint32_t size = 0;
    uint64_t timestamp = 0;        // medium clock units on the stream's time line
    uint64_t sequenceNumber = 0;   // extended sequence number of the first packet
    uint8_t payloadType = 0;
    void* userData = nullptr;
    int discontinuity = 0;         // 1 when packets were lost before this frame
};

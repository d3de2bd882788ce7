#pragma once
// The user side of a streaming session in tests: element memory from the heap and a
// record of every frame handed over.
#include "player/net/CStreamSession.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace nettest {

struct ReceivedFrame {
    std::vector<uint8_t> bytes;
    uint64_t timestamp;
    uint64_t sequenceNumber;
    uint8_t payloadType;
    int discontinuity;
    int medium;   // whose callback took it: 0 video, 1 audio, -1 the session's default
};

class FrameSink {
public:
    std::atomic<bool> failAlloc{false};
    std::atomic<bool> failData{false};
    std::atomic<int> allocCalls{0};
    std::atomic<int> released{0};

    static void onAlloc(CRtpFrame* frame, uint32_t size, void* user)
    {
        auto* self = static_cast<FrameSink*>(user);
        ++self->allocCalls;
        frame->element = self->failAlloc ? nullptr : reinterpret_cast<CBufferElem*>(new Elem{std::vector<uint8_t>(size + 1), size});
    }
    static void onData(CBufferElem* element, uint8_t** data, void* user)
    {
        auto* self = static_cast<FrameSink*>(user);
        *data = self->failData ? nullptr : reinterpret_cast<Elem*>(element)->bytes.data();
    }
    static void onRelease(CBufferElem* element, void* user)
    {
        ++static_cast<FrameSink*>(user)->released;
        delete reinterpret_cast<Elem*>(element);
    }
    static void onFrame(CRtpFrame* frame, void* user) { take(frame, user, -1); }
    // Per-medium callbacks, for streams that cannot be told apart by their payload type.
    static void onVideoFrame(CRtpFrame* frame, void* user) { take(frame, user, 0); }
    static void onAudioFrame(CRtpFrame* frame, void* user) { take(frame, user, 1); }

    std::vector<ReceivedFrame> frames() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return frames_;
    }
    std::vector<ReceivedFrame> framesOfMedium(int medium) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<ReceivedFrame> out;
        for (const auto& f : frames_)
            if (f.medium == medium)
                out.push_back(f);
        return out;
    }
    size_t count() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return frames_.size();
    }
    size_t countOf(uint8_t payloadType) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t n = 0;
        for (const auto& f : frames_)
            n += f.payloadType == payloadType;
        return n;
    }

private:
    static void take(CRtpFrame* frame, void* user, int medium)
    {
        auto* self = static_cast<FrameSink*>(user);
        auto* elem = reinterpret_cast<Elem*>(frame->element);
        std::vector<uint8_t> bytes(elem->bytes.begin(), elem->bytes.begin() + elem->size);
        {
            std::lock_guard<std::mutex> lock(self->mutex_);
            self->frames_.push_back(
                {std::move(bytes), frame->timestamp, frame->sequenceNumber, frame->payloadType, frame->discontinuity,
                 medium});
        }
        delete elem;
        delete frame;
    }

    struct Elem {
        std::vector<uint8_t> bytes;
        uint32_t size;
    };
    mutable std::mutex mutex_;
    std::vector<ReceivedFrame> frames_;
};

} // namespace nettest

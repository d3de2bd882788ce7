#pragma once
// The user side of a streaming session in tests: element memory from the heap and a
// record of every frame handed over; and the user side of a network source: pictures and
// sound pulled from it as the engine pulls them.
#include "player/media/CAudioBuffer.h"
#include "player/media/CMediaSource.h"
#include "player/net/CStreamSession.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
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

// What drainSource asks of its caller and hands over. Every member may be left empty.
struct SourceDrain {
    // Whether to ask for a picture now; asked only while the pictures have not ended.
    std::function<bool()> wantPicture;
    // Whether to ask for sound now, which may be held back behind the pictures; asked only while
    // the sound has not ended.
    std::function<bool(bool picturesEnded)> wantSound;
    // A picture in YUY2, bytes long, and its position.
    std::function<void(const uint8_t* yuy2, size_t bytes, int pos)> picture;
    // The chain of sound blocks a call gave and its position; the chain is freed afterwards.
    std::function<void(const CAudioBuffer* blocks, int pos)> sound;
    // A call found the source buffering.
    std::function<void()> buffering;
    // Gives up after this long; 0 waits for the ends.
    int giveUpMs = 0;
};

// Pulls pictures (YUY2) and sound from a source as the engine does, never waiting in the source,
// until both have ended or are no longer wanted. The source's device format is set to the
// format it decodes to.
inline void drainSource(CMediaSource& s, const SourceDrain& d)
{
    const size_t pictureBytes = static_cast<size_t>(s.pictureWidth) * s.pictureHeight * 2;
    std::vector<uint8_t> frame(pictureBytes + 64);
    s.deviceRate = s.decodedRate;
    s.deviceChannels = s.decodedChannels;
    s.deviceBits = s.decodedBits;
    bool videoDone = !s.hasVideo, audioDone = !s.hasAudio;
    auto wantVideo = [&] { return !videoDone && (!d.wantPicture || d.wantPicture()); };
    auto wantAudio = [&] { return !audioDone && (!d.wantSound || d.wantSound(videoDone)); };
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(d.giveUpMs);
    while (wantVideo() || wantAudio()) {
        if (d.giveUpMs > 0 && std::chrono::steady_clock::now() > giveUp)
            break;
        bool progressed = false;
        if (wantVideo()) {
            int pos = -1;
            if (s.getVideoFrame(FM_NEXT, s.pictureWidth * 2, nullptr, 0, 0, frame.data(), &pos)) {
                progressed = true;
                if (d.picture)
                    d.picture(frame.data(), pictureBytes, pos);
            } else if (s.isBuffering()) {
                if (d.buffering)
                    d.buffering();
            } else {
                videoDone = true;
            }
        }
        if (wantAudio()) {
            CAudioBuffer* blocks = nullptr;
            int pos = 0;
            if (s.getAudioFrame(FM_NEXT, &blocks, &pos)) {
                progressed = true;
                if (d.sound)
                    d.sound(blocks, pos);
            } else if (s.isBuffering()) {
                if (d.buffering)
                    d.buffering();
            } else {
                audioDone = true;
            }
            while (blocks) {
                CAudioBuffer* next = blocks->next;
                delete blocks;
                blocks = next;
            }
        }
        if (!progressed)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace nettest

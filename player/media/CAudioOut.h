#pragma once

#include "player/media/CAudioBuffer.h"
#include "player/media/CAudioStreamIf.h"
#include "player/media/CSpinLock.h"

#include <atomic>
#include <cstdint>
#include <memory>

// Plays PCM blocks on the default output device and keeps the audio clock that pictures
// are timed by. The engine queues blocks; the stream's callback drains them into the device
// and gives silence while the queue is dry.
class CAudioOut {
public:
    // Without a stream interface the real sound library is used.
    explicit CAudioOut(std::unique_ptr<CAudioStreamIf> stream = nullptr);
    ~CAudioOut();
    CAudioOut(const CAudioOut&) = delete;
    CAudioOut& operator=(const CAudioOut&) = delete;

    // Fits a wanted format to the default output device.
    static bool checkFormat(double& rate, int& channels, int& bits);
    static bool checkFormat(CAudioStreamIf& stream, double& rate, int& channels, int& bits);

    bool open(double rate, int channels, int bits, int latencyMs);
    bool close();
    bool play();
    bool pause();
    bool queue(CAudioBuffer* chain);   // takes ownership of the whole chain
    double getBufferedMs() const;
    double getPositionMs() const;
    bool setPosition(double ms);
    void flush();

    static int streamCallback(const void* input, void* output, unsigned long frames,
                              const PaStreamCallbackTimeInfo* timeInfo,
                              PaStreamCallbackFlags statusFlags, void* userData);
    // Fills one device buffer; runs on the stream's thread and never sleeps.
    void fill(void* output, unsigned long frames);

    bool isOpened() const { return opened_; }
    bool isRunning() const { return running_; }
    int getQueuedBytes() const { return queuedBytes_.load(std::memory_order_acquire); }
    int64_t getPlayedFrames() const { return playedFrames_.load(std::memory_order_acquire); }
    int64_t getSilenceFrames() const { return silenceFrames_.load(std::memory_order_acquire); }
    // The device latency that the clock subtracts, in ms.
    double getLatencyMs() const { return latencyMs_; }
    CSpinLock& getLock() { return *lock_; }

private:
    std::unique_ptr<CAudioStreamIf> stream_;
    bool initialized_ = false;
    bool opened_ = false;
    bool running_ = false;
    double rate_ = 0.0;
    int bits_ = 16;
    int bytesPerFrame_ = 0;
    double latencyMs_ = 0.0;
    std::atomic<int> queuedBytes_{0};
    int readOffset_ = 0;
    std::atomic<int64_t> playedFrames_{0};
    std::atomic<int64_t> silenceFrames_{0};
    CAudioBuffer* head_ = nullptr;
    CAudioBuffer* tail_ = nullptr;
    CSpinLock* lock_;
};

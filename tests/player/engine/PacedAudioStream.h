#pragma once

#include "player/media/CAudioStreamIf.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace enginetest {

inline int64_t steadyNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A sound device paced by the monotonic clock: a thread of its own runs the callback once per
// buffer period while started, and keeps a record of what it took and when. Stopping waits for
// a callback in progress, as PortAudio does.
// Threads: the control calls come from the audio output's owner; mutex_ guards the state the
// device thread shares. The record is written by the device thread only, and may be read once
// the stream is closed.
class PacedAudioStream : public CAudioStreamIf {
public:
    struct Take {
        int64_t timeNs;        // when the buffer was taken
        int64_t framesBefore;  // frames taken before it
        int64_t frames;
    };

    explicit PacedAudioStream(std::shared_ptr<std::vector<Take>> record = nullptr) : record_(std::move(record)) {}
    ~PacedAudioStream() override { closeStream(); }

    int initialize() override { return paNoError; }
    void terminate() override {}
    bool getDefaultOutputInfo(DeviceInfo& info) override
    {
        info.maxOutputChannels = 2;
        info.rates = {44100.0, 48000.0};
        return true;
    }
    int openStream(double rate, int channels, PaSampleFormat format, unsigned long frames, double,
                   PaStreamCallback* callback, void* user) override
    {
        closeStream();
        rate_ = rate;
        frames_ = frames;
        bytes_ = frames * static_cast<unsigned long>(channels) * (format == paUInt8 ? 1 : 2);
        callback_ = callback;
        user_ = user;
        quit_ = false;
        thread_ = std::thread([this] { run(); });
        return paNoError;
    }
    int startStream() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        active_ = true;
        next_ = steadyNowNs();
        return paNoError;
    }
    int isStreamActive() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return active_ ? 1 : 0;
    }
    int abortStream() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        active_ = false;
        return paNoError;
    }
    int closeStream() override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            active_ = false;
            quit_ = true;
        }
        if (thread_.joinable())
            thread_.join();
        return paNoError;
    }
    double outputLatency() override { return kLatencySeconds; }

    static constexpr double kLatencySeconds = 0.05;

private:
    void run()
    {
        std::vector<unsigned char> out(bytes_);
        const int64_t period = static_cast<int64_t>(frames_ * 1e9 / rate_);
        for (;;) {
            int64_t wake = 0;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (quit_)
                    return;
                if (active_ && steadyNowNs() >= next_) {
                    const int64_t t = steadyNowNs();
                    callback_(nullptr, out.data(), frames_, nullptr, 0, user_);
                    if (record_)
                        record_->push_back(Take{t, taken_, static_cast<int64_t>(frames_)});
                    taken_ += static_cast<int64_t>(frames_);
                    next_ += period;
                }
                wake = active_ ? next_ : steadyNowNs() + 1000000;
            }
            std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(wake)));
        }
    }

    std::shared_ptr<std::vector<Take>> record_;   // written by the device thread while it runs
    std::mutex mutex_;
    bool active_ = false;
    bool quit_ = false;
    int64_t next_ = 0;
    int64_t taken_ = 0;
    std::thread thread_;
    double rate_ = 0;
    unsigned long frames_ = 0;
    size_t bytes_ = 0;
    PaStreamCallback* callback_ = nullptr;
    void* user_ = nullptr;
};

} // namespace enginetest

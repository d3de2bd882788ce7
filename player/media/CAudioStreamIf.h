#pragma once

#include <portaudio.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

// What the audio output needs of the sound library: the default output device and one
// output-only stream on it. The real implementation is PortAudio; tests use a fake that
// runs the callback in virtual time.
//
// Threads. Called from one thread at a time (the audio output's owner, or the thread it hands
// the stream to for closing), except nowNs(), which any thread may call, and pause(), which the
// callback calls; initialize and terminate of the real library are serialised process-wide, so
// streams of several owners may start and end at once. The callback runs on the
// library's own thread between startStream and abortStream/closeStream, which wait for it to
// return, so they must not be called under a lock the callback takes. No lock of its own.
// The audio output owns it.
class CAudioStreamIf {
public:
    struct DeviceInfo {
        int maxOutputChannels = 0;
        // Either a list of supported rates, or (rangeOnly) every rate from minRate to maxRate.
        bool rangeOnly = false;
        double minRate = 0.0;
        double maxRate = 0.0;
        std::vector<double> rates;
    };

    virtual ~CAudioStreamIf() = default;

    // Library start and end; reference-counted, every successful initialize needs one terminate.
    virtual int initialize() = 0;
    virtual void terminate() = 0;

    // The default output device; false when there is none.
    virtual bool getDefaultOutputInfo(DeviceInfo& info) = 0;

    // Stream on the default output device, clipping and dithering off. Codes are PortAudio's.
    virtual int openStream(double rate, int channels, PaSampleFormat format,
                           unsigned long framesPerBuffer, double suggestedLatencySeconds,
                           PaStreamCallback* callback, void* userData) = 0;
    virtual int startStream() = 0;
    virtual int isStreamActive() = 0;   // 1 active, 0 not, negative on error
    virtual int abortStream() = 0;
    virtual int closeStream() = 0;
    // Output latency of the open stream in seconds, as the library reports it; negative
    // when it does not know.
    virtual double outputLatency() = 0;

    // Monotonic time in ns that the audio clock interpolates on; a fake gives virtual time.
    virtual int64_t nowNs()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    // Waits on the callback's thread: the audio output paces a device that takes buffers faster
    // than real time. The thread cannot be cancelled meanwhile; a fake may just move its time.
    virtual void pause(int64_t ns);

    // The rates probed on a device, since the library no longer lists them.
    static const std::vector<double>& probedRates();

    static std::unique_ptr<CAudioStreamIf> createPortAudio();
};

#pragma once

#include <portaudio.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What the audio output needs of the sound library: the default output device and one
// output-only stream on it. The real implementation is PortAudio; tests use a fake that
// runs the callback in virtual time.
//
// Threads. Called from one thread at a time (the audio output's owner, or the thread it hands
// the stream to for closing), except nowNs(), which any thread may call, and pause(), which the
// callback calls. The library allows one life-cycle call at a time in the whole process, across
// all streams: whoever calls initialize, terminate, getDefaultOutputInfo, openStream,
// startStream, abortStream or closeStream holds CSoundLibrary meanwhile (the audio output does).
// The callback runs on the library's own thread between startStream and
// abortStream/closeStream, which wait for it to return, so they must not be called under a lock
// the callback takes. No lock of its own. The audio output owns it.
class CAudioStreamIf {
public:
    struct DeviceInfo {
        std::string name;   // host API and device, e.g. ALSA "default"; empty when unknown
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

    // Waits up to ns on the callback's thread: the audio output paces a device that takes
    // buffers faster than real time. Returns soon after `stop` is set (within kPauseStepMs), so
    // that stopping the stream, which waits for the callback, never waits long. The thread
    // cannot be cancelled meanwhile; a fake may just move its time.
    virtual void pause(int64_t ns, const std::atomic<bool>& stop);
    static constexpr int kPauseStepMs = 20;

    // The rates probed on a device, since the library no longer lists them.
    static const std::vector<double>& probedRates();

    static std::unique_ptr<CAudioStreamIf> createPortAudio();
};

// The one right to make the sound library's life-cycle calls (see CAudioStreamIf): PortAudio
// keeps its open streams and its users in lists without a lock of its own, and a stream left
// behind to close on a thread of its own may end while the next medium's output starts.
//
// Threads. Any thread; one process-wide mutex (LibraryState in the .cpp) guards whether the
// library is held and how many closings are left behind. The holder is the only one to make
// library calls until it lets go; a Hold is released by the thread that took it (or its end).
// An owner (the engine's thread) waits a bounded time and gives up: it then plays without sound
// rather than stall with the device. While a closing it stopped waiting for is still under way,
// an owner does not wait at all: that closing holds, or is about to hold, the library for as
// long as its device takes, so the owner's wait stays within the one bound it already spent.
// A closing thread waits as long as it takes. Never held by the callback, so holding it around
// abort and close cannot deadlock with the callback.
class CSoundLibrary {
public:
    class Hold {
    public:
        Hold() = default;
        Hold(Hold&& other) noexcept : held_(other.held_) { other.held_ = false; }
        Hold& operator=(Hold&& other) noexcept;
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold() { release(); }
        explicit operator bool() const { return held_; }
        void release();

    private:
        friend class CSoundLibrary;
        bool held_ = false;
    };

    // For an owner: waits at most `bound`, or not at all while a left-behind closing is under way.
    static Hold forOwner(std::chrono::milliseconds bound);
    // For a closing thread: waits until the library is free.
    static Hold forClosing();
    // An owner stopped waiting for its closing thread, which is still under way / which ended.
    static void closingLeftBehind();
    static void leftBehindClosingEnded();
    static int leftBehindClosings();
};

#pragma once

#include "player/media/CAudioBuffer.h"
#include "player/media/CAudioStreamIf.h"
#include "player/media/CSpinLock.h"
#include "player/media/SteadyDelay.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

// Plays PCM blocks on the default output device and keeps the audio clock that pictures
// are timed by. The engine queues blocks; the stream's callback drains them into the device
// and gives silence while the queue is dry.
//
// Threads. One owning thread (the engine's) calls every method; the stream's callback thread
// runs fill(). lock_ (a CSpinLock) guards the queue: head_, tail_ and readOffset_. The counters
// queuedBytes_, playedFrames_ and silenceFrames_ are atomic, read by any thread. The format
// (rate_, bits_, bytesPerFrame_, framesPerBuffer_) and latencyMs_ are written by open() before
// the stream starts and are only read while it runs; opened_ and running_ belong to the owning
// thread; paceStartNs_, paceFrames_, soundGiven_, drySpellFrames_, lastCallbackNs_, steadyDelay_,
// lastHadSilence_ and lastUnderflows_ belong to the callback while the stream runs and to the
// owning thread (open, setPosition, start) while it is stopped. underrunFrames_,
// deviceUnderflows_ and longestCallbackGapNs_ are atomic counters the callback adds to and any
// thread reads.
// The clock: each callback that got the queue (and open, pause, setPosition, with no frames)
// stamps the played and silence counts, the frames of that buffer, the delay until its first
// frame is heard (the device's own figure for that buffer, steadied by steadyDelay_, or the
// output latency where it gives none) and the time into clock*_, a seqlock with one
// writer at a time (the callback thread while the stream runs, the owning thread only after the
// stream was stopped): clockSeq_ is odd while a stamp is written, the fields are atomics stored
// with release and loaded with acquire, and a reader retries until it sees one even sequence
// around its loads, so getPositionMs() is safe on any thread and never waits. clockFloorMs_ (a
// CAS maximum) keeps readings from going back; setPosition, flush, open, and queuing after the
// queue ran dry (where the silence stops counting) lower it.
// The callback reaches this object only through gate_ (its user data): gate_->mutex is held by
// the callback while it fills and by the destructor while it cuts the gate, after which the
// callback gives silence and ends the stream. So the destructor may leave a stream that does not
// stop behind, on a closing thread that owns it (stream_ and a share of gate_), and the object
// still goes at once.
// Blocking: close(), pause(), play() and setPosition() abort the stream, which waits for the
// callback thread, so they never run under lock_; queue() and flush() wait for lock_ only
// while the callback copies one buffer; fill() never waits for the engine (it gives up on a
// busy lock). On a device that takes buffers faster than real time the callback waits out
// the whole lead after filling and stops waiting once a stop is asked for (gate_->stopping),
// so aborting waits one CAudioStreamIf::kPauseStepMs at most.
// The sound library: every call into the stream interface except the callback's and
// isStreamActive() is made holding CSoundLibrary. The owning thread waits at most kCloseWaitMs
// for it (not at all while a closing left behind is under way) and otherwise gives up: the
// constructor, checkFormat and open then fail (the engine plays without sound), play starts the
// stream at a later call, pause and close report false and leave the stream as it is,
// setPosition only empties the queue.
// The destructor waits at most kCloseWaitMs for the device to stop and close.
// The owning thread frees the object.
class CAudioOut {
public:
    // Without a stream interface the real sound library is used.
    explicit CAudioOut(std::unique_ptr<CAudioStreamIf> stream = nullptr);
    ~CAudioOut();
    CAudioOut(const CAudioOut&) = delete;
    CAudioOut& operator=(const CAudioOut&) = delete;

    // Fits a wanted format to the default output device; `device`, when given, gets its name.
    static bool checkFormat(double& rate, int& channels, int& bits);
    static bool checkFormat(CAudioStreamIf& stream, double& rate, int& channels, int& bits,
                            std::string* device = nullptr);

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
    // Fills one device buffer; runs on the stream's thread and never waits for the engine.
    // delayMs is how long until the buffer's first frame is heard, as the device says for this
    // buffer; negative when it does not say (the output latency stands in).
    // Returns how long the callback should wait before the next buffer (ns): the lead over real
    // time of a device that is not paced, 0 on one that is.
    int64_t fill(void* output, unsigned long frames, double delayMs = -1.0);
    // The delay a callback's time information gives for its buffer in ms; negative when it
    // gives none or one no device could have.
    static double delayFromTimeInfo(const PaStreamCallbackTimeInfo* timeInfo);
    // The audio output that a stream's user data (its callback gate) leads to; null once the
    // output has left the stream behind.
    static CAudioOut* fromUserData(void* userData);

    bool isOpened() const { return opened_; }
    bool isRunning() const { return running_; }
    int getQueuedBytes() const { return queuedBytes_.load(std::memory_order_acquire); }
    int64_t getPlayedFrames() const { return playedFrames_.load(std::memory_order_acquire); }
    // Where the clock stands once the frames handed to the device so far have all been heard.
    double getPlayedMs() const
    {
        return rate_ > 0.0 ? static_cast<double>(getPlayedFrames()) * 1000.0 / rate_ : 0.0;
    }
    int64_t getSilenceFrames() const { return silenceFrames_.load(std::memory_order_acquire); }
    // Silence the device was given between sounds since the last open or setPosition: the queue
    // ran dry and more sound came after. A gap the listener hears, caused on this side.
    int64_t getUnderrunFrames() const { return underrunFrames_.load(std::memory_order_acquire); }
    // Callbacks the library flagged as late for the device (it had to play silence of its own).
    int getDeviceUnderflows() const { return deviceUnderflows_.load(std::memory_order_acquire); }
    // The longest time between two callbacks since the stream last started, in ns.
    int64_t getLongestCallbackGapNs() const { return longestCallbackGapNs_.load(std::memory_order_acquire); }
    // The device latency reported when the stream opened, in ms; the clock subtracts the
    // (steadied) delay of the latest buffer instead where the device tells it.
    double getLatencyMs() const { return latencyMs_; }
    CSpinLock& getLock() { return *lock_; }
    unsigned long getFramesPerBuffer() const { return framesPerBuffer_; }

    // Each device buffer lasts at least this long, whatever the rate: at low rates the spread
    // of the latency over three buffers gives buffers too short for a busy machine.
    static constexpr double kMinBufferMs = 20.0;
    // How much faster than real time a device may take sound before it is held back: a
    // crystal's error, far less than anyone would see on the clock.
    static constexpr double kPaceDrift = 0.002;
    // A delay beyond this is no device's: the time information is taken as missing.
    static constexpr double kMaxDelayMs = 2000.0;
    static constexpr int kCloseWaitMs = 300;

private:
    // Start and stop the stream, leaving a line when the library refuses. Never under lock_.
    void start();
    void abort();
    // Records the counts as they stand, the frames of this buffer (0: hold), the delay until
    // it is heard (negative: the output latency) and the time.
    void stampClock(int64_t bufferFrames, int64_t timeNs, double delayMs = -1.0);
    void resetClockFloor();
    void resetUnderruns();
    // Counts the frames handed to the device; returns how long the callback should wait for
    // real time to catch up with them. Callback thread.
    int64_t paceWait(unsigned long frames, int64_t nowNs);
    struct CallbackGate;

    std::unique_ptr<CAudioStreamIf> stream_;
    bool initialized_ = false;
    bool opened_ = false;
    bool running_ = false;
    double rate_ = 0.0;
    int bits_ = 16;
    int bytesPerFrame_ = 0;
    double latencyMs_ = 0.0;
    unsigned long framesPerBuffer_ = 0;
    int64_t paceStartNs_ = -1;
    int64_t paceFrames_ = 0;
    bool soundGiven_ = false;
    int64_t drySpellFrames_ = 0;
    int64_t lastCallbackNs_ = -1;
    SteadyDelay steadyDelay_;
    bool lastHadSilence_ = false;
    int lastUnderflows_ = 0;
    std::atomic<int64_t> underrunFrames_{0};
    std::atomic<int> deviceUnderflows_{0};
    std::atomic<int64_t> longestCallbackGapNs_{0};
    std::atomic<int> queuedBytes_{0};
    int readOffset_ = 0;
    std::atomic<int64_t> playedFrames_{0};
    std::atomic<int64_t> silenceFrames_{0};
    std::atomic<uint64_t> clockSeq_{0};
    std::atomic<int64_t> clockPlayed_{0};
    std::atomic<int64_t> clockSilence_{0};
    std::atomic<int64_t> clockFrames_{0};
    std::atomic<int64_t> clockTimeNs_{0};
    std::atomic<double> clockDelayMs_{-1.0};
    mutable std::atomic<double> clockFloorMs_{-std::numeric_limits<double>::infinity()};
    CAudioBuffer* head_ = nullptr;
    CAudioBuffer* tail_ = nullptr;
    std::unique_ptr<CSpinLock> lock_;
    std::shared_ptr<CallbackGate> gate_;
};

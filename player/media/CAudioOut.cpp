#include "player/media/CAudioOut.h"

#include "platform/log/Log.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZU_CPU_RELAX() _mm_pause()
#else
#define ZU_CPU_RELAX() ((void)0)
#endif

namespace {

// The engine holds the queue lock only for a few pointer moves, so the callback spins
// briefly instead of sleeping; past this many attempts it gives up for one buffer.
constexpr int kCallbackLockAttempts = 4096;

void freeChain(CAudioBuffer* block)
{
    while (block) {
        CAudioBuffer* next = block->next;
        delete block;
        block = next;
    }
}

int blockBytes(const CAudioBuffer* block) { return block->size > 0 ? block->size : 0; }

} // namespace

// What the stream's callback reaches the audio output through; see the header.
struct CAudioOut::CallbackGate {
    std::mutex mutex;
    CAudioOut* out = nullptr;   // under mutex
    // Set before the stream is stopped and cleared before it starts: a callback waiting out its
    // lead stops waiting, so the stop waits for one pacing step at most.
    std::atomic<bool> stopping{true};
};

namespace {

CSoundLibrary::Hold ownerHold()
{
    return CSoundLibrary::forOwner(std::chrono::milliseconds(CAudioOut::kCloseWaitMs));
}

} // namespace

CAudioOut::CAudioOut(std::unique_ptr<CAudioStreamIf> stream)
    : stream_(stream ? std::move(stream) : CAudioStreamIf::createPortAudio()),
      lock_(std::make_unique<CSpinLock>()), gate_(std::make_shared<CallbackGate>())
{
    gate_->out = this;
    int err = paTimedOut;
    if (CSoundLibrary::Hold library = ownerHold())
        err = stream_->initialize();
    initialized_ = err == paNoError;
    if (!initialized_)
        qCDebug(lcMedia) << "audio output: sound library did not start:" << err;
}

CAudioOut::~CAudioOut()
{
    // The callback lets go of this object first: from here on it only gives silence.
    {
        std::lock_guard<std::mutex> guard(gate_->mutex);
        gate_->out = nullptr;
        gate_->stopping.store(true, std::memory_order_release);
    }
    // A device may take long to stop and close (an unpaced one under load, a sound server that
    // has gone): a thread of its own does it, holding the library for as long as that takes,
    // and the owner waits a bounded time for it. Without a library started there is nothing to do.
    struct Closing {
        std::mutex mutex;
        std::condition_variable doneChanged;
        bool done = false;         // under mutex
        bool leftBehind = false;   // under mutex
    };
    auto closing = std::make_shared<Closing>();
    auto job = std::make_shared<std::function<void()>>(
        [closing, stream = std::shared_ptr<CAudioStreamIf>(std::move(stream_)), gate = gate_,
         opened = opened_, initialized = initialized_]() mutable {
        {
            CSoundLibrary::Hold library = CSoundLibrary::forClosing();
            if (opened) {
                if (const int err = stream->abortStream(); err != paNoError)
                    qCDebug(lcMedia) << "audio output: stopping the stream failed:" << err;
                if (const int err = stream->closeStream(); err != paNoError)
                    qCDebug(lcMedia) << "audio output: closing the stream failed:" << err;
            }
            if (initialized)
                stream->terminate();
            stream.reset();
        }
        std::lock_guard<std::mutex> guard(closing->mutex);
        closing->done = true;
        if (closing->leftBehind)
            CSoundLibrary::leftBehindClosingEnded();
        closing->doneChanged.notify_all();
    });
    if (opened_ || initialized_) {
        try {
            std::thread([job] { (*job)(); }).detach();
        } catch (const std::system_error& e) {
            qCWarning(lcMedia) << "audio output: no thread to close the device:" << e.what();
            (*job)();
        }
        std::unique_lock<std::mutex> guard(closing->mutex);
        if (!closing->doneChanged.wait_for(guard, std::chrono::milliseconds(kCloseWaitMs),
                                           [&] { return closing->done; })) {
            closing->leftBehind = true;
            CSoundLibrary::closingLeftBehind();
            qCWarning(lcMedia) << "audio output: the device did not close within" << kCloseWaitMs
                               << "ms; left behind";
        }
    }
    flush();
}

bool CAudioOut::checkFormat(double& rate, int& channels, int& bits)
{
    auto stream = CAudioStreamIf::createPortAudio();
    return checkFormat(*stream, rate, channels, bits);
}

bool CAudioOut::checkFormat(CAudioStreamIf& stream, double& rate, int& channels, int& bits, std::string* device)
{
    CSoundLibrary::Hold library = ownerHold();
    if (!library) {
        qCDebug(lcMedia) << "audio format check: the sound library is busy closing a device";
        return false;
    }
    if (const int err = stream.initialize(); err != paNoError) {
        qCDebug(lcMedia) << "audio format check: sound library did not start:" << err;
        return false;
    }
    CAudioStreamIf::DeviceInfo info;
    if (!stream.getDefaultOutputInfo(info)) {
        qCDebug(lcMedia) << "audio format check: no default output device";
        stream.terminate();
        return false;
    }
    if (device)
        *device = info.name;
    if (channels > info.maxOutputChannels)
        channels = info.maxOutputChannels;
    if (channels <= 0)
        channels = 1;

    if (info.rangeOnly) {
        if (rate < info.minRate)
            rate = info.minRate;
        if (rate > info.maxRate)
            rate = info.maxRate;
    } else if (info.rates.empty()) {
        rate = 0.0;
    } else {
        // The earlier of two equally near rates wins.
        double best = info.rates.front();
        double bestDiff = 1000000.0;
        for (double r : info.rates) {
            const double diff = std::fabs(r - rate);
            if (diff < bestDiff) {
                bestDiff = diff;
                best = r;
            }
        }
        rate = best;
    }
    bits = bits > 8 ? 16 : 8;
    stream.terminate();
    return rate > 0.0;   // also false for a rate that is not a number
}

bool CAudioOut::open(double rate, int channels, int bits, int latencyMs)
{
    if (opened_)
        close();
    if (opened_)
        return false;   // the library was busy: the old stream still plays on this object
    if (!(rate > 0.0) || !std::isfinite(rate) || channels <= 0 || latencyMs < 0) {
        qCDebug(lcMedia) << "audio output: format refused:" << rate << "Hz," << channels << "channels," << latencyMs << "ms";
        return false;
    }

    const PaSampleFormat format = bits > 8 ? paInt16 : paUInt8;
    bits_ = bits > 8 ? 16 : 8;
    bytesPerFrame_ = bits_ == 8 ? channels : 2 * channels;
    rate_ = rate;
    readOffset_ = 0;
    playedFrames_.store(0);
    silenceFrames_.store(0);
    resetUnderruns();
    stampClock(0, stream_->nowNs());
    resetClockFloor();

    // The latency is spread over three device buffers, none shorter than kMinBufferMs; the
    // device is asked for the latency those buffers make.
    const double bufferMs = std::max(latencyMs / 3.0, kMinBufferMs);
    const unsigned long framesPerBuffer = static_cast<unsigned long>(bufferMs * rate * 0.001);
    const double suggestedMs = std::max<double>(latencyMs, 3.0 * bufferMs);
    framesPerBuffer_ = framesPerBuffer;
    CSoundLibrary::Hold library = ownerHold();
    if (!library) {
        qCDebug(lcMedia) << "audio output: the sound library is busy closing a device; no stream";
        return false;
    }
    if (const int err = stream_->openStream(rate, channels, format, framesPerBuffer, suggestedMs / 1000.0,
                                            &CAudioOut::streamCallback, gate_.get());
        err != paNoError) {
        qCDebug(lcMedia) << "audio output: stream did not open:" << err << "at" << rate << "Hz," << channels << "channels";
        return false;
    }
    const double reported = stream_->outputLatency();
    latencyMs_ = reported >= 0.0 && std::isfinite(reported) ? reported * 1000.0 : suggestedMs;

    opened_ = true;
    if (getBufferedMs() > 0.0) {
        running_ = true;
        start();
    }
    return true;
}

bool CAudioOut::close()
{
    if (!opened_)
        return false;
    CSoundLibrary::Hold library = ownerHold();
    if (!library) {
        // The stream stays open; the next open refuses, and the destructor closes it.
        qCDebug(lcMedia) << "audio output: the sound library is busy closing a device; stream kept";
        return false;
    }
    // Never under the queue lock: aborting joins the callback thread, which takes it.
    abort();
    if (const int err = stream_->closeStream(); err != paNoError)
        qCDebug(lcMedia) << "audio output: closing the stream failed:" << err;
    library.release();
    running_ = false;
    opened_ = false;
    stampClock(0, stream_->nowNs());
    flush();
    return true;
}

bool CAudioOut::play()
{
    if (!opened_ || queuedBytes_.load(std::memory_order_acquire) <= 0)
        return true;
    if (running_ && stream_->isStreamActive() == 1)
        return true;
    // While the library is busy the stream starts at a later play.
    CSoundLibrary::Hold library = ownerHold();
    if (!library)
        return true;
    if (!running_) {
        running_ = true;
        start();
    } else {
        // A stream that stopped on its own must be stopped before it starts again.
        abort();
        start();
    }
    return true;
}

bool CAudioOut::pause()
{
    if (!running_)
        return false;
    CSoundLibrary::Hold library = ownerHold();
    if (!library) {
        qCDebug(lcMedia) << "audio output: the sound library is busy closing a device; not paused";
        return false;   // the stream plays on; the clock with it
    }
    abort();
    library.release();
    running_ = false;
    stampClock(0, stream_->nowNs());   // the callback has stopped: the clock holds
    return true;
}

bool CAudioOut::queue(CAudioBuffer* chain)
{
    if (!chain)
        return true;
    int bytes = 0;
    CAudioBuffer* last = chain;
    for (CAudioBuffer* b = chain; b; b = b->next) {
        bytes += blockBytes(b);
        last = b;
    }
    std::lock_guard<CSpinLock> guard(*lock_);
    if (tail_)
        tail_->next = chain;
    else
        head_ = chain;
    tail_ = last;
    // Audio after a dry spell takes the silence off the clock: that step back is wanted.
    if (queuedBytes_.fetch_add(bytes, std::memory_order_acq_rel) <= 0 && bytes > 0)
        resetClockFloor();
    return true;
}

double CAudioOut::getBufferedMs() const
{
    const double perSecond = bytesPerFrame_ * rate_;
    if (!(perSecond > 0.0))
        return 0.0;
    return queuedBytes_.load(std::memory_order_acquire) * 1000.0 / perSecond;
}

double CAudioOut::getPositionMs() const
{
    if (!(rate_ > 0.0))
        return -latencyMs_;
    int64_t played, silence, bufferFrames, stampNs;
    double delayMs;
    for (;;) {
        const uint64_t seq = clockSeq_.load(std::memory_order_acquire);
        if (seq & 1u)
            continue;   // a stamp is being written
        played = clockPlayed_.load(std::memory_order_acquire);
        silence = clockSilence_.load(std::memory_order_acquire);
        bufferFrames = clockFrames_.load(std::memory_order_acquire);
        stampNs = clockTimeNs_.load(std::memory_order_acquire);
        delayMs = clockDelayMs_.load(std::memory_order_acquire);
        if (clockSeq_.load(std::memory_order_relaxed) == seq)
            break;
    }
    double frames = static_cast<double>(played);
    if (queuedBytes_.load(std::memory_order_acquire) <= 0)
        frames += static_cast<double>(silence);
    // The counts include the buffer the last callback handed over, whose first frame is heard
    // one delay after that callback: move through it by the time elapsed since, never past it.
    if (bufferFrames > 0) {
        const double elapsed = static_cast<double>(stream_->nowNs() - stampNs) * 1e-9 * rate_;
        frames += std::clamp(elapsed, 0.0, static_cast<double>(bufferFrames)) -
                  static_cast<double>(bufferFrames);
    }
    const double ms = frames / rate_ * 1000.0 - (delayMs >= 0.0 ? delayMs : latencyMs_);
    // A late or short buffer must not take back what an earlier reading gave.
    double floor = clockFloorMs_.load(std::memory_order_acquire);
    while (floor < ms) {
        if (clockFloorMs_.compare_exchange_weak(floor, ms, std::memory_order_acq_rel))
            return ms;
    }
    return floor;
}

bool CAudioOut::setPosition(double ms)
{
    if (running_) {
        CSoundLibrary::Hold library = ownerHold();
        if (!library) {
            // The callback still runs and owns the clock's stamps: only the queue goes.
            qCDebug(lcMedia) << "audio output: the sound library is busy closing a device; position kept";
            flush();
            return true;
        }
        abort();
        running_ = false;
    }
    const double frames = ms * rate_ * 0.001;
    // Out-of-range positions must not reach the integer conversion.
    int64_t played = 0;
    if (std::isfinite(frames) && std::fabs(frames) < 9.0e18)
        played = static_cast<int64_t>(frames);
    playedFrames_.store(played, std::memory_order_release);
    silenceFrames_.store(0, std::memory_order_release);
    resetUnderruns();
    stampClock(0, stream_->nowNs());
    flush();
    return true;
}

void CAudioOut::flush()
{
    CAudioBuffer* chain;
    {
        std::lock_guard<CSpinLock> guard(*lock_);
        chain = head_;
        head_ = nullptr;
        tail_ = nullptr;
        readOffset_ = 0;
        queuedBytes_.store(0, std::memory_order_release);
    }
    resetClockFloor();
    freeChain(chain);
}

void CAudioOut::stampClock(int64_t bufferFrames, int64_t timeNs, double delayMs)
{
    const uint64_t seq = clockSeq_.load(std::memory_order_relaxed);
    clockSeq_.store(seq + 1, std::memory_order_relaxed);
    // Release stores keep the odd sequence ahead of every field for a reader that sees one.
    clockPlayed_.store(playedFrames_.load(std::memory_order_acquire), std::memory_order_release);
    clockSilence_.store(silenceFrames_.load(std::memory_order_acquire), std::memory_order_release);
    clockFrames_.store(bufferFrames, std::memory_order_release);
    clockTimeNs_.store(timeNs, std::memory_order_release);
    clockDelayMs_.store(delayMs, std::memory_order_release);
    clockSeq_.store(seq + 2, std::memory_order_release);
}

void CAudioOut::resetClockFloor()
{
    clockFloorMs_.store(-std::numeric_limits<double>::infinity(), std::memory_order_release);
}

void CAudioOut::start()
{
    // The stream is stopped: the callback's pacing starts again with its first buffer.
    paceStartNs_ = -1;
    paceFrames_ = 0;
    lastCallbackNs_ = -1;
    steadyDelay_.reset();
    lastHadSilence_ = false;
    lastUnderflows_ = deviceUnderflows_.load(std::memory_order_acquire);
    gate_->stopping.store(false, std::memory_order_release);
    if (const int err = stream_->startStream(); err != paNoError)
        qCDebug(lcMedia) << "audio output: stream did not start:" << err;
}

void CAudioOut::resetUnderruns()
{
    soundGiven_ = false;
    drySpellFrames_ = 0;
    underrunFrames_.store(0, std::memory_order_release);
    deviceUnderflows_.store(0, std::memory_order_release);
    longestCallbackGapNs_.store(0, std::memory_order_release);
}

void CAudioOut::abort()
{
    gate_->stopping.store(true, std::memory_order_release);
    if (const int err = stream_->abortStream(); err != paNoError)
        qCDebug(lcMedia) << "audio output: stopping the stream failed:" << err;
}

CAudioOut* CAudioOut::fromUserData(void* userData)
{
    auto* gate = static_cast<CallbackGate*>(userData);
    if (!gate)
        return nullptr;
    std::lock_guard<std::mutex> guard(gate->mutex);
    return gate->out;
}

double CAudioOut::delayFromTimeInfo(const PaStreamCallbackTimeInfo* timeInfo)
{
    if (!timeInfo)
        return -1.0;
    // Hosts that do not know leave the times at zero.
    if (!(timeInfo->outputBufferDacTime > 0.0) || !(timeInfo->currentTime > 0.0))
        return -1.0;
    const double ms = (timeInfo->outputBufferDacTime - timeInfo->currentTime) * 1000.0;
    return ms >= 0.0 && ms <= kMaxDelayMs ? ms : -1.0;
}

int CAudioOut::streamCallback(const void*, void* output, unsigned long frames,
                              const PaStreamCallbackTimeInfo* timeInfo, PaStreamCallbackFlags statusFlags,
                              void* userData)
{
    const double delayMs = delayFromTimeInfo(timeInfo);
    auto* gate = static_cast<CallbackGate*>(userData);
    int64_t waitNs = 0;
    CAudioStreamIf* stream = nullptr;
    {
        std::lock_guard<std::mutex> guard(gate->mutex);
        if (!gate->out)
            return paAbort;   // left behind: nothing more to play
        if (statusFlags & paOutputUnderflow)
            gate->out->deviceUnderflows_.fetch_add(1, std::memory_order_acq_rel);
        waitNs = gate->out->fill(output, frames, delayMs);
        stream = gate->out->stream_.get();
    }
    // The stream outlives its callbacks: whoever closes it waits for this one to return. The
    // whole lead is waited out, however long the buffer, so an unpaced device keeps real time;
    // the wait ends once a stop is asked for, so the stop does not wait for it.
    if (waitNs > 0 && !gate->stopping.load(std::memory_order_acquire))
        stream->pause(waitNs, gate->stopping);
    return paContinue;
}

int64_t CAudioOut::fill(void* output, unsigned long frames, double delayMs)
{
    auto* out = static_cast<unsigned char*>(output);
    const int bpf = bytesPerFrame_;
    const unsigned char silence = bits_ == 8 ? 0x80 : 0x00;
    if (bpf <= 0)
        return 0;
    const int64_t callbackNs = stream_->nowNs();
    int64_t needed = static_cast<int64_t>(bpf) * static_cast<int64_t>(frames);
    if (lastCallbackNs_ >= 0 && callbackNs - lastCallbackNs_ > longestCallbackGapNs_.load(std::memory_order_relaxed))
        longestCallbackGapNs_.store(callbackNs - lastCallbackNs_, std::memory_order_release);
    lastCallbackNs_ = callbackNs;

    std::unique_lock<CSpinLock> guard(*lock_, std::defer_lock);
    for (int i = 0; i < kCallbackLockAttempts && !guard.try_lock(); ++i)
        ZU_CPU_RELAX();
    if (!guard.owns_lock()) {
        // The queue is busy: this buffer stays silent and the clock does not count it; the
        // last stamp stands, so the clock reaches the end of the buffer before it and waits.
        std::memset(out, silence, static_cast<size_t>(needed));
        if (soundGiven_)
            drySpellFrames_ += static_cast<int64_t>(frames);
        lastHadSilence_ = true;
        return paceWait(frames, callbackNs);
    }

    // Copying happens under the lock so that no flush can free a block while it is read;
    // finished blocks are freed after the lock is released.
    CAudioBuffer* done = nullptr;
    CAudioBuffer** doneTail = &done;
    int64_t copiedFrames = 0;
    bool copied = false;
    while (needed > 0 && head_ && queuedBytes_.load(std::memory_order_relaxed) > 0) {
        const int avail = blockBytes(head_) - readOffset_;
        const int n = static_cast<int>(avail < needed ? (avail > 0 ? avail : 0) : needed);
        if (n > 0) {
            std::memcpy(out, head_->data + readOffset_, static_cast<size_t>(n));
            out += n;
            needed -= n;
            readOffset_ += n;
            queuedBytes_.fetch_sub(n, std::memory_order_acq_rel);
            copiedFrames += n / bpf;
            copied = true;
        }
        if (readOffset_ >= blockBytes(head_)) {
            CAudioBuffer* used = head_;
            head_ = used->next;
            if (!head_)
                tail_ = nullptr;
            used->next = nullptr;
            *doneTail = used;
            doneTail = &used->next;
            readOffset_ = 0;
        }
    }
    if (copied) {
        playedFrames_.fetch_add(copiedFrames, std::memory_order_acq_rel);
        silenceFrames_.store(0, std::memory_order_release);
        // Sound after a dry spell: the silence given meanwhile was a gap.
        if (drySpellFrames_ > 0)
            underrunFrames_.fetch_add(drySpellFrames_, std::memory_order_acq_rel);
        drySpellFrames_ = 0;
        soundGiven_ = true;
    }
    guard.unlock();
    freeChain(done);

    if (needed > 0) {
        std::memset(out, silence, static_cast<size_t>(needed));
        silenceFrames_.fetch_add(needed / bpf, std::memory_order_acq_rel);
        if (soundGiven_)
            drySpellFrames_ += needed / bpf;
    }
    // Silence in this buffer or the last, or the device's own underrun, moves where sound is
    // heard for real: the steadied delay takes such a step at once.
    const bool silent = needed > 0;
    const int underflows = deviceUnderflows_.load(std::memory_order_acquire);
    const bool stepped = silent || lastHadSilence_ || underflows != lastUnderflows_;
    lastHadSilence_ = silent;
    lastUnderflows_ = underflows;
    const int64_t framesBefore = playedFrames_.load(std::memory_order_acquire) +
                                 silenceFrames_.load(std::memory_order_acquire) - static_cast<int64_t>(frames);
    delayMs = steadyDelay_.steady(delayMs, callbackNs, framesBefore, rate_, stepped);
    stampClock(static_cast<int64_t>(frames), callbackNs, delayMs);
    return paceWait(frames, callbackNs);
}

int64_t CAudioOut::paceWait(unsigned long frames, int64_t nowNs)
{
    if (!(rate_ > 0.0))
        return 0;
    if (paceStartNs_ < 0)
        paceStartNs_ = nowNs;
    paceFrames_ += static_cast<int64_t>(frames);
    // A paced device runs at most its latency and two buffers ahead (it fills its buffers at
    // the start), and its crystal may run a little fast: kPaceDrift of the time played is let
    // go. Beyond that the whole lead is waited out, however much sound one callback took.
    const double elapsedS = static_cast<double>(nowNs - paceStartNs_) * 1e-9;
    const double aheadS = static_cast<double>(paceFrames_) / rate_ - elapsedS;
    const double allowS = latencyMs_ * 0.001 + 2.0 * static_cast<double>(framesPerBuffer_) / rate_ + kPaceDrift * elapsedS;
    if (aheadS <= allowS)
        return 0;
    return static_cast<int64_t>((aheadS - allowS) * 1e9);
}

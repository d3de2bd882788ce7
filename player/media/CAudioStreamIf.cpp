/*
 * Implements the audio stream interface on PortAudio, and the process-wide hold that serializes
 * calls into the sound library. CPaStream owns at most one PaStream pointer. Its stream calls
 * return paBadStreamPtr when nothing is open, and a second open is refused. CSoundLibrary's Hold
 * objects share one LibraryState under a single mutex. forOwner and forClosing wait on its
 * condition variable until held is false, then set it; releasing a Hold clears it and wakes every
 * waiter. The left-behind counter only changes whether forOwner waits at all.
 */
#include "player/media/CAudioStreamIf.h"

#include <pa_linux_alsa.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <pthread.h>

namespace {

// The state behind CSoundLibrary.
struct LibraryState {
    std::mutex mutex;
    // Notified on every release; each waiter rechecks held under the mutex, so only one of several
    // woken waiters takes the library.
    std::condition_variable freed;
    bool held = false;       // under mutex
    // Raised by closingLeftBehind and lowered by leftBehindClosingEnded; while above zero,
    // forOwner takes the library only if it is free at that moment.
    int leftBehind = 0;      // under mutex
};

LibraryState& library()
{
    // Never destroyed: a closing left behind on its own thread may still release its hold
    // while the program's statics are being torn down.
    static LibraryState& state = *new LibraryState;
    return state;
}

class CPaStream final : public CAudioStreamIf {
public:
    ~CPaStream() override
    {
        // An open stream is closed through closeStream, so destroying the object is a library call
        // like any other.
        if (stream_)
            closeStream();
    }

    int initialize() override { return Pa_Initialize(); }
    void terminate() override { Pa_Terminate(); }

    bool getDefaultOutputInfo(DeviceInfo& info) override
    {
        const PaDeviceIndex dev = Pa_GetDefaultOutputDevice();
        if (dev == paNoDevice)
            return false;
        const PaDeviceInfo* pa = Pa_GetDeviceInfo(dev);
        if (!pa || pa->maxOutputChannels <= 0)
            return false;
        info = DeviceInfo{};
        const PaHostApiInfo* host = Pa_GetHostApiInfo(pa->hostApi);
        info.name = std::string(host && host->name ? host->name : "?") + " \"" + (pa->name ? pa->name : "?") + '"';
        info.maxOutputChannels = pa->maxOutputChannels;
        PaStreamParameters p{};
        p.device = dev;
        // Probing uses at most two channels: a six-channel device is probed as stereo, a mono one
        // as mono.
        p.channelCount = pa->maxOutputChannels < 2 ? pa->maxOutputChannels : 2;
        p.sampleFormat = paInt16;
        p.suggestedLatency = pa->defaultLowOutputLatency;
        p.hostApiSpecificStreamInfo = nullptr;
        // Each probed rate is tried with 16-bit samples at the device's low latency; the accepted
        // ones are kept in the order probedRates lists them.
        for (double rate : probedRates()) {
            if (Pa_IsFormatSupported(nullptr, &p, rate) == paFormatIsSupported)
                info.rates.push_back(rate);
        }
        // A device that takes none of the usual rates still has its own default one.
        if (info.rates.empty() && pa->defaultSampleRate > 0.0)
            info.rates.push_back(pa->defaultSampleRate);
        return true;
    }

    int openStream(double rate, int channels, PaSampleFormat format, unsigned long framesPerBuffer,
                   double suggestedLatencySeconds, PaStreamCallback* callback,
                   void* userData) override
    {
        // Refusing here leaves the stream already open untouched.
        if (stream_)
            return paStreamIsNotStopped;
        const PaDeviceIndex dev = Pa_GetDefaultOutputDevice();
        if (dev == paNoDevice)
            return paDeviceUnavailable;
        PaStreamParameters p{};
        p.device = dev;
        p.channelCount = channels;
        p.sampleFormat = format;
        p.suggestedLatency = suggestedLatencySeconds;
        p.hostApiSpecificStreamInfo = nullptr;
        PaStream* s = nullptr;
        // No input parameters are given, so the stream is output only.
        const PaError err = Pa_OpenStream(&s, nullptr, &p, rate, framesPerBuffer,
                                          paClipOff | paDitherOff, callback, userData);
        if (err == paNoError) {
            stream_ = s;
            // The callback thread asks for real-time scheduling where the system grants it (as
            // sound servers do): on a busy machine an ordinary thread misses its buffers. Where
            // it is refused the thread runs as an ordinary one.
            const PaDeviceInfo* info = Pa_GetDeviceInfo(dev);
            const PaHostApiInfo* api = info ? Pa_GetHostApiInfo(info->hostApi) : nullptr;
            // PaAlsa_EnableRealtimeScheduling is ALSA-specific, so other host APIs skip it.
            if (api && api->type == paALSA)
                PaAlsa_EnableRealtimeScheduling(s, 1);
        }
        return err;
    }

    int startStream() override { return stream_ ? Pa_StartStream(stream_) : paBadStreamPtr; }
    int isStreamActive() override { return stream_ ? Pa_IsStreamActive(stream_) : paBadStreamPtr; }
    int abortStream() override { return stream_ ? Pa_AbortStream(stream_) : paBadStreamPtr; }

    int closeStream() override
    {
        if (!stream_)
            return paBadStreamPtr;
        const PaError err = Pa_CloseStream(stream_);
        // Cleared even when closing fails, so later calls report paBadStreamPtr instead of reusing
        // the handle.
        stream_ = nullptr;
        return err;
    }

    double outputLatency() override
    {
        const PaStreamInfo* si = stream_ ? Pa_GetStreamInfo(stream_) : nullptr;
        // -1 covers both no open stream and no stream info.
        return si ? si->outputLatency : -1.0;
    }

private:
    PaStream* stream_ = nullptr;
};

} // namespace

void CAudioStreamIf::pause(int64_t ns, const std::atomic<bool>& stop)
{
    // Aborting the stream cancels this thread; it must not unwind out of the callback. So the
    // wait is cut into steps with the stop looked at between them.
    int old = 0;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &old);
    const auto until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(ns);
    constexpr auto kStep = std::chrono::milliseconds(kPauseStepMs);
    while (!stop.load(std::memory_order_acquire)) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until)
            break;
        // Each sleep is the smaller of the time left and one step: a 50 ms pause with stop never
        // set sleeps 20, 20, then 10 ms.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(until - now, kStep));
    }
    // Restores whatever cancel state the thread had before, rather than forcing it back on.
    pthread_setcancelstate(old, nullptr);
}

const std::vector<double>& CAudioStreamIf::probedRates()
{
    static const std::vector<double> rates{8000.0,  11025.0, 16000.0, 22050.0, 32000.0,
                                           44100.0, 48000.0, 88200.0, 96000.0};
    return rates;
}

std::unique_ptr<CAudioStreamIf> CAudioStreamIf::createPortAudio()
{
    return std::make_unique<CPaStream>();
}

CSoundLibrary::Hold& CSoundLibrary::Hold::operator=(Hold&& other) noexcept
{
    if (this != &other) {
        // Any hold this object already has is given up first, so moving into a held Hold cannot
        // leak the library.
        release();
        held_ = other.held_;
        other.held_ = false;
    }
    return *this;
}

void CSoundLibrary::Hold::release()
{
    if (!held_)
        return;
    // Cleared before locking, so a second release or the destructor after release does nothing.
    held_ = false;
    LibraryState& lib = library();
    std::lock_guard<std::mutex> guard(lib.mutex);
    lib.held = false;
    // notify_all rather than notify_one: an owner and a closing thread may both be waiting.
    lib.freed.notify_all();
}

CSoundLibrary::Hold CSoundLibrary::forOwner(std::chrono::milliseconds bound)
{
    LibraryState& lib = library();
    std::unique_lock<std::mutex> guard(lib.mutex);
    // wait_for with a predicate returns the predicate's final value, so got is false on timeout.
    // With a 500 ms bound and a release after 200 ms, got is true.
    const bool got = lib.leftBehind > 0 ? !lib.held : lib.freed.wait_for(guard, bound, [&] { return !lib.held; });
    Hold hold;
    if (got) {
        lib.held = true;
        hold.held_ = true;
    }
    // An empty Hold converts to false; the caller must check it before making library calls.
    return hold;
}

CSoundLibrary::Hold CSoundLibrary::forClosing()
{
    LibraryState& lib = library();
    std::unique_lock<std::mutex> guard(lib.mutex);
    // No bound: a closing thread waits however long the current holder takes.
    lib.freed.wait(guard, [&] { return !lib.held; });
    lib.held = true;
    Hold hold;
    hold.held_ = true;
    return hold;
}

void CSoundLibrary::closingLeftBehind()
{
    LibraryState& lib = library();
    std::lock_guard<std::mutex> guard(lib.mutex);
    ++lib.leftBehind;
}

void CSoundLibrary::leftBehindClosingEnded()
{
    LibraryState& lib = library();
    std::lock_guard<std::mutex> guard(lib.mutex);
    --lib.leftBehind;
}

int CSoundLibrary::leftBehindClosings()
{
    LibraryState& lib = library();
    std::lock_guard<std::mutex> guard(lib.mutex);
    return lib.leftBehind;
}

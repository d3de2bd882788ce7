#include "player/media/CAudioStreamIf.h"

#include <pa_linux_alsa.h>

#include <mutex>
#include <thread>

#include <pthread.h>

namespace {

// The library counts its users without a lock of its own; a stream closed on another thread
// ends its use while the next medium's output begins.
std::mutex& libraryMutex()
{
    static std::mutex m;
    return m;
}

class CPaStream final : public CAudioStreamIf {
public:
    ~CPaStream() override
    {
        if (stream_)
            closeStream();
    }

    int initialize() override
    {
        std::lock_guard<std::mutex> guard(libraryMutex());
        return Pa_Initialize();
    }
    void terminate() override
    {
        std::lock_guard<std::mutex> guard(libraryMutex());
        Pa_Terminate();
    }

    bool getDefaultOutputInfo(DeviceInfo& info) override
    {
        const PaDeviceIndex dev = Pa_GetDefaultOutputDevice();
        if (dev == paNoDevice)
            return false;
        const PaDeviceInfo* pa = Pa_GetDeviceInfo(dev);
        if (!pa || pa->maxOutputChannels <= 0)
            return false;
        info = DeviceInfo{};
        info.maxOutputChannels = pa->maxOutputChannels;
        PaStreamParameters p{};
        p.device = dev;
        p.channelCount = pa->maxOutputChannels < 2 ? pa->maxOutputChannels : 2;
        p.sampleFormat = paInt16;
        p.suggestedLatency = pa->defaultLowOutputLatency;
        p.hostApiSpecificStreamInfo = nullptr;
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
        const PaError err = Pa_OpenStream(&s, nullptr, &p, rate, framesPerBuffer,
                                          paClipOff | paDitherOff, callback, userData);
        if (err == paNoError) {
            stream_ = s;
            // The callback thread asks for real-time scheduling where the system grants it (as
            // sound servers do): on a busy machine an ordinary thread misses its buffers. Where
            // it is refused the thread runs as an ordinary one.
            const PaDeviceInfo* info = Pa_GetDeviceInfo(dev);
            const PaHostApiInfo* api = info ? Pa_GetHostApiInfo(info->hostApi) : nullptr;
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
        stream_ = nullptr;
        return err;
    }

    double outputLatency() override
    {
        const PaStreamInfo* si = stream_ ? Pa_GetStreamInfo(stream_) : nullptr;
        return si ? si->outputLatency : -1.0;
    }

private:
    PaStream* stream_ = nullptr;
};

} // namespace

void CAudioStreamIf::pause(int64_t ns)
{
    if (ns <= 0)
        return;
    // Aborting the stream cancels this thread; it must not unwind out of the callback.
    int old = 0;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &old);
    std::this_thread::sleep_for(std::chrono::nanoseconds(ns));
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

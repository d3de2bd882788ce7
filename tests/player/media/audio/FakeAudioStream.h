#pragma once

#include "player/media/CAudioOut.h"
#include "player/media/CAudioStreamIf.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A sound device in virtual time: the test pumps device buffers, each one callback, and moves
// the time on itself (pumping does not).
// Every stream-control call records whether the audio output's queue lock was held.
class FakeAudioStream : public CAudioStreamIf {
public:
    DeviceInfo device;
    bool hasDevice = true;
    int initResult = paNoError;
    int openResult = paNoError;
    double latencySeconds = 0.4;
    // The time information each callback gets; none while unset, as a host that gives none.
    bool giveTimeInfo = false;
    PaStreamCallbackTimeInfo timeInfo{};

    int initCount = 0;           // initialize minus terminate
    std::vector<std::string> calls;
    // The same record, kept alive after the audio output has deleted the fake.
    std::shared_ptr<std::vector<std::string>> journal = std::make_shared<std::vector<std::string>>();
    int controlUnderLock = 0;    // stream-control calls made with the queue lock held
    bool active = false;
    bool open = false;

    double openRate = 0.0;
    int openChannels = 0;
    PaSampleFormat openFormat = 0;
    unsigned long openFramesPerBuffer = 0;
    double openSuggestedLatency = 0.0;
    int bytesPerFrame = 0;

    PaStreamCallback* callback = nullptr;
    void* user = nullptr;

    FakeAudioStream()
    {
        device.maxOutputChannels = 2;
        device.rates = {8000.0, 11025.0, 22050.0, 44100.0};
    }

    int initialize() override
    {
        record("initialize");
        if (initResult == paNoError)
            ++initCount;
        return initResult;
    }
    void terminate() override
    {
        record("terminate");
        --initCount;
    }
    bool getDefaultOutputInfo(DeviceInfo& info) override
    {
        if (!hasDevice)
            return false;
        info = device;
        return true;
    }
    int openStream(double rate, int channels, PaSampleFormat format, unsigned long fpb,
                   double suggested, PaStreamCallback* cb, void* userData) override
    {
        record("open");
        if (openResult != paNoError)
            return openResult;
        openRate = rate;
        openChannels = channels;
        openFormat = format;
        openFramesPerBuffer = fpb;
        openSuggestedLatency = suggested;
        bytesPerFrame = (format == paUInt8 ? 1 : 2) * channels;
        callback = cb;
        user = userData;
        open = true;
        return paNoError;
    }
    int startStream() override
    {
        control("start");
        active = true;
        return paNoError;
    }
    int isStreamActive() override { return active ? 1 : 0; }
    int abortStream() override
    {
        control("abort");
        active = false;
        return paNoError;
    }
    int closeStream() override
    {
        control("close");
        open = false;
        active = false;
        return paNoError;
    }
    double outputLatency() override { return latencySeconds; }

    std::atomic<int64_t> timeNs{1'000'000'000};
    int64_t nowNs() override { return timeNs.load(); }
    void advanceMs(double ms) { timeNs += static_cast<int64_t>(ms * 1e6); }
    // The waits the pacing asked for; virtual time does not move by them unless pauseMovesTime
    // is set: then the fake is a device that takes buffers as soon as the callback returns, and
    // time passes only while the callback waits.
    std::atomic<int64_t> pausedNs{0};
    std::atomic<int> pauses{0};
    bool pauseMovesTime = false;
    void pause(int64_t ns, const std::atomic<bool>&) override
    {
        pausedNs += ns;
        ++pauses;
        if (pauseMovesTime)
            timeNs += ns;
    }

    // Runs the callback for n device buffers when the stream is active; returns the output.
    std::vector<unsigned char> pump(int n)
    {
        std::vector<unsigned char> all;
        for (int i = 0; i < n && active; ++i) {
            std::vector<unsigned char> out(openFramesPerBuffer * bytesPerFrame, 0xEE);
            callback(nullptr, out.data(), openFramesPerBuffer, nullptr, 0, user);
            all.insert(all.end(), out.begin(), out.end());
        }
        return all;
    }

    // One callback of a given number of frames, as a device with varying buffers gives.
    void pumpFrames(unsigned long frames)
    {
        std::vector<unsigned char> out(frames * bytesPerFrame + 1, 0xEE);
        callback(nullptr, out.data(), frames, giveTimeInfo ? &timeInfo : nullptr, statusFlags, user);
    }
    // n callbacks of a given number of frames while the stream is active.
    void pumpBuffers(int n, unsigned long frames)
    {
        for (int i = 0; i < n && active; ++i)
            pumpFrames(frames);
    }
    // The same as a device playing in real time gives them: each one buffer's time after the last.
    void playBuffers(int n, unsigned long frames)
    {
        for (int i = 0; i < n && active; ++i) {
            advanceMs(1000.0 * static_cast<double>(frames) / openRate);
            pumpFrames(frames);
        }
    }
    PaStreamCallbackFlags statusFlags = 0;   // passed with every callback

private:
    void record(const char* what)
    {
        calls.push_back(what);
        journal->push_back(what);
    }
    void control(const char* what)
    {
        record(what);
        CAudioOut* out = CAudioOut::fromUserData(user);
        if (!out)
            return;   // none yet, or the output has let go of the stream (it is closing)
        CSpinLock& lock = out->getLock();
        if (lock.tryLock())
            lock.unlock();
        else
            ++controlUnderLock;
    }
};

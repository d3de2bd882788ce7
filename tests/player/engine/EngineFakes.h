#pragma once

// Stand-ins for the engine's outside world: a scripted source, a clock and a sound device in
// virtual time, and a memory renderer that stands for a renderer taking YUV (the DirectDraw
// stand-in has no GL context on the offscreen platform).

#include "platform/system/Clock.h"
#include "player/engine/CPlayerEngine.h"
#include "player/media/CAudioOut.h"
#include "player/media/CMediaSource.h"
#include "player/render/CVideoRenderer.h"
#include "player/ui/CCanvas.h"
#include "tests/player/engine/ProgramServices.h"
#include "tests/player/media/audio/FakeAudioStream.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace enginetest {

// What a scripted source does and what was asked of it; outlives the source.
struct SourceProbe {
    // Script.
    bool video = true;
    bool audio = false;
    bool alpha = false;
    bool network = false;
    int frames = 10;
    int frameMs = 40;
    int width = 16, height = 16;
    int displayWidth = 16, displayHeight = 16;
    int duration = -1;          // -1: frames x frameMs
    int audioBlocks = 1000;     // blocks of 1024 sample frames
    int rate = 44100;
    int channels = 2;
    int firstAudioMs = 0;       // where a network source says its sound starts
    // Switches a test turns during playback.
    bool failVideo = false;
    bool stallVideo = false;    // the decoder gives no new picture: the next is the same
    bool failAudio = false;
    bool buffering = false;
    int bufferingLimit = -1;

    // Record.
    bool alive = false;
    int deletions = 0;
    std::vector<int> formats;       // setOutputFormat calls
    std::vector<int> postFilters;   // setPostFilter calls
    std::vector<int> videoModes;
    std::vector<int> audioModes;
    std::vector<int> shownIndex;    // picture index of each successful getVideoFrame
    std::vector<std::string>* journal = nullptr;   // shared order of events, when set
    int videoIndex = 0;
    int audioIndex = -1;
};

class ScriptedSource : public CMediaSource {
public:
    explicit ScriptedSource(std::shared_ptr<SourceProbe> probe) : p_(std::move(probe))
    {
        p_->alive = true;
        isNetwork = isStreaming = p_->network ? 1 : 0;
        hasVideo = p_->video ? 1 : 0;
        hasAudio = p_->audio ? 1 : 0;
        frameCount = p_->video ? p_->frames : 0;
        pictureWidth = p_->width;
        pictureHeight = p_->height;
        displayWidth = p_->displayWidth;
        displayHeight = p_->displayHeight;
        duration = p_->duration >= 0 ? p_->duration : p_->frames * p_->frameMs;
        decodedRate = p_->rate;
        decodedChannels = p_->channels;
        decodedBits = 16;
        outputFormat = OF_YUY2;
    }
    ~ScriptedSource() override
    {
        p_->alive = false;
        ++p_->deletions;
        note("source deleted");
    }

    void setPostFilter(int mode) override { p_->postFilters.push_back(mode); }
    bool hasAlpha() override { return p_->alpha; }
    bool setOutputFormat(int code) override
    {
        p_->formats.push_back(code);
        note("format " + std::to_string(code));
        outputFormat = code;
        return true;
    }

    bool getVideoFrame(int mode, int pitch, const uint8_t*, int, int, uint8_t* dst,
                       int* positionMs) override
    {
        p_->videoModes.push_back(mode);
        if (p_->failVideo || p_->buffering)
            return false;
        if (!p_->video) {
            // The audio-only picture, at the position of the sound fetched last.
            if (dst)
                std::memset(dst, 0x11, static_cast<size_t>(pitch));
            *positionMs = audioMs(std::max(p_->audioIndex, 0));
            return true;
        }
        int index = p_->videoIndex;
        switch (mode) {
        case FM_FIRST: index = 0; break;
        case FM_LAST: index = p_->frames - 1; break;
        case FM_NEXT:
        case FM_NEXT_SKIP: index = p_->videoIndex + (p_->stallVideo ? 0 : 1); break;
        case FM_PREVIOUS:
        case FM_PREVIOUS2: index = std::max(p_->videoIndex - 1, 0); break;
        case FM_POSITION: index = std::clamp(*positionMs / p_->frameMs, 0, p_->frames - 1); break;
        default: break;
        }
        if (index >= p_->frames) {
            p_->videoIndex = p_->frames;
            return false;
        }
        p_->videoIndex = index;
        if (dst)
            std::memset(dst, index & 0xFF, static_cast<size_t>(pitch));
        *positionMs = index * p_->frameMs;
        p_->shownIndex.push_back(index);
        return true;
    }

    bool getAudioFrame(int mode, CAudioBuffer** blocks, int* positionMs) override
    {
        *blocks = nullptr;
        p_->audioModes.push_back(mode);
        if (p_->failAudio || p_->buffering)
            return false;
        int index = p_->audioIndex;
        switch (mode) {
        case FM_FIRST: index = 0; break;
        case FM_NEXT: index = p_->audioIndex + 1; break;
        case FM_POSITION:
            index = p_->network ? p_->firstAudioMs * p_->rate / 1000 / 1024
                                : static_cast<int>(int64_t(*positionMs) * p_->rate / 1000 / 1024);
            break;
        default: break;
        }
        if (index < 0 || index >= p_->audioBlocks)
            return false;
        p_->audioIndex = index;
        *blocks = new CAudioBuffer(1024 * p_->channels * 2);
        std::memset((*blocks)->data, 0x01, static_cast<size_t>((*blocks)->size));
        *positionMs = audioMs(index);
        return true;
    }

    bool isBuffering() const override { return p_->buffering; }
    int bufferingLimitMs() const override { return p_->bufferingLimit; }

private:
    int audioMs(int index) const { return static_cast<int>(int64_t(index) * 1024 * 1000 / p_->rate); }
    void note(const std::string& s)
    {
        if (p_->journal)
            p_->journal->push_back(s);
    }
    std::shared_ptr<SourceProbe> p_;
};

class FakeClock : public sys::Clock {
public:
    int64_t nowMs() const override { return now.load(); }
    std::atomic<int64_t> now{100000};
};

// A renderer over plain memory that takes every format, standing for the DirectDraw one.
class MemoryRenderer : public CVideoRenderer {
public:
    bool failLock = false;
    bool failPresent = false;
    int presents = 0;
    int delayMs = 0;   // what it says its way to the screen takes

    bool init(CCanvas* window, const CRect& picture, int format) override
    {
        const double bpp = CMediaSource::bytesPerPixel(format);
        if (!window || bpp <= 0.0 || picture.width <= 0 || picture.height <= 0)
            return false;
        CVideoRenderer::init(window, picture, format);
        pitch_ = static_cast<int>(picture.width * bpp);
        buffer_.assign(static_cast<size_t>(pitch_) * picture.height, 0);
        return true;
    }
    bool lock(unsigned char*& buffer, int& size, int& pitch) override
    {
        if (failLock)
            return false;
        buffer = buffer_.data();
        size = static_cast<int>(buffer_.size());
        pitch = pitch_;
        return true;
    }
    bool present() override
    {
        if (failPresent)
            return false;
        ++presents;
        return true;
    }
    int presentDelayMs() const override { return delayMs; }
    const std::vector<unsigned char>& bytes() const { return buffer_; }

private:
    std::vector<unsigned char> buffer_;
    int pitch_ = 0;
};

// A fake sound device that knows which ones are still alive.
class TrackedStream : public FakeAudioStream {
public:
    explicit TrackedStream(std::set<TrackedStream*>* live) : live_(live)
    {
        latencySeconds = 0.05;
        live_->insert(this);
    }
    ~TrackedStream() override { live_->erase(this); }

private:
    std::set<TrackedStream*>* live_;
};

// One engine with a scripted source, the fake device and a windowless canvas, driven as the
// playback thread drives it: one tick per virtual millisecond.
struct Harness {
    FakeClock clock;
    std::set<TrackedStream*> streams;
    std::vector<std::string> journal;
    std::shared_ptr<SourceProbe> probe = std::make_shared<SourceProbe>();
    bool directDrawAvailable = true;
    bool noDevice = false;
    std::vector<MemoryRenderer*> memoryRenderers;   // made by the factory (may be deleted)
    std::function<void(MemoryRenderer*)> onMemoryRenderer;

    // The factory's arguments, as text, in order.
    std::vector<std::string> factoryArgs;
    bool factoryFails = false;

    std::unique_ptr<CCanvas> canvas = std::make_unique<CCanvas>(nullptr);
    std::unique_ptr<CPlayerEngine> engine;
    double framesDue = 0.0;

    // Scripted: the scripted source and the memory renderer; otherwise the real factories
    // (MP4 source, GDI) with only the clock and the sound device in virtual time.
    explicit Harness(bool scripted = true)
    {
        canvas->setClientSize(320, 240);
        CPlayerEngine::Services services = programServices();
        services.clock = &clock;
        services.audioStreams = [this]() -> std::unique_ptr<CAudioStreamIf> {
            auto s = std::make_unique<TrackedStream>(&streams);
            s->hasDevice = !noDevice;
            s->device.rates = {8000.0, 11025.0, 22050.0, 44100.0, 48000.0};
            s->timeNs = clock.now.load() * 1000000;
            return s;
        };
        if (!scripted) {
            engine = std::make_unique<CPlayerEngine>(std::move(services));
            engine->setWindow(canvas.get(), 0, 0, 320, 240);
            return;
        }
        services.sources = [this](const char* base, const char* name, int format, int postFilter,
                                  int port, int bufferMs, int timeoutMs, const char* ves,
                                  const char* aes, const char* yuv, const char* pcm, int separate,
                                  int aw, int ah, const uint32_t* pixels) -> CMediaSource* {
            factoryArgs = {base ? base : "(null)", name, std::to_string(format),
                           std::to_string(postFilter), std::to_string(port),
                           std::to_string(bufferMs), std::to_string(timeoutMs), ves, aes, yuv, pcm,
                           std::to_string(separate), std::to_string(aw), std::to_string(ah),
                           pixels ? "pixels" : "(null)"};
            audioOnlyPixels = pixels;
            if (factoryFails)
                return nullptr;
            probe->journal = &journal;
            return new ScriptedSource(probe);
        };
        services.renderers = [this](CCanvas* window, int x, int y, int w, int h, int type,
                                    int format) -> CVideoRenderer* {
            journal.push_back("renderer " + std::to_string(type) + " " + std::to_string(format));
            if (type == VRT_DIRECTDRAW && directDrawAvailable) {
                auto* r = new MemoryRenderer;
                if (onMemoryRenderer)
                    onMemoryRenderer(r);
                if (!r->init(window, CRect{x, y, w, h}, format)) {
                    delete r;
                    return nullptr;
                }
                memoryRenderers.push_back(r);
                return r;
            }
            return CVideoRenderer::createInstance(window, x, y, w, h, type, format);
        };
        engine = std::make_unique<CPlayerEngine>(std::move(services));
        engine->setWindow(canvas.get(), 0, 0, 320, 240);
    }

    const uint32_t* audioOnlyPixels = nullptr;

    // The stream the audio output plays on, or null.
    TrackedStream* device() const
    {
        for (TrackedStream* s : streams)
            if (s->open)
                return s;
        return nullptr;
    }

    // Opens a file, or a stream for an "rtsp:" name, and starts playing.
    bool openAndPlay(const char* name)
    {
        const bool opened = std::strncmp(name, "rtsp:", 5) == 0 ? engine->openUrl(name) : engine->openFile(name);
        return opened && engine->play();
    }

    // Moves virtual time on by ms; the device consumes one buffer per period.
    void advance(int ms)
    {
        for (int i = 0; i < ms; ++i)
            step();
    }
    void step()
    {
        clock.now += 1;
        for (TrackedStream* s : streams)
            s->advanceMs(1);
        if (TrackedStream* d = device(); d && d->active && d->openFramesPerBuffer > 0) {
            framesDue += d->openRate / 1000.0;
            while (framesDue >= d->openFramesPerBuffer) {
                d->pump(1);
                framesDue -= d->openFramesPerBuffer;
            }
        } else {
            framesDue = 0.0;
        }
    }
    // The playback thread: a tick per virtual millisecond while it returns true.
    int play(int ms)
    {
        int ticks = 0;
        for (; ticks < ms; ++ticks) {
            step();
            if (!engine->tick())
                return ticks;
        }
        return ticks;
    }
};

} // namespace enginetest

#pragma once

#include "player/engine/PostFilter.h"
#include "player/media/CAudioStreamIf.h"
#include "player/media/CMediaSource.h"
#include "player/ui/CCanvas.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CAudioOut;
class CVideoRenderer;

namespace sys {
class Clock;
}

// Plays one medium at a time: opens it (through the source factory or as a ready-made
// source), chooses the output format, makes the renderer and the audio output with their
// fallbacks, and runs the transport. tick() keeps at least 100 ms of sound queued and shows
// each picture when the audio clock (or, without sound, the process clock) reaches it.
//
// Threads. The engine has no lock of its own: every call, from the GUI thread or the
// playback thread, is made under the player controller's CSpinLock, one at a time. The
// only other thread inside is the audio output's callback (CAudioOut guards its queue).
// Calls that may block: close() and the transport calls stop the sound stream, which waits
// for the callback to return (never under the audio output's queue lock); a source may block
// in getVideoFrame/getAudioFrame as its own header says. The window passed to setWindow is
// not owned: it must live until setWindow names another one or the engine closes; a canvas
// deleted before that is noticed (its surface says so) and the engine then makes no renderer
// for it. Renderers hold the canvas's surface, never the canvas. The owner (the controller)
// deletes the engine after its playback thread has stopped calling it. The start gate
// (startGate_, startHeld_, heldSince_) is engine state like the rest: set by play() and
// released by pictureShown() or a tick, all under the controller's lock.
//
// Files, one class: CPlayerEngine.cpp (life, options, shared queries), EngineSources.cpp
// (opening and closing), EngineRenderer.cpp (the renderer's life, fetching and presenting),
// EngineTiming.cpp (tick, decide, sound feeding, buffering, the end of a file),
// EngineTransport.cpp (play, stop, stepping, seeking), EngineCallScope.h (CallScope).
class CPlayerEngine {
public:
    // The factory that makes a source for a name (the parameters of
    // CMediaSource::createInstance, in its order).
    using SourceFactory = std::function<CMediaSource*(
        const char* baseUrl, const char* name, int outputFormat, int postFilter, int udpPort,
        int bufferMs, int timeoutMs, const char* videoESFile, const char* audioESFile,
        const char* yuvFile, const char* pcmFile, int separateYUVFiles, int audioOnlyWidth,
        int audioOnlyHeight, const uint32_t* audioOnlyPixels)>;
    // The factory of renderers (the parameters of CVideoRenderer::createInstance).
    using RendererFactory = std::function<CVideoRenderer*(CCanvas* window, int x, int y,
                                                          int width, int height, int type,
                                                          int format)>;
    // A sound-library stream for each audio output and format check.
    using AudioStreamFactory = std::function<std::unique_ptr<CAudioStreamIf>()>;

    // What the outside world is reached through; an empty member takes the real one
    // (monotonic clock, CMediaSource::createInstance, PortAudio), except the renderers: the
    // program hands the engine its factory (CVideoRenderer::createInstance), and without one
    // nothing is shown and only the sound plays.
    struct Services {
        const sys::Clock* clock = nullptr;   // not owned; outlives the engine
        SourceFactory sources;
        RendererFactory renderers;
        AudioStreamFactory audioStreams;
    };

    // The timing of the picture on show and the next one: the one place that says what time
    // it is for the medium, whether the next picture is due, and why.
    struct Timing {
        enum class Clock {
            None,      // nothing decided yet
            Audio,     // the audio output's position (CAudioOut::getPositionMs)
            Process,   // clock - clock base + position base, for media without sound
        };
        enum class Verdict {
            Idle,        // no tick has decided anything yet
            NoSource,
            NoRenderer,  // sound only: nothing to show
            Buffering,   // the source waits for data: sound paused, last picture held
            Starting,    // the first picture is not on screen yet: the clock waits for it
            Ended,       // the video position reached the duration
            Draining,    // the end is reached; the sound still in the device plays out first
            NotDue,      // the next picture's time has not come
            Due,         // the picture in the buffer is shown now
            Late,        // shown now, but without sound more than 250 ms late: the automatic
                         // post-filter goes off
            Fetch,       // the next picture is fetched into the buffer (mode 3)
            FarBehind,   // fetched with mode 5: the clock leads by 5000 ms or more
        };
        Clock clock = Clock::None;
        int currentMs = 0;    // the playback clock at the decision
        int videoMs = 0;      // position of the picture on show
        bool pending = false; // a picture waits in the renderer's buffer
        int dueMs = 0;        // when it is due: its own position
        int presentDelayMs = 0;   // the renderer's way to the screen: shown that much early
        int leadMs = 0;       // currentMs - dueMs (or - videoMs while none waits): lateness
        int mode = 0;         // frame mode of a fetch (3 or 5), 0 when none
        Verdict verdict = Verdict::Idle;
    };

    CPlayerEngine();
    explicit CPlayerEngine(Services services);
    ~CPlayerEngine();
    CPlayerEngine(const CPlayerEngine&) = delete;
    CPlayerEngine& operator=(const CPlayerEngine&) = delete;

    // Opening. A medium whose renderer cannot be made still opens from a file or URL.
    bool openFile(const char* name);
    // An "rtsp:" URL, split at its last '/' into base and name; false without '/' or when a
    // part is longer than 255 characters.
    bool openUrl(const char* url);
    // Opening in three steps, for a caller that makes the source off its own lock and thread:
    // requestFile/requestUrl (under the lock) copy everything the factory needs; make() (any
    // thread, no lock; blocks as long as the factory does, for a stream up to the network
    // time-out) makes and opens the source; adopt (under the lock) closes the current medium
    // and plays the made one by the rules of openFile and openUrl. openFile and openUrl are the
    // three steps at once.
    struct MadeSource {
        std::unique_ptr<CMediaSource> source;   // null: the factory gave none
        // The pixels the source was given for audio only: they live as long as the source.
        std::shared_ptr<const uint32_t[]> audioOnlyPixels;
        bool fromUrl = false;
    };
    struct SourceRequest {
        SourceFactory factory;
        bool fromUrl = false;
        std::string baseUrl;   // with fromUrl only
        std::string name;
        int postFilter = 0;   // as the source gets it at an open (sourcePostFilter)
        int udpPort = 0, bufferMs = 0, timeoutMs = 0;
        std::string videoESFile, audioESFile, yuvFile, pcmFile;
        int separateYUVFiles = 0;
        int audioOnlyWidth = 0, audioOnlyHeight = 0;
        std::shared_ptr<const uint32_t[]> audioOnlyPixels;
        // Touches nothing of the engine: the request may outlive it.
        MadeSource make() const;
    };
    // False without a name.
    bool requestFile(const char* name, SourceRequest& request) const;
    // False by the rules of openUrl.
    bool requestUrl(const char* url, SourceRequest& request) const;
    // False when nothing was made; the current medium is closed in any case.
    bool adopt(MadeSource made);
    // Plays a ready-made source (the raw YUV source); the engine owns it from here on, also
    // when the result is false.
    bool openSource(CMediaSource* source);
    bool close();

    // Output window and the rectangle of the picture in it (a negative width negates width
    // and height). The canvas is not owned.
    bool setWindow(CCanvas* window, int x, int y, int width, int height);

    // Transport.
    bool play();
    bool tick();   // false when playback has ended
    bool stop();
    bool stepForward();
    bool stepBack();
    bool rewind();
    bool toEnd();
    bool seek(int ms);   // clamped to 0 .. duration
    bool present();      // the current picture again; false without renderer

    // The first picture of a medium is on screen for its whole duration: with the gate on, the
    // first play after an open holds the clock (sound not started, verdict Starting) until the
    // owner says the picture reached the screen (pictureShown), at most kStartHoldMs.
    void setStartGate(bool on) { startGate_ = on; }
    bool isStartHeld() const { return startHeld_; }
    void pictureShown();

    // Options.
    void setDirectX(int flag);
    int getDirectX() const { return directX_; }
    // A PostFilter number, any int kept as given; the source gets it by sourcePostFilter.
    void setPostFilter(int mode);
    int getPostFilter() const { return static_cast<int>(postFilter_); }
    void setBackground(int width, int height, const uint8_t* pixels);   // not copied
    // A copy of width x height 32-bit pixels; null pixels or a size that overflows keep none.
    void setAudioOnlyPicture(int width, int height, const uint32_t* pixels);
    bool getTimecode(int* hours, int* minutes, int* seconds, int* frames);
    CMediaSource* getSource() const { return source_; }

    // Network options and save files: they take effect at the next open.
    void setUdpPort(int port) { udpPort_ = port; }
    int getUdpPort() const { return udpPort_; }
    void setBufferMs(int ms) { bufferMs_ = ms; }
    int getBufferMs() const { return bufferMs_; }
    void setTimeoutMs(int ms) { timeoutMs_ = ms; }
    int getTimeoutMs() const { return timeoutMs_; }
    void setVideoESFile(const char* name);
    void setAudioESFile(const char* name);
    void setPCMFile(const char* name);
    void setYUVFile(const char* name, int separate);
    const char* getVideoESFile() const { return videoESFile_; }
    const char* getAudioESFile() const { return audioESFile_; }
    const char* getYUVFile() const { return yuvFile_; }
    const char* getPCMFile() const { return pcmFile_; }
    int getSeparateYUVFiles() const { return separateYUVFiles_; }

    // State the controller and the windows read.
    int getCurrentPosition() const { return currentPosition_; }   // ms, the playback clock
    int getVideoPosition() const { return videoPosition_; }       // ms, the picture on show
    int getOutputFormat() const { return outputFormat_; }
    CVideoRenderer* getRenderer() const { return renderer_; }
    CAudioOut* getAudioOut() const { return audioOut_.get(); }
    const Timing& getTiming() const { return timing_; }
    bool isBuffering() const { return buffering_; }

    // Start again at the end; the main window's Repeat item toggles it through the controller.
    int repeat = 0;

    static constexpr int kNamePartSize = 256;    // base URL and name of openUrl, with the NUL
    static constexpr int kFileNameSize = 1024;   // save-file settings, with the NUL
    // The device latency asked for: three buffers of 40 ms. On a sound server under load
    // shorter buffers underrun; the clock subtracts whatever latency the device reports.
    static constexpr int kAudioLatencyMs = 120;
    static constexpr double kAudioAheadMs = 100.0;
    static constexpr double kFileAudioAheadMs = 300.0;
    static constexpr int kFarBehindMs = 5000;
    static constexpr int kLateMs = 250;
    static constexpr int kStartHoldMs = 3000;
    // The end of a file waits at most this long beyond the sound left for the device to play it.
    static constexpr int kDrainSlackMs = 1000;

private:
    class CallScope;
    void fillRequest(SourceRequest& request) const;
    void chooseFormat();
    bool makeRendererForFormat();
    bool initRenderer();
    bool renderFrame(int mode);   // fetch and show at once
    bool fetchFrame(int mode);    // into the renderer's buffer; shown later
    bool showFrame();
    bool pictureFailed();
    bool fileEnded();
    bool soundPlayedOut() const;
    void initAudioOut();
    int queueAudioAt(int positionMs);
    double audioAheadMs() const;
    enum class AudioFetch { Queued, Empty, Failed };
    AudioFetch queueNextAudio();
    void fillAudioQueue();
    bool feedAudio();
    bool hasAudioOut() const;
    bool windowAlive() const;
    int64_t processClock() const;
    Timing decide();
    bool handleBuffering(bool* alive);
    void enterBuffering();
    bool closeStream(const char* why);
    void restartClock(int positionMs);
    void deleteRendererNow();
    int duration() const;

    Services services_;
    std::unique_ptr<sys::Clock> ownClock_;

    CVideoRenderer* renderer_ = nullptr;
    std::unique_ptr<CAudioOut> audioOut_;
    CMediaSource* source_ = nullptr;
    int directX_ = 1;
    PostFilter postFilter_ = PostFilter::Automatic;
    bool postFilterOff_ = false;   // the automatic post-filter was turned off for lateness
    int outputFormat_ = 0;
    CCanvas* window_ = nullptr;
    std::shared_ptr<CCanvas::Surface> windowSurface_;   // tells whether window_ still lives
    int windowRect_[4] = {0, 0, -1, -1};
    int videoPosition_ = 0;        // the picture last written by the source
    int shownPosition_ = 0;        // the picture last presented
    bool pending_ = false;         // the buffer holds a picture not yet presented
    bool ended_ = false;           // the last picture is on show (end reached or To End)
    bool soundEnded_ = false;      // a file gave its last sound block
    int currentPosition_ = 0;
    int positionBase_ = 0;
    int64_t clockBase_ = 0;
    int udpPort_ = 6970;
    int bufferMs_ = 2000;
    int timeoutMs_ = 10000;
    const uint8_t* background_ = nullptr;
    int backgroundWidth_ = 0;
    int backgroundHeight_ = 0;
    char videoESFile_[kFileNameSize] = {};
    char audioESFile_[kFileNameSize] = {};
    char yuvFile_[kFileNameSize] = {};
    char pcmFile_[kFileNameSize] = {};
    int separateYUVFiles_ = 0;
    std::shared_ptr<uint32_t[]> audioOnlyPicture_;
    std::shared_ptr<const uint32_t[]> sourcePicture_;   // the audio-only pixels source_ was given
    int audioOnlyWidth_ = 0;
    int audioOnlyHeight_ = 0;
    int recreations_ = 0;          // renderer re-creations left in the current call
    int callDepth_ = 0;            // nesting of public calls (CallScope)
    bool buffering_ = false;
    int64_t bufferingSince_ = 0;   // process clock when the source began to buffer
    bool startGate_ = false;
    bool firstPlay_ = false;       // no play since the medium was opened
    bool startHeld_ = false;       // the clock waits for the first picture to be shown
    int64_t heldSince_ = 0;        // process clock when it began to wait
    int64_t drainUntil_ = -1;      // the end was reached: process clock when draining gives up
    Timing timing_;
};

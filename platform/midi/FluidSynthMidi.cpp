#include "FluidSynthMidi.h"

#include "platform/log/Log.h"
#include "platform/sound/SoundLibraryLog.h"
#include "platform/system/AppFolder.h"

#include <QFileInfo>
#include <fluidsynth.h>

#include <thread>

namespace midi {

namespace {

// FluidSynth prints its drivers' failures itself ("Failed to ..."): into the program's log,
// where a failed device is told once as what it means for the music.
void fluidLog(int level, const char* message, void*) {
    sound::libraryMessage("fluidsynth", message, level == FLUID_PANIC);
}

} // namespace

FluidSynthMidi::FluidSynthMidi(QString soundFont) : soundFont_(std::move(soundFont)) {
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
        fluid_set_log_function(level, fluidLog, nullptr);
}

FluidSynthMidi::~FluidSynthMidi() {
    close();
    if (synth_)
        delete_fluid_synth(synth_);
    if (settings_)
        delete_fluid_settings(settings_);
}

QString FluidSynthMidi::defaultSoundFont() {
    for (const char* name : {"/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/default-GM.sf2",
                             "/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf3/default-GM.sf3"}) {
        if (QFileInfo::exists(QString::fromLatin1(name)))
            return QString::fromLatin1(name);
    }
    return {};
}

fluid_audio_driver_t* FluidSynthMidi::openDriver() {
    // No driver thread runs here: the pacing starts again with the new one.
    fluid_settings_getnum(settings_, "synth.sample-rate", &sampleRate_);
    paceFrames_ = 0;
    fluid_audio_driver_t* d = new_fluid_audio_driver2(settings_, &FluidSynthMidi::render, this);
    for (const char* name : {"pulseaudio", "alsa"}) {
        if (d)
            break;
        fluid_settings_setstr(settings_, "audio.driver", name);
        d = new_fluid_audio_driver2(settings_, &FluidSynthMidi::render, this);
    }
    return d;
}

int FluidSynthMidi::render(void* self, int len, int nfx, float* fx[], int nout, float* out[]) {
    auto* me = static_cast<FluidSynthMidi*>(self);
    int result;
    if (nfx == 0) {
        // The drivers here give no effect buffers: reverb and chorus go into the dry ones.
        float* mixed[4] = {out[0], out[nout > 1 ? 1 : 0], out[0], out[nout > 1 ? 1 : 0]};
        result = fluid_synth_process(me->synth_, len, 4, mixed, nout, out);
    } else {
        result = fluid_synth_process(me->synth_, len, nfx, fx, nout, out);
    }
    me->pace(len);
    return result;
}

void FluidSynthMidi::pace(int frames) {
    // A device that takes everything at once (ALSA's null device, a machine "without sound") would
    // have the driver's real-time thread render without a pause and starve the windows of a core:
    // never run more than a lead ahead of the wall clock. A real device blocks long before that.
    using namespace std::chrono;
    constexpr duration<double> kLead(0.25);
    const steady_clock::time_point now = steady_clock::now();
    if (paceFrames_ == 0)
        paceStart_ = now;
    paceFrames_ += frames;
    const duration<double> ahead = duration<double>(paceFrames_ / sampleRate_) - (now - paceStart_);
    if (ahead > kLead)
        std::this_thread::sleep_for(ahead - kLead);
    else if (ahead < -kLead)
        paceStart_ = now - duration_cast<steady_clock::duration>(duration<double>(paceFrames_ / sampleRate_));   // late: no burst to catch up
}

bool FluidSynthMidi::ensureSynth() {
    if (synth_)
        return true;
    if (synthFailed_)
        return false;   // no sound device or no font: do not retry at every track
    settings_ = new_fluid_settings();
    fluid_settings_setint(settings_, "synth.reverb.active", 1);
    fluid_settings_setint(settings_, "synth.chorus.active", 1);
    fluid_settings_setnum(settings_, "synth.gain", 0.5);
    fluid_synth_t* synth = new_fluid_synth(settings_);
    synth_ = synth;
    // Probe the sound device first: without one there is no point reading a large sound font.
    fluid_audio_driver_t* probe = synth ? openDriver() : nullptr;
    if (probe)
        delete_fluid_audio_driver(probe);
    const QString font = soundFont_.isEmpty() ? defaultSoundFont() : soundFont_;
    bool ready = probe != nullptr;
    if (ready) {
        char driver[64] = "?";
        fluid_settings_copystr(settings_, "audio.driver", driver, sizeof driver);
        sound::noteSoundDevice(lcAlbum(), QStringLiteral("FluidSynth's %1 driver").arg(QString::fromUtf8(driver)));
    }
    if (!ready) {
        sound::warnNoSoundDevice(lcAlbum(), "the album plays without music");
    } else if (font.isEmpty() || fluid_synth_sfload(synth, font.toLocal8Bit().constData(), 1) == FLUID_FAILED) {
        qCWarning(lcAlbum).noquote() << "No General MIDI sound font could be read"
                                     << (font.isEmpty() ? QStringLiteral("under /usr/share/sounds") : font)
                                     << "- the album plays without music";
        ready = false;
    }
    if (!ready) {
        if (synth)
            delete_fluid_synth(synth);
        synth_ = nullptr;
        synthFailed_ = true;
        return false;
    }
    return true;
}

void FluidSynthMidi::open() {
    close();
    const QString path = sys::AppFolder::resolve(file_);
    if (!sys::AppFolder::isFile(path) || !fluid_is_midifile(path.toLocal8Bit().constData()))
        return;
    if (!ensureSynth())
        return;
    player_ = new_fluid_player(synth_);
    if (player_ && fluid_player_add(player_, path.toLocal8Bit().constData()) == FLUID_OK)
        driver_ = openDriver();
    if (!driver_ && player_) {
        delete_fluid_player(player_);
        player_ = nullptr;
    }
    stopped_ = true;
}

void FluidSynthMidi::close() {
    // The sound thread stops before the player goes: the thread runs the player's timer.
    if (driver_) {
        delete_fluid_audio_driver(driver_);
        driver_ = nullptr;
    }
    if (player_) {
        fluid_player_stop(player_);
        delete_fluid_player(player_);
        player_ = nullptr;
    }
    if (synth_)
        fluid_synth_system_reset(synth_);
}

void FluidSynthMidi::command(const QString& cmd) {
    const QString c = cmd.trimmed().toLower();
    if (c == QLatin1String("open")) {
        open();
    } else if (c == QLatin1String("close")) {
        close();
    } else if (c == QLatin1String("play")) {
        if (player_) {
            fluid_player_play(player_);
            stopped_ = false;
        }
    } else if (c == QLatin1String("stop")) {
        if (player_) {
            fluid_player_stop(player_);
            fluid_synth_all_notes_off(synth_, -1);
            stopped_ = true;
        }
    }
}

int FluidSynthMidi::mode() const {
    if (!player_)
        return NotOpen;
    if (stopped_)
        return Stopped;
    return fluid_player_get_status(player_) == FLUID_PLAYER_PLAYING ? Playing : Stopped;
}

} // namespace midi

#pragma once
#include "MidiDevice.h"

#include <QString>

#include <chrono>
#include <cstdint>

struct _fluid_hashtable_t;
struct _fluid_synth_t;
struct _fluid_audio_driver_t;
struct _fluid_player_t;

namespace midi {

// Plays Standard MIDI Files through FluidSynth with a General MIDI sound font. Without a sound
// device or a readable file, "open" fails and the device reports NotOpen.
//
// Threads: FluidSynth's driver thread renders through render() while a driver exists; it alone
// touches the pacing fields (paceStart_, paceFrames_). The owner's thread resets them only while
// no driver exists (before it makes one), and deletes a driver (which joins its thread) before
// the player or the synth goes. No lock: the driver's creation and deletion order the accesses.
class FluidSynthMidi : public MidiDevice {
public:
    // soundFont empty: the first General MIDI font found under /usr/share/sounds/sf2.
    explicit FluidSynthMidi(QString soundFont = {});
    ~FluidSynthMidi() override;

    void setFileName(const QString& path) override { file_ = path; }
    QString fileName() const override { return file_; }
    void command(const QString& cmd) override;
    int mode() const override;

    static QString defaultSoundFont();

private:
    bool ensureSynth();
    _fluid_audio_driver_t* openDriver();
    static int render(void* self, int len, int nfx, float* fx[], int nout, float* out[]);
    void pace(int frames);
    void open();
    void close();

    QString soundFont_, file_;
    _fluid_hashtable_t* settings_ = nullptr;
    _fluid_synth_t* synth_ = nullptr;
    _fluid_audio_driver_t* driver_ = nullptr;
    _fluid_player_t* player_ = nullptr;
    bool synthFailed_ = false;
    bool stopped_ = false;
    double sampleRate_ = 44100;
    std::chrono::steady_clock::time_point paceStart_;
    std::int64_t paceFrames_ = 0;
};

} // namespace midi

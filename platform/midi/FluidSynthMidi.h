#pragma once
#include "MidiDevice.h"

#include <QString>

struct _fluid_hashtable_t;
struct _fluid_synth_t;
struct _fluid_audio_driver_t;
struct _fluid_player_t;

namespace midi {

// Plays Standard MIDI Files through FluidSynth with a General MIDI sound font. Without a sound
// device or a readable file, "open" fails and the device reports NotOpen.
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
    void open();
    void close();

    QString soundFont_, file_;
    _fluid_hashtable_t* settings_ = nullptr;
    _fluid_synth_t* synth_ = nullptr;
    _fluid_audio_driver_t* driver_ = nullptr;
    _fluid_player_t* player_ = nullptr;
    bool synthFailed_ = false;
    bool stopped_ = false;
};

} // namespace midi

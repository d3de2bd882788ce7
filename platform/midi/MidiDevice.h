#pragma once
#include <QString>

namespace midi {

// A MIDI playback device driven like a multimedia control: a file name, then the commands
// "open", "play", "stop" and "close" (case does not matter), and a mode to poll.
class MidiDevice {
public:
    enum Mode { NotOpen = 524, Stopped = 525, Playing = 526 };
    virtual ~MidiDevice() = default;
    virtual void setFileName(const QString& path) = 0;
    virtual QString fileName() const = 0;
    virtual void command(const QString& cmd) = 0;
    virtual int mode() const = 0;
};

} // namespace midi

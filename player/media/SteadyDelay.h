#pragma once

#include <cstdint>

// Steadies the delay a sound device reports for each buffer (the time until its first frame is
// heard). A device that plays steadily hears frame n at a fixed start plus n / rate, so every
// buffer's report implies the same start. A sound server's estimate wanders for its first seconds
// (PulseAudio's, through ALSA's pulse plugin: up to 11 ms either way, for about ten seconds, while
// the sound itself comes no earlier or later), and a clock that followed it moved pictures by as
// much. So the implied start is followed slowly (kFollowS), which also follows a device crystal
// that runs a little fast or slow; a real step (a dry spell, the device's own underrun, a change
// beyond kStepMs) is taken at once.
//
// Plain value: the audio callback owns one and resets it whenever its stream starts.
class SteadyDelay {
public:
    static constexpr double kFollowS = 10.0;
    static constexpr double kStepMs = 25.0;

    // delayMs: the device's figure for the buffer that starts at frame framesBefore (negative:
    // none, passed through). nowNs: monotonic time of the report. stepped: the count of frames
    // is known to have jumped (silence counted, an underrun) since the last report.
    // Returns the delay to use for this buffer.
    double steady(double delayMs, int64_t nowNs, int64_t framesBefore, double rate, bool stepped);
    void reset() { known_ = false; }

private:
    bool known_ = false;
    int64_t originNs_ = 0;
    int64_t lastNs_ = 0;
    double startMs_ = 0.0;   // the implied start, in ms after originNs_
};

#pragma once
// Sound servers are used when they run, never started by us and never waited for.
//
// libpulse (reached through ALSA's pulse plugin under PortAudio, and through FluidSynth) spawns
// a PulseAudio server when none answers, and libjack may start jackd: on a machine where that
// cannot work the program then waits seconds at its first sound call. Call this at the top of
// main, before anything loads a sound library; it only changes the process's environment:
// - JACK_NO_START_SERVER=1, unless set;
// - PULSE_CLIENTCONFIG at a private client.conf that includes the file libpulse would have read
//   (the user's PULSE_CLIENTCONFIG, else ~/.config/pulse/client.conf, else
//   /etc/pulse/client.conf, each with its .d folder) and then says "autospawn = no".
// PULSE_SERVER and everything else the user chose stay as they are; the user's own
// PULSE_CLIENTCONFIG is kept in ZU_USER_PULSE_CLIENTCONFIG for the programs we start. The private file is made
// under `runtimeDir` (XDG_RUNTIME_DIR when empty, else the temporary folder) and removed when the
// returned object goes, so keep it for the program's run.
#include <QString>
#include <memory>

namespace sys {

class SoundServerGuard {
public:
    ~SoundServerGuard();
    SoundServerGuard(const SoundServerGuard&) = delete;
    SoundServerGuard& operator=(const SoundServerGuard&) = delete;
    // The private client configuration, empty when none could be written (autospawn then
    // follows the user's configuration).
    const QString& clientConfig() const { return path_; }

private:
    friend std::unique_ptr<SoundServerGuard> preventSoundServerStart(const QString& runtimeDir);
    SoundServerGuard() = default;
    QString path_;
};

std::unique_ptr<SoundServerGuard> preventSoundServerStart(const QString& runtimeDir = {});

// The text of that private client.conf for the given environment values (empty: unset).
QByteArray pulseClientConfig(const QString& userClientConfig, const QString& xdgConfigHome, const QString& home);

} // namespace sys

#pragma once
// A sound set-up of the test's own, whatever the machine has installed or running.
//
// - ALSA reads only a private alsa.conf (ALSA_CONFIG_PATH): no /usr/share/alsa, no
//   /etc/alsa/conf.d and no ~/.asoundrc, so neither the pulse nor the jack plugin can be
//   reached; PortAudio's ALSA host then lists exactly the devices defined there.
// - libpulse (FluidSynth's pulseaudio driver) has a server that is not there (PULSE_SERVER on
//   a socket path in the private folder) and never spawns one (PULSE_CLIENTCONFIG: autospawn
//   = no).
// - libjack (PortAudio's JACK host, FluidSynth's jack driver) looks for a server name nobody
//   runs and never starts one.
// PortAudio itself cannot be told to leave a host out: with the three above its JACK host
// finds nothing and its ALSA host only the private devices, so the default output is always
// the private ALSA default.
//
// Every test executable gets one of these with no device for its whole run, from before main
// (tests/support, linked by zu_add_test), so programs the test starts inherit it too. A test
// that needs a device makes a ScopedSound with its own definition: it replaces the variables
// and restores the earlier ones when it goes; for a program it starts, makeSoundSetUp gives
// the variables to insert into the program's environment. ALSA reads its configuration again only when PortAudio is
// initialised anew (or the library's global configuration is freed), so make it before the
// first sound call of the case.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <unistd.h>

namespace testsound {

// Definitions for the private alsa.conf. Each one is the whole configuration.
// No device at all, as on a machine without sound hardware or server: PortAudio finds no
// output and FluidSynth opens no driver. What every test process has unless it says otherwise.
// (A configuration without any pcm "default" trips an assertion in PortAudio's ALSA device
// list: the default is a card that is never there.)
inline std::string noDevice()
{
    return "pcm.!default {\n  type hw\n  card 31\n}\n";
}
// ALSA's null device: takes everything, as fast as the CPU allows (never paced).
inline std::string nullDevice()
{
    return "pcm.!default {\n  type null\n}\n";
}
// The null device behind a file plugin that writes what is played to `path` (raw bytes).
inline std::string fileDevice(const std::string& path)
{
    return "pcm.zu_null {\n  type null\n}\n"
           "pcm.!default {\n  type file\n  slave.pcm \"zu_null\"\n  file \"" +
           path + "\"\n  format \"raw\"\n}\n";
}
// ALSA's pulse plugin on a private PulseAudio server at `socketPath` (the caller runs it): the
// only way here to a paced device. Needs libasound2-plugins.
inline std::string pulseDevice(const std::string& socketPath)
{
    return "pcm_type.pulse {\n  lib \"libasound_module_pcm_pulse.so\"\n}\n"
           "ctl_type.pulse {\n  lib \"libasound_module_ctl_pulse.so\"\n}\n"
           "pcm.!default {\n  type pulse\n  server \"unix:" +
           socketPath + "\"\n}\nctl.!default {\n  type pulse\n  server \"unix:" + socketPath + "\"\n}\n";
}

// The variables a hermetic set-up consists of, as (name, value).
using Environment = std::vector<std::pair<std::string, std::string>>;

// Writes alsa.conf and a libpulse client.conf into `dir` (made when missing) and returns the
// variables pointing at them; empty when the files cannot be written. The caller keeps the
// folder for as long as anything uses the variables. `pulseServer` empty: no server.
inline Environment makeSoundSetUp(const std::filesystem::path& dir, const std::string& alsaDefinition,
                                  const std::string& pulseServer = {})
{
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::ofstream alsa(dir / "alsa.conf");
    std::ofstream client(dir / "client.conf");
    alsa << "# private to one test run: nothing else is read\n" << alsaDefinition;
    client << "autospawn = no\n";
    alsa.close();
    client.close();
    if (!alsa || !client)
        return {};
    return {
        {"ALSA_CONFIG_PATH", (dir / "alsa.conf").string()},
        {"PULSE_CLIENTCONFIG", (dir / "client.conf").string()},
        {"PULSE_SERVER", pulseServer.empty() ? "unix:" + (dir / "no-server").string() : pulseServer},
        // Not PulseAudio's own folders either (cookie, autospawn lock).
        {"PULSE_RUNTIME_PATH", (dir / "pulse").string()},
        {"PULSE_STATE_PATH", (dir / "pulse").string()},
        {"JACK_DEFAULT_SERVER", "zu-test-no-jack-" + dir.filename().string()},
        {"JACK_NO_START_SERVER", "1"},
    };
}

// A private temporary folder with that set-up, removed when it goes.
class SoundFolder {
public:
    explicit SoundFolder(const std::string& alsaDefinition = noDevice(), const std::string& pulseServer = {})
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/zu-sound-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            return;
        path_ = pattern;
        env_ = makeSoundSetUp(path_, alsaDefinition, pulseServer);
    }
    ~SoundFolder()
    {
        std::error_code ec;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ec);
    }
    SoundFolder(const SoundFolder&) = delete;
    SoundFolder& operator=(const SoundFolder&) = delete;

    bool made() const { return !env_.empty(); }
    const std::filesystem::path& path() const { return path_; }
    // The variables for this process or a child's environment (QProcessEnvironment::insert each).
    const Environment& environment() const { return env_; }

private:
    std::filesystem::path path_;
    Environment env_;
};

// A SoundFolder whose variables hold in this process while it lives; the earlier values come
// back when it goes. One at a time per process, made and dropped on the test's thread before
// any sound thread runs.
class ScopedSound {
public:
    explicit ScopedSound(const std::string& alsaDefinition = noDevice(), const std::string& pulseServer = {})
        : folder_(alsaDefinition, pulseServer)
    {
        for (const auto& [name, value] : folder_.environment()) {
            const char* old = std::getenv(name.c_str());
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            ::setenv(name.c_str(), value.c_str(), 1);
        }
    }
    ~ScopedSound()
    {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    ScopedSound(const ScopedSound&) = delete;
    ScopedSound& operator=(const ScopedSound&) = delete;

    bool made() const { return folder_.made(); }
    const SoundFolder& folder() const { return folder_; }

private:
    SoundFolder folder_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The set-up every test process has from before main to its end (tests/support/HermeticSound.cpp).
const SoundFolder& processSound();

} // namespace testsound

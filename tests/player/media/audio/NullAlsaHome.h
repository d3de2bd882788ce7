#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

// A temporary HOME whose .asoundrc makes ALSA's default device a null sink, so that PortAudio
// finds one output device on a machine without sound hardware. ALSA reads the user's
// configuration once per process: make it before the first PortAudio call, one per process.
// That device is not paced: it drains as fast as the machine allows.
class NullAlsaHome {
public:
    NullAlsaHome()
    {
        char pattern[] = "/tmp/zu-audio-XXXXXX";
        if (!mkdtemp(pattern))
            return;
        path_ = pattern;
        std::ofstream(path_ / ".asoundrc") << "pcm.!default {\n  type null\n}\n";
        setenv("HOME", path_.c_str(), 1);
    }
    ~NullAlsaHome()
    {
        std::error_code ec;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ec);
    }
    NullAlsaHome(const NullAlsaHome&) = delete;
    NullAlsaHome& operator=(const NullAlsaHome&) = delete;

    bool made() const { return !path_.empty(); }

private:
    std::filesystem::path path_;
};

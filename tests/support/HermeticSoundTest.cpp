// The sound set-up every test process has, checked against what the machine may carry: ALSA's
// pulse and jack plugins in /etc/alsa/conf.d, a PulseAudio or JACK server running.
#include "tests/support/HermeticSound.h"

#include <gtest/gtest.h>
#include <portaudio.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string mappedLibraries()
{
    std::ifstream maps("/proc/self/maps");
    return std::string(std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>());
}

struct Device {
    std::string hostApi, name;
    int outputs = 0;
};

std::vector<Device> portAudioDevices()
{
    std::vector<Device> devices;
    for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        const PaHostApiInfo* host = info ? Pa_GetHostApiInfo(info->hostApi) : nullptr;
        if (info && host)
            devices.push_back({host->name, info->name, info->maxOutputChannels});
    }
    return devices;
}

TEST(HermeticSound, EveryVariablePointsIntoThePrivateFolder)
{
    const testsound::SoundFolder& sound = testsound::processSound();
    ASSERT_TRUE(sound.made());
    for (const auto& [name, value] : sound.environment()) {
        const char* now = std::getenv(name.c_str());
        ASSERT_NE(now, nullptr) << name;
        EXPECT_EQ(value, now) << name;
    }
    std::ifstream client(sound.path() / "client.conf");
    std::string line;
    std::getline(client, line);
    EXPECT_EQ(line, "autospawn = no");
}

void expectNothingOfTheMachineLoaded()
{
    const std::string maps = mappedLibraries();
    for (const char* lib : {"libasound_module_pcm_pulse", "libasound_module_pcm_jack", "libpulse"})
        EXPECT_EQ(maps.find(lib), std::string::npos) << lib << " is loaded";
}

// As on a machine without sound: whatever ALSA plugins or servers this one has.
TEST(HermeticSound, ProcessHasNoDevice)
{
    ASSERT_EQ(Pa_Initialize(), paNoError);
    for (const Device& d : portAudioDevices())
        ADD_FAILURE() << d.hostApi << " device " << d.name;
    EXPECT_EQ(Pa_GetDefaultOutputDevice(), paNoDevice);
    Pa_Terminate();
    expectNothingOfTheMachineLoaded();
}

// PortAudio sees the private default device and nothing of the machine's: no pulse or jack
// device through ALSA, no JACK server, and neither plugin nor libpulse is ever loaded.
TEST(HermeticSound, PortAudioListsOnlyThePrivateDevice)
{
    testsound::ScopedSound sound(testsound::nullDevice());
    ASSERT_TRUE(sound.made());
    ASSERT_EQ(Pa_Initialize(), paNoError);
    const std::vector<Device> devices = portAudioDevices();
    const PaDeviceIndex def = Pa_GetDefaultOutputDevice();
    ASSERT_NE(def, paNoDevice);
    const PaDeviceInfo* info = Pa_GetDeviceInfo(def);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(Pa_GetHostApiInfo(info->hostApi)->name, "ALSA");
    EXPECT_STREQ(info->name, "default");
    EXPECT_EQ(devices.size(), 1u);
    for (const Device& d : devices) {
        EXPECT_EQ(d.hostApi, "ALSA") << d.name;
        EXPECT_EQ(d.name, "default") << d.hostApi;
    }
    // Probing the default device as the player does.
    PaStreamParameters p{};
    p.device = def;
    p.channelCount = 2;
    p.sampleFormat = paInt16;
    p.suggestedLatency = info->defaultLowOutputLatency;
    EXPECT_EQ(Pa_IsFormatSupported(nullptr, &p, 44100), paFormatIsSupported);
    Pa_Terminate();
    expectNothingOfTheMachineLoaded();
}

// A case's own device replaces the process's while it lives: what PortAudio plays lands in the
// file the definition names, and the process's variables come back afterwards.
TEST(HermeticSound, ScopedDefinitionIsTheOneInEffect)
{
    const std::string before = std::getenv("ALSA_CONFIG_PATH");
    {
        testsound::ScopedSound outer(testsound::fileDevice("/dev/null"));
        ASSERT_TRUE(outer.made());
        {
            testsound::ScopedSound inner;
            ASSERT_TRUE(inner.made());
            EXPECT_EQ(std::getenv("ALSA_CONFIG_PATH"), (inner.folder().path() / "alsa.conf").string());
        }
        EXPECT_EQ(std::getenv("ALSA_CONFIG_PATH"), (outer.folder().path() / "alsa.conf").string());
    }
    EXPECT_EQ(std::getenv("ALSA_CONFIG_PATH"), before);

    const std::string folderFile = "/tmp/zu-sound-played-" + std::to_string(::getpid()) + ".raw";
    testsound::ScopedSound sound(testsound::fileDevice(folderFile));
    ASSERT_TRUE(sound.made());
    ASSERT_EQ(Pa_Initialize(), paNoError);
    PaStreamParameters p{};
    p.device = Pa_GetDefaultOutputDevice();
    ASSERT_NE(p.device, paNoDevice);
    p.channelCount = 2;
    p.sampleFormat = paInt16;
    p.suggestedLatency = Pa_GetDeviceInfo(p.device)->defaultHighOutputLatency;
    PaStream* stream = nullptr;
    ASSERT_EQ(Pa_OpenStream(&stream, nullptr, &p, 44100, 441, paClipOff, nullptr, nullptr), paNoError);
    ASSERT_EQ(Pa_StartStream(stream), paNoError);
    std::vector<int16_t> block(2 * 441);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<int16_t>(i * 37 + 1);
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(Pa_WriteStream(stream, block.data(), 441), paNoError);
    Pa_StopStream(stream);
    Pa_CloseStream(stream);
    Pa_Terminate();
    std::ifstream in(folderFile, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(folderFile.c_str());
    // At least the blocks written (the device may add its own silence at the start or end).
    EXPECT_GE(bytes.size(), 20u * 441 * 4);
    const std::string first(reinterpret_cast<const char*>(block.data()), block.size() * 2);
    EXPECT_NE(bytes.find(first), std::string::npos);
}

} // namespace

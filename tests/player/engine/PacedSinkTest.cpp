// Real PortAudio on a sink that plays at real time: a private PulseAudio server with a null sink,
// reached through ALSA's pulse plugin on the test's own sound set-up, its monitor recorded by
// parec. Every codec and rate the player takes sounds for as long as the clip: measured on the
// sink itself, from the first sound sample it played to the last, so neither the start-up of
// the device nor the end of the engine's run counts, but every gap an underrun leaves does.

#include "player/engine/CPlayerEngine.h"
#include "player/media/CAudioOut.h"
#include "player/media/CMediaSource.h"
#include "player/ui/CCanvas.h"
#include "tests/fixtures/media/MediaFixtures.h"
#include "tests/player/engine/ClockAgainstWall.h"
#include "tests/player/engine/ProgramServices.h"
#include "tests/support/HermeticSound.h"
#include "tests/support/SpawnWithEnv.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A private PulseAudio server with one null sink at 48 kHz, and parec recording its monitor
// at low latency (the reader also keeps the sink pacing: without one it stalls). The server
// runs as a user's does: real-time for its sink's thread, and shared memory, so the sound goes
// from the client straight to that thread. Without shared memory every block passes the
// server's main thread, an ordinary one that a loaded machine leaves waiting for 100 ms and
// more: the sink then plays silence however well the player keeps up.
class PulseSink {
public:
    static constexpr int kRate = 48000;

    explicit PulseSink(const std::string& dir) : dir_(dir)
    {
        const std::string runtime = dir + "/pulse";
        ::mkdir(runtime.c_str(), 0700);
        socket_ = runtime + "/native";
        monitor_ = dir + "/monitor.raw";
        std::ofstream(dir + "/server-client.conf") << "autospawn = no\n";
        env_ = {"HOME=" + dir,
                "XDG_RUNTIME_DIR=" + runtime,
                "PULSE_RUNTIME_PATH=" + runtime,
                "PULSE_STATE_PATH=" + runtime,
                "PULSE_SERVER=unix:" + socket_,
                "PULSE_CLIENTCONFIG=" + dir + "/server-client.conf"};
        server_ = spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                         "--disallow-exit", "--high-priority=yes", "--realtime=yes", "--log-target=stderr",
                         "--log-level=error",
                         "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + socket_,
                         "-L", "module-null-sink sink_name=paced rate=" + std::to_string(kRate)},
                        "/dev/null");
        if (server_ <= 0 || !waitUntil([&] { return call({"pactl", "list", "short", "sinks"}) == 0; }))
            return;
        reader_ = spawn({"parec", "--latency-msec=5", "-d", "paced.monitor", "--raw", "--format=s16le",
                         "--channels=2", "--rate=" + std::to_string(kRate)},
                        monitor_);
        // A null sink with no stream asking for a latency renders in blocks of two seconds, and
        // the reader's low latency takes hold only after that block: it paces once the monitor
        // has given its first samples.
        ready_ = reader_ > 0 && waitUntil([&] { return recorded() > 0; });
    }
    ~PulseSink()
    {
        stopRecording();
        stop(server_);
    }
    PulseSink(const PulseSink&) = delete;
    PulseSink& operator=(const PulseSink&) = delete;

    bool ready() const { return ready_; }
    std::string socket() const { return socket_; }

    // Ends the recording and returns it: 16-bit stereo frames at kRate.
    std::vector<int16_t> stopRecording()
    {
        stop(reader_);
        std::ifstream in(monitor_, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<int16_t> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        return samples;
    }
    // Bytes recorded so far.
    long recorded() const
    {
        struct stat st {};
        return ::stat(monitor_.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
    }

private:
    static bool waitUntil(const std::function<bool()>& condition)
    {
        const auto giveUp = Clock::now() + std::chrono::seconds(30);
        while (!condition()) {
            if (Clock::now() > giveUp)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    static void stop(pid_t& pid)
    {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }
    int call(const std::vector<std::string>& args) const
    {
        const pid_t pid = spawn(args, "/dev/null");
        int status = 0;
        if (pid <= 0 || ::waitpid(pid, &status, 0) != pid)
            return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    pid_t spawn(const std::vector<std::string>& args, const std::string& out) const
    {
        return testproc::spawnWithEnv(args, env_, out);
    }

    std::string dir_, socket_, monitor_;
    std::vector<std::string> env_;
    pid_t server_ = -1, reader_ = -1;
    bool ready_ = false;
};

// Where the sound is in a recording: its first and last loud frame, and the longest run of
// quiet frames between them (a gap an underrun left; a tone crosses zero in a few samples).
struct Heard {
    long first = -1, last = -1, longestGap = 0, gapAt = 0;
};

Heard findSound(const std::vector<int16_t>& stereo)
{
    constexpr int kLoud = 300;
    Heard h;
    long quietRun = 0;
    const long frames = static_cast<long>(stereo.size() / 2);
    for (long i = 0; i < frames; ++i) {
        const bool loud = std::abs(stereo[2 * i]) > kLoud || std::abs(stereo[2 * i + 1]) > kLoud;
        if (!loud) {
            ++quietRun;
            continue;
        }
        if (h.first < 0)
            h.first = i;
        else
            if (quietRun > h.longestGap) {
                h.longestGap = quietRun;
                h.gapAt = i - h.first;
            }
        h.last = i;
        quietRun = 0;
    }
    return h;
}

struct Clip {
    const char* file;
    int rate;
    int channels;
};

void PrintTo(const Clip& c, std::ostream* os) { *os << c.file; }

class PacedSinkPlay : public ::testing::TestWithParam<Clip> {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/zu-paced-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string dir_;
};

TEST_P(PacedSinkPlay, SoundsOnTheSinkAsLongAsTheClip)
{
    const Clip clip = GetParam();
    PulseSink sink(dir_);
    ASSERT_TRUE(sink.ready()) << "no private PulseAudio server (pulseaudio, pulseaudio-utils)";
    testsound::ScopedSound sound(testsound::pulseDevice(sink.socket()), "unix:" + sink.socket());
    ASSERT_TRUE(sound.made());

    // As the player shows sound alone: its picture in a window, through the GDI renderer.
    CCanvas canvas(nullptr);
    canvas.setClientSize(200, 100);
    CPlayerEngine engine(enginetest::programServices());
    engine.setDirectX(0);
    engine.setWindow(&canvas, 0, 0, 200, 100);
    std::vector<uint32_t> picture(64 * 48, 0xFF336699);
    engine.setAudioOnlyPicture(64, 48, picture.data());
    ASSERT_TRUE(engine.openFile(fixtures::media(clip.file).c_str()));
    ASSERT_NE(engine.getAudioOut(), nullptr) << "the paced device was not found";
    ASSERT_EQ(engine.getSource()->deviceRate, clip.rate);
    ASSERT_EQ(engine.getSource()->deviceChannels, clip.channels);
    const double durationS = engine.getSource()->duration / 1000.0;
    ASSERT_NEAR(durationS, 3.0, 0.05);
    // Device buffers of a sensible length at every rate.
    const double bufferMs = 1000.0 * engine.getAudioOut()->getFramesPerBuffer() / clip.rate;
    EXPECT_GE(bufferMs, CAudioOut::kMinBufferMs - 0.2);

    // Ticks as the playback thread does, until the engine reports the end.
    const auto start = Clock::now();
    ASSERT_TRUE(engine.play());
    const auto giveUp = start + std::chrono::seconds(30);
    while (engine.tick()) {
        ASSERT_LT(Clock::now(), giveUp) << "never ended";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double wallS = std::chrono::duration<double>(Clock::now() - start).count();
    // What the device still holds reaches the sink within its latency.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::vector<int16_t> monitor = sink.stopRecording();
    const Heard heard = findSound(monitor);
    ASSERT_GE(heard.first, 0) << "nothing reached the sink";
    const double heardS = static_cast<double>(heard.last - heard.first + 1) / PulseSink::kRate;
    const double gapMs = 1000.0 * static_cast<double>(heard.longestGap) / PulseSink::kRate;
    CAudioOut& out = *engine.getAudioOut();
    const double underrunMs = 1000.0 * static_cast<double>(out.getUnderrunFrames()) / clip.rate;
    std::cout << clip.file << ": heard " << heardS << " s of " << durationS << " s; longest gap " << gapMs
              << " ms at " << heard.gapAt / double(PulseSink::kRate) << " s; the engine ended " << wallS
              << " s after play; the player's queue ran dry for " << underrunMs << " ms; the longest wait between "
              << "two device buffers " << out.getLongestCallbackGapNs() / 1e6 << " ms\n";
    // The player itself never ran out of sound between the first and the last: a gap on the
    // sink then lies beyond the device (the sound server, or a device callback held up).
    EXPECT_EQ(out.getUnderrunFrames(), 0) << clip.file << ": the player gave the device " << underrunMs
                                          << " ms of silence between sounds";
    // A few % either way: an underrun leaves a gap and lengthens the sound, an end that stops
    // the device before it has played what it holds shortens it.
    EXPECT_NEAR(heardS, durationS, 0.03 * durationS)
        << clip.file << ": " << heardS << " s on the sink for " << durationS << " s of sound; longest gap "
        << gapMs << " ms; the player's queue ran dry for " << underrunMs << " ms";
    EXPECT_GE(engine.getAudioOut()->getPlayedFrames(), static_cast<int64_t>(0.98 * durationS * clip.rate));
}

INSTANTIATE_TEST_SUITE_P(CodecsAndRates, PacedSinkPlay,
                         ::testing::Values(Clip{"paced_amrnb.3gp", 8000, 1}, Clip{"paced_amrwb.3gp", 16000, 1},
                                           Clip{"paced_aac_22050_1.mp4", 22050, 1},
                                           Clip{"paced_aac_32000_2.mp4", 32000, 2},
                                           Clip{"paced_aac_44100_1.mp4", 44100, 1},
                                           Clip{"paced_aac_44100_2.mp4", 44100, 2},
                                           Clip{"paced_aac_48000_2.mp4", 48000, 2}),
                         [](const ::testing::TestParamInfo<Clip>& info) {
                             std::string name = info.param.file;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// A film with sound on the paced sink: the time display follows the wall over 20 s, as it does
// on the unpaced device (EngineDeviceTest).
TEST_F(PacedSinkPlay, AFilmKeepsRealTime)
{
    PulseSink sink(dir_);
    ASSERT_TRUE(sink.ready()) << "no private PulseAudio server (pulseaudio, pulseaudio-utils)";
    testsound::ScopedSound sound(testsound::pulseDevice(sink.socket()), "unix:" + sink.socket());
    ASSERT_TRUE(sound.made());
    enginetest::PlayingFilm film;
    ASSERT_EQ(film.start(dir_), "") << "on the paced sink";
    CPlayerEngine& engine = film.engine();
    const enginetest::ClockRun run = enginetest::clockAgainstWall(engine, 2.0, 20.0);
    const CAudioOut& out = *engine.getAudioOut();
    std::cout << "paced sink: " << run.mediaS << " s of film in " << run.wallS << " s (" << run.rate()
              << "x); the device reported " << out.getDeviceUnderflows() << " late buffers, the queue ran dry for "
              << 1000.0 * static_cast<double>(out.getUnderrunFrames()) / 44100 << " ms\n";
    EXPECT_FALSE(run.ended) << "a 25 s film ended within 22 s";
    EXPECT_NEAR(run.rate(), 1.0, 0.02) << run.mediaS << " s of film in " << run.wallS << " s";
    EXPECT_TRUE(engine.close());
}

} // namespace

#pragma once
// Plays a medium through the engine as the playback thread does and sets its clock against the
// wall: what a user reads in the time display after so many seconds.

#include "player/engine/CPlayerEngine.h"
#include "player/ui/CCanvas.h"
#include "tests/player/engine/ProgramServices.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace enginetest {

// A clip of `seconds` made by the ffmpeg CLI as users' files are: MPEG-4 Part 2 and AAC (44.1
// kHz stereo) in MP4, a moving test picture and a tone. Empty when ffmpeg fails.
inline std::string makeClip(const std::filesystem::path& dir, int seconds)
{
    const std::string out = (dir / "clip.mp4").string();
    const std::string len = std::to_string(seconds);
    const std::string command = "ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=320x240:rate=25:duration=" + len +
                                " -f lavfi -i sine=frequency=440:sample_rate=44100:duration=" + len +
                                " -c:v mpeg4 -c:a aac -ac 2 '" + out + "'";
    return std::system(command.c_str()) == 0 ? out : std::string();
}

struct ClockRun {
    double wallS = 0;    // wall time between the two readings
    double mediaS = 0;   // the engine's clock between them
    double rate() const { return wallS > 0 ? mediaS / wallS : 0; }
    bool ended = false;  // the engine reached the end before the second reading
};

// Ticks the playing engine for `skipS` (the start-up), reads its clock, ticks on for `spanS` and
// reads it again.
inline ClockRun clockAgainstWall(CPlayerEngine& engine, double skipS, double spanS)
{
    using Clock = std::chrono::steady_clock;
    auto tickUntil = [&](Clock::time_point until) {
        while (Clock::now() < until) {
            if (!engine.tick())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    };
    const auto start = Clock::now();
    ClockRun run;
    if (!tickUntil(start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(skipS)))) {
        run.ended = true;
        return run;
    }
    engine.tick();
    const auto t0 = Clock::now();
    const int p0 = engine.getCurrentPosition();
    run.ended = !tickUntil(t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(spanS)));
    engine.tick();
    run.wallS = std::chrono::duration<double>(Clock::now() - t0).count();
    run.mediaS = (engine.getCurrentPosition() - p0) / 1000.0;
    return run;
}

// A 25 s clip (makeClip) opened and playing in an engine of the program's services, drawn into a
// small canvas: what the time display shows on whatever device is the default.
class PlayingFilm {
public:
    // Empty when the film plays with sound; otherwise what failed.
    std::string start(const std::filesystem::path& dir)
    {
        const std::string clip = makeClip(dir, 25);
        if (clip.empty())
            return "ffmpeg could not make the clip";
        canvas_.setClientSize(320, 240);
        engine_.setWindow(&canvas_, 0, 0, 320, 240);
        if (!engine_.openFile(clip.c_str()))
            return "the engine did not open the clip";
        if (!engine_.getAudioOut())
            return "no sound device was found";
        return engine_.play() ? std::string() : "the engine did not play";
    }
    CPlayerEngine& engine() { return engine_; }

private:
    CCanvas canvas_{nullptr};
    CPlayerEngine engine_{programServices()};
};

} // namespace enginetest

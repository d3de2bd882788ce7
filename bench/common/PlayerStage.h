#pragma once
// The stage the benchmarks that start real players share: a folder of their own, an X server of
// their own and a paced sound sink, the environment that sends a program to both, and the
// clips made with the ffmpeg CLI.
#include "bench/common/PacedSink.h"
#include "bench/common/Xvfb.h"
#include "tests/support/SpawnWithEnv.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace benchstage {

// Runs a program quietly to its end: its exit status, -1 when it did not start or end by itself.
inline int run(const std::vector<std::string>& args)
{
    const pid_t pid = testproc::spawnWithEnv(args, {});
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Sends sig, gives the child 5 s to end, then kills it.
inline void stop(pid_t pid, int sig)
{
    if (pid <= 0)
        return;
    kill(pid, sig);
    int status = 0;
    for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
}

// Moving pictures and a tone, MPEG-4 Part 2 and AAC, as the album's converter makes them.
// True when ffmpeg made the file.
inline bool makeClip(const std::string& file, const std::string& size, int seconds)
{
    const std::string duration = std::to_string(seconds);
    return run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                "testsrc2=size=" + size + ":rate=25:duration=" + duration, "-f", "lavfi", "-i",
                "sine=frequency=440:sample_rate=44100:duration=" + duration, "-c:v", "mpeg4", "-q:v", "4", "-c:a",
                "aac", "-ac", "2", "-shortest", file}) == 0;
}

class Stage {
public:
    // folderPattern: a mkdtemp pattern ("/tmp/bench_x_XXXXXX"); screen: Xvfb's ("1600x1000x24").
    Stage(const char* folderPattern, const std::string& screen) : screen_(screen)
    {
        std::string pattern = folderPattern;
        if (mkdtemp(pattern.data()))
            dir_ = pattern;
        else
            std::fprintf(stderr, "cannot make a folder from %s\n", folderPattern);
    }
    ~Stage()
    {
        sink_.reset();
        if (xvfb_ > 0) {
            kill(xvfb_, SIGTERM);
            waitpid(xvfb_, nullptr, 0);
        }
    }
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    // Starts the X server, then the sink; says on stderr what did not start.
    bool start()
    {
        if (dir_.empty())
            return false;
        xvfb_ = benchx::startXvfb(display_, screen_.c_str());
        if (xvfb_ <= 0) {
            std::fprintf(stderr, "Xvfb did not start\n");
            return false;
        }
        sink_.emplace(dir_);
        if (!sink_->ready()) {
            std::fprintf(stderr, "no paced sound sink (pulseaudio, parec)\n");
            return false;
        }
        return true;
    }

    const std::string& dir() const { return dir_; }
    const std::string& display() const { return display_; }

    // The X server, HOME and the settings in the stage's folder, without the sink.
    std::vector<std::string> baseEnvironment() const
    {
        return {"DISPLAY=" + display_, "HOME=" + dir_, "XDG_CONFIG_HOME=" + dir_ + "/config"};
    }
    // All a player needs: the base and the paced sink.
    std::vector<std::string> environment() const
    {
        std::vector<std::string> env = sink_->environment();
        const std::vector<std::string> base = baseEnvironment();
        env.insert(env.end(), base.begin(), base.end());
        return env;
    }

private:
    std::string screen_;
    std::string dir_;
    std::string display_;
    pid_t xvfb_ = -1;
    std::optional<benchsink::PacedSink> sink_;
};

} // namespace benchstage

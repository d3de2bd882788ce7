// How soon the real player ends after a close request, beside ffplay closed the same way on the
// same clip, X server and sound device. The request is what a window manager sends
// (WM_DELETE_WINDOW); the time runs from the request to the process's end, as a user waits for it.
//
//   build/bench/player/close/bench_player_close [rounds]
//
// Cases: playing on a paced PulseAudio null sink (both renderer kinds), playing with ALSA's
// unpaced null device as the default, and (the player only; ffplay shows no box) the close while
// the "Cannot open" box for the command line's file is up. Medians and the slowest of the rounds
// are printed, with the player's median over ffplay's.
#include "bench/common/PlayerStage.h"
#include "bench/common/RunFigures.h"
#include "tests/support/XCloseRequest.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using benchrun::loadAverage;
using benchrun::median;

using Clock = std::chrono::steady_clock;

// The first visible window whose name matches, 0 when there is none.
unsigned long findWindow(const std::string& display, const std::string& name)
{
    const std::string command = "DISPLAY=" + display + " xdotool search --onlyvisible --name '" + name + "' 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return 0;
    unsigned long id = 0;
    if (std::fscanf(p, "%lu", &id) != 1)
        id = 0;
    pclose(p);
    return id;
}

bool sendDelete(const std::string& display, unsigned long window)
{
    return xclose::sendCloseRequest(display.c_str(), window);
}

void stop(pid_t pid)
{
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

struct Case {
    std::string label;
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string window;       // the window the close goes to
    std::string waitFirstFor; // a window that must show first ("" for none)
    double playSeconds;       // how long it plays before the close
};

// Milliseconds from the request to the end; negative when the program did not start, show or end.
double closeTime(const Case& c, const std::string& display)
{
    const pid_t pid = testproc::spawnWithEnv(c.args, c.env);
    if (pid <= 0)
        return -1;
    unsigned long window = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!(window = findWindow(display, c.window)) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!c.waitFirstFor.empty())
        while (!findWindow(display, c.waitFirstFor) && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!window || Clock::now() >= deadline) {
        stop(pid);
        return -2;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(c.playSeconds));
    const auto sent = Clock::now();
    if (!sendDelete(display, window)) {
        stop(pid);
        return -3;
    }
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() - sent > std::chrono::seconds(30)) {
            stop(pid);
            return -4;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    benchstage::Stage stage("/tmp/bench-close-XXXXXX", "1280x1024x24");
    if (!stage.start())
        return 2;
    const std::string dir = stage.dir();
    const std::string display = stage.display();
    const std::string clip = dir + "/close clip.mp4";
    if (!benchstage::makeClip(clip, "640x480", 30)) {
        std::fprintf(stderr, "ffmpeg could not make the clip\n");
        return 2;
    }
    const std::string bad = dir + "/not a movie.mp4";
    std::ofstream(bad) << "this is text, not a movie\n";
    // ALSA's null device as the default, read from a configuration of its own.
    const std::string nullConf = dir + "/null-alsa.conf";
    std::ofstream(nullConf) << "pcm.!default {\n  type null\n}\n";

    std::vector<std::string> paced = stage.environment();
    paced.push_back("LC_ALL=C.UTF-8");
    std::vector<std::string> unpaced = stage.baseEnvironment();
    unpaced.push_back("LC_ALL=C.UTF-8");
    unpaced.push_back("ALSA_CONFIG_PATH=" + nullConf);
    unpaced.push_back("PULSE_SERVER=unix:" + dir + "/no-server");
    auto with = [](std::vector<std::string> env, const std::string& v) {
        env.push_back(v);
        return env;
    };
    const std::string title = "close clip";
    struct Row {
        Case ours;
        Case peer; // label empty: no peer
    };
    const std::vector<Row> rows = {
        {{"playing, paced sink, default renderer", {PLAYER_PATH, clip}, paced, title, "", 2.0},
         {"ffplay", {"ffplay", "-v", "error", clip}, with(paced, "SDL_RENDER_DRIVER=opengl"), title, "", 2.0}},
        {{"playing, paced sink, -directx 0", {PLAYER_PATH, "-directx", "0", clip}, paced, title, "", 2.0},
         {"ffplay", {"ffplay", "-v", "error", clip}, with(paced, "SDL_RENDER_DRIVER=software"), title, "", 2.0}},
        {{"playing, ALSA null device", {PLAYER_PATH, clip}, unpaced, title, "", 2.0},
         {"ffplay", {"ffplay", "-v", "error", clip}, with(unpaced, "SDL_AUDIODRIVER=alsa"), title, "", 2.0}},
        {{"\"Cannot open\" box up", {PLAYER_PATH, bad}, paced, "^vistrel Player$", "^Error$", 0.2}, {}},
    };

    std::printf("%d rounds, load at start %s\n", rounds, loadAverage().c_str());
    std::printf("%-40s %12s %12s %12s %12s %7s\n", "case", "player p50", "player max", "ffplay p50", "ffplay max",
                "ratio");
    for (const Row& row : rows) {
        std::vector<double> ours, peer;
        int failures = 0;
        for (int r = 0; r < rounds; ++r) {
            const double a = closeTime(row.ours, display);
            a >= 0 ? ours.push_back(a) : void(++failures);
            if (!row.peer.label.empty()) {
                const double b = closeTime(row.peer, display);
                b >= 0 ? peer.push_back(b) : void(++failures);
            }
        }
        const double o = median(ours);
        const double omax = ours.empty() ? 0 : *std::max_element(ours.begin(), ours.end());
        if (peer.empty())
            std::printf("%-40s %10.0fms %10.0fms %12s %12s %7s", row.ours.label.c_str(), o, omax, "-", "-", "-");
        else {
            const double p = median(peer);
            std::printf("%-40s %10.0fms %10.0fms %10.0fms %10.0fms %7.2f", row.ours.label.c_str(), o, omax, p,
                        *std::max_element(peer.begin(), peer.end()), o / std::max(1e-6, p));
        }
        std::printf(failures ? "  (%d runs did not show or end)\n" : "\n", failures);
        std::fflush(stdout);
    }
    std::printf("load at end %s\n", loadAverage().c_str());
    std::remove(clip.c_str());
    std::remove(bad.c_str());
    return 0;
}

// The real player beside ffplay, started the way a user starts them, on the same files, the same
// X server and the same paced sound sink: CPU seconds per second of playback and peak RSS, as
// ratios player/ffplay, for both renderer kinds (-directx 0 against ffplay's software renderer,
// -directx 1 against ffplay's OpenGL renderer; ffplay is run anew for each) at 640x480 and
// 1280x720.
//
// One command: bench_player [seconds per clip, default 20] [rounds, default 2]
// It starts its own Xvfb and a private PulseAudio null sink read by parec. The runs alternate
// (player, ffplay, player, ...) so that a change of load meets both; the figures are medians.
// BENCH_CPUS="2,3" pins both players to those cores; BENCH_SHOTS=folder keeps a screenshot of
// every run (taken half-way; the screenshot's own cost falls into the steady figures of both).
//
// Steady CPU is taken from 2 s after the program's window appears to 2 s before the clip ends
// (a loaded machine may take seconds to show the window); whole-run CPU is everything from exec
// to that end, over the time since exec, so the start-up (the OpenGL probe included) counts
// there too.
#include "bench/common/PlayerStage.h"
#include "bench/common/RunFigures.h"

#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using benchrun::loadAverage;
using benchrun::median;

using benchstage::run;

using Clock = std::chrono::steady_clock;

double ticks() { return static_cast<double>(sysconf(_SC_CLK_TCK)); }

// CPU seconds (user + system) of a live process, its children not counted.
double cpuOf(pid_t pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const size_t close = all.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream rest(all.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            utime = std::atof(field.c_str());
        if (i == 15)
            stime = std::atof(field.c_str());
    }
    return (utime + stime) / ticks();
}

// Peak resident set in MB.
double peakRssMb(pid_t pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return -1;
}

struct Sample {
    double steadyCpu = 0;   // CPU s per s between the two marks
    double wholeCpu = 0;    // CPU s from exec to the end mark, per s of clip
    double rssMb = 0;
    bool ok = false;
};

void pin(pid_t pid)
{
    const char* cpus = std::getenv("BENCH_CPUS");
    if (!cpus || !*cpus)
        return;
    cpu_set_t set;
    CPU_ZERO(&set);
    std::stringstream list(cpus);
    std::string item;
    while (std::getline(list, item, ','))
        CPU_SET(std::atoi(item.c_str()), &set);
    sched_setaffinity(pid, sizeof set, &set);
}

// BENCH_SHOTS=folder: a screenshot of each run half-way, to see that it plays.
void screenshot(const std::vector<std::string>& env, const std::string& name)
{
    const char* folder = std::getenv("BENCH_SHOTS");
    if (!folder || !*folder)
        return;
    std::string display;
    for (const std::string& e : env)
        if (e.rfind("DISPLAY=", 0) == 0)
            display = e.substr(8);
    run({"ffmpeg", "-v", "error", "-y", "-f", "x11grab", "-draw_mouse", "0", "-video_size", "1600x1000", "-i", display,
         "-frames:v", "1", std::string(folder) + "/" + name + ".png"});
}

// Waits until a visible window whose name holds the clip's name is on the X server (both
// programs name their window after the file): the moment the user sees the playback start.
bool waitForWindow(const std::vector<std::string>& env, const std::string& name, Clock::time_point limit)
{
    while (Clock::now() < limit) {
        const pid_t pid = testproc::spawnWithEnv({"xdotool", "search", "--onlyvisible", "--name", name}, env);
        int status = -1;
        if (pid > 0)
            waitpid(pid, &status, 0);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

Sample measure(const std::vector<std::string>& args, const std::vector<std::string>& env, int seconds,
               const std::string& name)
{
    Sample s;
    const auto start = Clock::now();
    const pid_t pid = testproc::spawnWithEnv(args, env);
    if (pid <= 0)
        return s;
    pin(pid);
    // A loaded machine may take seconds to start either program: the steady span is counted from
    // the window's appearance (2 s after it, to 2 s before the clip ends), not from the start.
    const std::string file = args.back().substr(args.back().rfind('/') + 1);
    const bool shown = waitForWindow(env, file, start + std::chrono::seconds(60));
    const auto seen = Clock::now();
    const auto from = seen + std::chrono::seconds(2), to = seen + std::chrono::seconds(seconds - 2);
    std::this_thread::sleep_until(from);
    const double cpuFrom = cpuOf(pid);
    std::this_thread::sleep_until(from + (to - from) / 2);
    screenshot(env, name);
    std::this_thread::sleep_until(to);
    const double cpuTo = cpuOf(pid);
    s.rssMb = peakRssMb(pid);
    int status = 0;
    s.ok = shown && cpuFrom >= 0 && cpuTo >= 0 && waitpid(pid, &status, WNOHANG) == 0;
    s.steadyCpu = (cpuTo - cpuFrom) / std::chrono::duration<double>(to - from).count();
    s.wholeCpu = cpuTo / std::chrono::duration<double>(to - start).count();
    benchstage::stop(pid, SIGTERM);
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc >= 2 ? std::max(6, std::atoi(argv[1])) : 20;
    const int rounds = argc >= 3 ? std::max(1, std::atoi(argv[2])) : 2;
    benchstage::Stage stage("/tmp/bench_player_XXXXXX", "1600x1000x24");
    if (!stage.start())
        return 2;
    const std::string dir = stage.dir();

    struct Clip {
        const char* size;
        std::string file;
    };
    std::vector<Clip> clips = {{"640x480", dir + "/vga.mp4"}, {"1280x720", dir + "/hd.mp4"}};
    for (const Clip& c : clips) {
        if (!benchstage::makeClip(c.file, c.size, seconds)) {
            std::fprintf(stderr, "ffmpeg could not make the %s clip\n", c.size);
            return 2;
        }
    }

    const std::vector<std::string> env = stage.environment();

    std::printf("%d s clips, %d rounds, load at start %s\n", seconds, rounds, loadAverage().c_str());
    std::printf("%-9s %-14s %12s %12s %7s %12s %12s %7s %9s %9s %7s\n", "clip", "renderer", "player CPU/s",
                "ffplay CPU/s", "ratio", "player all/s", "ffplay all/s", "ratio", "player MB", "ffplay MB", "ratio");
    for (const Clip& c : clips) {
        for (int gl = 0; gl < 2; ++gl) {
            std::vector<double> ours[3], peer[3];
            for (int r = 0; r < rounds; ++r) {
                const std::string name = std::string(c.size) + (gl ? "_gl_" : "_gdi_") + std::to_string(r);
                const Sample a = measure({PLAYER_PATH, "-directx", gl ? "1" : "0", c.file}, env, seconds, "player_" + name);
                // ffplay runs anew for each row with the matching renderer of SDL: OpenGL
                // beside -directx 1, SDL's software renderer (pictures drawn into an X image by
                // the CPU, as the GDI-style renderer does) beside -directx 0.
                std::vector<std::string> peerEnv = env;
                peerEnv.push_back(gl ? "SDL_RENDER_DRIVER=opengl" : "SDL_RENDER_DRIVER=software");
                const Sample b = measure({"ffplay", "-v", "error", "-autoexit", c.file}, peerEnv, seconds, "ffplay_" + name);
                if (!a.ok || !b.ok) {
                    std::fprintf(stderr, "%s %s round %d: a player ended early or failed (player %d, ffplay %d)\n",
                                 c.size, gl ? "OpenGL" : "GDI", r, a.ok, b.ok);
                    continue;
                }
                ours[0].push_back(a.steadyCpu), ours[1].push_back(a.wholeCpu), ours[2].push_back(a.rssMb);
                peer[0].push_back(b.steadyCpu), peer[1].push_back(b.wholeCpu), peer[2].push_back(b.rssMb);
            }
            double o[3], p[3];
            for (int k = 0; k < 3; ++k)
                o[k] = median(ours[k]), p[k] = median(peer[k]);
            std::printf("%-9s %-14s %12.3f %12.3f %7.2f %12.3f %12.3f %7.2f %9.1f %9.1f %7.2f\n", c.size,
                        gl ? "-directx 1/GL" : "-directx 0/sw", o[0], p[0], o[0] / std::max(1e-6, p[0]), o[1], p[1],
                        o[1] / std::max(1e-6, p[1]), o[2], p[2], o[2] / std::max(1e-6, p[2]));
            std::fflush(stdout);
        }
    }
    std::printf("load at end %s\n", loadAverage().c_str());
    for (const Clip& c : clips)
        std::remove(c.file.c_str());
    return 0;
}

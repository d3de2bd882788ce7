// Plays a 640 x 480 video-only MP4 (30 s unless told otherwise) in the player and in ffplay, one
// after the other in one run, each as a child process on the same X display, and prints CPU
// time, peak RSS and wall time of both, plus the p99 of the waits that the player's GUI thread
// would see for the controller's lock while the playback thread runs.
// Run under a virtual X server: xvfb-run -a -s "-screen 0 1024x768x24" bench_player [seconds]
#include "platform/forms/FileChooser.h"
#include "platform/system/Prompter.h"
#include "platform/system/Registry.h"
#include "player/app/CPlayerCtrl.h"
#include "player/app/PlayerShell.h"
#include "player/media/CSpinLock.h"

#include <QApplication>
#include <QTimer>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Child mode: the player shell on the file; the GUI thread takes the controller's lock every
// 10 ms, as its timer and mouse handlers do, and records how long each take waited.
int playMode(int argc, char** argv, const char* file)
{
    QApplication app(argc, argv);
    sys::IniRegistry registry(QStringLiteral("vistrelPlayer"));
    sys::QtPrompter prompter;
    forms::QtFileChooser files;
    PlayerShell shell(PlayerServices{registry, prompter, files});
    if (!shell.initInstance())
        return 2;
    shell.start({QString::fromLocal8Bit(file)});
    CPlayerCtrl* ctrl = shell.controller();
    if (!ctrl || !ctrl->isPlaying())
        return 3;
    std::vector<double> waits;
    QTimer probe;
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const auto t0 = Clock::now();
        ctrl->lock().lock();
        const auto t1 = Clock::now();
        ctrl->lock().unlock();
        waits.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        if (!ctrl->isPlaying())
            shell.teardown();
    });
    QObject::connect(&shell, &PlayerShell::finished, &app, &QApplication::quit);
    probe.start();
    app.exec();
    std::sort(waits.begin(), waits.end());
    const auto at = [&](double q) { return waits.empty() ? 0.0 : waits[std::min(waits.size() - 1, size_t(q * waits.size()))]; };
    std::printf("%zu %.1f %.1f %.1f\n", waits.size(), at(0.5), at(0.99), waits.empty() ? 0.0 : waits.back());
    return 0;
}

struct Usage {
    double wall = 0, cpu = 0, rssMb = 0;
    int status = -1;
    std::string out;
};

Usage runChild(const std::vector<std::string>& args, const std::vector<std::string>& env = {})
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {};
    const auto t0 = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        close(pipeFds[0]);
        for (const std::string& e : env)
            putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    Usage u;
    char buf[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buf, sizeof buf)) > 0)
        u.out.append(buf, static_cast<size_t>(n));
    close(pipeFds[0]);
    rusage ru{};
    wait4(pid, &u.status, 0, &ru);
    u.wall = std::chrono::duration<double>(Clock::now() - t0).count();
    u.cpu = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
    u.rssMb = ru.ru_maxrss / 1024.0;
    return u;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::string(argv[1]) == "--play")
        return playMode(argc, argv, argv[2]);
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "needs an X display: xvfb-run -a bench_player [seconds]\n");
        return 2;
    }
    const int seconds = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 30;
    char folder[] = "/tmp/bench_player_XXXXXX";
    if (!mkdtemp(folder))
        return 2;
    const std::string dir = folder, file = dir + "/vga.mp4";
    const Usage made = runChild({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                 "testsrc=size=640x480:rate=25:duration=" + std::to_string(seconds), "-c:v",
                                 "mpeg4", "-q:v", "4", "-an", file});
    if (made.status != 0) {
        std::fprintf(stderr, "ffmpeg could not make the clip\n");
        return 2;
    }
    // No sound configuration and a settings folder of its own.
    const std::vector<std::string> env = {"HOME=" + dir, "XDG_CONFIG_HOME=" + dir, "SDL_AUDIODRIVER=dummy"};
    const Usage ours = runChild({argv[0], "--play", file}, env);
    const Usage peer = runChild({"ffplay", "-v", "error", "-an", "-autoexit", "-x", "640", "-y", "480", file}, env);
    if (ours.status != 0 || peer.status != 0) {
        std::fprintf(stderr, "a player failed: ours %d, ffplay %d\n", ours.status, peer.status);
        return 1;
    }
    size_t probes = 0;
    double p50 = 0, p99 = 0, worst = 0;
    std::sscanf(ours.out.c_str(), "%zu %lf %lf %lf", &probes, &p50, &p99, &worst);
    std::printf("%d s of 640x480 MPEG-4, video only\n", seconds);
    std::printf("%-14s %10s %10s %12s\n", "", "wall s", "CPU s", "peak RSS MB");
    std::printf("%-14s %10.2f %10.2f %12.1f\n", "vistrelPlayer", ours.wall, ours.cpu, ours.rssMb);
    std::printf("%-14s %10.2f %10.2f %12.1f\n", "ffplay", peer.wall, peer.cpu, peer.rssMb);
    std::printf("CPU ratio player/ffplay %.2f, RSS ratio %.2f\n", ours.cpu / std::max(1e-6, peer.cpu),
                ours.rssMb / std::max(1e-6, peer.rssMb));
    std::printf("GUI lock waits: %zu probes, p50 %.1f us, p99 %.1f us, worst %.1f us\n", probes, p50, p99, worst);
    std::remove(file.c_str());
    rmdir(folder);
    return 0;
}

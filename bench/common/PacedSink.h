#pragma once
// A sound device that plays at real time on a machine without sound hardware, for benchmarks
// that start real players: a private PulseAudio server with one null sink, whose monitor a
// parec child reads at low latency (without a reader the sink stalls after its first buffers).
// Players reach it through PULSE_SERVER, and ALSA programs (PortAudio) through an .asoundrc
// in the HOME given to them that makes the pulse plugin the default device.
#include "tests/support/SpawnWithEnv.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace benchsink {

class PacedSink {
public:
    // dir: a private folder; the server's socket, its configuration and the .asoundrc go there.
    explicit PacedSink(const std::string& dir) : dir_(dir)
    {
        const std::string runtime = dir + "/pulse";
        mkdir(runtime.c_str(), 0700);
        socket_ = runtime + "/native";
        const std::string config = dir + "/bench.pa";
        std::ofstream(config) << "load-module module-null-sink sink_name=bench rate=48000\n"
                              << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << socket_ << "\n"
                              << "set-default-sink bench\n";
        std::ofstream(dir + "/client.conf") << "autospawn = no\n";
        std::ofstream(dir + "/.asoundrc") << "pcm.!default { type pulse }\nctl.!default { type pulse }\n";
        env_ = {"PULSE_SERVER=unix:" + socket_, "PULSE_CLIENTCONFIG=" + dir + "/client.conf",
                "PULSE_RUNTIME_PATH=" + runtime};
        std::vector<std::string> env = env_;
        env.push_back("HOME=" + dir);
        server_ = testproc::spawnWithEnv({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                                          "--use-pid-file=no", "--disallow-exit", "--log-target=stderr",
                                          "--log-level=error", "-F", config},
                                         env);
        for (int i = 0; i < 200 && access(socket_.c_str(), F_OK) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (access(socket_.c_str(), F_OK) != 0)
            return;
        reader_ = testproc::spawnWithEnv({"parec", "--latency-msec=5", "-d", "bench.monitor", "--raw"}, env);
        ready_ = reader_ > 0;
    }
    ~PacedSink()
    {
        for (pid_t pid : {reader_, server_})
            if (pid > 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
    }
    PacedSink(const PacedSink&) = delete;
    PacedSink& operator=(const PacedSink&) = delete;

    bool ready() const { return ready_; }
    // What a player needs in its environment besides HOME (the folder given above).
    const std::vector<std::string>& environment() const { return env_; }

private:
    std::string dir_;
    std::string socket_;
    std::vector<std::string> env_;
    pid_t server_ = -1;
    pid_t reader_ = -1;
    bool ready_ = false;
};

} // namespace benchsink

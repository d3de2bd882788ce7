#pragma once
// A sound device that plays at real time on a machine without sound hardware, for benchmarks
// that start real players: a private PulseAudio server with one null sink, whose monitor a
// parec child reads at low latency (without a reader the sink stalls after its first buffers).
// Players reach it through PULSE_SERVER, and ALSA programs (PortAudio) through an .asoundrc
// in the HOME given to them that makes the pulse plugin the default device.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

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
        server_ = spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                         "--disallow-exit", "--log-target=stderr", "--log-level=error", "-F", config},
                        env, true);
        for (int i = 0; i < 200 && access(socket_.c_str(), F_OK) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (access(socket_.c_str(), F_OK) != 0)
            return;
        reader_ = spawn({"parec", "--latency-msec=5", "-d", "bench.monitor", "--raw"}, env, true);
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

    // Starts a child with the extra environment; its output goes to /dev/null when quiet.
    static pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, bool quiet)
    {
        std::vector<std::string> envStore;
        for (char** e = environ; *e; ++e)
            envStore.emplace_back(*e);
        for (const std::string& e : extraEnv) {
            const std::string key = e.substr(0, e.find('=') + 1);
            for (auto it = envStore.begin(); it != envStore.end();)
                it = it->compare(0, key.size(), key) == 0 ? envStore.erase(it) : it + 1;
            envStore.push_back(e);
        }
        std::vector<char*> argv, envp;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (std::string& e : envStore)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (quiet) {
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        }
        pid_t pid = -1;
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

private:
    std::string dir_;
    std::string socket_;
    std::vector<std::string> env_;
    pid_t server_ = -1;
    pid_t reader_ = -1;
    bool ready_ = false;
};

} // namespace benchsink

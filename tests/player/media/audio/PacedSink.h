#pragma once
// A sound device that plays at real time without sound hardware: a private PulseAudio server
// with a null sink, ALSA's default device pointed at it through the pulse plugin, and parec
// reading the sink's monitor at low latency (without a reader the null sink stalls after its
// first buffers). Everything lives in a temporary folder (the server's runtime folder, its
// socket, the client configuration with autospawn off, the .asoundrc): nothing of the user's or
// the machine's sound set-up is used or touched. The server and parec are children of this
// process that end with it (SIGTERM, and the parent-death signal should the test die).
//
// env() gives the variables a player process needs (HOME, PULSE_SERVER, PULSE_CLIENTCONFIG);
// useInThisProcess() sets them here, before the first PortAudio call. The monitor may be kept
// as raw 16-bit stereo at 48 kHz for measuring what was heard.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

class PacedSink {
public:
    static constexpr int kMonitorRate = 48000;

    // keepMonitorAs: a file for the monitor's raw samples, or empty for none.
    explicit PacedSink(const std::string& keepMonitorAs = {})
    {
        char pattern[] = "/tmp/zu-paced-XXXXXX";
        if (!mkdtemp(pattern))
            return;
        dir_ = pattern;
        const std::string rt = (dir_ / "rt").string();
        ::mkdir(rt.c_str(), 0700);
        socket_ = rt + "/native";
        std::ofstream(dir_ / "client.conf") << "autospawn = no\n";
        std::ofstream(dir_ / ".asoundrc") << "pcm.!default { type pulse server \"unix:" << socket_ << "\" }\n"
                                          << "ctl.!default { type pulse server \"unix:" << socket_ << "\" }\n";
        env_ = {{"HOME", dir_.string()},
                {"XDG_RUNTIME_DIR", rt},
                {"PULSE_RUNTIME_PATH", rt},
                {"PULSE_SERVER", "unix:" + socket_},
                {"PULSE_CLIENTCONFIG", (dir_ / "client.conf").string()}};
        server_ = spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                         "--disable-shm=yes", "--log-level=error",
                         "-L", "module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1",
                         "-L", "module-null-sink sink_name=paced rate=" + std::to_string(kMonitorRate)},
                        "/dev/null");
        if (server_ <= 0)
            return;
        // The server is up once a client gets its sink's description.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!(ready_ = call({"pactl", "list", "short", "sinks"}) == 0)) {
            if (std::chrono::steady_clock::now() > giveUp || exited(server_))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        reader_ = spawn({"parec", "--latency-msec=5", "-d", "paced.monitor", "--raw", "--format=s16le",
                         "--channels=2", "--rate=" + std::to_string(kMonitorRate)},
                        keepMonitorAs.empty() ? "/dev/null" : keepMonitorAs);
        ready_ = reader_ > 0;
    }
    ~PacedSink()
    {
        for (pid_t pid : {reader_, server_})
            if (pid > 0) {
                ::kill(pid, SIGTERM);
                int status = 0;
                ::waitpid(pid, &status, 0);
            }
        std::error_code ec;
        if (!dir_.empty())
            std::filesystem::remove_all(dir_, ec);
    }
    PacedSink(const PacedSink&) = delete;
    PacedSink& operator=(const PacedSink&) = delete;

    bool ready() const { return ready_; }
    const std::map<std::string, std::string>& env() const { return env_; }
    void useInThisProcess() const
    {
        for (const auto& [k, v] : env_)
            ::setenv(k.c_str(), v.c_str(), 1);
    }
    // Runs a pulse client (pactl ...) against this server; its exit status.
    int call(const std::vector<std::string>& args) const
    {
        const pid_t pid = spawn(args, "/dev/null");
        int status = 0;
        if (pid <= 0 || ::waitpid(pid, &status, 0) != pid)
            return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    static bool exited(pid_t pid)
    {
        int status = 0;
        return ::waitpid(pid, &status, WNOHANG) == pid;
    }
    // Everything the child needs is made before fork: after it only async-signal-safe calls.
    pid_t spawn(const std::vector<std::string>& args, const std::string& out) const
    {
        std::vector<std::string> envText;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (!env_.count(entry.substr(0, entry.find('='))))
                envText.push_back(entry);
        }
        for (const auto& [k, v] : env_)
            envText.push_back(k + "=" + v);
        std::vector<char*> envp, argv;
        for (std::string& e : envText)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid != 0)
            return pid;
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(127);
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null = ::open("/dev/null", O_WRONLY);
        if (fd >= 0)
            ::dup2(fd, 1);
        if (null >= 0)
            ::dup2(null, 2);
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }

    std::filesystem::path dir_;
    std::string socket_;
    std::map<std::string, std::string> env_;
    pid_t server_ = -1, reader_ = -1;
    bool ready_ = false;
};

#pragma once
// Outside programs for the real-peer tests, started from an argument list (no shell).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace nettest {

class ChildProcess {
public:
    // Starts argv[0] (searched on PATH) with a pipe on stdin and one on stdout.
    explicit ChildProcess(const std::vector<std::string>& argv)
    {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0)
            return;
        if (pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return;
        }
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        if (posix_spawnp(&pid_, args[0], &fa, nullptr, args.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        ::close(in[0]);
        ::close(out[1]);
        stdin_ = in[1];
        stdout_ = out[0];
    }
    ~ChildProcess() { stop(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // One line of the child's output, waiting at most ms; empty on time-out or end.
    std::string readLine(int ms)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        std::string line;
        while (stdout_ >= 0) {
            int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
            pollfd p{stdout_, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, left) <= 0)
                return std::string();
            char c;
            if (::read(stdout_, &c, 1) != 1)
                return std::string();
            if (c == '\n')
                return line;
            line += c;
        }
        return line;
    }

    // Waits for the child to end by itself; its exit status, or -1.
    int wait()
    {
        if (pid_ <= 0)
            return -1;
        int status = 0;
        pid_t r = ::waitpid(pid_, &status, 0);
        pid_ = -1;
        closePipes();
        return (r > 0 && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
    }

    // Closes its stdin (the servers end on that), then terminates it if it is still there.
    void stop()
    {
        closePipes();
        if (pid_ <= 0)
            return;
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            usleep(20000);
        }
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    static int run(const std::vector<std::string>& argv)
    {
        ChildProcess p(argv);
        return p.wait();
    }

private:
    void closePipes()
    {
        if (stdin_ >= 0)
            ::close(stdin_);
        if (stdout_ >= 0)
            ::close(stdout_);
        stdin_ = stdout_ = -1;
    }
    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
};

} // namespace nettest

#pragma once
// Starts a program from an argv list (searched on PATH when the name has no '/'), waits for
// it and returns its exit status: 128 + the signal when a signal ended it, -1 when it could not
// be started (with a line on stderr). `child`, when given, learns the child's id before the
// wait and 0 once the child has ended, while its id is still held (a program that forwards
// signals to the child never hits a process that took the id over). Used by the outside tools
// the album program starts.
//
// With `lastError`, the child's standard error passes through a pipe to ours and its last line
// that is not blank is kept: a tool's own last line then says what its helper said.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tools {

inline int runProgram(std::vector<std::string> argv, bool discardStdout = false, void (*child)(pid_t) = nullptr,
                      std::string* lastError = nullptr) {
    std::vector<char*> args;
    for (std::string& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (discardStdout)
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    int errPipe[2] = {-1, -1};
    if (lastError && ::pipe2(errPipe, O_CLOEXEC) == 0)
        posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    pid_t pid = 0;
    const int e = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (errPipe[1] >= 0)
        ::close(errPipe[1]);
    if (e) {
        if (errPipe[0] >= 0)
            ::close(errPipe[0]);
        std::fprintf(stderr, "cannot start %s: %s\n", args[0], std::strerror(e));
        return -1;
    }
    if (errPipe[0] >= 0) {
        // Read to the end (the child has closed its side), passing every byte on.
        std::string line;
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(errPipe[0], buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            std::fwrite(buf, 1, size_t(n), stderr);
            for (ssize_t i = 0; i < n; ++i) {
                if (buf[i] == '\n' || buf[i] == '\r') {
                    if (line.find_first_not_of(" \t") != std::string::npos)
                        *lastError = line;
                    line.clear();
                } else if (line.size() < 4096) {
                    line += buf[i];
                }
            }
        }
        if (line.find_first_not_of(" \t") != std::string::npos)
            *lastError = line;
        std::fflush(stderr);
        ::close(errPipe[0]);
    }
    if (child) {
        child(pid);
        siginfo_t info {};
        while (waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
        }
        child(0);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace tools

#pragma once
// An X server of the benchmark's own, numbered by itself (-displayfd), so that runs never meet
// another program's windows. Key repeat is off: a loaded machine would repeat keys otherwise.
#include <sys/types.h>
#include <unistd.h>

#include <string>

namespace benchx {

// Starts Xvfb with one screen of the given size ("1600x1000x24"); sets display (":N").
// Returns its pid, or -1.
inline pid_t startXvfb(std::string& display, const char* screen = "1600x1000x24")
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp", "-noreset", "-r",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    // Xvfb writes the number and the newline in two writes, and dies when the second finds the
    // pipe closed: read up to the newline.
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (number.empty())
        return -1;
    display = ":" + number;
    return pid;
}

} // namespace benchx

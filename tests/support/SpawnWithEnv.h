#pragma once
// Starts an outside program from an argument list (no shell) with this process's environment,
// some of it replaced, and its output sent to a file. For tests and benchmarks that start sound
// servers, recorders and players.
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace testproc {

// Starts args[0] (searched on PATH). Each "NAME=value" of extraEnv replaces NAME in the
// environment; stdout goes to the file out (made or emptied), stderr to /dev/null.
// Returns the child's pid, or -1.
inline pid_t spawnWithEnv(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
                          const std::string& out = "/dev/null")
{
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e)
        envStore.emplace_back(*e);
    for (const std::string& e : extraEnv) {
        const std::string key = e.substr(0, e.find('=') + 1);
        std::erase_if(envStore, [&](const std::string& s) { return s.compare(0, key.size(), key) == 0; });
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
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

} // namespace testproc

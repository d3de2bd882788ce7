#pragma once
// Shared by the benchmark programs: keeps each benchmark's time (the median when the run has
// repetitions) so a program can print its comparisons after the runs, and times the ffmpeg
// tools inside their own process, so their start-up never counts as work.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace benchutil {

struct Result {
    double seconds = 0;                        // real time per iteration (manual time where set)
    double cpuSeconds = 0;                     // CPU time of this process per iteration
    std::map<std::string, double> counters;
    bool median = false;
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred)
                continue;
            const bool isMedian = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.run_type == Run::RT_Aggregate && !isMedian)
                continue;
            // Keyed by function and arguments only: "BM_X/width:176", whatever the timing options.
            std::string key = r.run_name.function_name;
            if (!r.run_name.args.empty())
                key += "/" + r.run_name.args;
            Result& out = results_[key];
            if (out.median && !isMedian)
                continue;
            out.seconds = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
            out.cpuSeconds = r.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
            out.counters.clear();
            for (const auto& [name, c] : r.counters)
                out.counters[name] = c.value;
            out.median = isMedian;
        }
    }

    std::optional<Result> find(const std::string& name) const {
        const auto it = results_.find(name);
        return it == results_.end() ? std::nullopt : std::optional<Result>(it->second);
    }

    // Time of a benchmark, or one of its counters when counter is given.
    std::optional<double> value(const std::string& name, const std::string& counter = {}) const {
        const auto r = find(name);
        if (!r)
            return std::nullopt;
        if (counter.empty())
            return r->seconds;
        const auto c = r->counters.find(counter);
        return c == r->counters.end() ? std::nullopt : std::optional<double>(c->second);
    }

    // CPU time of a benchmark that times itself with the library's clocks.
    std::optional<double> cpu(const std::string& name) const {
        const auto r = find(name);
        return r ? std::optional<double>(r->cpuSeconds) : std::nullopt;
    }

    // Prints "label = ours / theirs" when both ran.
    void ratio(const std::string& label, std::optional<double> ours, std::optional<double> theirs) const {
        if (ours && theirs && *theirs > 0)
            std::printf("%s = %.2f\n", label.c_str(), *ours / *theirs);
        else
            std::printf("%s = (not measured in this run)\n", label.c_str());
    }

private:
    std::map<std::string, Result> results_;
};

// Runs argv with stdout discarded and returns what it wrote to stderr, or nothing when it
// could not run or failed.
inline std::optional<std::string> runCapturingStderr(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string text;
    if (rc == 0) {
        char buf[4096];
        for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
            text.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (rc != 0)
        return std::nullopt;
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return text;
}

// The CPU time (user and system) ffmpeg reports for its own transcoding with -benchmark: from
// the first read to the last write, after its start-up, option parsing and the opening of the
// inputs. CPU time rather than wall time, as the machine may be shared: run single-threaded,
// the two agree on an idle machine. Our side is compared by its CPU time too.
inline std::optional<double> ffmpegTranscodeSeconds(std::vector<std::string> args) {
    args.insert(args.begin(), {"ffmpeg", "-nostdin", "-hide_banner", "-nostats", "-loglevel", "info", "-benchmark"});
    const auto text = runCapturingStderr(args);
    if (!text)
        return std::nullopt;
    const auto at = text->rfind("bench: utime=");
    double utime = 0, stime = 0, rtime = 0;
    if (at == std::string::npos ||
        std::sscanf(text->c_str() + at, "bench: utime=%lfs stime=%lfs rtime=%lfs", &utime, &stime, &rtime) != 3)
        return std::nullopt;
    return utime + stime;
}

// CPU time of the calling thread, for benchmarks that time their own steps.
inline double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// Runs the benchmarks named on the command line through the reporter; false when an argument
// was not understood. The caller prints its comparisons afterwards.
inline bool runBenchmarks(int& argc, char** argv, RatioReporter& reporter) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return false;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return true;
}

} // namespace benchutil

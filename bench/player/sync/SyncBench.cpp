// A/V sync of the real player seen from outside, beside ffplay on the same clip, the same X
// server and the same paced PulseAudio null sink.
//
// One command: bench_player_sync [seconds of clip, default 20] [rounds, default 2]
//
// The clip is black with one white picture every second (pictures 0, 25, 50, ...) and a 40 ms
// 1 kHz beep starting exactly at each white picture's time, MPEG-4 Part 2 + AAC 48 kHz in MP4.
// While a player plays it, two recorders run:
//  - parec reads the sink's monitor (mono s16, 1 ms latency, see kMonitorLatencyMs) into a pipe;
//    every read is stamped with CLOCK_REALTIME on arrival. The sink is paced by the clock, so
//    sample k was rendered at o + k/48000; o is the smallest (arrival - samples so far) over the
//    reads within 2 s, i.e. the read that waited least. A beep onset is the first sample above 30 % of the loudest after
//    at least 300 ms below it.
//  - ffmpeg -f x11grab -draw_mouse 0 grabs the whole screen at 200 pictures per second with
//    -use_wallclock_as_timestamps 1 -copyts, so each grab carries the CLOCK_REALTIME (av_gettime)
//    of its read; showinfo prints the mean brightness of each grab. A flash onset is midway
//    between the last dark grab and the first bright one (threshold half-way between the dark
//    level and the brightest grab).
// Each beep is paired with the nearest flash within 400 ms; the error is audio onset - video
// onset (positive: the sound comes late). Events in the first half second after the first onset
// seen or heard are left out (the start is measured as the first picture's time on screen).
// So are pairs whose flash onset fell between grabs more than 12 ms apart (the grabber starved
// under load): their onset is known no better than half that gap.
//
// Both players meet the same grab (its read latency, a 5 ms grab period) and the same sink,
// monitor and parec path, so what those add is common to both: the absolute p50 holds a
// constant of a few ms; the difference between the players is the defensible figure.
#include "bench/common/PlayerStage.h"
#include "bench/common/RunFigures.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using benchrun::loadAverage;
using benchstage::run;
using benchstage::stop;

constexpr int kRate = 48000;
constexpr int kGrabRate = 200;
// The null sink renders ahead by the smallest latency any of its streams asks for, and its monitor
// hands a block over as it is rendered: a read's samples arrive up to that latency before they are
// played, so the sound's onsets come out that much early. Measured: every player's p50 moved by
// -20 ms when the recorder asked for 25 ms instead of 5. At 1 ms the error stays within 1 ms.
constexpr int kMonitorLatencyMs = 1;
// A flash onset found between grabs further apart than this (a starved grabber) is too coarse to count.
constexpr double kMaxOnsetGap = 0.012;
const char* const kScreen = "1024x768";

double realNow()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

// A child whose stdout (childFd 1) or stderr (2) comes to us through a pipe; the other and stdin
// go to /dev/null. The environment is this process's own.
pid_t spawnPiped(const std::vector<std::string>& args, int childFd, int& readFd)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, childFd == 1 ? 2 : 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], childFd);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (pid <= 0) {
        close(fds[0]);
        return -1;
    }
    readFd = fds[0];
    return pid;
}

// The sink's monitor as heard: mono samples and, per read, the samples so far and its arrival.
struct AudioRecord {
    std::vector<int16_t> samples;
    struct Read {
        int64_t samplesAfter;
        double at;
    };
    std::vector<Read> reads;
};

// The screen as grabbed: per grab its wall-clock time and mean brightness (0..255).
struct VideoRecord {
    struct Grab {
        double at;
        int mean;
    };
    std::vector<Grab> grabs;
};

class Recorders {
public:
    explicit Recorders(const std::string& display)
    {
        audio_.samples.reserve(kRate * 60);
        audio_.reads.reserve(30000);
        video_.grabs.reserve(kGrabRate * 60);
        int afd = -1, vfd = -1;
        parec_ = spawnPiped({"parec", "--latency-msec=" + std::to_string(kMonitorLatencyMs), "-d", "bench.monitor",
                             "--raw", "--format=s16le", "--channels=1", "--rate=" + std::to_string(kRate)},
                            1, afd);
        ffmpeg_ = spawnPiped({"ffmpeg", "-hide_banner", "-nostdin", "-nostats", "-loglevel", "info", "-f", "x11grab",
                              "-draw_mouse", "0", "-framerate", std::to_string(kGrabRate), "-video_size", kScreen,
                              "-use_wallclock_as_timestamps", "1", "-i", display, "-copyts", "-vf",
                              "scale=128:96:flags=neighbor,format=gray,showinfo", "-f", "null", "-"},
                             2, vfd);
        if (afd >= 0)
            audioThread_ = std::thread([this, afd] { readAudio(afd); });
        if (vfd >= 0)
            videoThread_ = std::thread([this, vfd] { readVideo(vfd); });
    }
    ~Recorders() { finish(); }

    // Both recorders deliver.
    bool waitReady(double seconds)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (audio_.reads.size() > 10 && video_.grabs.size() > 10)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    void finish()
    {
        stop(ffmpeg_, SIGINT);
        stop(parec_, SIGTERM);
        ffmpeg_ = parec_ = -1;
        if (audioThread_.joinable())
            audioThread_.join();
        if (videoThread_.joinable())
            videoThread_.join();
    }

    // After finish().
    const AudioRecord& audio() const { return audio_; }
    const VideoRecord& video() const { return video_; }

private:
    void readAudio(int fd)
    {
        std::vector<char> buf(65536);
        std::string carry;
        for (;;) {
            const ssize_t n = read(fd, buf.data(), buf.size());
            const double at = realNow();
            if (n <= 0)
                break;
            carry.append(buf.data(), static_cast<size_t>(n));
            const size_t whole = carry.size() / 2 * 2;
            std::lock_guard<std::mutex> lock(mutex_);
            for (size_t i = 0; i < whole; i += 2) {
                int16_t v;
                std::memcpy(&v, carry.data() + i, 2);
                audio_.samples.push_back(v);
            }
            carry.erase(0, whole);
            audio_.reads.push_back({static_cast<int64_t>(audio_.samples.size()), at});
        }
        close(fd);
    }

    // showinfo: "... n:  12 pts:1765660000123456 pts_time:... mean:[37] ..."; the grab's time
    // base is 1/1000000 (microseconds of the wall clock).
    void readVideo(int fd)
    {
        std::string text;
        std::vector<char> buf(65536);
        for (;;) {
            const ssize_t n = read(fd, buf.data(), buf.size());
            if (n <= 0)
                break;
            text.append(buf.data(), static_cast<size_t>(n));
            size_t eol;
            while ((eol = text.find('\n')) != std::string::npos) {
                const std::string line = text.substr(0, eol);
                text.erase(0, eol + 1);
                const size_t pts = line.find(" pts:"), mean = line.find(" mean:[");
                if (line.find("Parsed_showinfo") == std::string::npos || pts == std::string::npos ||
                    mean == std::string::npos)
                    continue;
                const long long us = std::atoll(line.c_str() + pts + 5);
                const int m = std::atoi(line.c_str() + mean + 7);
                std::lock_guard<std::mutex> lock(mutex_);
                video_.grabs.push_back({us * 1e-6, m});
            }
        }
        close(fd);
    }

    std::mutex mutex_;   // guards audio_ and video_ while the reader threads run
    AudioRecord audio_;
    VideoRecord video_;
    pid_t parec_ = -1, ffmpeg_ = -1;
    std::thread audioThread_, videoThread_;
};

// Beep onsets as sample indices.
std::vector<int64_t> beepOnsets(const std::vector<int16_t>& s)
{
    int peak = 0;
    for (int16_t v : s)
        peak = std::max(peak, std::abs(static_cast<int>(v)));
    std::vector<int64_t> onsets;
    if (peak < 300)
        return onsets;
    const int threshold = peak * 3 / 10;
    int64_t lastAbove = -kRate;
    for (size_t k = 0; k < s.size(); ++k) {
        if (std::abs(static_cast<int>(s[k])) <= threshold)
            continue;
        if (static_cast<int64_t>(k) - lastAbove > kRate * 3 / 10)
            onsets.push_back(static_cast<int64_t>(k));
        lastAbove = static_cast<int64_t>(k);
    }
    return onsets;
}

// When sample k was rendered on the sink: the read within 2 s that waited least.
double sampleTime(const AudioRecord& a, int64_t k)
{
    double best = 1e300;
    for (const AudioRecord::Read& r : a.reads)
        if (std::llabs(r.samplesAfter - k) <= 2 * kRate)
            best = std::min(best, r.at - static_cast<double>(r.samplesAfter) / kRate);
    return best + static_cast<double>(k) / kRate;
}

struct Flash {
    double on = 0, off = -1;   // off < 0: still on when the grab ended
    double gap = 0;            // the grab interval the onset lies in: its uncertainty is half of it
};

std::vector<Flash> flashes(const VideoRecord& v, double* grabPeriodMs, double* grabMaxGapMs)
{
    std::vector<Flash> out;
    *grabPeriodMs = *grabMaxGapMs = 0;
    if (v.grabs.size() < 20)
        return out;
    std::vector<int> means;
    std::vector<double> gaps;
    for (size_t i = 0; i < v.grabs.size(); ++i) {
        means.push_back(v.grabs[i].mean);
        if (i)
            gaps.push_back(v.grabs[i].at - v.grabs[i - 1].at);
    }
    std::sort(gaps.begin(), gaps.end());
    *grabPeriodMs = gaps[gaps.size() / 2] * 1000;
    *grabMaxGapMs = gaps.back() * 1000;
    std::sort(means.begin(), means.end());
    const int dark = means[means.size() / 10], bright = means.back();
    if (bright - dark < 8)
        return out;
    const int threshold = (dark + bright + 1) / 2;
    bool on = v.grabs[0].mean >= threshold;
    for (size_t i = 1; i < v.grabs.size(); ++i) {
        const bool now = v.grabs[i].mean >= threshold;
        const double mid = (v.grabs[i - 1].at + v.grabs[i].at) / 2;
        if (now && !on)
            out.push_back({mid, -1, v.grabs[i].at - v.grabs[i - 1].at});
        else if (!now && on && !out.empty())
            out.back().off = mid;
        on = now;
    }
    return out;
}

struct RunResult {
    bool ok = false;
    std::vector<double> errors;      // ms, audio onset - video onset
    int beeps = 0, flashes = 0, unpairedBeeps = 0, unpairedFlashes = 0;
    int coarse = 0;                  // pairs left out: the grabber was starved at the flash's onset
    double firstPictureMs = -1;      // the first flash's time on screen, if it was the first picture
    double flashMedianMs = -1;       // the other flashes' time on screen
    double grabPeriodMs = 0;
    double grabMaxGapMs = 0;   // a starved grabber shows here: onsets are no finer than this
};

RunResult analyse(const AudioRecord& a, const VideoRecord& v)
{
    RunResult r;
    std::vector<double> heard;
    for (int64_t k : beepOnsets(a.samples))
        heard.push_back(sampleTime(a, k));
    const std::vector<Flash> seen = flashes(v, &r.grabPeriodMs, &r.grabMaxGapMs);
    r.beeps = static_cast<int>(heard.size());
    r.flashes = static_cast<int>(seen.size());
    if (heard.empty() || seen.empty())
        return r;
    r.ok = true;
    const double first = std::min(heard.front(), seen.front().on);
    std::vector<bool> used(seen.size(), false);
    for (double h : heard) {
        size_t best = seen.size();
        for (size_t i = 0; i < seen.size(); ++i)
            if (std::fabs(seen[i].on - h) < 0.4 && (best == seen.size() || std::fabs(seen[i].on - h) < std::fabs(seen[best].on - h)))
                best = i;
        if (best == seen.size()) {
            ++r.unpairedBeeps;
            continue;
        }
        used[best] = true;
        if (std::min(h, seen[best].on) < first + 0.5)
            continue;
        if (seen[best].gap > kMaxOnsetGap)
            ++r.coarse;
        else
            r.errors.push_back((h - seen[best].on) * 1000);
    }
    for (bool u : used)
        r.unpairedFlashes += u ? 0 : 1;
    // The first picture is white: it is the first flash seen if that pairs with the first beep.
    if (std::fabs(seen.front().on - heard.front()) < 0.4 && seen.front().off > 0)
        r.firstPictureMs = (seen.front().off - seen.front().on) * 1000;
    std::vector<double> durations;
    for (size_t i = 1; i < seen.size(); ++i)
        if (seen[i].off > 0)
            durations.push_back((seen[i].off - seen[i].on) * 1000);
    if (!durations.empty()) {
        std::sort(durations.begin(), durations.end());
        r.flashMedianMs = durations[durations.size() / 2];
    }
    return r;
}

struct Stats {
    int count = 0;
    double p50 = 0, p95 = 0, max = 0;   // p50 signed; p95 and max of the magnitude
};

Stats stats(std::vector<double> e)
{
    Stats s;
    s.count = static_cast<int>(e.size());
    if (e.empty())
        return s;
    std::sort(e.begin(), e.end());
    s.p50 = e[e.size() / 2];
    for (double& x : e)
        x = std::fabs(x);
    std::sort(e.begin(), e.end());
    s.p95 = e[std::min(e.size() - 1, static_cast<size_t>(std::ceil(e.size() * 0.95)) - 1)];
    s.max = e.back();
    return s;
}

// The clip's own beep onsets against the flash times (whole seconds), in ms: what the AAC
// encoder moved, common to both players.
std::vector<double> clipOffsets(const std::string& clip)
{
    int fd = -1;
    const pid_t pid = spawnPiped({"ffmpeg", "-v", "error", "-nostdin", "-i", clip, "-vn", "-ac", "1", "-ar",
                                  std::to_string(kRate), "-f", "s16le", "-"},
                                 1, fd);
    std::vector<int16_t> s;
    if (pid > 0) {
        std::string all;
        std::vector<char> buf(65536);
        ssize_t n;
        while ((n = read(fd, buf.data(), buf.size())) > 0)
            all.append(buf.data(), static_cast<size_t>(n));
        close(fd);
        waitpid(pid, nullptr, 0);
        s.resize(all.size() / 2);
        std::memcpy(s.data(), all.data(), s.size() * 2);
    }
    std::vector<double> out;
    for (int64_t k : beepOnsets(s)) {
        const double t = static_cast<double>(k) / kRate;
        out.push_back((t - std::round(t)) * 1000);
    }
    return out;
}

struct Subject {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
    bool endsItself;
};

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc >= 2 ? std::max(4, std::atoi(argv[1])) : 20;
    const int rounds = argc >= 3 ? std::max(1, std::atoi(argv[2])) : 2;
    benchstage::Stage stage("/tmp/bench_player_sync_XXXXXX", std::string(kScreen) + "x24");
    if (!stage.start())
        return 2;
    const std::string dir = stage.dir();
    const std::string display = stage.display();
    // Every child (recorders, players) meets the same X server and the same sink.
    for (const std::string& e : stage.environment())
        setenv(e.substr(0, e.find('=')).c_str(), e.substr(e.find('=') + 1).c_str(), 1);

    const std::string clip = dir + "/flash_beep.mp4";
    const std::string secs = std::to_string(seconds);
    if (run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
             "color=c=black:size=640x480:rate=25:duration=" + secs +
                 ",drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='eq(mod(n\\,25)\\,0)'",
             "-f", "lavfi", "-i",
             "aevalsrc=exprs='if(lt(mod(t\\,1)\\,0.04)\\,0.25*sin(2*PI*1000*t)\\,0)':sample_rate=48000:duration=" + secs,
             "-c:v", "mpeg4", "-q:v", "2", "-c:a", "aac", "-b:a", "128k", "-ac", "2", "-shortest", clip}) != 0) {
        std::fprintf(stderr, "ffmpeg could not make the clip\n");
        return 2;
    }
    const Stats clipStats = stats(clipOffsets(clip));

    const std::vector<Subject> subjects = {
        {"player default", {PLAYER_PATH, clip}, {}, false},
        {"player -directx 0", {PLAYER_PATH, "-directx", "0", clip}, {}, false},
        {"ffplay", {"ffplay", "-v", "error", "-autoexit", clip}, {{"SDL_AUDIODRIVER", "pulseaudio"}}, true},
    };

    std::printf("Outside-in A/V sync: %d s 640x480 25 fps MPEG-4 Part 2 + AAC 48 kHz stereo, one white picture and a\n"
                "40 ms 1 kHz beep each second; %d rounds alternating the players; load at start %s\n",
                seconds, rounds, loadAverage().c_str());
    std::printf("clip itself: beep onset - flash time %+.2f ms (p50), max |%.2f| ms over %d beeps (the encoder's)\n",
                clipStats.p50, clipStats.max, clipStats.count);
    std::printf("clock: CLOCK_REALTIME for both (x11grab -use_wallclock_as_timestamps, parec reads stamped on arrival)\n");
    std::printf("\n%-18s %5s %6s %7s %8s %8s %8s %9s %9s %8s %8s %6s\n", "run", "round", "pairs", "unpair", "p50 ms",
                "p95|e|", "max|e|", "first pic", "flash on", "grab ms", "grab max", "coarse");

    std::map<std::string, std::vector<double>> pooled;
    std::map<std::string, std::vector<double>> firstPictures;
    std::vector<std::string> eachRun;   // every pair's error, in the clip's order, printed at the end
    for (int round = 0; round < rounds; ++round) {
        for (const Subject& subject : subjects) {
            Recorders rec(display);
            if (!rec.waitReady(15)) {
                std::fprintf(stderr, "%s: the recorders did not start\n", subject.name);
                continue;
            }
            for (const auto& [k, v] : subject.env)
                setenv(k.c_str(), v.c_str(), 1);
            const pid_t pid = testproc::spawnWithEnv(subject.args, {});
            for (const auto& [k, v] : subject.env)
                unsetenv(k.c_str());
            if (pid <= 0) {
                std::fprintf(stderr, "%s: could not start %s\n", subject.name, subject.args[0].c_str());
                continue;
            }
            // The player plays the clip to its end (start-up under load included); ffplay ends itself.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds + 6);
            int status = 0;
            bool ended = false;
            while (std::chrono::steady_clock::now() < until) {
                if (waitpid(pid, &status, WNOHANG) == pid) {
                    ended = true;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            if (!ended)
                stop(pid, SIGTERM);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            rec.finish();
            const RunResult r = analyse(rec.audio(), rec.video());
            if (!r.ok) {
                std::printf("%-18s %5d   no events (%d beeps heard, %d flashes seen)\n", subject.name, round + 1,
                            r.beeps, r.flashes);
                continue;
            }
            const Stats s = stats(r.errors);
            char first[32] = "-", flash[32] = "-";
            if (r.firstPictureMs >= 0)
                std::snprintf(first, sizeof first, "%.0f", r.firstPictureMs);
            if (r.flashMedianMs >= 0)
                std::snprintf(flash, sizeof flash, "%.0f", r.flashMedianMs);
            std::printf("%-18s %5d %6d %3d/%-3d %+8.1f %8.1f %8.1f %9s %9s %8.1f %8.1f %6d\n", subject.name, round + 1,
                        s.count, r.unpairedBeeps, r.unpairedFlashes, s.p50, s.p95, s.max, first, flash, r.grabPeriodMs,
                        r.grabMaxGapMs, r.coarse);
            std::fflush(stdout);
            std::string errors;
            for (double e : r.errors) {
                char one[16];
                std::snprintf(one, sizeof one, " %+.0f", e);
                errors += one;
            }
            eachRun.push_back(std::string(subject.name) + " " + std::to_string(round + 1) + ":" + errors);
            auto& all = pooled[subject.name];
            all.insert(all.end(), r.errors.begin(), r.errors.end());
            if (r.firstPictureMs >= 0)
                firstPictures[subject.name].push_back(r.firstPictureMs);
        }
    }

    std::printf("\nerror of each pair (ms, sound onset - picture onset, in the clip's order)\n");
    for (const std::string& line : eachRun)
        std::printf("%s\n", line.c_str());

    const Stats peer = stats(pooled["ffplay"]);
    std::printf("\nall rounds (first picture on screen: ideal 40 ms)\n");
    std::printf("%-18s %6s %8s %8s %8s %14s %14s %12s\n", "player", "pairs", "p50 ms", "p95|e|", "max|e|",
                "p50 - ffplay's", "p95 - ffplay's", "p95 / ffplay");
    for (const Subject& subject : subjects) {
        const Stats s = stats(pooled[subject.name]);
        std::printf("%-18s %6d %+8.1f %8.1f %8.1f %+14.1f %+14.1f %12.2f\n", subject.name, s.count, s.p50, s.p95, s.max,
                    s.p50 - peer.p50, s.p95 - peer.p95, s.p95 / std::max(0.1, peer.p95));
    }
    std::printf("unpair: beeps without a flash within 400 ms / flashes without a beep (a dropped white picture shows\n"
                "here). first pic, flash on: ms on screen of the first picture and (median) of the later white ones.\n"
                "grab ms / grab max: median and longest interval between grabs; coarse: pairs left out because the\n"
                "flash's onset fell between grabs more than 12 ms apart. The grab (its read latency and\n"
                "%d/s period) and the sink's monitor path are the same for both players: the absolute figures hold\n"
                "their common constant, the differences to ffplay are the defensible figures.\n",
                kGrabRate);
    std::printf("load at end %s\n", loadAverage().c_str());
    std::remove(clip.c_str());
    return 0;
}

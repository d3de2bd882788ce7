// Receive loop throughput on loopback (paced sender, every packet must arrive) and the
// time from openUrl to the first assembled video frame against the GStreamer RTSP
// server, with ffprobe reaching the first video frame of the same stream in the same run for
// comparison (its start-up subtracted). Prints the ratio at the end, then the sync error of
// /generic and /latm played through the engine beside ffplay on the same URLs.
//
//   taskset -c 7 build/bench/net/bench_net --benchmark_repetitions=5
#include "player/net/CStreamSession.h"
#include "tests/platform/rtp/UdpTestPeer.h"
#include "tests/player/net/ChildProcess.h"
#include "tests/player/net/FrameSink.h"

#include "bench/common/Ratios.h"
#include "bench/common/SyncMeasure.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nettest::ChildProcess;
using nettest::FrameSink;

struct SessionDeleter {
    void operator()(CStreamSession* s) const { CStreamSession::destroyInstance(s); }
};
using SessionPtr = std::unique_ptr<CStreamSession, SessionDeleter>;

// Packets of 1000 payload bytes, four to a frame, sent at the rate given by the argument
// (packets per second); the loop must deliver every frame with no packet lost.
void BM_ReceiveLoopPacketRate(benchmark::State& state)
{
    const int rate = static_cast<int>(state.range(0));
    const int perIteration = rate / 10;   // 100 ms of traffic
    FrameSink sink;
    CStreamSession* raw = nullptr;
    CStreamSession::createInstance(&raw, FrameSink::onFrame, FrameSink::onAlloc, FrameSink::onData, &sink);
    SessionPtr session(raw);
    int port = nettest::freeEvenPortPair();
    std::string sdp = "buff://v=0\nc=IN IP4 127.0.0.1\nm=video " + std::to_string(port) +
                      " RTP/AVP 96\na=rtpmap:96 MP4V-ES/90000\n";
    CMediaNode* node = nullptr;
    if (port < 0 || session->openSdp(sdp.c_str(), 0) != 0 || session->getMediaList(&node) != 0 || !node ||
        session->addStream(node) != 0 || session->setup(nullptr) != 0 || session->play() != 0) {
        state.SkipWithError("could not set up the session");
        return;
    }
    nettest::UdpSender sender;
    const nettest::Bytes payload(1000, 0x5A);
    uint16_t seq = 0;
    uint32_t ts = 0;
    size_t expectedFrames = 0;
    int64_t packets = 0;
    bool complete = true;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < perIteration; ++i) {
            // Pace in steps of 1 ms.
            if (i % (rate / 1000 > 0 ? rate / 1000 : 1) == 0) {
                auto due = start + std::chrono::microseconds(int64_t(i) * 1000000 / rate);
                std::this_thread::sleep_until(due);
            }
            bool marker = (seq % 4) == 3;
            sender.send(nettest::rtpPacket(96, seq++, ts, 1, marker, payload), port);
            if (marker) {
                ts += 3600;
                ++expectedFrames;
            }
        }
        packets += perIteration;
        if (!nettest::waitFor([&] { return sink.count() >= expectedFrames; }, 2000))
            complete = false;
    }
    state.SetItemsProcessed(packets);
    state.counters["lost"] = static_cast<double>(node->getLostCount());
    state.counters["frames_missing"] = static_cast<double>(expectedFrames - std::min(expectedFrames, sink.count()));
    // A label, not an error: libbenchmark 1.7 crashes summing repetitions that all failed.
    if (!complete || node->getLostCount() != 0)
        state.SetLabel("packets were lost at this rate");
}
BENCHMARK(BM_ReceiveLoopPacketRate)->Arg(5000)->Arg(20000)->Arg(50000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime();

struct Server {
    fs::path dir;
    std::unique_ptr<ChildProcess> process;
    std::string port;
    bool ok = false;

    Server()
    {
        dir = fs::temp_directory_path() / ("bench-net-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        std::string clip = (dir / "clip.mp4").string();
        if (ChildProcess::run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                               "testsrc=size=352x288:rate=25", "-f", "lavfi", "-i",
                               "sine=frequency=440:sample_rate=44100", "-t", "20", "-c:v", "mpeg4", "-c:a", "aac",
                               "-shortest", clip}) != 0)
            return;
        process = std::make_unique<ChildProcess>(std::vector<std::string>{
            "/usr/bin/python3", std::string(ZU_SOURCE_DIR) + "/tests/player/net/rtsp_server.py", clip});
        port = process->readLine(20000);
        ok = !port.empty();
    }
    ~Server()
    {
        process.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string url() const { return "rtsp://127.0.0.1:" + port + "/generic"; }
};

Server& server()
{
    static Server s;
    return s;
}

void BM_OpenUrlToFirstVideoFrame(benchmark::State& state)
{
    if (!server().ok) {
        state.SkipWithError("the RTSP server did not start");
        return;
    }
    const std::string url = server().url();
    for (auto _ : state) {
        FrameSink sink;
        CStreamSession* raw = nullptr;
        CStreamSession::createInstance(&raw, FrameSink::onFrame, FrameSink::onAlloc, FrameSink::onData, &sink);
        SessionPtr session(raw);
        int base = nettest::freeEvenPortPair(2);
        if (session->openUrl(url.c_str(), static_cast<uint16_t>(base)) != 0) {
            state.SkipWithError("openUrl failed");
            return;
        }
        CMediaNode* n = nullptr;
        session->getMediaList(&n);
        for (; n; n = n->next)
            session->addStream(n);
        session->setAggregate(1);
        if (session->setup(nullptr) != 0 || session->play() != 0 ||
            !nettest::waitFor([&] { return sink.countOf(96) > 0; }, 10000)) {
            state.SkipWithError("no video frame arrived");
            return;
        }
        state.PauseTiming();
        session.reset();   // TEARDOWN is not part of the start-up time
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenUrlToFirstVideoFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// ffprobe over RTP/UDP from connecting to its first decoded video frame, less the same
// command on the local file the server streams: what remains is the connection and the
// wait for the first frame, without ffprobe's start-up and its own probing work. Both run in
// each iteration, so a change of load touches both.
std::vector<std::string> ffprobeFirstFrame(const std::string& input, bool rtsp)
{
    std::vector<std::string> args{"ffprobe", "-v", "error"};
    if (rtsp)
        args.insert(args.end(), {"-rtsp_transport", "udp"});
    args.insert(args.end(), {"-select_streams", "v:0", "-read_intervals", "%+#1", "-show_entries", "frame=pts",
                             "-of", "csv", input});
    return args;
}

void BM_FfprobeConnectToFirstVideoFrame(benchmark::State& state)
{
    if (!server().ok) {
        state.SkipWithError("the RTSP server did not start");
        return;
    }
    const auto network = ffprobeFirstFrame(server().url(), true);
    const auto local = ffprobeFirstFrame((server().dir / "clip.mp4").string(), false);
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const int rc = ChildProcess::run(network);
        const double withNetwork = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        start = std::chrono::steady_clock::now();
        const int rcLocal = ChildProcess::run(local);
        const double startUp = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (rc != 0 || rcLocal != 0) {
            state.SkipWithError("ffprobe failed");
            return;
        }
        state.SetIterationTime(std::max(0.0, withNetwork - startUp));
    }
}
BENCHMARK(BM_FfprobeConnectToFirstVideoFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The sync error of streams played through the engine (network source, GDI renderer, paced
// sound device), beside ffplay playing the same URL in the same run (xvfb, SDL dummy audio).
void measureSync()
{
    if (!server().ok) {
        std::printf("sync: the RTSP server did not start\n");
        return;
    }
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::printf("\nsync error of streams (true audio position at present minus picture position), ms\n");
    std::printf("%-8s %6s %8s %8s %8s   %6s %8s %8s %8s\n", "mount", "n", "p50", "p95|e|", "max|e|", "ffplay", "p50",
                "p95|e|", "max|e|");
    for (const char* mount : {"generic", "latm"}) {
        const std::string url = "rtsp://127.0.0.1:" + server().port + "/" + mount;
        int64_t silence = 0;
        const benchsync::Stats ours = benchsync::stats(benchsync::engineErrors(
            url,
            [&](CPlayerEngine& e) {
                e.setUdpPort(nettest::freeEvenPortPair(2));
                e.setBufferMs(1000);
                e.setTimeoutMs(1000);
                return e.openUrl(url.c_str());
            },
            &silence));
        const benchsync::Stats theirs = benchsync::stats(benchsync::ffplayErrors(url, {"-rtsp_transport", "udp", "-t", "15"}));
        std::printf("%-8s %6d %8.2f %8.2f %8.2f   %6d %8.2f %8.2f %8.2f\n", mount, ours.count, ours.p50, ours.p95,
                    ours.max, theirs.count, theirs.p50, theirs.p95, theirs.max);
        if (silence > 0)
            std::printf("%-8s the queue ran dry: %lld silent frames\n", mount, static_cast<long long>(silence));
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchutil::RatioReporter reporter;
    if (!benchutil::runBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\nConnection to first video frame, ffprobe's start-up subtracted:\n");
    reporter.ratio("openUrl to first frame / ffprobe to first frame", reporter.value("BM_OpenUrlToFirstVideoFrame"),
                   reporter.value("BM_FfprobeConnectToFirstVideoFrame"));
    measureSync();
    return 0;
}

// AVI writing frames per second (800 x 600, each compressor) and the whole conversion
// (writer + vencode) from the same 198 BMP frames, beside the ffmpeg CLI doing the same from
// the BMP files; peak memory of the writer for a short and a long list.
#include "album/export/cDIB.h"
#include "bench/common/Ratios.h"
#include "platform/avifile/AviFile.h"
#include "platform/system/Prompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <sys/resource.h>
#include <sys/wait.h>

namespace {

// Frames are numbered 1 to 198, written as f001.bmp to f198.bmp.
constexpr int kFrames = 198;

// Answers every message box with Ok and every input box with no answer, so cDIB never waits on a
// prompt.
struct QuietPrompter : sys::Prompter {
    int msgBox(const QString&, int, const QString&) override { return Ok; }
    std::optional<QString> inputBox(const QString&, const QString&, const QString&) override { return std::nullopt; }
};

// Chooses the fixed handler without asking and reports success. writeAvi checks this through
// AVISaveOptions returning 1.
struct Always : avi::CompressorDialog {
    avi::FOURCC handler;
    explicit Always(avi::FOURCC h) : handler(h) {}
    bool choose(avi::AVICOMPRESSOPTIONS& o, unsigned) override {
        o.fccHandler = handler;
        return true;
    }
};

// A function-local static is created on first use and shared by every benchmark and by the forked
// child.
QTemporaryDir& work() {
    static QTemporaryDir dir;
    return dir;
}
// Pads n to three digits, so frame(1) is "/f001.bmp" and frame(198) is "/f198.bmp". This matches
// the "%03d" pattern given to ffmpeg.
QString frame(int n) { return work().path() + QString("/f%1.bmp").arg(n, 3, 10, QChar('0')); }
std::string music() { return (work().path() + "/music.wav").toStdString(); }

// 198 different 800 x 600 frames, as the writer's cross-fades and stills would be.
void makeFrames() {
    // Frames are built once per process, although every benchmark and main call this function.
    static bool made = false;
    if (made)
        return;
    made = true;
    for (int n = 0; n < kFrames; ++n) {
        QImage img(800, 600, QImage::Format_RGB888);
        for (int y = 0; y < 600; ++y) {
            uchar* row = img.scanLine(y);
            for (int x = 0; x < 800; ++x) {
                // The uchar casts wrap modulo 256, which makes each frame differ. For example, x =
                // 300 in frame n = 0 gives a first byte of 44.
                row[3 * x] = uchar(x + n * 3);
                row[3 * x + 1] = uchar(y + n);
                row[3 * x + 2] = uchar((x ^ y) + n * 5);
            }
        }
        img.save(frame(n + 1), "BMP");
    }
    // A 20 s sine WAV is the audio input for the whole-conversion runs.
    benchutil::runCapturingStderr({"ffmpeg", "-y", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-t", "20",
                                   music()});
}

// The writer's calls over the frame files; false on any failure.
bool writeAvi(const QString& out, avi::FOURCC handler, int frames) {
    QuietPrompter prompter;
    cDIB dib(prompter);
    Always dialog(handler);
    // Every path reaches AVIFileExit below, because nothing returns early.
    avi::AVIFileInit();
    avi::PAVIFILE file = nullptr;
    avi::PAVISTREAM raw = nullptr, compressed = nullptr;
    // The first frame is loaded before the stream exists because its bitmap header becomes the
    // stream format below.
    bool ok = avi::AVIFileOpen(&file, out, avi::OF_WRITE | avi::OF_CREATE, nullptr) == 0 && dib.CreateFromFile(frame(1));
    avi::AVISTREAMINFO info;
    info.fccType = avi::mmioStringToFOURCC("vids", 0);
    info.dwScale = 1;
    // dwRate / dwScale = 12 / 1, which is 12 frames per second, the same as ffmpeg's -framerate
    // 12.
    info.dwRate = 12;
    info.rcFrame = {0, 0, 800, 600};
    avi::AVICOMPRESSOPTIONS options;
    avi::AVICOMPRESSOPTIONS* list[1] = {&options};
    // The steps run in order: create the stream, choose the compressor through the dialog, wrap it
    // in a compressed stream, then set the format. The && chain skips every later step after the
    // first failure.
    ok = ok && avi::AVIFileCreateStream(file, &raw, &info) == 0 && avi::AVISaveOptions(dialog, 3, 1, &raw, list) == 1 &&
         avi::AVIMakeCompressedStream(&compressed, raw, &options, nullptr) == 0 &&
         avi::AVIStreamSetFormat(compressed, 0, dib.PointerToBitmapInfo(), dib.SizeBitmapInfo()) == 0;
    // A count above 198 cycles through the files; n = 198 reuses frame(1). Every frame is written
    // as a key frame at position n.
    for (int n = 0; ok && n < frames; ++n)
        ok = dib.CreateFromFile(frame(n % kFrames + 1)) &&
             avi::AVIStreamWrite(compressed, n, 1, dib.PointerToBits(), dib.SizeImage(), avi::AVIIF_KEYFRAME, nullptr,
                                 nullptr) == 0;
    // Each release comes before "&& ok", so it runs even after a failure, while an earlier failure
    // still keeps ok false.
    if (raw) ok = avi::AVIStreamRelease(raw) == 0 && ok;
    if (compressed) ok = avi::AVIStreamRelease(compressed) == 0 && ok;
    if (file) ok = avi::AVIFileRelease(file) == 0 && ok;
    avi::AVIFileExit();
    return ok;
}

// Returns the user plus system CPU of terminated, waited-for children, with microseconds divided
// by 1e6.
double childrenCpu() {
    rusage r{};
    getrusage(RUSAGE_CHILDREN, &r);
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

struct Codec { const char* name; avi::FOURCC handler; const char* ffmpegCodec; };
// Indexed by the benchmark argument 0..2 and by main's loop over three codecs.
const Codec kCodecs[] = {{"full", avi::kFullFrames, "rawvideo"}, {"mjpeg", avi::kMotionJpeg, "mjpeg"},
                         {"mpeg4", avi::kMpeg4Part2, "mpeg4"}};

void BM_WriteAvi(benchmark::State& state) {
    makeFrames();
    const Codec& c = kCodecs[state.range(0)];
    const QString out = work().path() + "/ours.avi";
    for (auto _ : state) {
        const double start = benchutil::threadCpuSeconds();
        if (!writeAvi(out, c.handler, kFrames)) {
            state.SkipWithError("writing failed");
            return;
        }
        state.SetIterationTime(benchutil::threadCpuSeconds() - start);
    }
    // Reports 198 frames per iteration as a rate over the measured time, which the library turns
    // into frames per second.
    state.counters["fps"] = benchmark::Counter(kFrames, benchmark::Counter::kIsIterationInvariantRate);
}
// The argument name makes the runs "BM_WriteAvi/codec:0" to "/codec:2", which are the names main
// looks up.
BENCHMARK(BM_WriteAvi)->DenseRange(0, 2)->ArgName("codec")->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_FfmpegAvi(benchmark::State& state) {
    makeFrames();
    const Codec& c = kCodecs[state.range(0)];
    const std::string pattern = (work().path() + "/f%03d.bmp").toStdString();
    for (auto _ : state) {
        std::vector<std::string> args = {"-y", "-threads", "1", "-framerate", "12", "-i", pattern, "-c:v", c.ffmpegCodec};
        // The raw codec is given bgr24 explicitly, the only codec with a pixel format set here.
        if (std::string(c.ffmpegCodec) == "rawvideo")
            args.insert(args.end(), {"-pix_fmt", "bgr24"});
        args.push_back((work().path() + "/theirs.avi").toStdString());
        const auto s = benchutil::ffmpegTranscodeSeconds(args);
        if (!s) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        state.SetIterationTime(*s);
    }
    state.counters["fps"] = benchmark::Counter(kFrames, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FfmpegAvi)->DenseRange(0, 2)->ArgName("codec")->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

// Writer (full frames) + vencode to MP4 and 3GP, CPU time of this process and its children;
// ffmpeg from the BMP files straight to the same two files, timed the same way.
void BM_WholeConversion(benchmark::State& state) {
    makeFrames();
    // Argument 0 runs the writer and vencode, and argument 1 runs ffmpeg. main reads these as
    // "ffmpeg:0" and "ffmpeg:1".
    const bool ours = state.range(0) == 0;
    const std::string dir = work().path().toStdString();
    const std::string vencode = std::string(ZU_APP_DIR) + "/vencode";
    for (auto _ : state) {
        // Outputs from the last iteration are removed. std::remove on a missing file fails
        // harmlessly.
        for (const char* f : {"/z.mp4", "/z.3GP", "/z.avi"})
            std::remove((dir + f).c_str());
        // The start point adds the children's CPU spent so far. The difference at the end covers
        // this thread plus the children reaped in between.
        const double start = benchutil::threadCpuSeconds() + childrenCpu();
        bool ok = true;
        if (ours) {
            // The writer produces a full-frame AVI. vencode then muxes the WAV into an 800 x 600
            // MP4 and converts the AVI into a 352 x 288, 10 fps 3GP.
            ok = writeAvi(QString::fromStdString(dir + "/z.avi"), avi::kFullFrames, kFrames) &&
                 benchutil::runCapturingStderr({vencode, "-i", music(), "-i", dir + "/z.avi", "-ab", "64000", "-ar", "16000",
                                                "-ac", "1", "-b", "3700000", "-sc_threshold", "1000000000", "-s", "800*600",
                                                dir + "/z.mp4"}) &&
                 benchutil::runCapturingStderr({vencode, "-i", dir + "/z.avi", "-y", "-s", "352*288", "-r", "10", dir + "/z.3GP"});
        } else {
            // ffmpeg reads the BMPs directly, with the same video bitrate and audio settings. The
            // 3GP uses h263 and drops the audio.
            const std::string pattern = dir + "/f%03d.bmp";
            ok = benchutil::runCapturingStderr({"ffmpeg", "-y", "-framerate", "12", "-i", pattern, "-i", music(), "-map", "0:v",
                                                "-map", "1:a", "-c:v", "mpeg4", "-b:v", "3700000", "-c:a", "aac", "-b:a", "64000",
                                                "-ar", "16000", "-ac", "1", "-shortest", dir + "/z.mp4"}) &&
                 benchutil::runCapturingStderr({"ffmpeg", "-y", "-framerate", "12", "-i", pattern, "-c:v", "h263", "-s",
                                                "352x288", "-r", "10", "-an", dir + "/z.3GP"});
        }
        if (!ok) {
            state.SkipWithError("conversion failed");
            return;
        }
        state.SetIterationTime(benchutil::threadCpuSeconds() + childrenCpu() - start);
    }
    state.counters["fps"] = benchmark::Counter(kFrames, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_WholeConversion)->Arg(0)->Arg(1)->ArgName("ffmpeg")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Peak resident memory (KB) of a child process that writes `frames` full frames.
long peakKb(int frames) {
    // The write happens in a forked child, so ru_maxrss reflects only that child's peak, not this
    // process's earlier benchmarks. _exit skips static destructors, so the child cannot delete the
    // shared work directory.
    const pid_t pid = fork();
    if (pid == 0)
        _exit(writeAvi(work().path() + "/rss.avi", avi::kMpeg4Part2, frames) ? 0 : 1);
    int status = 0;
    rusage r{};
    wait4(pid, &status, 0, &r);
    // Returns -1 if the child was killed or reported failure. On Linux, ru_maxrss is in kilobytes.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? r.ru_maxrss : -1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchutil::RatioReporter reporter;
    if (!benchutil::runBenchmarks(argc, argv, reporter))
        return 1;
    for (int c = 0; c < 3; ++c) {
        const std::string arg = "/codec:" + std::to_string(c);
        reporter.ratio(std::string("AVI writing time, ours / ffmpeg, ") + kCodecs[c].name,
                       reporter.value("BM_WriteAvi" + arg), reporter.value("BM_FfmpegAvi" + arg));
    }
    reporter.ratio("whole conversion time, ours / ffmpeg straight from the BMPs",
                   reporter.value("BM_WholeConversion/ffmpeg:0"), reporter.value("BM_WholeConversion/ffmpeg:1"));
    // This ensures the frames exist even when a filter ran none of the benchmarks.
    makeFrames();
    // At 66 frames per item, 3 items are 198 frames and 30 items are 1980 frames.
    const long shortList = peakKb(66 * 3), longList = peakKb(66 * 30);
    // The ratio prints as 0 when the short run failed (-1) or measured nothing.
    std::printf("writer peak RSS: 3 items %ld KB, 30 items %ld KB (ratio %.2f)\n", shortList, longList,
                shortList > 0 ? double(longList) / shortList : 0.0);
    return 0;
}

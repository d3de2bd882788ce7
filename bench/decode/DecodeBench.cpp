// Per-picture cost of the video decoder (decode, post-filter, conversion to the output format)
// against the ffmpeg CLI decoding the same clips single-threaded, in the same run; prints the
// ratios at the end.
//
//   taskset -c 7 build/bench/decode/bench_decode --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/boxexa/CMp4File.h"
#include "platform/videxa/Mpeg4CodecIf.h"
#include "tests/fixtures/media/MediaFixtures.h"
#include "bench/common/Ratios.h"

namespace {

// One clip held in memory: the samples of track 1 in order with their times, the decoder's
// configuration and the picture size. The samples are read once here so that each BM_Videxa
// iteration times decoding only; an empty sample list means the file did not open.
struct Clip {
    std::vector<std::vector<uint8_t>> samples;
    std::vector<uint64_t> times;
    std::vector<uint8_t> config;
    int width = 0, height = 0;
};

// For example width 176 gives the fixture bench_176.mp4; the CLI benchmark opens the same file.
std::string clipPath(int width) { return fixtures::media("bench_" + std::to_string(width) + ".mp4"); }

Clip load(int width) {
    Clip clip;
    CMp4File* file = nullptr;
    CMp4File::createInstance(&file);
    // A failed open returns the empty clip, which BM_Videxa reports as a missing clip.
    if (file->open(clipPath(width).c_str(), 0, 0) != 0)
        return clip;
    CMp4Track* track = nullptr;
    file->getTrack(1, &track);
    int16_t w = 0, h = 0;
    track->getPictureSize(&w, &h);
    clip.width = w;
    clip.height = h;
    uint32_t length = 0, got = 0, count = 0;
    track->getConfigLength(1, &length);
    clip.config.resize(length);
    track->getConfig(1, length, &got, clip.config.data());
    track->getSampleCount(&count);
    // The loop asks for samples 1 through count inclusive and keeps each sample's time at the same
    // index in times.
    for (uint32_t n = 1; n <= count; ++n) {
        uint32_t size = 0;
        uint64_t t = 0;
        track->getSampleSize(n, &size);
        track->getSampleTime(n, &t);
        std::vector<uint8_t> s(size);
        track->readSample(n, size, &got, s.data());
        clip.samples.push_back(std::move(s));
        clip.times.push_back(t);
    }
    file->releaseTrack(track);
    CMp4File::destroyInstance(&file);
    return clip;
}

// The static array loads all three clips on the first call from either benchmark. Any width other
// than 176 or 352 maps to the 640 clip.
const Clip& clip(int width) {
    static Clip clips[3] = {load(176), load(352), load(640)};
    return clips[width == 176 ? 0 : width == 352 ? 1 : 2];
}

// The format argument maps the same way in all three functions: 5 is 150, yuyv422 and YUY2; 10 is
// 144, bgr24 and BGR24; any other value, 11 or 0, is 145, bgra and RGB32. Keep them in step so
// both sides give the same output format.
int codeFor(int format) { return format == 5 ? 150 : format == 10 ? 144 : 145; }
const char* pixFmtFor(int format) { return format == 5 ? "yuyv422" : format == 10 ? "bgr24" : "bgra"; }

const char* formatName(int format) { return format == 5 ? "YUY2" : format == 10 ? "BGR24" : "RGB32"; }

// Args: picture width, output format, post-filter mode. Each iteration opens a decoder and
// decodes the whole clip (its samples read once, before), as the CLI does below.
void BM_Videxa(benchmark::State& state) {
    const Clip& c = clip(static_cast<int>(state.range(0)));
    if (c.samples.empty()) {
        state.SkipWithError("benchmark clip missing");
        return;
    }
    int64_t pictures = 0;
    // Creating and destroying the codec and its pins happens inside each iteration, so that set-up
    // is timed along with the decoding.
    for (auto _ : state) {
        Mpeg4CodecIf* codec = Mpeg4CodecIf::createInstance(0);
        CInStrmPin* in = CInStrmPin::createInstance(1024);
        COutStrmPin* out = COutStrmPin::createInstance(1024);
        Mpeg4DecoderControl* ctl = codec->getControl(2, 0);
        ctl->setPostFilter(static_cast<PostfilterMode>(state.range(2)));
        ctl->setOutputCode(codeFor(static_cast<int>(state.range(1))), 0);
        ctl->connectInput(in, 0);
        ctl->connectOutput(out, 0);
        ctl->setPictureSize(c.width, c.height);
        CBufferElem* cfg = nullptr;
        // The configuration is copied into a buffer element and handed over before init.
        CIOStrmPin::allocateBufferElem(&cfg, static_cast<int>(c.config.size()));
        std::copy(c.config.begin(), c.config.end(), cfg->data());
        ctl->setConfig(cfg, 0);
        ctl->init();
        for (size_t i = 0; i < c.samples.size(); ++i) {
            CBufferElem* e = nullptr;
            CIOStrmPin::allocateBufferElem(&e, static_cast<int>(c.samples[i].size()));
            std::copy(c.samples[i].begin(), c.samples[i].end(), e->data());
            // Each sample goes in with its timestamp, and decode runs once per sample with the
            // flag set to 1.
            e->desc().setTimestamp(c.times[i]);
            in->put(e);
            int flag = 1;
            codec->decode(&flag);
            CBufferElem* picture = nullptr;
            // Every picture that is ready after this sample is drained; take leaves picture null
            // when none is left. Each buffer is given back, and pictures counts across all
            // iterations.
            for (out->take(&picture); picture; out->take(&picture)) {
                benchmark::DoNotOptimize(picture->data());
                out->giveBack(picture);
                ++pictures;
            }
        }
        Mpeg4CodecIf::destroyInstance(&codec);
        CInStrmPin::destroyInstance(&in);
        COutStrmPin::destroyInstance(&out);
    }
    // kAvgIterations divides by the iteration count. For example, 3 iterations of 250 pictures
    // give 750, reported as 250 per decode of the clip.
    state.counters["pictures"] = benchmark::Counter(static_cast<double>(pictures), benchmark::Counter::kAvgIterations);
}

// The CLI on the same clip, the same post-filter and output format, single-threaded, timed by
// ffmpeg itself (-benchmark: from opening the decoder to the last picture, without the
// process's start-up of 340-390 ms). Ours gets its samples from memory, so each iteration
// also times the CLI only reading the clip and passing its packets on (stream copy), and
// subtracts that. Format 0: plain decode.
void BM_FfmpegCli(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int format = static_cast<int>(state.range(1));
    std::string filter;
    // A nonzero post-filter mode turns on all three pp filters. Mode 3 with format 10 builds
    // "pp=hb|a/vb|a/dr|a,format=bgr24"; mode 0 with format 0 adds no -vf at all.
    if (state.range(2))
        filter = "pp=hb|a/vb|a/dr|a";
    if (format) {
        if (!filter.empty())
            filter += ",";
        filter += std::string("format=") + pixFmtFor(format);
    }
    std::vector<std::string> args{"-threads", "1", "-filter_threads", "1", "-export_side_data", "venc_params",
                                  "-i", clipPath(width)};
    if (!filter.empty())
        args.insert(args.end(), {"-vf", filter});
    args.insert(args.end(), {"-sws_flags", "bilinear+bitexact+accurate_rnd", "-f", "null", "-"});
    // A stream copy to the null muxer costs only reading and passing packets on, which is the part
    // ours skips by decoding from memory.
    const std::vector<std::string> readOnly{"-threads", "1", "-i", clipPath(width), "-c:v", "copy", "-f", "null", "-"};
    for (auto _ : state) {
        const auto decode = benchutil::ffmpegTranscodeSeconds(args);
        const auto read = benchutil::ffmpegTranscodeSeconds(readOnly);
        if (!decode || !read) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        // Manual time is decode minus read, clamped at zero. For example, 0.42 s less 0.05 s gives
        // 0.37 s.
        state.SetIterationTime(std::max(0.0, *decode - *read));
    }
    // Reading the clip here loads the static clips if BM_Videxa has not run.
    state.counters["pictures"] = static_cast<double>(clip(width).samples.size());
}

// Each width gets 3 formats times 2 filter modes. plainCli adds the plain-decode row (0, 0), so
// the CLI has 21 cases and ours 18.
void sizesAndFormats(benchmark::internal::Benchmark* b, bool plainCli) {
    for (int width : {176, 352, 640}) {
        if (plainCli)
            b->Args({width, 0, 0});
        for (int format : {5, 10, 11})
            for (int filter : {0, 3})
                b->Args({width, format, filter});
    }
}

BENCHMARK(BM_Videxa)->Apply([](benchmark::internal::Benchmark* b) { sizesAndFormats(b, false); })
    ->ArgNames({"width", "format", "postfilter"})->UseRealTime()->Unit(benchmark::kMillisecond);
// The iterations are fixed at 3 because each one starts two ffmpeg processes; the manual time is
// ffmpeg's own CPU time.
BENCHMARK(BM_FfmpegCli)->Apply([](benchmark::internal::Benchmark* b) { sizesAndFormats(b, true); })
    ->ArgNames({"width", "format", "postfilter"})->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchutil::RatioReporter reporter;
    if (!benchutil::runBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\nThe same clip in CPU time, ours against the ffmpeg CLI timed inside its process, its reading"
                " subtracted (decode, post-filter, conversion):\n");
    // These names match ArgNames, as in "BM_Videxa/width:176/format:5/postfilter:0". Ours is
    // compared by its process CPU time, and the format-0 CLI rows are not printed.
    for (int width : {176, 352, 640})
        for (int format : {5, 10, 11})
            for (int filter : {0, 3}) {
                const std::string args = "/width:" + std::to_string(width) + "/format:" + std::to_string(format) +
                                         "/postfilter:" + std::to_string(filter);
                reporter.ratio("decode " + std::to_string(width) + " " + formatName(format) +
                                   (filter ? " post-filtered" : "") + ": ours / ffmpeg",
                               reporter.cpu("BM_Videxa" + args), reporter.value("BM_FfmpegCli" + args));
            }
    return 0;
}

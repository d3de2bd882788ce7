// bm2jpg beside Debian's cjpeg (libjpeg-turbo-progs) on the same 800 x 600 24-bit BMPs at the
// same quality, one process per picture on both sides, as zu starts the tool. Both programs
// start in about the same time, so whole runs are compared; the time is the CPU time of the
// children (user and system), which a shared machine disturbs less than wall time.
#include "bench/common/Ratios.h"

#include <QImage>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kPictures = 8;
std::string gFolder;
std::string gTool;

double childrenCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Photos stand in well for the album's standard pictures: smooth areas, edges and noise.
void writePictures() {
    for (int i = 0; i < kPictures; ++i) {
        QImage img(800, 600, QImage::Format_RGB888);
        uint32_t seed = 12345u + static_cast<uint32_t>(i);
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const int noise = static_cast<int>(seed >> 28);
                img.setPixel(x, y, qRgb((x / 3 + i * 20 + noise) & 255, (y / 2 + ((x / 40 + y / 40) % 2) * 60 + noise) & 255,
                                        ((x * y) / 900 + noise) & 255));
            }
        img.save(QString::fromStdString(gFolder + "/p" + std::to_string(i) + ".bmp"), "BMP");
    }
}

void convertAll(benchmark::State& state, bool ours) {
    for (auto _ : state) {
        const double before = childrenCpuSeconds();
        for (int i = 0; i < kPictures; ++i) {
            const std::string in = gFolder + "/p" + std::to_string(i) + ".bmp";
            const std::string out = gFolder + (ours ? "/ours" : "/ref") + std::to_string(i) + ".jpg";
            const auto ok = ours ? benchutil::runCapturingStderr({gTool, in, out})
                                 : benchutil::runCapturingStderr({"cjpeg", "-quality", "90", "-outfile", out, in});
            if (!ok) {
                state.SkipWithError(ours ? "bm2jpg failed" : "cjpeg failed");
                return;
            }
        }
        state.SetIterationTime(childrenCpuSeconds() - before);
    }
    state.counters["pictures"] = kPictures;
}

void BM_Bm2jpg(benchmark::State& state) { convertAll(state, true); }
void BM_Cjpeg(benchmark::State& state) { convertAll(state, false); }
BENCHMARK(BM_Bm2jpg)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_Cjpeg)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir tmp;
    gFolder = tmp.path().toStdString();
    gTool = ZU_APP_DIR "/bm2jpg";
    writePictures();
    benchutil::RatioReporter reporter;
    if (!benchutil::runBenchmarks(argc, argv, reporter))
        return 1;
    reporter.ratio("bm2jpg / cjpeg (CPU time, 8 pictures)", reporter.value("BM_Bm2jpg"), reporter.value("BM_Cjpeg"));
    return 0;
}

// Replays a fuzz target's corpus as an ordinary program: every regular file under the folder
// goes through LLVMFuzzerTestOneInput once. An empty or missing folder fails, so a corpus that
// went missing never passes as a clean run. LLVMFuzzerInitialize is not called: what a target
// sets up there is for fuzzing speed only (kept decoder contexts), and a replayed input must
// give the same result alone as after the others.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// Runs one input; its time in ms.
double runTimed(const std::vector<uint8_t>& input)
{
    const auto start = std::chrono::steady_clock::now();
    LLVMFuzzerTestOneInput(input.empty() ? nullptr : input.data(), input.size());
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR_OR_FILE...\n", argv[0]);
        return 2;
    }
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        std::error_code ec;
        fs::path p(argv[i]);
        if (fs::is_regular_file(p, ec)) {
            files.push_back(p);
            continue;
        }
        for (fs::recursive_directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file())
                files.push_back(it->path());
        if (ec) {
            std::fprintf(stderr, "cannot read %s: %s\n", argv[i], ec.message().c_str());
            return 2;
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "no inputs found\n");
        return 2;
    }
    std::sort(files.begin(), files.end());
    // FUZZ_REPLAY_TIMES=1 prints each input's time, to find the slow ones.
    const char* times = std::getenv("FUZZ_REPLAY_TIMES");
    const bool printTimes = times && *times && *times != '0';
    for (const fs::path& f : files) {
        std::ifstream in(f, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot open %s\n", f.c_str());
            return 2;
        }
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A heap copy of exactly the input's size, as libFuzzer gives it: a read past the end
        // is then caught by AddressSanitizer.
        std::vector<uint8_t> exact(bytes.begin(), bytes.end());
        const double ms = runTimed(exact);
        if (printTimes)
            std::fprintf(stderr, "%8.2f ms %s\n", ms, f.c_str());
    }
    std::printf("replayed %zu inputs\n", files.size());
    return 0;
}

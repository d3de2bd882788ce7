// A decoding fuzz target (mp4 or netsource, linked in) as its corpus replay runs it: every input
// opens its decoders afresh and gives every context back before the next, so an input gives the
// same result alone as after others. Only libFuzzer's set-up hook makes the target keep them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/KeptDecoderContexts.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

// Opens and frees every context as the default supply does, counting them and the different
// settings asked for. The network source's threads may give contexts back; mutex_ guards kinds_.
class CountingSupply : public DecoderContextSupply {
public:
    AVCodecContext* open(const DecoderSettings& settings) override
    {
        AVCodecContext* ctx = DecoderContextSupply::open(settings);
        if (ctx) {
            ++opened;
            ++held;
            std::lock_guard<std::mutex> lock(mutex_);
            if (std::find(kinds_.begin(), kinds_.end(), settings) == kinds_.end())
                kinds_.push_back(settings);
        }
        return ctx;
    }
    void close(AVCodecContext** ctx) override
    {
        if (ctx && *ctx)
            --held;
        DecoderContextSupply::close(ctx);
    }
    // Different settings opened since the last call: the contexts a keeping supply would hold
    // afterwards (a decoder that restarts asks for the same settings again).
    size_t takeKinds()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const size_t n = kinds_.size();
        kinds_.clear();
        return n;
    }
    std::atomic<int> opened{0};
    std::atomic<int> held{0};   // taken and not given back

private:
    std::mutex mutex_;
    std::vector<DecoderSettings> kinds_;
};

// The inputs named by ZU_REPLAY_INPUTS ('|' between them); a folder gives its first three files
// in name order, as the replay takes them.
std::vector<fs::path> inputs()
{
    std::vector<fs::path> all;
    std::stringstream list(ZU_REPLAY_INPUTS);
    for (std::string item; std::getline(list, item, '|');) {
        if (!fs::is_directory(item)) {
            all.emplace_back(item);
            continue;
        }
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(item))
            if (e.is_regular_file())
                files.push_back(e.path());
        std::sort(files.begin(), files.end());
        files.resize(std::min<size_t>(files.size(), 3));
        all.insert(all.end(), files.begin(), files.end());
    }
    return all;
}

std::vector<uint8_t> bytesOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// ZU_REPLAY_SUITE names the target linked in (ReplayedMp4Target, ReplayedNetsourceTarget).
TEST(ZU_REPLAY_SUITE, OpensFreshDecodersForEveryInputUnlessFuzzing)
{
    const std::vector<fs::path> files = inputs();
    ASSERT_GE(files.size(), 3u);
    std::vector<std::vector<uint8_t>> data;
    for (const fs::path& f : files) {
        data.push_back(bytesOf(f));
        ASSERT_FALSE(data.back().empty()) << f;
    }

    // Replayed: each input, and the first again after the others. A one-byte input comes first:
    // a target's set-up for the process (netsource opens whole sources once) runs with it.
    CountingSupply counting;
    DecoderContextSupply::install(&counting);
    const uint8_t one = 0;
    LLVMFuzzerTestOneInput(&one, 1);
    EXPECT_EQ(counting.held, 0);
    std::vector<size_t> order(data.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    order.push_back(0);
    // Which decoders an input gets is the target's choice (the mp4 target picks the output format
    // by the input's size, and one format has no video decoder): the input decides, not its place.
    counting.takeKinds();
    std::vector<int> opens;
    std::vector<size_t> kinds(data.size(), 0);
    for (size_t i : order) {
        SCOPED_TRACE(files[i].filename().string());
        const int before = counting.opened;
        LLVMFuzzerTestOneInput(data[i].data(), data[i].size());
        EXPECT_EQ(&DecoderContextSupply::current(), &counting) << "the target put in a supply of its own";
        EXPECT_EQ(counting.held, 0) << "a context outlived its input";
        opens.push_back(counting.opened - before);
        const size_t k = counting.takeKinds();
        EXPECT_GE(k, 1u) << "the input's decoders";
        EXPECT_GE(opens.back(), static_cast<int>(k));
        if (kinds[i] == 0)
            kinds[i] = k;
        else
            EXPECT_EQ(k, kinds[i]) << "the same input asked for other decoders the second time";
    }
    // The first input opened as many contexts after the others as on its own.
    EXPECT_EQ(opens.back(), opens.front());
    DecoderContextSupply::install(nullptr);
    // Fuzzing is checked on an input with a video and a sound decoder.
    const auto both = std::find_if(kinds.begin(), kinds.end(), [](size_t k) { return k >= 2; });
    ASSERT_NE(both, kinds.end()) << "no input opened two decoders";
    const size_t pick = static_cast<size_t>(both - kinds.begin());
    SCOPED_TRACE(files[pick].filename().string());

    // Fuzzing: libFuzzer's set-up hook installs the kept contexts, and an input leaves its
    // contexts there for the next one.
    ASSERT_EQ(LLVMFuzzerInitialize(nullptr, nullptr), 0);
    auto* kept = dynamic_cast<fuzz::KeptDecoderContexts*>(&DecoderContextSupply::current());
    ASSERT_NE(kept, nullptr);
    const size_t keptBefore = kept->keptCount();
    LLVMFuzzerTestOneInput(data[pick].data(), data[pick].size());
    EXPECT_GE(kept->keptCount(), keptBefore + kinds[pick]);
}

} // namespace

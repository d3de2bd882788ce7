// Cost of the audio callback per device buffer and how long the queue lock is held.
#include "player/media/CAudioOut.h"
#include "player/media/CSpinLock.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// A device that never calls back: the benchmark drives the callback itself.
class SilentStream : public CAudioStreamIf {
public:
    int initialize() override { return paNoError; }
    void terminate() override {}
    bool getDefaultOutputInfo(DeviceInfo& info) override
    {
        info.maxOutputChannels = 2;
        info.rates = {44100.0};
        return true;
    }
    int openStream(double, int, PaSampleFormat, unsigned long, double, PaStreamCallback*,
                   void*) override
    {
        return paNoError;
    }
    int startStream() override { return paNoError; }
    int isStreamActive() override { return 1; }
    int abortStream() override { return paNoError; }
    int closeStream() override { return paNoError; }
    double outputLatency() override { return 0.05; }
};

constexpr unsigned long kFrames = 735;   // 50 ms over three buffers at 44100 Hz
constexpr int kBytes = kFrames * 4;      // 16-bit stereo

void topUp(CAudioOut& out, int blockBytes)
{
    while (out.getQueuedBytes() < 64 * kBytes) {
        auto* b = new CAudioBuffer(blockBytes);
        for (int i = 0; i < blockBytes; ++i)
            b->data[i] = static_cast<unsigned char>(i);
        out.queue(b);
    }
}

// One device buffer from queued blocks of the given size (blocks are freed on the way).
void BM_CallbackPerBuffer(benchmark::State& state)
{
    const int blockBytes = static_cast<int>(state.range(0));
    CAudioOut out(std::make_unique<SilentStream>());
    out.open(44100, 2, 16, 50);
    std::vector<unsigned char> buffer(kBytes);
    for (auto _ : state) {
        if (out.getQueuedBytes() < kBytes) {
            state.PauseTiming();
            topUp(out, blockBytes);
            state.ResumeTiming();
        }
        CAudioOut::streamCallback(nullptr, buffer.data(), kFrames, nullptr, 0, &out);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_CallbackPerBuffer)->Arg(kBytes)->Arg(1764)->Arg(8192);

// A dry queue: the buffer is silence.
void BM_CallbackDry(benchmark::State& state)
{
    CAudioOut out(std::make_unique<SilentStream>());
    out.open(44100, 2, 16, 50);
    std::vector<unsigned char> buffer(kBytes);
    for (auto _ : state) {
        CAudioOut::streamCallback(nullptr, buffer.data(), kFrames, nullptr, 0, &out);
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(BM_CallbackDry);

// The shortest hold: take and release a free lock.
void BM_SpinLockFree(benchmark::State& state)
{
    CSpinLock lock;
    for (auto _ : state) {
        lock.lock();
        lock.unlock();
    }
}
BENCHMARK(BM_SpinLockFree);

// The engine's holds: one block linked into the queue, then the flush that unlinks it,
// against the bare allocation of a block. The difference is what the lock and the links cost.
void BM_BlockAllocation(benchmark::State& state)
{
    for (auto _ : state) {
        auto* b = new CAudioBuffer(kBytes);
        benchmark::DoNotOptimize(b);
        delete b;
    }
}
BENCHMARK(BM_BlockAllocation);

void BM_QueueAndFlush(benchmark::State& state)
{
    CAudioOut out(std::make_unique<SilentStream>());
    out.open(44100, 2, 16, 50);
    for (auto _ : state) {
        out.queue(new CAudioBuffer(kBytes));
        out.flush();
    }
}
BENCHMARK(BM_QueueAndFlush);

// The callback while an engine thread keeps the queue full and reads the clock: time per
// buffer, and how many buffers found the lock busy (audio queued, nothing played).
void BM_CallbackWithEngineThread(benchmark::State& state)
{
    CAudioOut out(std::make_unique<SilentStream>());
    out.open(44100, 2, 16, 50);
    std::atomic<bool> stop{false};
    std::thread engine([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            if (out.getQueuedBytes() < 64 * kBytes) {
                // Chains of blocks, as a source delivers them, keep ahead of the callback.
                CAudioBuffer* chain = nullptr;
                for (int i = 0; i < 16; ++i) {
                    auto* b = new CAudioBuffer(kBytes);
                    b->next = chain;
                    chain = b;
                }
                out.queue(chain);
            }
            benchmark::DoNotOptimize(out.getPositionMs());
        }
    });
    while (out.getQueuedBytes() < 64 * kBytes)
        std::this_thread::yield();
    std::vector<unsigned char> buffer(kBytes);
    int64_t busy = 0, waits = 0;
    for (auto _ : state) {
        if (out.getQueuedBytes() < kBytes) {
            // The device must not outrun the engine here, or it only measures silence.
            state.PauseTiming();
            ++waits;
            while (out.getQueuedBytes() < 8 * kBytes)
                std::this_thread::yield();
            state.ResumeTiming();
        }
        const int64_t before = out.getPlayedFrames();
        CAudioOut::streamCallback(nullptr, buffer.data(), kFrames, nullptr, 0, &out);
        if (out.getPlayedFrames() == before)
            ++busy;
    }
    stop.store(true);
    engine.join();
    state.counters["busy_buffers"] = static_cast<double>(busy);
    state.counters["engine_waits"] = static_cast<double>(waits);
}
BENCHMARK(BM_CallbackWithEngineThread)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

#pragma once
// The sync error of the engine, shared by the benchmark programs: a medium played in real time
// through the engine with the GDI renderer on a windowless canvas and a sound device paced by the
// monotonic clock that keeps its own record of the frames it took (a buffer taken at time c is
// heard from c plus the output latency it reports on). The error of a picture is the true audio
// position when it is presented minus the picture's position. ffplay's printed A-V difference
// is the comparison.
#include "player/engine/CPlayerEngine.h"
#include "player/media/CAudioOut.h"
#include "player/render/CVideoRenderer.h"
#include "player/ui/CCanvas.h"

#include "bench/common/Ratios.h"
#include "tests/player/engine/PacedAudioStream.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace benchsync {

// Passes everything to the real renderer and notes when each picture is presented.
class PresentProbe : public CVideoRenderer {
public:
    PresentProbe(CVideoRenderer* inner, std::function<void()> onPresent)
        : inner_(inner), onPresent_(std::move(onPresent))
    {
    }
    ~PresentProbe() override { deleteRenderer(inner_); }
    bool release() override { return inner_->release(); }
    bool setSourceRect(const CRect& r) override { return inner_->setSourceRect(r); }
    bool setDestRect(const CRect& r) override { return inner_->setDestRect(r); }
    bool lock(unsigned char*& b, int& s, int& p) override { return inner_->lock(b, s, p); }
    bool unlock() override { return inner_->unlock(); }
    bool clear() override { return inner_->clear(); }
    bool present() override
    {
        const bool ok = inner_->present();
        if (ok)
            onPresent_();
        return ok;
    }

private:
    CVideoRenderer* inner_;
    std::function<void()> onPresent_;
};

struct Stats {
    int count = 0;
    double p50 = 0, p95 = 0, max = 0;   // p50 signed; p95 and max of the magnitude
};

inline Stats stats(std::vector<double> errors)
{
    Stats s;
    s.count = static_cast<int>(errors.size());
    if (errors.empty())
        return s;
    std::vector<double> signedSorted = errors;
    std::sort(signedSorted.begin(), signedSorted.end());
    s.p50 = signedSorted[signedSorted.size() / 2];
    for (double& e : errors)
        e = std::fabs(e);
    std::sort(errors.begin(), errors.end());
    s.p95 = errors[std::min(errors.size() - 1, static_cast<size_t>(std::ceil(errors.size() * 0.95)) - 1)];
    s.max = errors.back();
    return s;
}

// The engine plays what open opens in real time; the errors of its presented pictures in ms.
inline std::vector<double> engineErrors(const std::string& what, const std::function<bool(CPlayerEngine&)>& open,
                                        int64_t* silenceFrames)
{
    auto record = std::make_shared<std::vector<enginetest::PacedAudioStream::Take>>();
    record->reserve(100000);
    struct Present {
        int64_t timeNs;
        int positionMs;
    };
    std::vector<Present> presents;
    presents.reserve(10000);
    bool recording = false;
    CPlayerEngine* enginePtr = nullptr;

    CPlayerEngine::Services services;
    services.audioStreams = [record] { return std::make_unique<enginetest::PacedAudioStream>(record); };
    services.renderers = [&](CCanvas* w, int x, int y, int wd, int ht, int type, int format) -> CVideoRenderer* {
        CVideoRenderer* inner = CVideoRenderer::createInstance(w, x, y, wd, ht, type, format);
        if (!inner)
            return nullptr;
        return new PresentProbe(inner, [&] {
            if (recording)
                presents.push_back(Present{enginetest::steadyNowNs(), enginePtr->getVideoPosition()});
        });
    };
    CCanvas canvas(nullptr);
    canvas.setClientSize(704, 576);
    CPlayerEngine engine(std::move(services));
    enginePtr = &engine;
    engine.setDirectX(0);
    engine.setWindow(&canvas, 0, 0, 704, 576);
    if (!open(engine) || !engine.getAudioOut()) {
        std::fprintf(stderr, "engine: cannot play %s with sound\n", what.c_str());
        return {};
    }
    const double rate = engine.getSource()->deviceRate;
    const int duration = engine.getSource()->duration;
    recording = true;
    engine.play();
    // Silence given while the file still had sound: the queue ran dry.
    int64_t dry = 0;
    while (engine.tick()) {
        if (engine.getCurrentPosition() < duration - 300)
            dry = std::max(dry, engine.getAudioOut()->getSilenceFrames());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    recording = false;
    *silenceFrames = dry;
    engine.close();   // the device thread has stopped: its record is whole

    const int64_t latencyNs = static_cast<int64_t>(enginetest::PacedAudioStream::kLatencySeconds * 1e9);
    std::vector<double> errors;
    for (const Present& p : presents) {
        // The last buffer whose first frame is heard by now.
        const int64_t heardAt = p.timeNs - latencyNs;
        auto it = std::upper_bound(record->begin(), record->end(), heardAt,
                                   [](int64_t t, const enginetest::PacedAudioStream::Take& k) { return t < k.timeNs; });
        if (it == record->begin())
            continue;   // no sound heard yet
        --it;
        const double into = std::min<double>((heardAt - it->timeNs) * 1e-9 * rate, static_cast<double>(it->frames));
        const double truthMs = (static_cast<double>(it->framesBefore) + into) / rate * 1000.0;
        errors.push_back(truthMs - p.positionMs);
    }
    return errors;
}

// ffplay's own A-V differences (audio clock minus video clock), in ms; options go before the input.
inline std::vector<double> ffplayErrors(const std::string& input, const std::vector<std::string>& options = {})
{
    std::vector<std::string> args{"xvfb-run", "-a", "ffplay", "-hide_banner", "-autoexit", "-loglevel", "info"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(input);
    const auto text = benchutil::runCapturingStderr(args);
    std::vector<double> errors;
    if (!text)
        return errors;
    for (size_t at = text->find("A-V:"); at != std::string::npos; at = text->find("A-V:", at + 4)) {
        double v = 0;
        if (std::sscanf(text->c_str() + at, "A-V:%lf", &v) == 1 && std::isfinite(v))
            errors.push_back(v * 1000.0);
    }
    return errors;
}

}  // namespace benchsync

// An MP4/3GP file from bytes: the player's source opening it and decoding a few pictures and
// audio blocks, as opening a downloaded movie does, and the box reader (CMp4File) asked about its
// tracks and sample tables beyond what the source asks, on the file the source has read.
#include <QLoggingCategory>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "fuzz/FuzzFiles.h"
#include "fuzz/GuardedBuffer.h"
#include "fuzz/KeptDecoderContexts.h"
#include "platform/boxexa/CMp4File.h"
#include "platform/boxexa/CMp4Track.h"
#include "player/media/CMp4Source.h"

namespace {

// What a caller can ask of a file and its tracks, beyond what the source asks itself.
void queryTracks(CMp4File* file)
{
    uint32_t count = 0, scale = 0, length = 0;
    file->getTimeScale(&scale);
    if (file->getTextMetadata("eng", nullptr, &length, 0) == 0 && length > 0 && length < (1u << 20)) {
        std::vector<char> text(length);
        file->getTextMetadata("eng", text.data(), &length, 0);
    }
    file->getTrackCount(&count);
    for (uint32_t t = 1; t <= count && t <= 4; ++t) {
        CMp4Track* track = nullptr;
        if (file->getTrack(t, &track) != 0 || !track)
            continue;
        uint32_t kind = 0, type = 0, samples = 0, w = 0, h = 0, v32 = 0;
        uint64_t duration = 0, time = 0;
        int16_t pw = 0, ph = 0;
        uint16_t v16 = 0;
        track->getKind(&kind);
        track->getObjectType(&type);
        track->getTimeScale(&v32);
        track->getDuration(&duration);
        track->getDisplaySize(&w, &h);
        track->getPictureSize(&pw, &ph);
        track->getAmrParamA(&v16);
        track->getAmrParamB(&v32);
        uint32_t configLength = 0;
        if (track->getConfigLength(1, &configLength) == 0 && configLength < (1u << 20)) {
            std::vector<unsigned char> config(configLength + 1);
            uint32_t got = 0;
            track->getConfig(1, configLength, &got, config.data());
        }
        track->getSampleCount(&samples);
        for (uint32_t n : {1u, 2u, samples / 2, samples, samples + 1}) {
            uint32_t size = 0;
            if (track->getSampleSize(n, &size) == 0 && size < (1u << 20)) {
                std::vector<unsigned char> bytes(size + 1);
                uint32_t got = 0;
                track->readSample(n, size, &got, bytes.data());
            }
            track->getSampleTime(n, &time);
        }
        uint32_t at = 0;
        for (uint64_t when : {uint64_t{0}, time, time + 1, duration, ~uint64_t{0}}) {
            track->getSampleAtTime(when, &at);
            track->getSyncSampleAt(when, &at);
        }
        file->releaseTrack(track);
    }
}

void playSome(CMp4Source* source)
{
    int pos = 0;
    const double bpp = CMediaSource::bytesPerPixel(source->outputFormat);
    const int64_t w = source->pictureWidth, h = source->pictureHeight;
    // The renderer's buffer has exactly the size the source announces, guarded at its end; huge
    // pictures are left out only to keep each run short.
    if (source->hasVideo && bpp > 0 && w > 0 && h > 0 && w * h <= 1920 * 1088) {
        const int pitch = static_cast<int>(bpp * static_cast<double>(w));
        fuzz::GuardedBuffer frame(static_cast<size_t>(pitch) * static_cast<size_t>(h));
        for (int mode : {1, 3, 3, 5, 4, 2, 0}) {
            if (!source->getVideoFrame(mode, pitch, nullptr, 0, 0, frame.data(), &pos))
                break;
        }
        int hh = 0, mm = 0, ss = 0, ff = 0;
        source->getTimecode(&hh, &mm, &ss, &ff);
        source->setTimecode(0, 0, 1, 0);
    }
    if (source->hasAudio) {
        for (int mode : {1, 3, 3, 2}) {
            CAudioBuffer* blocks = nullptr;
            if (!source->getAudioFrame(mode, &blocks, &pos))
                break;
            while (blocks) {
                CAudioBuffer* next = blocks->next;
                delete blocks;
                blocks = next;
            }
        }
    }
}

} // namespace

// libFuzzer's set-up hook, which the corpus replays do not call: only a fuzzing run keeps
// decoder contexts across inputs; a replay opens fresh decoders for every input, so an input
// that fails there fails alone too.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::KeptDecoderContexts::install();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)quiet;
    if (size > 512 * 1024)
        return 0;
    const std::string path = fuzz::writeFile("input.mp4", data, size);
    // The output format follows the input's size, so every layout gets its share of runs.
    static const int formats[] = {1, 3, 5, 10, 11};
    auto source = std::make_unique<CMp4Source>(path.c_str(), formats[size % 5], 0, nullptr, nullptr, nullptr,
                                               nullptr, 0, 0, 0, nullptr);
    // The file is read once: the queries go to the source's own file, a file of its own only when
    // the source kept none (libavformat's reading of a file was a fifth of each input's time).
    if (CMp4File* file = source->file()) {
        queryTracks(file);
    } else {
        CMp4File* own = nullptr;
        if (CMp4File::createInstance(&own) == 0) {
            if (own->open(path.c_str(), 0, 0) == 0)
                queryTracks(own);
            own->close();
            CMp4File::destroyInstance(&own);
        }
    }
    playSome(source.get());
    return 0;
}

#pragma once

#include <cstdint>
#include <memory>
#include <vector>

using MP4Err = int;

struct Mp4FileData;
#include "platform/boxexa/Mp4FileData.h"

// One track of an opened MP4 file. Samples are numbered from 1, in decode order; times are in the
// track's units. A sample's time is its decode time; with B-frames a picture is shown later, at
// its presentation time. Samples and times are fixed at getTrack; one thread at a time may use a
// track (reads move the file's shared byte reader), and CMp4File::releaseTrack frees it.
class CMp4Track {
public:
    enum Kind : uint32_t { kVideo = 1, kAudio = 2, kOther = 3 };

    MP4Err getSampleCount(uint32_t* count);
    MP4Err getKind(uint32_t* kind);
    // Video: 1 MPEG-4 Visual, 4 H.263. Audio: 2 AAC, 5 AMR-WB, 6 AMR-NB. Others fail.
    MP4Err getObjectType(uint32_t* type);
    MP4Err getTimeScale(uint32_t* timeScale);
    // Duration in movie time-scale units.
    MP4Err getDuration(uint64_t* duration);
    MP4Err getDisplaySize(uint32_t* width, uint32_t* height);
    MP4Err getPictureSize(int16_t* width, int16_t* height);
    // The colour description of the sample description's colr box (nclx), which writers may set
    // where the stream itself says nothing: the matrix as its matrix_coefficients code (1 BT.709,
    // 5 and 6 BT.601, 2 when the file does not say) and the range (1 full, 0 limited, -1 when the
    // file does not say).
    MP4Err getColourDescription(int* matrixCoefficients, int* fullRange);
    // The two values an AMR decoder is set up with: the channel count and the sample rate.
    MP4Err getAmrParamA(uint16_t* value);
    MP4Err getAmrParamB(uint32_t* value);
    // Decoder configuration of a sample description (only description 1 exists).
    MP4Err getConfig(uint32_t description, uint32_t bufferSize, uint32_t* length, unsigned char* buffer);
    MP4Err getConfigLength(uint32_t description, uint32_t* length);
    MP4Err readSample(uint32_t number, uint32_t bufferSize, uint32_t* length, unsigned char* buffer);
    MP4Err getSampleSize(uint32_t number, uint32_t* size);
    MP4Err getSampleTime(uint32_t number, uint64_t* time);
    // The last sample starting at or before the time (sample 1 for earlier times).
    MP4Err getSampleAtTime(uint64_t time, uint32_t* number);
    MP4Err getSyncSampleAt(uint64_t time, uint32_t* number);
    // When the sample's picture is shown: decode time plus composition offset, counted from the
    // start of the edit list's first edit, never below 0. Without B-frames or edits it equals
    // the sample time.
    MP4Err getSamplePresentationTime(uint32_t number, uint64_t* time);
    // The sample on show at a presentation time: the latest shown at or before it (the first
    // shown for earlier times).
    MP4Err getSampleAtPresentationTime(uint64_t time, uint32_t* number);
    // Where decoding starts so that the sample's picture comes out whole: the last sync sample
    // up to it in decode order that is not shown after it (B-frames that follow a sync sample
    // but are shown before it need the group before).
    MP4Err getSyncSampleFor(uint32_t number, uint32_t* sync);
    // The media time where presentation starts (the edit list's first edit that plays media; 0
    // without one). For sound it is the encoder's delay, decoded but never heard.
    MP4Err getEditStart(uint64_t* time);

    CMp4Track(const CMp4Track&) = delete;
    CMp4Track& operator=(const CMp4Track&) = delete;

private:
    friend class CMp4File;
    struct Sample {
        int64_t pos;
        uint32_t size;
        uint64_t time;
        uint64_t presentation;
        bool sync;
    };
    CMp4Track() = default;
    ~CMp4Track() = default;
    std::shared_ptr<Mp4FileData> file_;
    int stream_ = -1;
    uint32_t timeScale_ = 0;
    Mp4TrackHeader header_;
    std::vector<Sample> samples_;
    // Sample indices (from 0) in the order they are shown.
    std::vector<uint32_t> shown_;
};

#pragma once

#include <cstdint>
#include <memory>

#include "player/media/DecodingSource.h"

class CMp4File;
class CMp4Track;
class CBufferElem;

// The source for MP4 and 3GP files: MPEG-4 Visual or H.263 video, AAC or AMR audio.
// Video positions, timecodes and seeks are in presentation time (the order pictures are shown);
// audio goes by sample times.
// Threads: none of its own and no lock. The engine calls it under the controller's lock only; its
// decoders run inside these calls. The engine that opened it deletes it.
class CMp4Source : public DecodingSource {
public:
    CMp4Source(const char* name, int outputFormat, int postFilter, const char* videoESFile,
               const char* audioESFile, const char* yuvFile, const char* pcmFile, int separateYUVFiles,
               int audioOnlyWidth, int audioOnlyHeight, const uint32_t* audioOnlyPixels);
    ~CMp4Source() override;

    bool setOutputFormat(int outputFormat) override;
    int64_t getVideoBytes() override;
    int64_t getAudioBytes() override;
    bool getVideoFrame(int mode, int pitch, const uint8_t* background, int backgroundWidth,
                       int backgroundHeight, uint8_t* dst, int* positionMs) override;
    bool getAudioFrame(int mode, CAudioBuffer** blocks, int* positionMs) override;
    bool getTimecode(int* hours, int* minutes, int* seconds, int* frames) override;
    bool setTimecode(int hours, int minutes, int seconds, int frames) override;
    // The file it reads, null when it kept none (it could not be read or had no track to play).
    // The source's own tracks are not affected by what a caller asks the file.
    CMp4File* file() const { return file_.get(); }

private:
    bool open(const char* name, int outputFormat, int postFilter);
    bool initVideoDecoder(int outputFormat, int postFilter);
    void seekVideo(int64_t time);
    bool decodeVideoFrame();
    bool initAudioDecoder();
    bool decodeAudioSample(CAudioBuffer** blocks);
    // Fresh audio decoder state before decoding somewhere else than the next sample.
    bool restartAudio();
    // Points the sound at a presentation time (in the track's units): the sample holding it,
    // and the decoded frames before it to drop, so that what is handed over starts there.
    void aimAudioAt(double presentation);
    void closeFile();
    // Reads a sample into a new element stamped with its presentation or its decode time; null
    // when there is no such sample.
    CBufferElem* readSample(CMp4Track* track, uint32_t number, bool presentationTime);
    int trackDurationMs(CMp4Track* track, uint32_t timeScale, uint32_t sampleCount);

    Owned<CMp4File> file_;
    // Tracks are the file's: released through it before it goes.
    CMp4Track* videoTrack_ = nullptr;
    CMp4Track* audioTrack_ = nullptr;
    uint64_t videoBytes_ = 0;
    uint64_t audioBytes_ = 0;
    uint32_t videoSampleIndex_ = 0;
    uint32_t movieTimeScale_ = 0;
    uint32_t videoTimeScale_ = 0;
    uint32_t audioTimeScale_ = 0;
    uint64_t currentPictureTime_ = 0;   // presentation time of the current picture
    int audioSampleIndex_ = 1;
    int audioFedTo_ = 0;                 // the last audio sample the decoder was given (0: none)
    uint64_t audioEditStart_ = 0;        // media time of the sound's presentation start
    int64_t audioSkipFrames_ = 0;        // decoded frames still to drop before the next block
};

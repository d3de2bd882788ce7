#pragma once

#include <cstdint>
#include <memory>

#include "platform/boxexa/CMp4Track.h"

// Reads MP4 and 3GP files: tracks, their samples and the file's text metadata.
// Results of type MP4Err are 0 on success.
// Threads: no lock. A file and its tracks share one byte reader, so one thread at a time uses
// the file and all its tracks. The caller frees each track it got with releaseTrack before the
// file with destroyInstance; a track holds the file's data, so it stays readable after close.
class CMp4File {
public:
    static MP4Err createInstance(CMp4File** file);
    static MP4Err destroyInstance(CMp4File** file);

    MP4Err open(const char* name, int reserved1, int reserved2);
    void close();
    MP4Err getTrackCount(uint32_t* count);
    // Time scale of the movie header (ticks per second), as the file states it.
    MP4Err getTimeScale(uint32_t* timeScale);
    // The text metadata for a language, tagged: "Title: v; Date: v; (c): v; Description: v; tail",
    // the tail naming the program that wrote the file; ';' inside a value becomes ','. With a null
    // buffer only the length is reported; otherwise at most *length bytes are copied and *length
    // becomes the copied count.
    MP4Err getTextMetadata(const char* language, char* buffer, uint32_t* length, int reserved);
    // Track 1 to count. A track whose sample table points outside the file is refused.
    MP4Err getTrack(uint32_t number, CMp4Track** track);
    MP4Err releaseTrack(CMp4Track* track);

    CMp4File(const CMp4File&) = delete;
    CMp4File& operator=(const CMp4File&) = delete;

private:
    CMp4File();
    ~CMp4File();
    static void setPresentationTimes(CMp4Track& track);
    std::shared_ptr<Mp4FileData> data_;
};

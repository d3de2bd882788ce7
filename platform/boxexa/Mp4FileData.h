#pragma once

#include <cstdint>
#include <map>

struct AVFormatContext;

// What CMp4File and its tracks share: the demuxer context (used for its index and its byte
// reader only) and the header values read straight from the file's boxes.
struct Mp4FileData {
    ~Mp4FileData();
    AVFormatContext* fmt = nullptr;
    int64_t fileSize = 0;
    bool haveMovieHeader = false;
    uint32_t movieTimeScale = 0;
    std::map<uint32_t, uint32_t> mediaTimeScales;   // track id -> time scale of its media header
};

// Reads the movie header's and every track's media header time scale. False when the box tree
// cannot be walked to a movie box.
bool readHeaderTimeScales(const char* name, Mp4FileData& data);

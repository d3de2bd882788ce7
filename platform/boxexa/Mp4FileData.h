#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct AVFormatContext;

// Values of one track's boxes, as the file states them.
struct Mp4TrackHeader {
    uint32_t timeScale = 0;        // media header
    uint32_t displayWidth = 0;     // track header, integer part of 16.16
    uint32_t displayHeight = 0;
    uint16_t entryWidth = 0;       // first visual sample description
    uint16_t entryHeight = 0;
    // Composition offsets (ctts) as runs of (sample count, offset in media units): a picture is
    // shown at its decode time plus its offset. Empty without B-frames.
    std::vector<std::pair<uint32_t, int32_t>> compositionOffsets;
    // Media time of the first edit that plays media (elst): where presentation starts. Writers
    // set it to the first picture's composition offset so that the first picture shows at 0.
    int64_t editMediaTime = 0;
};

// One 3GPP asset box of the movie's user data (titl, dscp, cprt, yrrc), which
// libavformat does not read: its dictionary key, language code ("eng"; empty when unset) and
// value as UTF-8.
struct Mp4Asset {
    std::string key;
    std::string language;
    std::string value;
};

// What CMp4File and its tracks share: the demuxer context (used for its index and its byte
// reader only) and the header values read straight from the file's boxes.
struct Mp4FileData {
    ~Mp4FileData();
    AVFormatContext* fmt = nullptr;
    int64_t fileSize = 0;
    bool haveMovieHeader = false;
    uint32_t movieTimeScale = 0;
    std::map<uint32_t, Mp4TrackHeader> tracks;   // by track id
    std::vector<Mp4Asset> assets;                 // in file order
};

// Reads the movie header's time scale, every track's header values and the movie's asset boxes. False when the box tree
// cannot be walked to a movie box.
bool readHeaderTimeScales(const char* name, Mp4FileData& data);

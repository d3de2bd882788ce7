#pragma once
// Unpacking of the MPEG-4 RTP payloads into the access units the decoders take, and the small
// time sums of the network source. Pure functions over bytes that came from the network: every
// length is checked against the payload before it is used.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace rtpunpack {

// Samples in one AAC access unit.
constexpr int kAacFrameSamples = 1024;

// One access unit inside a payload: where its bytes are and how far its time lies after the
// payload's timestamp (in RTP clock units for audio, in VOL ticks for video).
struct Unit {
    size_t offset = 0;
    size_t size = 0;
    int64_t delta = 0;
};

// The AU-header layout an mpeg4-generic medium announces in its fmtp (RFC 3640).
struct AuHeaderLayout {
    int sizeLength = 0;
    int indexLength = 0;
    int indexDeltaLength = 0;
    int ctsDeltaLength = 0;
    int dtsDeltaLength = 0;
    int randomAccessIndication = 0;
    int streamStateIndication = 0;
};

// Reads the layout from an fmtp text ("sizelength=13; indexlength=3; ..."), names compared
// without regard to case; missing values are 0.
AuHeaderLayout parseAuHeaderLayout(const char* fmtp);

// The units of an mpeg4-generic payload, the i-th (by its AU index) at i x 1024 clock units.
// Without a size field in the layout everything after the AU-header section is one unit. False
// (no units) when the header section or a unit runs past the payload.
bool splitGeneric(const uint8_t* payload, size_t size, const AuHeaderLayout& layout, std::vector<Unit>& units);

// The subframes of a MP4A-LATM payload (each after its PayloadLengthInfo bytes), the i-th at
// i x 1024 clock units. False (no units) when a length or a subframe runs past the payload.
bool splitLatm(const uint8_t* payload, size_t size, std::vector<Unit>& units);

// vop_time_increment_resolution of the first video object layer header in the bytes; 0 when
// there is none or it is cut short.
int volTimeResolution(const uint8_t* data, size_t size);

// One VOP header: its coding type (0 I, 1 P, 2 B, 3 S), seconds passed (modulo_time_base) and
// vop_time_increment. False when cut short.
struct VopHeader {
    int codingType = 0;
    int moduloTimeBase = 0;
    int timeIncrement = 0;
};
bool parseVopHeader(const uint8_t* afterStartCode, size_t size, int resolution, VopHeader& header);

// Splits an MP4V-ES frame at its VOPs: each unit holds one VOP with the headers before it
// (trailing bytes stay with the last one); delta is the VOP's time after the first VOP's, in
// ticks of the resolution (0 when the resolution is unknown). A VOL header inside the frame
// updates the resolution for its VOPs and for later frames. A frame without a VOP is one unit.
// firstIntra is set when a unit holds an I-VOP: the index of the first such unit, else -1.
void splitVops(const uint8_t* data, size_t size, int& resolution, std::vector<Unit>& units, int* firstIntra = nullptr);

// timestamp (clock units, negative taken as 0) in ms; 0 for a clock rate of 0.
uint32_t clockToMs(int64_t timestamp, int64_t clockRate);
// A time in one rate expressed in another (RTP clock units to decoded samples); the time itself
// when either rate is 0.
int64_t rescale(int64_t time, int64_t fromRate, int64_t toRate);
// The rtpmap clock rate, or the fallback when it is 0 or beyond an int.
int clockRateOr(uint64_t clockRate, int fallback);
// A medium's duration in ms: its own range end, else the session's range, else 2000000000.
int durationMs(double mediumRangeEnd, double sessionRangeStart, double sessionRangeEnd);
// How many 100 ms waits a buffering may take: (buffer + time-out) / 100.
uint32_t bufferingWaits(uint32_t bufferMs, uint32_t timeoutMs);

// The silence inserted for an audio gap (in samples): each call that returns true stands for one
// block of 1024 samples; the gap is masked with FFFFFD00 before each block, as the player always
// did, so what is left below a block is dropped.
bool takeSilenceBlock(int32_t& gap);

// Paints a picture that cannot be shown yet: 00 80 repeated for packed YUY2 (output format 5),
// else zeros.
void paintBlack(uint8_t* picture, size_t size, int outputFormat);

}  // namespace rtpunpack

#pragma once
// The RTP payload formats the player takes, one row each: the encoding name an SDP rtpmap gives,
// the medium it belongs to, how a frame of it is unpacked into access units and what decodes
// them. The session asks it for a medium's kind, the network source for everything else.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "player/net/CMediaNode.h"
#include "player/net/RtpUnpack.h"

namespace rtppayload {

// What an unpacking reads besides the payload, and keeps from one frame to the next.
struct Unpacking {
    rtpunpack::AuHeaderLayout auLayout;   // mpeg4-generic: from the fmtp, set before the session plays
    int volResolution = 0;                // MP4V-ES: from the configuration, then from VOL headers in frames
    int firstIntra = -1;                  // MP4V-ES: the first unit of the last frame with an I-VOP, -1 none
};

// Splits one assembled frame into units (see RtpUnpack.h for each format's rule). False (no
// units) when the payload does not hold whole units.
using Unpack = bool (*)(const uint8_t* payload, size_t size, Unpacking& state, std::vector<rtpunpack::Unit>& units);

// What decodes a format's units, and so what its SDP config= holds.
enum class Decoder {
    None,          // a medium of the player's kinds that nothing here decodes: refused at set-up
    Mpeg4Visual,   // the MPEG-4 video decoder; config: the VOL headers
    AacGeneric,    // the AAC decoder on bare access units; config: an AudioSpecificConfig
    AacLatm,       // the AAC decoder on LATM subframes; config: a StreamMuxConfig
};

enum class Match { Exact, Prefix };

struct Format {
    const char* name;    // compared without case: servers differ (GStreamer says MPEG4-GENERIC)
    Match match;
    CMediaNode::Kind kind;
    Unpack unpack;       // null where nothing decodes the units
    Decoder decoder;
};

// The format of a medium: the first row whose kind is the medium's ("video", "audio", as the
// m= line says it, case and all) and whose name matches the encoding name. Null for a null
// medium or name, and for any other medium or name.
const Format* find(const char* media, const char* encodingName);

}  // namespace rtppayload

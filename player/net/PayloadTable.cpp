#include "player/net/PayloadTable.h"

#include "platform/text/TextHelpers.h"

#include <cstring>
#include <iterator>

namespace rtppayload {

namespace {

bool unpackVops(const uint8_t* payload, size_t size, Unpacking& state, std::vector<rtpunpack::Unit>& units)
{
    rtpunpack::splitVops(payload, size, state.volResolution, units, &state.firstIntra);
    return !units.empty();
}

bool unpackGeneric(const uint8_t* payload, size_t size, Unpacking& state, std::vector<rtpunpack::Unit>& units)
{
    return rtpunpack::splitGeneric(payload, size, state.auLayout, units);
}

bool unpackLatm(const uint8_t* payload, size_t size, Unpacking&, std::vector<rtpunpack::Unit>& units)
{
    return rtpunpack::splitLatm(payload, size, units);
}

// A new payload format is a new row: its rtpmap name, its medium, an unpack function over
// RtpUnpack and the decoder that takes the units. Exact names stand before the prefixes that
// would take them too.
constexpr Format kFormats[] = {
    {"MP4V-ES", Match::Prefix, CMediaNode::KIND_VIDEO, unpackVops, Decoder::Mpeg4Visual},
    {"mpeg4-generic", Match::Exact, CMediaNode::KIND_AUDIO, unpackGeneric, Decoder::AacGeneric},
    {"MP4A-LATM", Match::Exact, CMediaNode::KIND_AUDIO, unpackLatm, Decoder::AacLatm},
    // Any other MPEG-4 audio name is still an audio medium of the session, but no decoder takes it.
    {"mpeg4", Match::Prefix, CMediaNode::KIND_AUDIO, nullptr, Decoder::None},
    {"MP4A", Match::Prefix, CMediaNode::KIND_AUDIO, nullptr, Decoder::None},
};

const char* mediaOf(CMediaNode::Kind kind)
{
    return kind == CMediaNode::KIND_VIDEO ? "video" : "audio";
}

}  // namespace

const Format* find(const char* media, const char* encodingName)
{
    if (!media || !encodingName)
        return nullptr;
    for (const Format& f : kFormats) {
        if (std::strcmp(media, mediaOf(f.kind)) != 0)
            continue;
        if (f.match == Match::Exact ? textutil::equalsNoCase(encodingName, f.name)
                                    : textutil::startsWithNoCase(encodingName, f.name))
            return &f;
    }
    return nullptr;
}

}  // namespace rtppayload

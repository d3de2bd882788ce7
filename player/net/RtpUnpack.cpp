/*
 * Splits the payload of one assembled RTP frame into access units. Each unit is an offset and size
 * within that payload, plus a time relative to the frame's first unit. Payloads are split by the
 * AU-header section for mpeg4-generic, by length bytes for LATM, and by start codes for MPEG-4
 * visual, where VOL headers give the clock and VOP headers the times. The fmtp layout is read once
 * with parseAuHeaderLayout and passed to splitGeneric for every frame; splitVops updates the VOL
 * resolution through a reference that the next call reads. The remaining functions are clock,
 * duration, buffering and output helpers used around the unpacking.
 */
#include "player/net/RtpUnpack.h"

#include "platform/bits/BitReader.h"
#include "platform/text/TextHelpers.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace rtpunpack {

namespace {

using bits::BitReader;

// Returns a parameter's value when it lies in 1..32, else 0. Example: in "streamtype=5;
// sizelength=13", sizelength gives 13. A match not preceded by the start, ';', space or tab, or
// not followed by '=', resumes the search after it.
int fmtpValue(const char* fmtp, std::string_view name)
{
    // The name must start a parameter: "indexlength" must not match inside "indexdeltalength".
    const std::string_view text(fmtp);
    for (size_t from = 0; from < text.size();) {
        const size_t found = textutil::findNoCase(text.substr(from), name);
        if (found == std::string_view::npos)
            return 0;
        const size_t start = from + found, end = start + name.size();
        const bool atStart = start == 0 || text[start - 1] == ';' || text[start - 1] == ' ' || text[start - 1] == '\t';
        if (atStart && end < text.size() && text[end] == '=') {
            const long v = std::strtol(fmtp + end + 1, nullptr, 10);
            return v > 0 && v <= 32 ? static_cast<int>(v) : 0;
        }
        from = end;
    }
    return 0;
}

bool isStartCode(const uint8_t* p, size_t i, size_t size)
{
    // Requires a fourth byte after 00 00 01: the start code's value.
    return i + 3 < size && p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1;
}

// Bits of vop_time_increment for a resolution, as decoders count them.
int incrementBits(int resolution)
{
    // Finds the smallest n in 1..16 with 2^n at least the resolution: 30 gives 5, and 1000 gives
    // 10.
    int n = 1;
    while (n < 16 && (1 << n) < resolution)
        ++n;
    return n;
}

}  // namespace

AuHeaderLayout parseAuHeaderLayout(const char* fmtp)
{
    AuHeaderLayout l;
    if (!fmtp)
        return l;
    l.sizeLength = fmtpValue(fmtp, "sizelength");
    l.indexLength = fmtpValue(fmtp, "indexlength");
    l.indexDeltaLength = fmtpValue(fmtp, "indexdeltalength");
    l.ctsDeltaLength = fmtpValue(fmtp, "ctsdeltalength");
    l.dtsDeltaLength = fmtpValue(fmtp, "dtsdeltalength");
    l.randomAccessIndication = fmtpValue(fmtp, "randomaccessindication");
    l.streamStateIndication = fmtpValue(fmtp, "streamstateindication");
    return l;
}

bool splitGeneric(const uint8_t* payload, size_t size, const AuHeaderLayout& layout, std::vector<Unit>& units)
{
    units.clear();
    if (!payload || size < 2)
        return false;
    // The first two bytes give the AU-header section's length in bits, big-endian; data starts
    // after it, rounded up to whole bytes. Example: 00 20 is 32 bits, so units start at offset 6.
    const size_t headerBits = (size_t(payload[0]) << 8) | payload[1];
    const size_t headerBytes = (headerBits + 7) / 8;
    // No byte left after the headers means there is no unit.
    if (2 + headerBytes >= size)
        return false;
    size_t offset = 2 + headerBytes;
    // Without a size field there is nothing to split on, so all the data is one unit.
    if (layout.sizeLength == 0) {
        units.push_back({offset, size - offset, 0});
        return true;
    }
    BitReader bits(payload + 2, headerBits);
    int64_t number = 0;
    // Each header holds a size and an index (first header) or index delta (later ones). Optional
    // CTS and DTS deltas follow behind a flag bit, then the random-access bit and the stream-state
    // bits.
    for (bool first = true; bits.left() > 0; first = false) {
        uint32_t auSize = 0, index = 0, flag = 0;
        if (!bits.read(layout.sizeLength, auSize) ||
            !bits.read(first ? layout.indexLength : layout.indexDeltaLength, index))
            break;   // padding after the last header
        if (layout.ctsDeltaLength > 0 && bits.read(1, flag) && flag && !bits.skip(layout.ctsDeltaLength))
            break;
        if (layout.dtsDeltaLength > 0 && bits.read(1, flag) && flag && !bits.skip(layout.dtsDeltaLength))
            break;
        if ((layout.randomAccessIndication && !bits.skip(1)) || !bits.skip(layout.streamStateIndication))
            break;
        // Unit numbers start at 0, then each is the previous plus 1 plus the delta, so a delta of
        // 0 means the next unit; the time is the number times kAacFrameSamples.
        if (!first)
            number += 1 + index;
        // One size beyond the remaining data voids the whole frame.
        if (auSize > size - offset) {
            units.clear();
            return false;
        }
        if (auSize > 0)
            units.push_back({offset, auSize, number * kAacFrameSamples});
        offset += auSize;
    }
    return !units.empty();
}

bool splitLatm(const uint8_t* payload, size_t size, std::vector<Unit>& units)
{
    units.clear();
    if (!payload)
        return false;
    size_t pos = 0;
    // Each subframe's length is the sum of its prefix bytes, where 255 means another byte follows:
    // FF 2D is 255 + 45 = 300.
    for (int64_t i = 0; pos < size; ++i) {
        size_t length = 0;
        for (;;) {
            // A length prefix that runs off the end, or a length past the data, voids the frame.
            if (pos >= size) {
                units.clear();
                return false;
            }
            const uint8_t b = payload[pos++];
            length += b;
            if (b != 255)
                break;
        }
        if (length > size - pos) {
            units.clear();
            return false;
        }
        // Empty subframes add no unit but still advance i, so later units keep their time.
        if (length > 0)
            units.push_back({pos, length, i * kAacFrameSamples});
        pos += length;
    }
    return !units.empty();
}

int volTimeResolution(const uint8_t* data, size_t size)
{
    if (!data)
        return 0;
    // Uses the first VOL start code (00 00 01 20 to 2F) and reads up to
    // vop_time_increment_resolution. A VOL cut short gives 0 rather than falling through to a
    // later VOL.
    for (size_t i = 0; i + 4 <= size; ++i) {
        if (!isStartCode(data, i, size) || data[i + 3] < 0x20 || data[i + 3] > 0x2F)
            continue;
        auto b = BitReader::ofBytes(data + i + 4, size - i - 4);
        uint32_t v = 0, verid = 1, shape = 0, resolution = 0;
        // Skips random_accessible_vol and video_object_type_indication; when
        // is_object_layer_identifier is set, reads verid and skips the priority.
        if (!b.skip(1 + 8) || !b.read(1, v))
            return 0;
        if (v && (!b.read(4, verid) || !b.skip(3)))
            return 0;
        // aspect_ratio_info 15 carries an extended 8+8-bit ratio, which is skipped.
        if (!b.read(4, v) || (v == 15 && !b.skip(16)))
            return 0;
        if (!b.read(1, v))
            return 0;
        // vol_control_parameters carry chroma_format and low_delay, then the 79 bits of vbv
        // parameters when their flag is set.
        if (v) {
            uint32_t vbv = 0;
            if (!b.skip(3) || !b.read(1, vbv) || (vbv && !b.skip(79)))
                return 0;
        }
        // Grayscale shape (3) with a verid other than 1 has a 4-bit extension; after it, a marker
        // bit precedes the 16-bit resolution.
        if (!b.read(2, shape) || (shape == 3 && verid != 1 && !b.skip(4)))
            return 0;
        if (!b.skip(1) || !b.read(16, resolution))
            return 0;
        return static_cast<int>(resolution);
    }
    return 0;
}

bool parseVopHeader(const uint8_t* p, size_t size, int resolution, VopHeader& header)
{
    header = VopHeader();
    auto b = BitReader::ofBytes(p, size);
    uint32_t v = 0;
    // vop_coding_type is stored before the resolution check, so a caller learns of an I-VOP (0)
    // even when the time cannot be read.
    if (!b.read(2, v))
        return false;
    header.codingType = static_cast<int>(v);
    if (resolution <= 0)
        return false;
    // modulo_time_base counts whole seconds as 1 bits ended by a 0; more than 60 is refused.
    // Example with resolution 30: bits 00 110 1 00111 give type 0, two seconds and increment 7.
    for (;;) {
        if (!b.read(1, v) || header.moduloTimeBase > 60)
            return false;
        if (!v)
            break;
        ++header.moduloTimeBase;
    }
    if (!b.skip(1) || !b.read(incrementBits(resolution), v))
        return false;
    header.timeIncrement = static_cast<int>(v);
    return true;
}

void splitVops(const uint8_t* data, size_t size, int& resolution, std::vector<Unit>& units, int* firstIntra)
{
    units.clear();
    if (firstIntra)
        *firstIntra = -1;
    if (!data || size == 0)
        return;
    size_t unitStart = 0;
    bool vopInUnit = false;
    int64_t delta = 0, seconds = 0, firstIncrement = 0;
    bool firstVop = true;
    // A unit runs from its start through its VOP up to the next start code of any kind. Headers
    // before a VOP therefore go with it, and a start code after it opens the next unit.
    for (size_t i = 0; i + 3 < size; ++i) {
        if (!isStartCode(data, i, size))
            continue;
        const uint8_t code = data[i + 3];
        if (vopInUnit) {
            units.push_back({unitStart, i - unitStart, delta});
            unitStart = i;
            vopInUnit = false;
        }
        if (code >= 0x20 && code <= 0x2F) {
            if (const int r = volTimeResolution(data + i, size - i); r > 0)
                resolution = r;
        } else if (code == 0xB6) {
            VopHeader h;
            const bool timed = parseVopHeader(data + i + 4, size - i - 4, resolution, h);
            // firstIntra is the index of the unit now open. The i + 4 < size check stops a VOP
            // with no header byte, whose default type reads as 0, from counting.
            if (firstIntra && *firstIntra < 0 && h.codingType == 0 && i + 4 < size)
                *firstIntra = static_cast<int>(units.size());
            // Times are relative to the first VOP. Example: resolution 30, first increment 28,
            // then a VOP with one second and increment 1 gives 30 + 1 - 28 = 3. A later VOP that
            // cannot be read keeps the previous delta.
            if (firstVop) {
                firstIncrement = timed ? h.timeIncrement : 0;
                delta = 0;
                firstVop = false;
            } else if (timed) {
                seconds += h.moduloTimeBase;
                delta = seconds * resolution + h.timeIncrement - firstIncrement;
            }
            vopInUnit = true;
        }
        // Skips the rest of the start code; the loop's increment then moves past its value byte.
        i += 3;
    }
    // An open VOP unit, or a frame without VOPs, takes the rest of the data; otherwise trailing
    // non-VOP data joins the last unit.
    if (vopInUnit || units.empty())
        units.push_back({unitStart, size - unitStart, delta});
    else
        units.back().size = size - units.back().offset;
}

uint32_t clockToMs(int64_t timestamp, int64_t clockRate)
{
    // Whole seconds and the remainder are scaled separately, so t * 1000 cannot overflow: 180000
    // at 90000 Hz is 2000 ms.
    if (timestamp < 0 || clockRate <= 0)
        return 0;
    const uint64_t t = static_cast<uint64_t>(timestamp), r = static_cast<uint64_t>(clockRate);
    return static_cast<uint32_t>(t / r * 1000 + t % r * 1000 / r);
}

int64_t rescale(int64_t time, int64_t fromRate, int64_t toRate)
{
    // The 128-bit product avoids overflow, and the result truncates toward zero: 3000 at 90000
    // rescaled to 1000 gives 33.
    if (fromRate <= 0 || toRate <= 0 || fromRate == toRate)
        return time;
    return static_cast<int64_t>(static_cast<__int128>(time) * toRate / fromRate);
}

int clockRateOr(uint64_t clockRate, int fallback)
{
    // Zero, or a rate that no int holds, gives the fallback.
    return clockRate == 0 || clockRate > static_cast<uint64_t>(INT_MAX) ? fallback : static_cast<int>(clockRate);
}

int durationMs(double mediumRangeEnd, double sessionRangeStart, double sessionRangeEnd)
{
    constexpr int kEndless = 2000000000;
    // A medium's own range end wins over the session's span: 12.3456 s gives 12345 ms. NaN also
    // fails the check below.
    const double seconds = mediumRangeEnd != 0.0 ? mediumRangeEnd : sessionRangeEnd - sessionRangeStart;
    const double ms = std::trunc(seconds * 1000.0);
    // No range, or one that is no length an int holds, is a stream without end.
    if (!(ms > 0.0) || ms >= kEndless)
        return kEndless;
    return static_cast<int>(ms);
}

uint32_t bufferingWaits(uint32_t bufferMs, uint32_t timeoutMs)
{
    // Gives the number of 100 ms waits covering the buffer plus the timeout, summed in 64 bits:
    // 3000 + 2000 gives 50.
    return static_cast<uint32_t>((static_cast<uint64_t>(bufferMs) + timeoutMs) / 100);
}

bool takeSilenceBlock(int32_t& gap)
{
    // A gap of at most kAacFrameSamples is left as it is; otherwise the gap is masked and one
    // frame's samples are taken off.
    if (gap <= kAacFrameSamples)
        return false;
    gap = static_cast<int32_t>(static_cast<uint32_t>(gap) & 0xFFFFFD00u);
    gap -= kAacFrameSamples;
    return true;
}

void paintBlack(uint8_t* picture, size_t size, int outputFormat)
{
    if (!picture)
        return;
    // Format 5 gets bytes alternating 0x00 and 0x80, starting with 0x00; every other format gets
    // zeros.
    if (outputFormat != 5) {
        std::memset(picture, 0, size);
        return;
    }
    for (size_t i = 0; i < size; ++i)
        picture[i] = (i & 1) ? 0x80 : 0x00;
}

}  // namespace rtpunpack

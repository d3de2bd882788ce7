/*
 * Answers questions about one medium from its parsed description, always looking at the first
 * format listed, and reads the stream record's counters. configRun finds the letter/digit run
 * after "config=" in that format's fmtp, and getConfigLength and decodeConfig both work from it.
 * Each getter copes with a missing medium, format or rtpmap by returning 0, null or -1.
 */
#include "player/net/CMediaNode.h"

#include "platform/sdp/sdp.h"
#include "platform/text/TextHelpers.h"
#include "player/net/CStreamRecord.h"
#include "player/net/PayloadTable.h"

#include <string_view>

namespace {

bool isAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;   // a letter beyond F carries no value
}

format_list_t* firstFormat(const media_desc_t* m)
{
    return m ? m->fmt : nullptr;
}

// The "config=" value of the first format's fmtp: start and length of its letter/digit run.
const char* configRun(const media_desc_t* m, size_t& length)
{
    length = 0;
    format_list_t* f = firstFormat(m);
    // A format without an rtpmap yields no configuration, even when its fmtp has one.
    if (!f || !f->rtpmap || !f->fmt_param)
        return nullptr;
    constexpr std::string_view key = "config=";
    // The key is matched in any letter case.
    const size_t at = textutil::findNoCase(f->fmt_param, key);
    if (at == std::string_view::npos)
        return nullptr;
    const char* v = f->fmt_param + at + key.size();
    // The run ends at the first character that is not a letter or digit, such as ';' or the
    // string's end.
    while (isAlnum(v[length]))
        ++length;
    return v;
}

} // namespace

int CMediaNode::setMedia(media_desc_t* m)
{
    medium = m;
    return 0;
}

int CMediaNode::setFrameCallback(RtpFrameCallback callback)
{
    frameCallback = callback;
    return 0;
}

int CMediaNode::setStream(CStreamRecord* record)
{
    stream = record;
    return 0;
}

int CMediaNode::getMediaKind() const
{
    const rtppayload::Format* format = getPayloadFormat();
    return format ? format->kind : KIND_OTHER;
}

const rtppayload::Format* CMediaNode::getPayloadFormat() const
{
    format_list_t* f = firstFormat(medium);
    if (!f || !f->rtpmap)
        return nullptr;
    return rtppayload::find(medium->media, f->rtpmap->encode_name);
}

uint64_t CMediaNode::getClockRate() const
{
    format_list_t* f = firstFormat(medium);
    if (!f || !f->rtpmap)
        return 0;
    return f->rtpmap->clock_rate;
}

int CMediaNode::getEncodingName(const char** name) const
{
    format_list_t* f = firstFormat(medium);
    if (name)
        *name = (f && f->rtpmap) ? f->rtpmap->encode_name : nullptr;
    return 0;
}

double CMediaNode::getRangeEnd() const
{
    if (!medium || !medium->media_range.have_range)
        return 0.0;
    return medium->media_range.range_end;
}

int CMediaNode::getConfigLength() const
{
    size_t length = 0;
    configRun(medium, length);
    // Two hex digits make one byte, so an odd last digit is not counted: a run of 5 gives 2.
    return static_cast<int>(length / 2);
}

int CMediaNode::decodeConfig(uint8_t* out, int capacity) const
{
    size_t length = 0;
    const char* run = configRun(medium, length);
    // Without a config run the result is 9999999 and nothing is written.
    if (!run)
        return 9999999;
    int written = 0;
    // Stops at capacity, so a longer run is cut short; a null out writes nothing and still returns
    // 0.
    for (size_t i = 0; i < length && written < capacity && out; i += 2) {
        int hi = hexValue(run[i]);
        // An odd last digit becomes the high half of a last byte: a lone "A" gives 0xA0.
        int lo = i + 1 < length ? hexValue(run[i + 1]) : 0;
        out[written++] = static_cast<uint8_t>((hi << 4) | lo);
    }
    return 0;
}

int64_t CMediaNode::getRecvCount() const
{
    if (!stream)
        return 0;
    int64_t highest = stream->highestSequence.load(std::memory_order_relaxed);
    int64_t first = stream->firstSequence.load(std::memory_order_relaxed);
    // -1 marks a sequence number not yet seen.
    if (highest == -1 || first == -1)
        return 0;
    // The span of sequence numbers, lost ones included: first 10 and highest 14 give 5.
    return highest - first + 1;
}

int64_t CMediaNode::getLostCount() const
{
    return stream ? stream->lostCount.load(std::memory_order_relaxed) : 0;
}

int CMediaNode::getPayloadNumber() const
{
    format_list_t* f = firstFormat(medium);
    if (!f || !f->fmt || !*f->fmt)
        return -1;
    int v = 0;
    for (const char* p = f->fmt; *p; ++p) {
        // Giving up once v passes 127 stops the loop before a long digit string can overflow.
        if (*p < '0' || *p > '9' || v > 127)
            return -1;
        v = v * 10 + (*p - '0');
    }
    // "96" gives 96; "128" and "9a" give -1.
    return v <= 127 ? v : -1;
}

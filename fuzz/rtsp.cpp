// Bytes from an RTSP server's connection: replies (with bodies) and interleaved data, decoded
// the way the client does it, first with everything at once, then arriving in pieces.
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "platform/rtsp/rtsp_client.h"

size_t g_sink;   // keeps the reads from being optimised away

namespace {

void check(const rtsp_decode_t* d)
{
    for (char c : {d->retcode[0], d->retcode[1], d->retcode[2]})
        if (c < '0' || c > '9')
            __builtin_trap();
    if (d->retcode[3] != 0 || d->content_length > RTSP_MAX_BODY_BYTES)
        __builtin_trap();
    if (d->body && std::strlen(d->body) > d->content_length)
        __builtin_trap();
    for (const char* s : {d->retresp, d->content_base, d->content_location, d->content_type, d->location,
                          d->range, d->rtp_info, d->server, d->session, d->transport})
        if (s)
            g_sink += std::strlen(s);
}

// Takes every reply the bytes hold; the count of decoded replies, and the last result.
int drain(std::string& pending, int& last)
{
    int count = 0;
    for (;;) {
        rtsp_decode_t* d = nullptr;
        last = rtsp_take_reply(pending, &d);
        if (last != RTSP_RESPONSE_GOOD) {
            if (d)
                __builtin_trap();
            return count;
        }
        check(d);
        free_decode_response(d);
        ++count;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string all(reinterpret_cast<const char*>(data), size);

    std::string whole = all;
    int lastWhole = 0;
    const int countWhole = drain(whole, lastWhole);

    // The same bytes arriving in three reads, cut where the input's first bytes say; the
    // client stops at the first malformed reply (it closes the connection).
    size_t cut1 = size >= 2 ? size * data[0] / 256 : 0;
    size_t cut2 = size >= 2 ? size * data[1] / 256 : size;
    if (cut1 > cut2)
        std::swap(cut1, cut2);
    const size_t cuts[] = {0, cut1, cut2, size};
    std::string pending;
    int countPieces = 0, last = RTSP_REPLY_INCOMPLETE;
    for (int i = 0; i < 3 && last != RTSP_RESPONSE_MALFORM_HEADER; ++i) {
        pending.append(all, cuts[i], cuts[i + 1] - cuts[i]);
        countPieces += drain(pending, last);
    }
    // A reply is the same reply however its bytes arrive.
    if (lastWhole != RTSP_RESPONSE_MALFORM_HEADER && last != RTSP_RESPONSE_MALFORM_HEADER &&
        countPieces != countWhole)
        __builtin_trap();
    return 0;
}

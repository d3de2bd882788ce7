/*
 * These tests check the stream session's SDP parsing, server address lookup, Transport parsing,
 * clip rectangle, ranges and result codes, and the record's timestamp extension. Most tests open a
 * session on SDP text that is held in memory, then walk its media nodes and compare their getters
 * with a table of cases. A unique_ptr with a custom deleter owns each session, so a session is
 * destroyed even when an ASSERT leaves a test early. Each table row runs under SCOPED_TRACE, so a
 * failure names the row that caused it.
 */
#include "platform/sdp/sdp.h"
#include "platform/text/TextHelpers.h"
#include "player/net/CStreamSession.h"
#include "tests/player/net/FrameSink.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

using nettest::FrameSink;

// Sessions come from the static createInstance and go back through destroyInstance rather than
// plain delete, so the smart pointer needs this deleter.
struct SessionDeleter {
    void operator()(CStreamSession* s) const { CStreamSession::destroyInstance(s); }
};
using SessionPtr = std::unique_ptr<CStreamSession, SessionDeleter>;

// EXPECT_EQ is used instead of ASSERT_EQ because gtest's ASSERT macros only work in functions that
// return void. The frame parameter lets a test build a session that has no default frame callback
// by passing nullptr.
SessionPtr makeSession(FrameSink& sink, RtpFrameCallback frame = FrameSink::onFrame)
{
    CStreamSession* s = nullptr;
    EXPECT_EQ(CStreamSession::createInstance(&s, frame, FrameSink::onAlloc, FrameSink::onData, &sink), 0);
    return SessionPtr(s);
}

SessionPtr openText(FrameSink& sink, const std::string& sdp, int* rc = nullptr)
{
    SessionPtr s = makeSession(sink);
    int r = s->openSdp(("buff://" + sdp).c_str(), 0);
    if (rc)
        *rc = r;
    else
        EXPECT_EQ(r, 0);
    return s;
}

// getMediaList gives the head of a list linked through next. The vector keeps list order, which
// the tests expect to match the order of the m= lines, so n[0] is the first m= line. An empty list
// gives an empty vector.
std::vector<CMediaNode*> nodes(CStreamSession* s)
{
    std::vector<CMediaNode*> out;
    CMediaNode* n = nullptr;
    s->getMediaList(&n);
    for (; n; n = n->next)
        out.push_back(n);
    return out;
}

// Packs four octets with the first one most significant, so ip(10, 0, 0, 5) is 0x0A000005.
// resolveServer is compared with this value, so it returns the address in host order.
uint32_t ip(int a, int b, int c, int d)
{
    return (uint32_t(a) << 24) | (uint32_t(b) << 16) | (uint32_t(c) << 8) | uint32_t(d);
}

TEST(StreamSession, ResolvesServerAddresses)
{
    const struct {
        const char* text;
        uint32_t address;
    } cases[] = {
        {"rtsp://10.0.0.5:554/clip", ip(10, 0, 0, 5)},
        {"rtsp://10.0.0.5:554", ip(10, 0, 0, 5)},
        {"rtsp://10.0.0.5/media/clip", ip(10, 0, 0, 5)},
        {"rtsp://localhost/a:b", ip(127, 0, 0, 1)},   // the host ends at the first "/"
        {"see rtsp://10.1.2.3/x", ip(10, 1, 2, 3)},   // found anywhere in the text
        {"192.168.1.20", ip(192, 168, 1, 20)},
        {"239.1.2.3/127", ip(239, 1, 2, 3)},          // a connection address with its TTL
        {"rtsp:///clip", 0},
        {"no-such-host.invalid", 0},
        {"", 0},
        {nullptr, 0},
    };
    for (const auto& c : cases) {
        // A null text is shown as "(null)" because a null char pointer can't be streamed.
        SCOPED_TRACE(c.text ? c.text : "(null)");
        EXPECT_EQ(CStreamSession::resolveServer(c.text), c.address);
    }
}

// Only the first number after "server_port=" counts, so "6970-6971" gives 6970. A missing key, an
// empty or non-numeric value, 65535, a number too large to fit, a null Transport and a null reply
// all give -1.
TEST(StreamSession, ParsesTheServerPortOfASetupReply)
{
    const struct {
        const char* transport;
        int port;
    } cases[] = {
        {"RTP/AVP;unicast;client_port=40000-40001;server_port=6970-6971", 6970},
        {"RTP/AVP;unicast;server_port=6970;ssrc=1234", 6970},
        {"RTP/AVP;unicast;server_port=6970", 6970},
        {"RTP/AVP;unicast;client_port=40000-40001", -1},
        {"RTP/AVP;unicast;server_port=", -1},
        {"RTP/AVP;unicast;server_port=abc", -1},
        {"RTP/AVP;unicast;server_port=65535", -1},
        {"RTP/AVP;unicast;server_port=99999999999999", -1},
        {nullptr, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.transport ? c.transport : "(no Transport)");
        // The reply is value-initialised, so every field except transport is empty. The const_cast
        // is needed only because the field is a plain char pointer.
        rtsp_decode_t reply{};
        reply.transport = const_cast<char*>(c.transport);
        EXPECT_EQ(CStreamSession::parseServerPort(&reply), c.port);
    }
    EXPECT_EQ(CStreamSession::parseServerPort(nullptr), -1);
}

// Kind 0 means MP4V-ES on a video line, and kind 1 means mpeg4-generic or MP4A-LATM on an audio
// line. The encoding name is matched without regard to case, but the media type must be lowercase.
// A codec on the wrong media type, an unknown codec and a missing rtpmap all give -1.
TEST(StreamSession, MediaKinds)
{
    const struct {
        const char* media;
        const char* rtpmap;
        int kind;
    } cases[] = {
        {"video", "MP4V-ES/90000", 0},
        {"video", "mp4v-es/90000", 0},
        {"audio", "mpeg4-generic/44100/2", 1},
        {"audio", "MPEG4-GENERIC/16000/1", 1},
        {"audio", "MP4A-LATM/44100", 1},
        {"audio", "mp4a-latm/44100", 1},
        {"video", "H263-1998/90000", -1},
        {"audio", "PCMU/8000", -1},
        {"audio", "MP4V-ES/90000", -1},
        {"video", "mpeg4-generic/90000", -1},
        {"Video", "MP4V-ES/90000", -1},
        {"application", "MP4V-ES/90000", -1},
        {"video", nullptr, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.media) + " " + (c.rtpmap ? c.rtpmap : "(no rtpmap)"));
        FrameSink sink;
        // Each SDP has a single m= line with payload 96, so the rtpmap line must name 96 as well.
        std::string sdp = std::string("v=0\nm=") + c.media + " 5000 RTP/AVP 96\n";
        if (c.rtpmap)
            sdp += std::string("a=rtpmap:96 ") + c.rtpmap + "\n";
        SessionPtr s = openText(sink, sdp);
        auto n = nodes(s.get());
        ASSERT_EQ(n.size(), 1u);
        EXPECT_EQ(n[0]->getMediaKind(), c.kind);
    }
}

TEST(StreamSession, ClockRateEncodingNameAndPayloadNumber)
{
    FrameSink sink;
    // The video line lists "96 97" and reports 96. The MP4A-LATM rtpmap has no "/rate" part, so
    // its clock rate is 0. Payload 300 is reported as -1 and has no encoding name.
    SessionPtr s = openText(sink, "v=0\nm=video 5000 RTP/AVP 96 97\na=rtpmap:96 MP4V-ES/90000\n"
                                   "m=audio 5002 RTP/AVP 97\na=rtpmap:97 MP4A-LATM\nm=audio 5004 RTP/AVP 300\n");
    auto n = nodes(s.get());
    ASSERT_EQ(n.size(), 3u);
    const char* name = nullptr;
    EXPECT_EQ(n[0]->getClockRate(), 90000u);
    n[0]->getEncodingName(&name);
    EXPECT_STREQ(name, "MP4V-ES");
    EXPECT_EQ(n[0]->getPayloadNumber(), 96);
    EXPECT_EQ(n[1]->getClockRate(), 0u);
    EXPECT_EQ(n[2]->getPayloadNumber(), -1);
    n[2]->getEncodingName(&name);
    EXPECT_EQ(name, nullptr);
}

// The "config=" key is found anywhere in the fmtp line without regard to case, and hex is decoded
// up to the first character that isn't a hex digit. "abc" writes AB C0, padding the odd nibble,
// but reports length 1. The capacity limits the bytes written ("000001B0F5" with capacity 2 writes
// 2 bytes and still reports length 5). An empty config gives 0, and a missing key or a missing
// fmtp line gives 9999999.
TEST(StreamSession, DecodesTheConfiguration)
{
    const struct {
        const char* fmtp;   // null: no fmtp line
        int capacity;
        int length;
        int rc;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"config=000001B0F5", 16, 5, 0, {0x00, 0x00, 0x01, 0xB0, 0xF5}},
        {"profile-level-id=1;Config=000001b0f5;x=1", 16, 5, 0, {0x00, 0x00, 0x01, 0xB0, 0xF5}},
        {"CONFIG=abc", 2, 1, 0, {0xAB, 0xC0}},
        {"config=000001B0F5", 2, 5, 0, {0x00, 0x00}},
        {"config=12 34", 16, 1, 0, {0x12}},
        {"config=;x=1", 16, 0, 0, {}},
        {"mode=AAC-hbr", 16, 0, 9999999, {}},
        {nullptr, 16, 0, 9999999, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fmtp ? c.fmtp : "(no fmtp)");
        FrameSink sink;
        std::string sdp = "v=0\nm=video 5000 RTP/AVP 96\na=rtpmap:96 MP4V-ES/90000\n";
        if (c.fmtp)
            sdp += std::string("a=fmtp:96 ") + c.fmtp + "\n";
        SessionPtr s = openText(sink, sdp);
        CMediaNode* n = nodes(s.get()).at(0);
        EXPECT_EQ(n->getConfigLength(), c.length);
        // The 17 bytes are one more than the largest capacity, and they are pre-filled with 0xEE
        // so that the byte after the last decoded one can be checked.
        std::vector<uint8_t> out(17, 0xEE);
        EXPECT_EQ(n->decodeConfig(out.data(), c.capacity), c.rc);
        for (size_t i = 0; i < c.bytes.size(); ++i)
            EXPECT_EQ(out[i], c.bytes[i]) << "byte " << i;
        EXPECT_EQ(out[c.bytes.size()], 0xEE);   // nothing past what was decoded
    }
}

// The audio stream carries its own cliprect of 9,9,9,9, yet no row expects it, so only the video
// stream's line counts. The first two fields keep their order and the last two come back swapped:
// "0,0,144,176" gives 0, 0, 176, 144. The rows refuse 4000 while accepting 2048. They also refuse
// a negative value, three fields, a space before a comma (a space after one is accepted), an
// overflowing number and INT_MIN.
TEST(StreamSession, ClipRectangle)
{
    const struct {
        const char* line;
        bool ok;
        int a, b, c, d;
    } cases[] = {
        {"a=cliprect:0,0,144,176", true, 0, 0, 176, 144},
        {"a=cliprect:4,8,240,320", true, 4, 8, 320, 240},
        {"a=cliprect:0, 0, 2048,2048", true, 0, 0, 2048, 2048},
        {"a=x-cliprect:1,2,3,4", true, 1, 2, 4, 3},
        {"a=cliprect:0,0,144,4000", false, 0, 0, 0, 0},
        {"a=cliprect:-1,0,144,176", false, 0, 0, 0, 0},
        {"a=cliprect:0,0,144", false, 0, 0, 0, 0},
        {"a=cliprect:0 ,0,144,176", false, 0, 0, 0, 0},
        {"a=cliprect:0,0,99999999999999999999,176", false, 0, 0, 0, 0},
        {"a=cliprect:0,0,-2147483648,176", false, 0, 0, 0, 0},
        {"a=cliprect:", false, 0, 0, 0, 0},
        {"a=framerate:25", false, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        FrameSink sink;
        SessionPtr s = openText(sink, std::string("v=0\nm=audio 5002 RTP/AVP 97\na=rtpmap:97 MP4A-LATM/44100\n"
                                                  "a=cliprect:9,9,9,9\n"
                                                  "m=video 5000 RTP/AVP 96\na=rtpmap:96 MP4V-ES/90000\n") +
                                          c.line + "\n");
        int a = -7, b = -7, cw = -7, d = -7;
        EXPECT_FALSE(s->getClipRect(&a, &b, &cw, &d));   // no video stream added yet
        // Every node is added, the audio one included, so the audio stream's rectangle has its
        // chance to be picked up.
        for (CMediaNode* n : nodes(s.get()))
            ASSERT_EQ(s->addStream(n), 0);
        EXPECT_EQ(s->getClipRect(&a, &b, &cw, &d), c.ok);
        if (c.ok) {
            EXPECT_EQ(a, c.a);
            EXPECT_EQ(b, c.b);
            EXPECT_EQ(cw, c.c);
            EXPECT_EQ(d, c.d);
        }
    }
}

// A session-level range wins over a media-level one (10-70 over 0-60). Without one, the range of a
// later media line is still found (2-60 on the audio line). An open end such as "5-" gives an end
// of 0. Each node keeps its own range, and an unopened session reports 0.
TEST(StreamSession, Ranges)
{
    const struct {
        const char* sdp;
        double start, end;
    } cases[] = {
        {"v=0\na=range:npt=10-70\nm=video 5000 RTP/AVP 96\na=range:npt=0-60\n", 10.0, 70.0},
        {"v=0\nm=video 5000 RTP/AVP 96\nm=audio 5002 RTP/AVP 97\na=range:npt=2-60\n", 2.0, 60.0},
        {"v=0\na=range:npt=5-\nm=video 5000 RTP/AVP 96\n", 5.0, 0.0},
        {"v=0\nm=video 5000 RTP/AVP 96\n", 0.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sdp);
        FrameSink sink;
        SessionPtr s = openText(sink, c.sdp);
        EXPECT_DOUBLE_EQ(s->getRangeStart(), c.start);
        EXPECT_DOUBLE_EQ(s->getRangeEnd(), c.end);
    }
    FrameSink sink;
    SessionPtr s = openText(sink, "v=0\nm=video 5000 RTP/AVP 96\na=range:npt=0-60\n");
    EXPECT_DOUBLE_EQ(nodes(s.get())[0]->getRangeEnd(), 60.0);
    SessionPtr unopened = makeSession(sink);
    EXPECT_DOUBLE_EQ(unopened->getRangeEnd(), 0.0);
}

// 5000003 comes back for a missing alloc or data callback, a null stream, a non-rtsp URL, a null
// URL, aggregate control when none is available, and a second openSdp. 5000002 comes back for
// setup, play or close before any stream is ready. 5000012 comes back for adding the same node
// twice.
TEST(StreamSession, ResultCodesOfMisuse)
{
    FrameSink sink;
    // The out pointer starts out non-null, so the next check shows that a failed createInstance
    // writes null to it.
    CStreamSession* raw = reinterpret_cast<CStreamSession*>(&sink);
    EXPECT_EQ(CStreamSession::createInstance(&raw, FrameSink::onFrame, nullptr, FrameSink::onData, &sink), 5000003);
    EXPECT_EQ(raw, nullptr);
    EXPECT_EQ(CStreamSession::createInstance(&raw, FrameSink::onFrame, FrameSink::onAlloc, nullptr, &sink), 5000003);
    // Destroying a null session is expected to do nothing.
    CStreamSession::destroyInstance(nullptr);

    SessionPtr s = makeSession(sink);
    EXPECT_EQ(s->setup(nullptr), 5000002);
    EXPECT_EQ(s->play(), 5000002);
    EXPECT_EQ(s->close(), 5000002);
    EXPECT_EQ(s->addStream(nullptr), 5000003);
    EXPECT_EQ(s->openUrl("http://10.0.0.5/clip", 40000), 5000003);
    EXPECT_EQ(s->openUrl(nullptr, 40000), 5000003);
    EXPECT_EQ(s->setAggregate(1), 5000003);
    EXPECT_EQ(s->setAggregate(0), 0);

    EXPECT_EQ(s->openSdp("buff://v=0\nm=video 5000 RTP/AVP 96\n", 0), 0);
    EXPECT_EQ(s->setup(nullptr), 5000002);   // no stream added
    CMediaNode* n = nodes(s.get()).at(0);
    EXPECT_EQ(s->addStream(n), 0);
    EXPECT_EQ(s->addStream(n), 5000012);
    EXPECT_EQ(s->openSdp("buff://v=0\n", 0), 5000003);   // a session is opened once

    // With no default frame callback, addStream refuses a node until the node has a callback of
    // its own.
    SessionPtr noDefault = makeSession(sink, nullptr);
    ASSERT_EQ(noDefault->openSdp("buff://v=0\nm=video 5000 RTP/AVP 96\n", 0), 0);
    CMediaNode* m = nodes(noDefault.get()).at(0);
    EXPECT_EQ(noDefault->addStream(m), 5000003);
    m->setFrameCallback(FrameSink::onFrame);
    EXPECT_EQ(noDefault->addStream(m), 0);
}

TEST(StreamSession, SdpFromMemoryOrFile)
{
    FrameSink sink;
    int rc = 0;
    // The prefix anywhere but at the start makes a file name, which does not exist.
    SessionPtr s = makeSession(sink);
    // openSdp failures are 12000000 plus the SDP library's error code. Here the read fails because
    // the whole text is taken as a file name.
    EXPECT_EQ(s->openSdp("x buff://v=0\n", 0), 12000000 + ESDP_READ);
    EXPECT_FALSE(s->isOpened());
    // Port 70000 on the m= line makes the parse fail with the media error, and the session stays
    // unopened.
    SessionPtr bad = openText(sink, "v=0\nm=video 70000 RTP/AVP 96\n", &rc);
    EXPECT_EQ(rc, 12000000 + ESDP_MEDIA);
    EXPECT_FALSE(bad->isOpened());

    // The process id in the name keeps parallel test runs from sharing one file.
    std::string path = std::string(ZU_TEST_BINARY_DIR) + "/stream_session_" + std::to_string(::getpid()) + ".sdp";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("v=0\nm=video 5000 RTP/AVP 96\na=rtpmap:96 MP4V-ES/90000\n", f);
    std::fclose(f);
    SessionPtr fromFile = makeSession(sink);
    EXPECT_EQ(fromFile->openSdp(path.c_str(), 0), 0);
    EXPECT_TRUE(fromFile->isSdpOnly());
    EXPECT_EQ(nodes(fromFile.get()).size(), 1u);
    std::remove(path.c_str());
}

TEST(StreamSession, SdpOnlyKeepsMediaWithoutControlAndFindsTheServer)
{
    const struct {
        const char* sdp;
        uint32_t server;
        bool aggregate;
    } cases[] = {
        {"v=0\nc=IN IP4 239.1.2.3/127\nm=video 5000 RTP/AVP 96\nm=audio 5002 RTP/AVP 97\na=control:a\n",
         ip(239, 1, 2, 3), false},
        {"v=0\nm=video 5000 RTP/AVP 96\nc=IN IP4 127.0.0.1\nm=audio 5002 RTP/AVP 97\nc=IN IP4 10.0.0.9\n",
         ip(127, 0, 0, 1), false},
        {"v=0\na=control:rtsp://h/x\nm=video 5000 RTP/AVP 96\nm=audio 5002 RTP/AVP 97\n", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sdp);
        FrameSink sink;
        SessionPtr s = openText(sink, c.sdp);
        EXPECT_EQ(nodes(s.get()).size(), 2u);
        EXPECT_EQ(s->getServerAddress(), c.server);
        EXPECT_EQ(s->isAggregateAvailable(), c.aggregate);
        EXPECT_EQ(s->setAggregate(1), c.aggregate ? 0 : 5000003);
    }
}

// The fmtp lookup the media nodes use; a missing fmtp is the nodes' own check (see above).
TEST(StreamSession, FindNoCase)
{
    const std::string_view text = "profile-level-id=1;Config=ABC";
    // The match is "Config=", which starts after the 19 characters of "profile-level-id=1;".
    EXPECT_EQ(textutil::findNoCase(text, "config="), 19u);
    EXPECT_EQ(textutil::findNoCase(text, "PROFILE"), 0u);
    EXPECT_EQ(textutil::findNoCase(text, "cfg"), std::string_view::npos);
}

// In every row where the new timestamp is below the low 32 bits of previous, one wrap is added to
// the high bits. Otherwise those high bits are kept. So 0x80000000 followed by 0x7FFFFFFF gives
// 0x17FFFFFFF, but 0 followed by 0xFFFFFF00 stays 0xFFFFFF00.
TEST(StreamRecord, TimestampExtensionCountsWraps)
{
    const struct {
        uint64_t previous;
        uint32_t timestamp;
        uint64_t extended;
    } cases[] = {
        {0xFFFFFF00ull, 0x100, 0x100000100ull},
        {0x1FFFFFF00ull, 0x100, 0x200000100ull},
        {0x80000000ull, 0x7FFFFFFF, 0x17FFFFFFFull},
        {0x100ull, 0x200, 0x200},
        {0x7FFFFFFFull, 0x80000000, 0x80000000ull},
        {0, 0xFFFFFF00, 0xFFFFFF00ull},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CStreamRecord::extendTimestamp(c.previous, c.timestamp), c.extended) << std::hex << c.previous;
}

} // namespace

/*
 * Checks the SDP decoder's output trees and error values. Decoded feeds text from memory through
 * set_sdp_decode_from_memory and sdp_decode, keeps the session list, the result code and the
 * translated session count, and frees the session list when it goes out of scope. Tests read
 * fields off session_desc_t, its media list and each medium's format list, including the parent
 * and media back links. Further tests cover error codes for malformed lines, the size cap, file
 * input and sdp_replace_string, and a final sweep feeds truncated and altered text.
 */
#include "platform/sdp/sdp.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

struct Decoded {
    session_desc_t* s = nullptr;
    int rc = -1;
    int translated = 0;
    // The decode info is freed straight after decoding; only the session list, rc and translated
    // are kept.
    explicit Decoded(const std::string& text)
    {
        sdp_decode_info_t* d = set_sdp_decode_from_memory(text.c_str());
        rc = sdp_decode(d, &s, &translated);
        sdp_decode_info_free(d);
    }
    ~Decoded() { sdp_free_session_desc(s); }
};

// A session with control * and an npt range of 0 to 120.5, plus two media. Video lists formats 96
// and 97, gives an fmtp only for 96, and has a control line and a cliprect line. Audio has format
// 98 at 16000 Hz with encode parameter 1.
const char* kServerSdp =
    "v=0\r\n"
    "o=- 1188340656180883 1 IN IP4 127.0.0.1\r\n"
    "s=Session streamed with GStreamer\r\n"
    "i=rtsp-server\r\n"
    "t=0 0\r\n"
    "a=tool:GStreamer\r\n"
    "a=type:broadcast\r\n"
    "a=control:*\r\n"
    "a=range:npt=0-120.5\r\n"
    "m=video 0 RTP/AVP 96 97\r\n"
    "c=IN IP4 0.0.0.0\r\n"
    "a=rtpmap:96 MP4V-ES/90000\r\n"
    "a=fmtp:96 profile-level-id=1;config=000001B0F5\r\n"
    "a=rtpmap:97 H263-1998/90000\r\n"
    "a=control:stream=0\r\n"
    "a=cliprect:0,0,144,176\r\n"
    "m=audio 0 RTP/AVP 98\r\n"
    "a=rtpmap:98 MPEG4-GENERIC/16000/1\r\n"
    "a=fmtp:98 streamtype=5;profile-level-id=2;mode=AAC-hbr;config=1408;sizelength=13\r\n"
    "a=control:stream=1\r\n";

TEST(SdpDecode, ReadsSessionAndMediaFields)
{
    Decoded d(kServerSdp);
    ASSERT_EQ(d.rc, 0);
    ASSERT_NE(d.s, nullptr);
    // The text has one v= line, so one session is translated.
    EXPECT_EQ(d.translated, 1);
    EXPECT_STREQ(d.s->control_string, "*");
    EXPECT_STREQ(d.s->session_name, "Session streamed with GStreamer");
    ASSERT_TRUE(d.s->session_range.have_range);
    EXPECT_TRUE(d.s->session_range.range_is_npt);
    EXPECT_DOUBLE_EQ(d.s->session_range.range_start, 0.0);
    EXPECT_DOUBLE_EQ(d.s->session_range.range_end, 120.5);
    // Session attributes not understood here are kept whole.
    ASSERT_NE(d.s->unparsed_a_lines, nullptr);
    // The first unparsed session line is a=tool, kept whole with its a= prefix.
    EXPECT_STREQ(d.s->unparsed_a_lines->string_val, "a=tool:GStreamer");

    media_desc_t* v = d.s->media;
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v->media, "video");
    EXPECT_EQ(v->port, 0);
    EXPECT_STREQ(v->proto, "RTP/AVP");
    EXPECT_STREQ(v->control_string, "stream=0");
    EXPECT_STREQ(v->media_connect.conn_addr, "0.0.0.0");
    ASSERT_NE(v->fmt, nullptr);
    // Formats follow the m= line's order, so 96 comes first and 97 is its next.
    EXPECT_STREQ(v->fmt->fmt, "96");
    ASSERT_NE(v->fmt->rtpmap, nullptr);
    EXPECT_STREQ(v->fmt->rtpmap->encode_name, "MP4V-ES");
    EXPECT_EQ(v->fmt->rtpmap->clock_rate, 90000u);
    EXPECT_STREQ(v->fmt->fmt_param, "profile-level-id=1;config=000001B0F5");
    ASSERT_NE(v->fmt->next, nullptr);
    EXPECT_STREQ(v->fmt->next->rtpmap->encode_name, "H263-1998");
    // 97 has no fmtp line, so its parameter string stays null, not empty.
    EXPECT_EQ(v->fmt->next->fmt_param, nullptr);
    ASSERT_NE(v->unparsed_a_lines, nullptr);
    EXPECT_STREQ(v->unparsed_a_lines->string_val, "a=cliprect:0,0,144,176");

    media_desc_t* a = v->next;
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->media, "audio");
    EXPECT_EQ(a->fmt->rtpmap->clock_rate, 16000u);
    // In MPEG4-GENERIC/16000/1, the middle part is the clock rate and the last part the encode
    // parameter.
    EXPECT_EQ(a->fmt->rtpmap->encode_param, 1u);
    EXPECT_EQ(a->next, nullptr);
    // Each medium links back to the session that holds it.
    EXPECT_EQ(a->parent, d.s);
}

TEST(SdpDecode, ConnectionAddressLosesItsTtlSuffix)
{
    Decoded d("v=0\nc=IN IP4 239.1.2.3/127/3\nm=video 5004/2 RTP/AVP 96\nc=IN IP4 127.0.0.1\n");
    ASSERT_EQ(d.rc, 0);
    EXPECT_STREQ(d.s->session_connect.conn_addr, "239.1.2.3");
    EXPECT_EQ(d.s->session_connect.ttl, 127u);
    EXPECT_EQ(d.s->session_connect.num_addr, 3u);
    EXPECT_STREQ(d.s->media->media_connect.conn_addr, "127.0.0.1");
    EXPECT_EQ(d.s->media->port, 5004);
    EXPECT_EQ(d.s->media->num_ports, 2u);
}

// line is a whole a=range line. have says whether it decodes to a range, npt whether that range is
// npt, and open whether the end is left infinite.
struct RangeCase {
    const char* line;
    bool have;
    bool npt;
    double start;
    double end;
    bool open;
};

TEST(SdpDecode, RangeForms)
{
    // npt times may be seconds or h:mm:ss, so 0:01:00.5 is 60.5 s and 0:02:00 is 120 s. now-
    // starts at 0 with an open end. smpte counts as a range but not as npt, with zero times and a
    // closed end. The last four fail: no number, no dash, 99 minutes, and a value past the double
    // range.
    const RangeCase cases[] = {
        {"a=range:npt=0-120.5", true, true, 0.0, 120.5, false},
        {"a=range:npt=10-", true, true, 10.0, 0.0, true},
        {"a=range:npt=now-", true, true, 0.0, 0.0, true},
        {"a=range:npt=0:01:00.5-0:02:00", true, true, 60.5, 120.0, false},
        {"a=range:npt=1.5-3", true, true, 1.5, 3.0, false},
        {"a=range:smpte=0:10:00-", true, false, 0.0, 0.0, false},
        {"a=range:npt=abc-", false, false, 0.0, 0.0, false},
        {"a=range:npt=5", false, false, 0.0, 0.0, false},
        {"a=range:npt=0:99:00-", false, false, 0.0, 0.0, false},
        {"a=range:npt=1e400-", false, false, 0.0, 0.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Decoded d(std::string("v=0\n") + c.line + "\n");
        // Even an unreadable range leaves the decode successful.
        ASSERT_EQ(d.rc, 0);
        const range_desc_t& r = d.s->session_range;
        EXPECT_EQ(bool(r.have_range), c.have);
        if (!c.have) {
            // A range that cannot be read stays with the unparsed lines.
            ASSERT_NE(d.s->unparsed_a_lines, nullptr);
            EXPECT_STREQ(d.s->unparsed_a_lines->string_val, c.line);
            continue;
        }
        EXPECT_EQ(bool(r.range_is_npt), c.npt);
        EXPECT_DOUBLE_EQ(r.range_start, c.start);
        EXPECT_DOUBLE_EQ(r.range_end, c.end);
        EXPECT_EQ(bool(r.range_end_infinite), c.open);
    }
}

struct ErrorCase {
    const char* text;
    int error;
};

TEST(SdpDecode, RejectsMalformedLinesWithTheirErrorValues)
{
    // Port 65536 is past the 16-bit range, and the 23-digit port overflows. An m= line needs at
    // least one format and a port count above 0. A clock rate of 4294967296 is 2^32, one past the
    // 32-bit range. A c= line fails without an address, with TTL 300, or with a network type other
    // than IN. An o= line with two fields fails. Line types are case-sensitive, so M= is an
    // unknown line.
    const ErrorCase cases[] = {
        {"", ESDP_NO_SESSION},
        {"o=only a banner\n", ESDP_NO_SESSION},
        {"v=0\nm=video 65536 RTP/AVP 96\n", ESDP_MEDIA},
        {"v=0\nm=video -1 RTP/AVP 96\n", ESDP_MEDIA},
        {"v=0\nm=video 5000 RTP/AVP\n", ESDP_MEDIA},
        {"v=0\nm=video 5000/0 RTP/AVP 96\n", ESDP_MEDIA},
        {"v=0\nm=video 99999999999999999999999 RTP/AVP 96\n", ESDP_MEDIA},
        {"v=0\nm=video 5000 RTP/AVP 96\na=rtpmap:96 MP4V-ES/4294967296\n", ESDP_FORMAT},
        {"v=0\nm=video 5000 RTP/AVP 96\na=rtpmap:96 MP4V-ES/9x\n", ESDP_FORMAT},
        {"v=0\nm=video 5000 RTP/AVP 96\na=rtpmap:96\n", ESDP_FORMAT},
        {"v=0\nc=IN IP4\n", ESDP_CONNECT},
        {"v=0\nc=IN IP4 239.1.1.1/300\n", ESDP_CONNECT},
        {"v=0\nc=XX IP4 1.2.3.4\n", ESDP_CONNECT},
        {"v=0\no=- 1\n", ESDP_ORIGIN},
        {"v=0\nthis is not sdp\n", ESDP_UNKNOWN_LINE},
        {"v=0\nM=video 1 RTP/AVP 96\n", ESDP_UNKNOWN_LINE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Decoded d(c.text);
        EXPECT_EQ(d.rc, c.error);
        // No partial session list is returned on error.
        EXPECT_EQ(d.s, nullptr);
    }
}

TEST(SdpDecode, RtpmapWithoutClockRateAndForUnlistedPayload)
{
    // An rtpmap without a slash gives clock rate 0. An rtpmap for 99, which the m= line does not
    // list, is kept as an unparsed media line. An fmtp with nothing after the payload type gives
    // an empty, non-null parameter.
    Decoded d("v=0\nm=audio 5002 RTP/AVP 97\na=rtpmap:97 MP4A-LATM\na=rtpmap:99 X/1\na=fmtp:97\n");
    ASSERT_EQ(d.rc, 0);
    format_list_t* f = d.s->media->fmt;
    ASSERT_NE(f->rtpmap, nullptr);
    EXPECT_STREQ(f->rtpmap->encode_name, "MP4A-LATM");
    EXPECT_EQ(f->rtpmap->clock_rate, 0u);
    ASSERT_NE(f->fmt_param, nullptr);
    EXPECT_STREQ(f->fmt_param, "");
    ASSERT_NE(d.s->media->unparsed_a_lines, nullptr);
    EXPECT_STREQ(d.s->media->unparsed_a_lines->string_val, "a=rtpmap:99 X/1");
}

TEST(SdpDecode, SeveralSessionsAreListed)
{
    // Each v= line starts a new session, linked through next in text order, and translated counts
    // them.
    Decoded d("v=0\ns=one\nv=0\ns=two\n");
    ASSERT_EQ(d.rc, 0);
    EXPECT_EQ(d.translated, 2);
    EXPECT_STREQ(d.s->session_name, "one");
    ASSERT_NE(d.s->next, nullptr);
    EXPECT_STREQ(d.s->next->session_name, "two");
}

TEST(SdpDecode, SizeIsCapped)
{
    std::string big = "v=0\n";
    // The loop stops only once the text is strictly longer than SDP_MAX_TEXT, so the text is at
    // least one byte over the cap.
    while (big.size() <= SDP_MAX_TEXT)
        big += "a=x-filler:0123456789012345678901234567890123456789\n";
    Decoded d(big);
    EXPECT_EQ(d.rc, ESDP_TOO_LARGE);
    EXPECT_EQ(d.s, nullptr);
}

TEST(SdpDecode, FromFileAndUnreadableFile)
{
    // The process id in the file name keeps concurrent runs from sharing a file.
    auto path = std::filesystem::temp_directory_path() / ("sdp_decode_" + std::to_string(::getpid()) + ".sdp");
    {
        // The inner block closes the stream so the text is flushed before decoding.
        std::ofstream f(path, std::ios::binary);
        f << kServerSdp;
    }
    sdp_decode_info_t* d = set_sdp_decode_from_filename(path.c_str());
    session_desc_t* s = nullptr;
    int translated = 0;
    EXPECT_EQ(sdp_decode(d, &s, &translated), 0);
    sdp_decode_info_free(d);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->media->next->control_string, "stream=1");
    sdp_free_session_desc(s);
    std::filesystem::remove(path);

    // The file was removed above, so the same path now fails to read; the decode info is still
    // freed.
    d = set_sdp_decode_from_filename(path.c_str());
    s = nullptr;
    EXPECT_EQ(sdp_decode(d, &s, &translated), ESDP_READ);
    EXPECT_EQ(s, nullptr);
    sdp_decode_info_free(d);
}

TEST(SdpDecode, ReplaceString)
{
    Decoded d("v=0\na=control:*\n");
    ASSERT_EQ(d.rc, 0);
    ASSERT_TRUE(sdp_replace_string(&d.s->control_string, "rtsp://h/clip"));
    EXPECT_STREQ(d.s->control_string, "rtsp://h/clip");
    // Replacing with null leaves the field null and still returns true.
    ASSERT_TRUE(sdp_replace_string(&d.s->control_string, nullptr));
    EXPECT_EQ(d.s->control_string, nullptr);
}

} // namespace

namespace {

// Every prefix and many single-byte changes of a real description either decode or give
// an error value; what decodes keeps its formats attached to their medium.
TEST(SdpDecode, DamagedTextNeverMisleads)
{
    const std::string text = kServerSdp;
    auto check = [](const std::string& t) {
        Decoded d(t);
        if (d.rc != 0) {
            EXPECT_GE(d.rc, ESDP_ATTRIBUTES_NO_COLON);
            EXPECT_LE(d.rc, ESDP_NO_SESSION);
            EXPECT_EQ(d.s, nullptr);
            return;
        }
        for (session_desc_t* s = d.s; s; s = s->next)
            for (media_desc_t* m = s->media; m; m = m->next) {
                EXPECT_EQ(m->parent, s);
                for (format_list_t* f = m->fmt; f; f = f->next) {
                    EXPECT_EQ(f->media, m);
                    // ASSERT_NE here returns from this lambda only, so a missing format ends the
                    // check of that one decode while the sweep goes on.
                    ASSERT_NE(f->fmt, nullptr);
                }
            }
    };
    // n starts at 0, so everything from the empty text up to the whole text is tried.
    for (size_t n = 0; n <= text.size(); ++n)
        check(text.substr(0, n));
    const char replacements[] = {'\0', ' ', ':', '/', '=', '\n', '9', '-', 'x'};
    // Every third byte is replaced by each of nine characters in turn. A '\0' ends the text early
    // because Decoded passes it as a C string, and a '\n' splits a line in two.
    for (size_t i = 0; i < text.size(); i += 3)
        for (char r : replacements) {
            std::string t = text;
            t[i] = r;
            check(t);
        }
}

} // namespace

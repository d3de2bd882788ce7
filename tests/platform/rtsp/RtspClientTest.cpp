/*
 * Exercises the RTSP client's C API against ScriptedRtspServer on loopback. Most tests issue
 * requests through a Client handle and then compare the exact request text the server recorded,
 * which pins header order, CSeq numbering and Session handling. Reply parsing is checked two ways:
 * through live exchanges with crafted answers, and directly through rtsp_take_reply on a byte
 * buffer cut at every position. The remaining tests cover URL checks, refused and reset
 * connections, header injection and reply timeouts.
 */
#include "platform/rtsp/rtsp_client.h"
#include "tests/platform/rtsp/ScriptedRtspServer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nettest::ScriptedRtspServer;

// Owns one client handle for a test scope. err keeps the code rtsp_create_client reported, which
// tests compare even when c is null.
struct Client {
    rtsp_client_t* c = nullptr;
    int err = 0;
    explicit Client(const std::string& url) { c = rtsp_create_client(url.c_str(), &err); }
    ~Client() { free_rtsp_client(c); }
};

// Its size is what content_length must report back in the DESCRIBE decode.
const std::string kSdp = "v=0\r\nm=video 0 RTP/AVP 96\r\n";

TEST(RtspClient, RequestsCarryCSeqOptionsSessionAndUserAgent)
{
    // Answers DESCRIBE with a content base and an SDP body, and SETUP with a transport line and a
    // session id carrying a timeout parameter. Anything else gets a bare 200.
    ScriptedRtspServer server([](const std::string& req, int) {
        std::string m = ScriptedRtspServer::methodOf(req);
        if (m == "DESCRIBE")
            return ScriptedRtspServer::reply(req, "200 OK",
                                             "Content-Base: rtsp://h/clip/\r\nContent-Type: application/sdp\r\n", kSdp);
        if (m == "SETUP")
            return ScriptedRtspServer::reply(req, "200 OK",
                                             "Session: ABC123;timeout=60\r\nTransport: RTP/AVP;unicast;client_port=5000-5001;server_port=6970-6971\r\n");
        return ScriptedRtspServer::reply(req, "200 OK");
    });
    const std::string url = server.url("/clip");
    Client client(url);
    ASSERT_NE(client.c, nullptr) << client.err;

    rtsp_command_t cmd{};
    cmd.accept = "application/sdp";
    rtsp_decode_t* d = nullptr;
    ASSERT_EQ(rtsp_send_describe(client.c, &cmd, &d), RTSP_RESPONSE_GOOD);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->retcode, "200");
    EXPECT_STREQ(d->retresp, "OK");
    EXPECT_STREQ(d->content_base, "rtsp://h/clip/");
    EXPECT_EQ(d->content_length, kSdp.size());
    // The body comes back as a NUL-terminated string equal to the SDP sent.
    EXPECT_EQ(std::string(d->body), kSdp);
    // A new client's first request carries CSeq 1. Each later request adds one, as the recorded
    // texts below show.
    EXPECT_EQ(d->cseq, 1u);
    free_decode_response(d);

    cmd.transport = "RTP/AVP;unicast;client_port=5000-5001";
    rtsp_session_t* s = nullptr;
    ASSERT_EQ(rtsp_send_setup(client.c, "rtsp://h/clip/stream=0", &cmd, &s, &d, 1), RTSP_RESPONSE_GOOD);
    ASSERT_NE(s, nullptr);
    // The session id is stored without the ;timeout=60 parameter the server appended.
    EXPECT_STREQ(s->session, "ABC123");
    EXPECT_STREQ(d->transport, "RTP/AVP;unicast;client_port=5000-5001;server_port=6970-6971");
    free_decode_response(d);
    rtsp_session_t* s2 = nullptr;
    cmd.transport = "RTP/AVP;unicast;client_port=5002-5003";
    // With final argument 1, the second SETUP joins the existing session: it returns the same
    // session and sends its Session header. A null decode pointer means no reply is handed back.
    ASSERT_EQ(rtsp_send_setup(client.c, "rtsp://h/clip/stream=1", &cmd, &s2, nullptr, 1), RTSP_RESPONSE_GOOD);
    EXPECT_EQ(s2, s);   // aggregate: one session

    // cmd keeps its accept field, so Accept also appears on PLAY. Clearing transport keeps
    // Transport off it.
    cmd.transport = nullptr;
    cmd.range = "npt=0.0-";
    ASSERT_EQ(rtsp_send_aggregate_play(client.c, url.c_str(), &cmd, nullptr), RTSP_RESPONSE_GOOD);
    // TEARDOWN gets no command, so it carries neither Accept nor Range.
    ASSERT_EQ(rtsp_send_aggregate_teardown(client.c, url.c_str(), nullptr, nullptr), RTSP_RESPONSE_GOOD);

    auto r = server.requests();
    ASSERT_EQ(r.size(), 5u);
    // Headers appear in a fixed order: CSeq, Accept, Range or Transport, Session, then User-Agent
    // last.
    EXPECT_EQ(r[0], "DESCRIBE " + url + " RTSP/1.0\r\nCSeq: 1\r\nAccept: application/sdp\r\n"
                    "User-Agent: Cisco RTSP 1.0\r\n\r\n");
    // The first SETUP has no Session header because no session existed yet.
    EXPECT_EQ(r[1], "SETUP rtsp://h/clip/stream=0 RTSP/1.0\r\nCSeq: 2\r\nAccept: application/sdp\r\n"
                    "Transport: RTP/AVP;unicast;client_port=5000-5001\r\nUser-Agent: Cisco RTSP 1.0\r\n\r\n");
    EXPECT_EQ(r[2], "SETUP rtsp://h/clip/stream=1 RTSP/1.0\r\nCSeq: 3\r\nAccept: application/sdp\r\n"
                    "Transport: RTP/AVP;unicast;client_port=5002-5003\r\nSession: ABC123\r\n"
                    "User-Agent: Cisco RTSP 1.0\r\n\r\n");
    EXPECT_EQ(r[3], "PLAY " + url + " RTSP/1.0\r\nCSeq: 4\r\nAccept: application/sdp\r\nRange: npt=0.0-\r\n"
                    "Session: ABC123\r\nUser-Agent: Cisco RTSP 1.0\r\n\r\n");
    EXPECT_EQ(r[4], "TEARDOWN " + url + " RTSP/1.0\r\nCSeq: 5\r\nSession: ABC123\r\n"
                    "User-Agent: Cisco RTSP 1.0\r\n\r\n");
}

TEST(RtspClient, NonAggregateRequestsGoToTheirSession)
{
    int sessions = 0;
    // Numbers each SETUP's session, so the first gets S1 and the second S2.
    ScriptedRtspServer server([&](const std::string& req, int) {
        if (ScriptedRtspServer::methodOf(req) == "SETUP")
            return ScriptedRtspServer::reply(req, "200 OK", "Session: S" + std::to_string(++sessions) + "\r\n");
        return ScriptedRtspServer::reply(req, "200 OK");
    });
    Client client(server.url("/a"));
    ASSERT_NE(client.c, nullptr);
    rtsp_session_t *s1 = nullptr, *s2 = nullptr;
    // With final argument 0, each SETUP makes its own session. With no command, only CSeq, Session
    // and User-Agent are sent.
    ASSERT_EQ(rtsp_send_setup(client.c, "rtsp://x/a/t1", nullptr, &s1, nullptr, 0), 0);
    ASSERT_EQ(rtsp_send_setup(client.c, "rtsp://x/a/t2", nullptr, &s2, nullptr, 0), 0);
    ASSERT_NE(s1, s2);
    // PLAY and TEARDOWN on a session go to that session's own URL and id, not to the client's base
    // URL.
    ASSERT_EQ(rtsp_send_play(s2, nullptr, nullptr), 0);
    ASSERT_EQ(rtsp_send_teardown(s2, nullptr, nullptr), 0);
    // A null session is refused without any request going out, which is why exactly four requests
    // were recorded.
    EXPECT_EQ(rtsp_send_play(nullptr, nullptr, nullptr), RTSP_RESPONSE_MISSING_OR_BAD_PARAM);
    auto r = server.requests();
    ASSERT_EQ(r.size(), 4u);
    // The second SETUP does not carry S1, because separate sessions do not share an id.
    EXPECT_EQ(r[1].find("Session:"), std::string::npos);
    EXPECT_EQ(r[2], "PLAY rtsp://x/a/t2 RTSP/1.0\r\nCSeq: 3\r\nSession: S2\r\nUser-Agent: Cisco RTSP 1.0\r\n\r\n");
    EXPECT_EQ(r[3], "TEARDOWN rtsp://x/a/t2 RTSP/1.0\r\nCSeq: 4\r\nSession: S2\r\nUser-Agent: Cisco RTSP 1.0\r\n\r\n");
}

struct ReplyCase {
    const char* name;
    std::string answer;   // %C is replaced by the request's CSeq
    int result;
    // The status code expected in the returned decode, or null when no decode should come back.
    const char* retcode;
};

TEST(RtspClient, RepliesAreCheckedAgainstTheirCaps)
{
    // Notable cases: a 301 is reported as a redirect and still returns its decode. Bare LF line
    // ends are accepted. An HTTP status line or a non-digit code is a malformed header with no
    // decode. A 3-byte body under a 50-byte Content-Length waits out the timeout and ends as a
    // receive error. An interleaved '$' frame of 3 bytes on channel 1 before the reply is skipped.
    // A stale reply with CSeq 0 ahead of the real one is passed over, so the 404 carrying the
    // request's CSeq is what counts.
    const ReplyCase cases[] = {
        {"not found", "RTSP/1.0 404 Not Found\r\nCSeq: %C\r\n\r\n", RTSP_RESPONSE_BAD, "404"},
        {"server error", "RTSP/1.0 500 Internal Server Error\r\nCSeq: %C\r\n\r\n", RTSP_RESPONSE_BAD, "500"},
        {"moved", "RTSP/1.0 301 Moved\r\nCSeq: %C\r\nLocation: rtsp://other/\r\n\r\n", RTSP_RESPONSE_REDIRECT, "301"},
        {"bare line feeds", "RTSP/1.0 200 OK\nCSeq: %C\nContent-Length: 3\n\nabc", RTSP_RESPONSE_GOOD, "200"},
        {"no status line", "HTTP/1.0 200 OK\r\nCSeq: %C\r\n\r\n", RTSP_RESPONSE_MALFORM_HEADER, nullptr},
        {"status code not digits", "RTSP/1.0 2x0 OK\r\nCSeq: %C\r\n\r\n", RTSP_RESPONSE_MALFORM_HEADER, nullptr},
        {"body over its cap", "RTSP/1.0 200 OK\r\nCSeq: %C\r\nContent-Length: 1048577\r\n\r\n",
         RTSP_RESPONSE_MALFORM_HEADER, nullptr},
        {"length not a number", "RTSP/1.0 200 OK\r\nCSeq: %C\r\nContent-Length: 12ab\r\n\r\n",
         RTSP_RESPONSE_MALFORM_HEADER, nullptr},
        {"negative length", "RTSP/1.0 200 OK\r\nCSeq: %C\r\nContent-Length: -5\r\n\r\n",
         RTSP_RESPONSE_MALFORM_HEADER, nullptr},
        {"header block over its cap",
         "RTSP/1.0 200 OK\r\nCSeq: %C\r\nX-Filler: " + std::string(RTSP_MAX_HEADER_BYTES + 10, 'x') + "\r\n\r\n",
         RTSP_RESPONSE_MALFORM_HEADER, nullptr},
        {"body cut short", "RTSP/1.0 200 OK\r\nCSeq: %C\r\nContent-Length: 50\r\n\r\nabc", RTSP_RESPONSE_RECV_ERROR,
         nullptr},
        {"interleaved data first", std::string("$\x01\x00\x03xyz", 7) + "RTSP/1.0 200 OK\r\nCSeq: %C\r\n\r\n",
         RTSP_RESPONSE_GOOD, "200"},
        {"late reply first", "RTSP/1.0 200 OK\r\nCSeq: 0\r\n\r\nRTSP/1.0 404 NF\r\nCSeq: %C\r\n\r\n", RTSP_RESPONSE_BAD,
         "404"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh server and client, so one case's connection state does not carry
        // into the next. The CSeq is copied from the request so the client takes the reply as its
        // own.
        ScriptedRtspServer server([&](const std::string& req, int) {
            std::string a = c.answer;
            size_t p = a.find("%C");
            // Every answer template contains %C, so p is found for each case.
            a.replace(p, 2, ScriptedRtspServer::cseqOf(req));
            return a;
        });
        Client client(server.url("/x"));
        ASSERT_NE(client.c, nullptr);
        // Long enough for a loaded machine to answer; only the cut-short body waits it out.
        rtsp_set_reply_timeout(client.c, 2000);
        rtsp_decode_t* d = nullptr;
        EXPECT_EQ(rtsp_send_describe(client.c, nullptr, &d), c.result);
        if (c.retcode) {
            ASSERT_NE(d, nullptr);
            EXPECT_STREQ(d->retcode, c.retcode);
        } else {
            EXPECT_EQ(d, nullptr);
        }
        free_decode_response(d);
    }
}

TEST(RtspClient, ReplyBytesDecodeAlikeWholeOrInPieces)
{
    // The buffer holds a 2-byte interleaved frame on channel 1, a stray CRLF, a 200 reply with a
    // 5-byte body, then a 454 reply, so a cut can fall inside any of them.
    const std::string stream = std::string("$\x01\x00\x02", 4) + "ab\r\n" +
                               "RTSP/1.0 200 OK\r\nCSeq: 1\r\nContent-Length: 5\r\n\r\nv=0\r\n" +
                               "RTSP/1.0 454 Session Not Found\r\nCSeq: 2\r\n\r\n";
    // Every split point from 0 to the full size is tried. The prefix is taken first, then the rest
    // is appended and taken again, and the result must match taking the whole buffer at once.
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
        SCOPED_TRACE(cut);
        std::string pending = stream.substr(0, cut);
        std::vector<std::string> codes;
        rtsp_decode_t* d = nullptr;
        auto takeAll = [&] {
            int rc;
            // rtsp_take_reply removes what it consumes from pending and returns one decode per
            // complete reply. Once no complete reply is left, it returns RTSP_REPLY_INCOMPLETE and
            // leaves d null.
            while ((rc = rtsp_take_reply(pending, &d)) == RTSP_RESPONSE_GOOD) {
                codes.push_back(d->retcode);
                if (codes.size() == 1)
                    EXPECT_STREQ(d->body, "v=0\r\n");
                free_decode_response(d);
            }
            EXPECT_EQ(d, nullptr);
            return rc;
        };
        // A prefix may hold zero, one or both replies, and taking from it still ends in an
        // incomplete-reply result, just as the full buffer does.
        EXPECT_EQ(takeAll(), RTSP_REPLY_INCOMPLETE);
        pending += stream.substr(cut);
        EXPECT_EQ(takeAll(), RTSP_REPLY_INCOMPLETE);
        EXPECT_EQ(codes, (std::vector<std::string>{"200", "454"}));
        // Nothing is left over, so the interleaved frame and the stray line break were consumed
        // too.
        EXPECT_TRUE(pending.empty());
    }
    std::string bad = "RTSP/1.0 2x0 OK\r\n\r\n";
    rtsp_decode_t* none = nullptr;
    // A malformed status line gives an error, not INCOMPLETE, and no decode.
    EXPECT_EQ(rtsp_take_reply(bad, &none), RTSP_RESPONSE_MALFORM_HEADER);
    EXPECT_EQ(none, nullptr);
}

TEST(RtspClient, UrlsAndConnections)
{
    ScriptedRtspServer server([](const std::string& req, int) { return ScriptedRtspServer::reply(req, "200 OK"); });
    // Rejected: a non-rtsp scheme, an empty or missing host, the ports 99999, 0 and 12a, a URL
    // carrying a CRLF that would inject a header, and a host under .invalid that cannot be
    // resolved. A URL with only a host and port and no path is accepted.
    const struct {
        std::string url;
        int err;
    } cases[] = {
        {"http://127.0.0.1/x", RTSP_RESPONSE_BAD_URL},
        {"rtsp://", RTSP_RESPONSE_BAD_URL},
        {"rtsp://:554/x", RTSP_RESPONSE_BAD_URL},
        {"rtsp://127.0.0.1:99999/x", RTSP_RESPONSE_BAD_URL},
        {"rtsp://127.0.0.1:0/x", RTSP_RESPONSE_BAD_URL},
        {"rtsp://127.0.0.1:12a/x", RTSP_RESPONSE_BAD_URL},
        {"rtsp://127.0.0.1/x\r\nX-Injected: 1", RTSP_RESPONSE_BAD_URL},
        {"rtsp://no-such-host.invalid/x", RTSP_RESPONSE_BAD_URL},
        {"rtsp://127.0.0.1:" + std::to_string(server.port()), RTSP_RESPONSE_GOOD},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        Client client(c.url);
        EXPECT_EQ(client.err, c.err);
        // A handle comes back exactly when the error is GOOD.
        EXPECT_EQ(client.c != nullptr, c.err == RTSP_RESPONSE_GOOD);
    }
    // Nobody listening: the connection is refused.
    int port = server.port();
    {
        // The probe server exists only for its ephemeral port. Leaving the block destroys it and
        // closes its listener, so a connection to that port is expected to be refused.
        ScriptedRtspServer probe([](const std::string&, int) { return std::string(); });
        port = probe.port();
    }
    Client refused("rtsp://127.0.0.1:" + std::to_string(port) + "/x");
    // Refusal is reported as a closed socket, not as a bad URL, and no handle is made.
    EXPECT_EQ(refused.c, nullptr);
    EXPECT_EQ(refused.err, RTSP_RESPONSE_CLOSED_SOCKET);
}

TEST(RtspClient, DefaultPortIs554)
{
    // Needs to bind port 554 on loopback, which usually requires privileges. The test fails rather
    // than skips when it cannot.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(554);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 1) != 0) {
        ::close(fd);
        GTEST_FAIL() << "port 554 cannot be bound here";
    }
    Client client("rtsp://127.0.0.1/clip");
    EXPECT_NE(client.c, nullptr);
    // rtsp_create_client connects during creation, so the listener becomes readable with nothing
    // accepted yet.
    pollfd p{fd, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 5000), 1);   // the connection is waiting on 554
    ::close(fd);
}

TEST(RtspClient, HeaderTextsWithLineBreaksAreRefused)
{
    ScriptedRtspServer server([](const std::string& req, int) { return ScriptedRtspServer::reply(req, "200 OK"); });
    Client client(server.url("/x"));
    ASSERT_NE(client.c, nullptr);
    rtsp_command_t cmd{};
    // A CR or LF in a header text or a URL is refused before anything is sent, so the server
    // records nothing.
    cmd.range = "npt=0-\r\nX-Injected: 1";
    EXPECT_EQ(rtsp_send_describe(client.c, &cmd, nullptr), RTSP_RESPONSE_MISSING_OR_BAD_PARAM);
    rtsp_session_t* s = nullptr;
    EXPECT_EQ(rtsp_send_setup(client.c, "rtsp://x/\ny", nullptr, &s, nullptr, 0), RTSP_RESPONSE_MISSING_OR_BAD_PARAM);
    EXPECT_TRUE(server.requests().empty());
}

TEST(RtspClient, LostConnectionGivesAnErrorNotASignal)
{
    ScriptedRtspServer server([](const std::string& req, int) { return ScriptedRtspServer::reply(req, "200 OK"); });
    // The server ends the connection with a reset right after answering.
    server.resetAfterAnswer = true;
    Client client(server.url("/x"));
    ASSERT_NE(client.c, nullptr);
    ASSERT_EQ(rtsp_send_describe(client.c, nullptr, nullptr), RTSP_RESPONSE_GOOD);
    ASSERT_TRUE(nettest::ScriptedRtspServer::cseqOf(server.requests()[0]) == "1");
    // The peer has reset the connection; writing to it must not raise SIGPIPE.
    for (int i = 0; i < 50 && server.closedConnections() == 0; ++i)
        usleep(10000);
    // Both codes are accepted: the client may find the dead socket on this call, or it may already
    // be on a new connection that gets an answer.
    int rc = rtsp_send_describe(client.c, nullptr, nullptr);
    EXPECT_TRUE(rc == RTSP_RESPONSE_CLOSED_SOCKET || rc == RTSP_RESPONSE_GOOD) << rc;
    // The client connects again for the next request.
    server.resetAfterAnswer = false;
    // Only GOOD passes here, so the connection the reset left dead must have been replaced before
    // this request went out.
    int again = rtsp_send_describe(client.c, nullptr, nullptr);
    EXPECT_EQ(again, RTSP_RESPONSE_GOOD);
}

TEST(RtspClient, SilentServerTimesOut)
{
    // A single space is not an empty answer, so the server keeps the connection open, yet it never
    // forms a reply. The 200 ms reply timeout must end the wait with a receive error.
    ScriptedRtspServer server([](const std::string&, int) { return std::string(" "); });
    Client client(server.url("/x"));
    ASSERT_NE(client.c, nullptr);
    rtsp_set_reply_timeout(client.c, 200);
    EXPECT_EQ(rtsp_send_describe(client.c, nullptr, nullptr), RTSP_RESPONSE_RECV_ERROR);
}

} // namespace

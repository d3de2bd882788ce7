// The streaming session against a scripted RTSP server. Each test picks free port ranges of its
// own for the client pairs and the server's: fixed ones meet whatever else runs on the machine
// (another player holds the default client ports while it plays a stream).
#include "platform/rtp/RTPSession.h"
#include "platform/sdp/sdp.h"
#include "player/net/CStreamSession.h"
#include "tests/platform/rtp/UdpTestPeer.h"
#include "tests/platform/rtsp/ScriptedRtspServer.h"
#include "tests/player/net/FrameSink.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

namespace {

using nettest::FrameSink;
using nettest::ScriptedRtspServer;


// The User-Agent header the session adds to every request; the expected requests below compare
// whole requests byte for byte, so this must match what the session sends exactly.
const char* kUa = "User-Agent: Cisco RTSP 1.0\r\n";

// Builds a two-medium description: the session-level lines come from session, then video with
// payload type 96, then audio with 97. Each medium is followed by its own control lines, and an
// empty string leaves that medium without a=control. Both media have port 0, because the ports
// come from SETUP.
std::string twoMedia(const std::string& session, const std::string& videoControl, const std::string& audioControl)
{
    std::string sdp = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=clip\r\nt=0 0\r\n" + session;
    sdp += "m=video 0 RTP/AVP 96\r\na=rtpmap:96 MP4V-ES/90000\r\na=fmtp:96 config=000001B0F5\r\n" + videoControl;
    sdp += "m=audio 0 RTP/AVP 97\r\na=rtpmap:97 mpeg4-generic/44100/2\r\na=fmtp:97 config=1210\r\n" + audioControl;
    return sdp;
}

// What the scripted server answers. By default there is a session-level control of *, a range of 0
// to 120.5 s, two tracks, and two accepted SETUPs that both name a server port pair.
struct Script {
    std::string describeStatus = "200 OK";
    // %URL is replaced in answer by the request URL, so by default the base is url + "/".
    std::string describeHeaders = "Content-Base: %URL/\r\n";
    std::string sdp = twoMedia("a=control:*\r\na=range:npt=0-120.5\r\n", "a=control:trackID=1\r\n",
                               "a=control:trackID=2\r\n");
    // Both vectors are indexed in SETUP order: 0 is video and 1 is audio. A SETUP past the end of
    // setupStatus gets 200 OK, and one past the end of serverPort gets no server_port.
    std::vector<std::string> setupStatus{"200 OK", "200 OK"};
    std::vector<bool> serverPort{true, true};
    std::string playStatus = "200 OK";        // PLAY and TEARDOWN of the whole stream
    std::string mediumPlayStatus = "200 OK";  // of one medium (its URL names a track)
    std::string sessionId = "12345678";
};

class RtspSession : public ::testing::Test {
protected:
    // Fresh ranges for every test, so the fixed expectations built from pair() and serverPort hold
    // whatever else holds ports.
    void SetUp() override
    {
        // Four client pairs (a taken pair moves the session to the next), two server pairs.
        const int client = nettest::freeEvenPortPair(4), served = nettest::freeEvenPortPair(2);
        // freeEvenPortPair gives a positive first port, or a value that is not positive when no
        // run of free pairs was found.
        ASSERT_GT(client, 0) << "no four free UDP port pairs in a row";
        ASSERT_GT(served, 0) << "no two free UDP port pairs in a row";
        // basePort goes to openUrl as the first client port: pair(0) is video's RTP/RTCP pair and
        // pair(2) is audio's, unless a taken pair moves them on.
        basePort = static_cast<uint16_t>(client);
        serverPort = served;
    }
    void TearDown() override
    {
        // The session goes first, so any closing request it sends still reaches a running server.
        CStreamSession::destroyInstance(session);
        session = nullptr;
        server.reset();
    }

    // Replacing the unique_ptr stops the previous server, so every case of a looping test gets a
    // new server with an empty request log. setups is not reset here, which is why the looping
    // tests reset it themselves.
    void serve(const Script& s)
    {
        script = s;
        server = std::make_unique<ScriptedRtspServer>([this](const std::string& req, int) { return answer(req); });
        url = server->url("/clip");
    }
    std::string answer(const std::string& req)
    {
        // Answers by method: DESCRIBE, SETUP, PLAY/TEARDOWN, and a plain 200 OK for any other
        // method.
        std::string m = ScriptedRtspServer::methodOf(req);
        if (m == "DESCRIBE") {
            std::string h = script.describeHeaders;
            // Each pass searches again from the start, which is enough because url itself contains
            // no %URL.
            for (size_t p; (p = h.find("%URL")) != std::string::npos;)
                h.replace(p, 4, url);
            return ScriptedRtspServer::reply(req, script.describeStatus, h + "Content-Type: application/sdp\r\n",
                                             script.sdp);
        }
        if (m == "SETUP") {
            // k counts SETUPs across this server's lifetime: 0 for the first, 1 for the second.
            size_t k = setups++;
            // Echoes the client's own Transport value; 11 is the length of "Transport: ".
            std::string transport = req.substr(req.find("Transport: ") + 11);
            transport = transport.substr(0, transport.find("\r\n"));
            // Pair k is serverPort + 2k and the port after it. For example, with serverPort 40000,
            // video gets 40000-40001 and audio gets 40002-40003, which matches stream->port in the
            // tests.
            if (k < script.serverPort.size() && script.serverPort[k])
                transport += ";server_port=" + std::to_string(serverPort + 2 * k) + "-" +
                             std::to_string(serverPort + 2 * k + 1);
            return ScriptedRtspServer::reply(req, k < script.setupStatus.size() ? script.setupStatus[k] : "200 OK",
                                             "Session: " + script.sessionId + ";timeout=60\r\nTransport: " +
                                                 transport + "\r\n");
        }
        // Looks only at the request line. A URL naming a trackID gets mediumPlayStatus, and any
        // other URL, including streamid ones, gets playStatus.
        const bool medium = req.substr(0, req.find("\r\n")).find("track") != std::string::npos;
        if (m == "PLAY" || m == "TEARDOWN")
            return ScriptedRtspServer::reply(req, medium ? script.mediumPlayStatus : script.playStatus,
                                             "Session: " + script.sessionId + "\r\n");
        return ScriptedRtspServer::reply(req, "200 OK");
    }

    int open()
    {
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
        // returning void. The status of openUrl is returned so that tests can check failure codes.
        EXPECT_EQ(CStreamSession::createInstance(&session, FrameSink::onFrame, FrameSink::onAlloc, FrameSink::onData,
                                                 &sink),
                  0);
        return session->openUrl(url.c_str(), basePort);
    }
    std::vector<CMediaNode*> nodes()
    {
        // Walks the media list through next in description order, so with twoMedia index 0 is
        // video and index 1 is audio, unless a medium was dropped.
        std::vector<CMediaNode*> out;
        CMediaNode* n = nullptr;
        session->getMediaList(&n);
        for (; n; n = n->next)
            out.push_back(n);
        return out;
    }
    void addAll()
    {
        for (CMediaNode* n : nodes())
            ASSERT_EQ(session->addStream(n), 0);
    }
    std::vector<std::string> requests() { return server->requests(); }

    // "P-P+1" for the client pair `offset` ports above the first.
    std::string pair(int offset) const
    {
        return std::to_string(basePort + offset) + "-" + std::to_string(basePort + offset + 1);
    }
    uint16_t basePort = 0;
    int serverPort = 0;   // the server's pairs, on loopback
    FrameSink sink;
    Script script;
    std::unique_ptr<ScriptedRtspServer> server;
    std::string url;
    CStreamSession* session = nullptr;
    // Number of SETUPs answered, read by answer as the index into the Script vectors.
    size_t setups = 0;
};

TEST_F(RtspSession, AggregateRequestsAreExact)
{
    serve(Script{});
    ASSERT_EQ(open(), 0);
    // The session-level a=control:* makes aggregate control available.
    EXPECT_TRUE(session->isAggregateAvailable());
    EXPECT_FALSE(session->isSdpOnly());
    addAll();
    ASSERT_EQ(session->setAggregate(1), 0);
    ASSERT_EQ(session->setup(nullptr), 0);
    ASSERT_EQ(session->play(), 0);
    // Once playing, switching aggregate off is refused: the test expects 5000001 rather than 0.
    EXPECT_EQ(session->setAggregate(0), 5000001);
    auto n = nodes();
    // The server ports named in the SETUP replies become the streams' ports: video gets the first
    // pair and audio gets the second.
    EXPECT_EQ(n[0]->stream->port, serverPort);
    EXPECT_EQ(n[1]->stream->port, serverPort + 2);

    // Only the server's RTP port is accepted on the video pair.
    nettest::UdpSender fromServer, stranger;
    ASSERT_TRUE(fromServer.bindTo(serverPort));
    // The stranger sends from an ephemeral port and fromServer from serverPort. Both packets have
    // the marker set, so each is a frame on its own, and only payload {2} may reach the sink.
    ASSERT_TRUE(stranger.send(nettest::rtpPacket(96, 1, 0, 5, true, {1}), basePort));
    ASSERT_TRUE(fromServer.send(nettest::rtpPacket(96, 2, 0, 5, true, {2}), basePort));
    ASSERT_TRUE(nettest::waitFor([&] { return sink.count() == 1; }));
    EXPECT_EQ(sink.frames()[0].bytes, nettest::Bytes{2});
    EXPECT_EQ(n[0]->getRecvCount(), 1);

    // Closing says BYE to the server's RTCP port: the destination is the server's port pair.
    nettest::UdpSender serverRtcp;
    ASSERT_TRUE(serverRtcp.bindTo(serverPort + 1));
    ASSERT_EQ(session->close(), 0);
    bool bye = false;
    // Walks a compound RTCP datagram. The 16-bit length in bytes 2 and 3 counts 32-bit words minus
    // one, so the next packet starts at i + 4 × (length + 1). Byte 1 is the packet type, and 203
    // is BYE.
    nettest::waitFor([&] {
        uint8_t buf[1500];
        ssize_t n;
        while ((n = ::recv(serverRtcp.fd(), buf, sizeof buf, MSG_DONTWAIT)) > 0)
            for (ssize_t i = 0; i + 4 <= n; i += 4 * (((buf[i + 2] << 8) | buf[i + 3]) + 1))
                bye = bye || buf[i + 1] == 203;
        return bye;
    }, 2000);
    EXPECT_TRUE(bye);
    auto r = requests();
    // The five requests are DESCRIBE, the two SETUPs, PLAY and TEARDOWN.
    ASSERT_EQ(r.size(), 5u);
    const std::string base = url + "/";
    EXPECT_EQ(r[0], "DESCRIBE " + url + " RTSP/1.0\r\nCSeq: 1\r\nAccept: application/sdp\r\n" + kUa + "\r\n");
    // The first SETUP carries no Session header; the second repeats the id from the first reply.
    EXPECT_EQ(r[1], "SETUP " + base + "trackID=1 RTSP/1.0\r\nCSeq: 2\r\nAccept: application/sdp\r\n"
                    "Transport: RTP/AVP;unicast;client_port=" + pair(0) + "\r\n" + kUa + "\r\n");
    EXPECT_EQ(r[2], "SETUP " + base + "trackID=2 RTSP/1.0\r\nCSeq: 3\r\nAccept: application/sdp\r\n"
                    "Transport: RTP/AVP;unicast;client_port=" + pair(2) + "\r\nSession: 12345678\r\n" + kUa + "\r\n");
    // Aggregate PLAY goes to the request URL, because control * resolves to it. The range comes
    // from a=range, written with six decimals.
    EXPECT_EQ(r[3], "PLAY " + url + " RTSP/1.0\r\nCSeq: 4\r\nAccept: application/sdp\r\n"
                    "Range: npt=0.000000-120.500000\r\nSession: 12345678\r\n" + kUa + "\r\n");
    EXPECT_EQ(r[4], "TEARDOWN " + url + " RTSP/1.0\r\nCSeq: 5\r\nSession: 12345678\r\n" + kUa + "\r\n");
}

TEST_F(RtspSession, TakenPortMovesToTheNextPairs)
{
    RTPSession holder;
    // The holder takes basePort, so the video pair moves to pair(2) and audio then takes pair(4).
    ASSERT_EQ(holder.Create(basePort, 0, 0), 0);
    serve(Script{});
    ASSERT_EQ(open(), 0);
    addAll();
    ASSERT_EQ(session->setup(nullptr), 0);
    auto r = requests();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_NE(r[1].find("client_port=" + pair(2) + "\r\n"), std::string::npos) << r[1];
    EXPECT_NE(r[2].find("client_port=" + pair(4) + "\r\n"), std::string::npos) << r[2];
    EXPECT_EQ(session->getVideoSession()->GetLocalPortBase(), basePort + 2);
    EXPECT_EQ(session->getAudioSession()->GetLocalPortBase(), basePort + 4);
}

TEST_F(RtspSession, ControlUrls)
{
    const struct {
        const char* name;
        std::string headers;
        std::string videoControl;
        // This expectation may start with %URL, because the real URL is known only after serve
        // picks the server's port.
        std::string videoUrl;   // %URL: the request URL
    } cases[] = {
        {"relative under Content-Base", "Content-Base: rtsp://h/clip/\r\n", "trackID=1", "rtsp://h/clip/trackID=1"},
        {"absolute control", "Content-Base: rtsp://h/clip/\r\n", "rtsp://h/clip/trackID=2",
         "rtsp://h/clip/trackID=2"},
        {"absolute in capitals", "Content-Base: rtsp://h/clip/\r\n", "RTSP://h/other/1", "RTSP://h/other/1"},
        {"Content-Location only", "Content-Location: rtsp://h/loc/\r\n", "trackID=1", "rtsp://h/loc/trackID=1"},
        {"base wins over location", "Content-Location: rtsp://h/loc/\r\nContent-Base: rtsp://h/base/\r\n", "x",
         "rtsp://h/base/x"},
        {"a / between base and control", "Content-Base: rtsp://h/clip\r\n", "trackID=1", "rtsp://h/clip/trackID=1"},
        {"one / where both have one", "Content-Base: rtsp://h/clip/\r\n", "/trackID=1", "rtsp://h/clip/trackID=1"},
        {"* is the base itself", "Content-Base: rtsp://h/clip/\r\n", "*", "rtsp://h/clip/"},
        {"neither: the request URL is the base", "", "streamid=0", "%URL/streamid=0"},
        {"neither, *", "", "*", "%URL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Script s;
        s.describeHeaders = c.headers;
        s.sdp = twoMedia("a=control:*\r\n", "a=control:" + c.videoControl + "\r\n", "a=control:trackID=2\r\n");
        serve(s);
        ASSERT_EQ(open(), 0);
        auto n = nodes();
        ASSERT_EQ(n.size(), 2u);
        std::string want = c.videoUrl;
        // Replaces only a leading %URL.
        if (want.rfind("%URL", 0) == 0)
            want.replace(0, 4, url);
        EXPECT_STREQ(n[0]->medium->control_string, want.c_str());
        // The session-level control URL becomes the request URL.
        EXPECT_STREQ(session->getDescription()->control_string, url.c_str());
        // Each case opens its own session against its own server.
        CStreamSession::destroyInstance(session);
        session = nullptr;
    }
}

// A relay passing on ffmpeg's description: no Content-Base, no session-level control, relative
// controls without a "/". One RTSP session holds both media; PLAY and TEARDOWN go to the URL that
// was described.
TEST_F(RtspSession, WithoutBaseOrSessionControlOneSessionPlaysBothMedia)
{
    Script s;
    s.describeHeaders = "";
    s.sessionId = "9b2b876a-8496-44e8-8f3f-a3045607ea0f";
    s.sdp = twoMedia("", "a=control:streamid=0\r\n", "a=control:streamid=1\r\n");
    serve(s);
    ASSERT_EQ(open(), 0);
    EXPECT_FALSE(session->isAggregateAvailable());
    // Without a session-level control, asking for aggregate control is refused with 5000003.
    EXPECT_EQ(session->setAggregate(1), 5000003);
    addAll();
    ASSERT_EQ(session->setup(nullptr), 0);
    ASSERT_EQ(session->play(), 0);
    CStreamSession::destroyInstance(session);   // closes, with TEARDOWN
    session = nullptr;
    auto r = requests();
    ASSERT_EQ(r.size(), 5u);
    const std::string id = "Session: " + s.sessionId + "\r\n";
    EXPECT_EQ(r[1], "SETUP " + url + "/streamid=0 RTSP/1.0\r\nCSeq: 2\r\nAccept: application/sdp\r\n"
                    "Transport: RTP/AVP;unicast;client_port=" + pair(0) + "\r\n" + kUa + "\r\n");
    EXPECT_EQ(r[2], "SETUP " + url + "/streamid=1 RTSP/1.0\r\nCSeq: 3\r\nAccept: application/sdp\r\n"
                    "Transport: RTP/AVP;unicast;client_port=" + pair(2) + "\r\n" + id + kUa + "\r\n");
    // No a=range, so PLAY asks from 0.0 on. Both PLAY and TEARDOWN carry the long session id as
    // given.
    EXPECT_EQ(r[3], "PLAY " + url + " RTSP/1.0\r\nCSeq: 4\r\nAccept: application/sdp\r\n"
                    "Range: npt=0.0-\r\n" + id + kUa + "\r\n");
    // TEARDOWN, unlike the other requests, carries no Accept header.
    EXPECT_EQ(r[4], "TEARDOWN " + url + " RTSP/1.0\r\nCSeq: 5\r\n" + id + kUa + "\r\n");
}

// A server that refuses PLAY and TEARDOWN for the whole stream with 455, 459 or 460 gets them
// for each medium instead, in the one session; any other refusal fails the PLAY as it is.
TEST_F(RtspSession, PlayAndTeardownFallBackToEachMediumWhereTheWholeStreamIsRefused)
{
    const struct {
        const char* status;
        bool perMedium;
        bool aggregate;   // the description has a session-level control
    } cases[] = {
        {"455 Method Not Valid in This State", true, true},
        {"459 Aggregate Operation Not Allowed", true, true},
        {"460 Only Aggregate Operation Allowed", true, false},
        {"454 Session Not Found", false, true},
        {"404 Not Found", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        Script s;
        s.playStatus = c.status;
        if (!c.aggregate)
            s.sdp = twoMedia("", "a=control:trackID=1\r\n", "a=control:trackID=2\r\n");
        serve(s);
        // serve does not reset setups, so without this the second case would index past the Script
        // vectors.
        setups = 0;
        ASSERT_EQ(open(), 0);
        addAll();
        if (c.aggregate) {
            ASSERT_EQ(session->setAggregate(1), 0);
        }
        ASSERT_EQ(session->setup(nullptr), 0);
        const std::string base = url + "/";
        // Without a session-level control, the whole-stream requests go to the base (url + "/")
        // instead of the request URL.
        const std::string whole = c.aggregate ? url : base;   // the request URL, or the base
        if (!c.perMedium) {
            // A refused reply comes back as 11000000 + RTSP_RESPONSE_BAD, and the session is left
            // not playing.
            EXPECT_EQ(session->play(), 11000000 + RTSP_RESPONSE_BAD);
            EXPECT_FALSE(session->isPlaying());
            CStreamSession::destroyInstance(session);
            session = nullptr;
            auto r = requests();
            ASSERT_EQ(r.size(), 5u);
            EXPECT_EQ(r[3].rfind("PLAY " + whole + " RTSP/1.0\r\n", 0), 0u) << r[3];
            EXPECT_EQ(r[4].rfind("TEARDOWN " + whole + " RTSP/1.0\r\n", 0), 0u) << r[4];
            continue;
        }
        ASSERT_EQ(session->play(), 0);
        EXPECT_TRUE(session->isPlaying());
        CStreamSession::destroyInstance(session);
        session = nullptr;
        auto r = requests();
        // Nine requests: DESCRIBE, two SETUPs, PLAY of the whole stream, two per-medium PLAYs,
        // TEARDOWN of the whole stream, and two per-medium TEARDOWNs. The trackID URLs get
        // mediumPlayStatus, which is 200 OK.
        ASSERT_EQ(r.size(), 9u);
        const char* methods[] = {"PLAY", "PLAY", "PLAY", "TEARDOWN", "TEARDOWN", "TEARDOWN"};
        const std::string urls[] = {whole, base + "trackID=1", base + "trackID=2",
                                    whole, base + "trackID=1", base + "trackID=2"};
        for (int i = 0; i < 6; ++i) {
            const std::string& q = r[3 + i];
            EXPECT_EQ(q.rfind(std::string(methods[i]) + " " + urls[i] + " RTSP/1.0\r\n", 0), 0u) << q;
            EXPECT_NE(q.find("\r\nSession: 12345678\r\n"), std::string::npos) << q;
            // Only the PLAY requests, i < 3, carry a Range.
            EXPECT_EQ(q.find("Range:") != std::string::npos, i < 3) << q;
        }
    }
}

TEST_F(RtspSession, MediaWithoutControlAreNotPlayedOverRtsp)
{
    Script s;
    s.sdp = twoMedia("", "", "a=control:trackID=2\r\n");
    serve(s);
    ASSERT_EQ(open(), 0);
    auto n = nodes();
    // The video medium has no a=control and is dropped, leaving only audio, whose kind is 1.
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0]->getMediaKind(), 1);
}

TEST_F(RtspSession, FailureRepliesGiveLibraryCodes)
{
    {
        Script s;
        s.describeStatus = "404 Not Found";
        serve(s);
        EXPECT_EQ(open(), 11000000 + RTSP_RESPONSE_BAD);
        // After the failed DESCRIBE the session closes its connection.
        EXPECT_TRUE(nettest::waitFor([&] { return server->closedConnections() == 1; }));
        CStreamSession::destroyInstance(session);
        session = nullptr;
    }
    {
        Script s;
        s.sdp = "this is not a description";
        serve(s);
        // A body with no session description gives 12000000 + ESDP_NO_SESSION.
        EXPECT_EQ(open(), 12000000 + ESDP_NO_SESSION);
        EXPECT_TRUE(nettest::waitFor([&] { return server->closedConnections() == 1; }));
        CStreamSession::destroyInstance(session);
        session = nullptr;
    }
    {
        Script s;
        // One entry, so the first SETUP is refused. Setup stops there after two requests: DESCRIBE
        // and one SETUP.
        s.setupStatus = {"454 Session Not Found"};
        serve(s);
        ASSERT_EQ(open(), 0);
        addAll();
        EXPECT_EQ(session->setup(nullptr), 11000000 + RTSP_RESPONSE_BAD);
        EXPECT_EQ(requests().size(), 2u);
        CStreamSession::destroyInstance(session);   // no RTSP session: no TEARDOWN
        session = nullptr;
        EXPECT_EQ(requests().size(), 2u);
    }
    {
        Script s;
        s.playStatus = "454 Session Not Found";
        serve(s);
        ASSERT_EQ(open(), 0);
        addAll();
        ASSERT_EQ(session->setAggregate(1), 0);
        ASSERT_EQ(session->setup(nullptr), 0);
        // 454 is not one of the statuses that trigger per-medium fallback, so aggregate PLAY fails
        // as it is.
        EXPECT_EQ(session->play(), 11000000 + RTSP_RESPONSE_BAD);
        EXPECT_FALSE(session->isPlaying());
    }
}

TEST_F(RtspSession, ReplyWithoutServerPortStillSetsUpTheOtherMedia)
{
    Script s;
    s.serverPort = {false, true};
    serve(s);
    ASSERT_EQ(open(), 0);
    addAll();
    ASSERT_EQ(session->setAggregate(1), 0);
    ASSERT_EQ(session->setup(nullptr), 0);
    ASSERT_EQ(session->play(), 0);
    auto n = nodes();
    // A reply without server_port leaves the stream's port at -1.
    EXPECT_EQ(n[0]->stream->port, -1);
    EXPECT_EQ(n[1]->stream->port, serverPort + 2);
    // The session is still alive, so no TEARDOWN has been sent yet.
    EXPECT_EQ(requests().size(), 4u);   // DESCRIBE, two SETUPs, PLAY
    // Any port of the server is accepted on the medium without a server port.
    nettest::UdpSender any;
    // Sent from an ephemeral port; the video medium has no server port to check it against, so it
    // is accepted.
    ASSERT_TRUE(any.send(nettest::rtpPacket(96, 1, 0, 5, true, {1}), basePort));
    ASSERT_TRUE(nettest::waitFor([&] { return sink.count() == 1; }));
}

TEST_F(RtspSession, PlayRange)
{
    const struct {
        std::string sessionLines;
        std::string range;
    } cases[] = {
        {"a=control:*\r\na=range:npt=0-120.5\r\n", "npt=0.000000-120.500000"},
        {"a=control:*\r\na=range:npt=5-\r\n", "npt=5.000000-"},
        {"a=control:*\r\na=range:npt=now-\r\n", "npt=0.000000-"},
        {"a=control:*\r\na=range:smpte=0:00:00-0:01:00\r\n", "npt=0.0-"},
        {"a=control:*\r\n", "npt=0.0-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sessionLines);
        Script s;
        s.sdp = twoMedia(c.sessionLines, "a=control:trackID=1\r\n", "a=control:trackID=2\r\n");
        serve(s);
        // Reset because serve keeps the count from the previous case.
        setups = 0;
        ASSERT_EQ(open(), 0);
        addAll();
        ASSERT_EQ(session->setAggregate(1), 0);
        ASSERT_EQ(session->setup(nullptr), 0);
        ASSERT_EQ(session->play(), 0);
        auto r = requests();
        ASSERT_EQ(r.size(), 4u);
        EXPECT_NE(r[3].find("\r\nRange: " + c.range + "\r\n"), std::string::npos) << r[3];
        CStreamSession::destroyInstance(session);
        session = nullptr;
    }
}

} // namespace

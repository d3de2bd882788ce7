/*
 * Runs RTPSession against real loopback datagrams built with the nettest helpers. Each test gets a
 * fresh session from SetUp on an even port found by freeEvenPortPair; the session takes RTP on
 * that port and RTCP on the next one. Nothing is received until the test calls PollData, so every
 * wait is a waitFor loop that polls and then walks the sources. Packets returned by GetNextPacket
 * belong to the caller, which deletes them either through unique_ptr or directly.
 */
#include "platform/rtp/RTPSession.h"
#include "tests/platform/rtp/UdpTestPeer.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using nettest::Bytes;

// Polls until the session holds count packets of its first source with data.
std::vector<std::unique_ptr<RTPPacket>> collect(RTPSession& s, size_t count)
{
    std::vector<std::unique_ptr<RTPPacket>> out;
    nettest::waitFor([&] {
        s.PollData();
        // Each pass moves to the first source with data and drains it. A pass that finds no such
        // source adds nothing and simply polls again.
        if (s.GotoFirstSourceWithData())
            while (RTPPacket* p = s.GetNextPacket())
                out.emplace_back(p);
        // When waitFor gives up after its 5 s default, whatever was gathered is still returned, so
        // callers check the size themselves instead of trusting count.
        return out.size() >= count;
    });
    return out;
}

class RtpSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion in SetUp stops the test before its body runs, so test bodies can rely
        // on an active session bound to port and port + 1.
        port = nettest::freeEvenPortPair();
        ASSERT_GT(port, 0);
        ASSERT_EQ(session.Create(port, INADDR_LOOPBACK, 0), 0);
    }
    int port = 0;
    RTPSession session;
};

TEST_F(RtpSessionTest, CreateReportsPortsInUseOddPortsAndSecondCreate)
{
    EXPECT_TRUE(session.IsActive());
    EXPECT_EQ(session.GetLocalPortBase(), port);
    // A second Create on a live session is refused and does not rebind.
    EXPECT_EQ(session.Create(port), ERR_RTP_CONNALREADYCREATED);
    RTPSession other;
    // other never binds anything: port is held by session, port + 1 is odd, and 65536 is past the
    // 16-bit port range. Each Create fails with its own error, and other stays inactive.
    EXPECT_EQ(other.Create(port), ERR_RTP_CANTBINDSOCKET);
    EXPECT_EQ(other.Create(port + 1), ERR_RTP_PORTBASENOTEVEN);
    EXPECT_EQ(other.Create(65536), ERR_RTP_INVALIDPORT);
    EXPECT_FALSE(other.IsActive());
    // Calls on a session that was never created fail before any address check. A created session
    // refuses a non-multicast address.
    EXPECT_EQ(other.PollData(), ERR_RTP_SESSIONNOTCREATED);
    EXPECT_EQ(other.JoinMulticastGroup(0xEF010203), ERR_RTP_SESSIONNOTCREATED);
    EXPECT_EQ(session.JoinMulticastGroup(0x7F000001), ERR_RTP_NOTMULTICASTADDRESS);
}

TEST_F(RtpSessionTest, AcceptListAdmitsOnlyListedSenders)
{
    nettest::UdpSender listed, other;
    int listedPort = nettest::freeEvenPortPair();
    // The listed sender is bound to a known port because the accept entry names both the loopback
    // address and that port. The unbound other sender gets a kernel-chosen port, so it is not on
    // the list.
    ASSERT_TRUE(listed.bindTo(listedPort));
    ASSERT_EQ(session.SetReceiveMode(RECEIVEMODE_ACCEPTSOME), 0);
    ASSERT_EQ(session.AddToAcceptList(INADDR_LOOPBACK, false, listedPort), 0);
    // Adding the same entry twice is rejected, so the list holds it only once.
    EXPECT_EQ(session.AddToAcceptList(INADDR_LOOPBACK, false, listedPort), ERR_RTP_ADDRESSALREADYINLIST);
    // The unlisted packet (SSRC 7) is sent first. Only the listed one (SSRC 8) may come through.
    ASSERT_TRUE(other.send(nettest::rtpPacket(96, 1, 0, 7, false, {1}), port));
    ASSERT_TRUE(listed.send(nettest::rtpPacket(96, 2, 0, 8, true, {2}), port));
    auto packets = collect(session, 1);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0]->GetSSRC(), 8u);
    // PollData may count the rejection in a later call than the one that delivered SSRC 8, so the
    // count is polled for separately.
    EXPECT_TRUE(nettest::waitFor([&] { session.PollData(); return session.GetRejectedCount() == 1; }));
}

TEST_F(RtpSessionTest, MalformedDatagramsAreCountedAndDropped)
{
    nettest::UdpSender s;
    // The first three datagrams are malformed: two go to the RTP port and one to the RTCP port.
    // The fourth is a well-formed RTP packet with sequence 9 and no payload, and it is the only
    // thing delivered.
    ASSERT_TRUE(s.send(Bytes{0x80, 0x60, 0, 1}, port));
    ASSERT_TRUE(s.send(Bytes{0x90, 0x60, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0xFF, 0xFF}, port));
    ASSERT_TRUE(s.send(Bytes{0x80, 200, 0, 40}, port + 1));
    ASSERT_TRUE(s.send(nettest::rtpPacket(96, 9, 0, 3, true, {}), port));
    auto packets = collect(session, 1);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0]->GetSequenceNumber(), 9);
    // All three malformed datagrams are counted as invalid, across both ports.
    EXPECT_EQ(session.GetInvalidCount(), 3u);
}

TEST_F(RtpSessionTest, PacketsCarryExtendedSequenceNumbersPerSource)
{
    nettest::UdpSender s;
    for (uint16_t seq : {65534, 65535, 0, 1})
        ASSERT_TRUE(s.send(nettest::rtpPacket(96, seq, 0, 1, false, {}), port));
    auto packets = collect(session, 4);
    ASSERT_EQ(packets.size(), 4u);
    // Sequence 0 after 65535 starts a new cycle, so the extended numbers continue as 65536 and
    // 65537 instead of dropping back.
    EXPECT_EQ(packets[0]->GetExtendedSequenceNumber(), 65534u);
    EXPECT_EQ(packets[2]->GetExtendedSequenceNumber(), 65536u);
    EXPECT_EQ(packets[3]->GetExtendedSequenceNumber(), 65537u);
}

TEST_F(RtpSessionTest, SenderReportIsKeptForItsSource)
{
    nettest::UdpSender s;
    // The sender report reaches the RTCP port before any RTP. The RTP packet that follows carries
    // the same SSRC 42, which gives the source data so GotoFirstSourceWithData can find it.
    ASSERT_TRUE(s.send(nettest::rtcpSenderReport(42, 3900000000u, 0x40000000u, 123456), port + 1));
    ASSERT_TRUE(s.send(nettest::rtpPacket(96, 1, 0, 42, true, {}), port));
    ASSERT_TRUE(nettest::waitFor([&] { session.PollData(); return session.GotoFirstSourceWithData(); }));
    RTPSourceData* src = session.GetCurrentSourceInfo();
    ASSERT_NE(src, nullptr);
    EXPECT_EQ(src->GetSSRC(), 42u);
    EXPECT_TRUE(src->SR_HasInfo());
    EXPECT_EQ(src->SR_GetNTPMSW(), 3900000000u);
    EXPECT_EQ(src->SR_GetNTPLSW(), 0x40000000u);
    EXPECT_EQ(src->SR_GetRTPTimestamp(), 123456u);
    // Deleting the single packet empties the source's queue, so the next call returns null.
    delete session.GetNextPacket();
    EXPECT_EQ(session.GetNextPacket(), nullptr);
}

TEST_F(RtpSessionTest, ReceiverReportsAndByeGoToTheDestinationRtcpPort)
{
    int serverPort = nettest::freeEvenPortPair();
    ASSERT_GT(serverPort, 0);
    nettest::UdpSender serverRtp, serverRtcp;
    // Both server sockets are bound. RTP sent from serverPort is the source the report describes,
    // and serverPort + 1 is where the reports must arrive.
    ASSERT_TRUE(serverRtp.bindTo(serverPort));
    ASSERT_TRUE(serverRtcp.bindTo(serverPort + 1));
    ASSERT_EQ(session.AddDestination(INADDR_LOOPBACK, serverPort), 0);
    session.SetRTCPInterval(std::chrono::milliseconds(0));
    // Sequence 12 is skipped, so the report on SSRC 77 should show one packet lost and 13 as the
    // highest sequence number.
    for (uint16_t seq : {10, 11, 13})
        ASSERT_TRUE(serverRtp.send(nettest::rtpPacket(96, seq, 0, 77, false, {}), port));
    collect(session, 3);
    session.PollData();   // sends a report at once with a zero interval

    // Reads one datagram from the server's RTCP socket without blocking, retrying through waitFor.
    // On success, out is shrunk to the received size.
    auto receive = [&](Bytes& out) {
        out.assign(2048, 0);
        bool got = nettest::waitFor([&] {
            ssize_t n = ::recv(serverRtcp.fd(), out.data(), out.size(), MSG_DONTWAIT);
            if (n > 0) {
                out.resize(static_cast<size_t>(n));
                return true;
            }
            return false;
        });
        return got;
    };
    Bytes rr;
    ASSERT_TRUE(receive(rr));
    // 32 bytes is the 8-byte receiver report header plus one 24-byte report block.
    ASSERT_GE(rr.size(), 32u);
    EXPECT_EQ(rr[0], 0x81);   // one report block
    EXPECT_EQ(rr[1], 201);
    // Reads big-endian words. Offset 4 holds the reporter's SSRC, 8 the reported source, 12 the
    // fraction-lost byte followed by the 24-bit cumulative loss, and 16 the extended highest
    // sequence.
    auto be32 = [&](size_t at) {
        return (uint32_t(rr[at]) << 24) | (uint32_t(rr[at + 1]) << 16) | (uint32_t(rr[at + 2]) << 8) | rr[at + 3];
    };
    EXPECT_EQ(be32(4), session.GetLocalSSRC());
    EXPECT_EQ(be32(8), 77u);
    EXPECT_EQ(be32(12) & 0xFFFFFF, 1u);   // one packet lost
    EXPECT_EQ(be32(16), 13u);             // highest sequence number
    // Further reports may come first; the BYE follows on destroy.
    session.Destroy();
    bool sawBye = false;
    Bytes pkt;
    while (!sawBye && receive(pkt)) {
        // A datagram may be a compound RTCP packet. The loop steps through its parts by each
        // part's length field, which counts 32-bit words minus one, so a length of 6 means 28
        // bytes.
        for (size_t i = 0; i + 4 <= pkt.size();) {
            // 203 is the RTCP BYE packet type.
            if (pkt[i + 1] == 203)
                sawBye = true;
            i += 4 * ((size_t(pkt[i + 2]) << 8 | pkt[i + 3]) + 1);
        }
    }
    EXPECT_TRUE(sawBye);
    EXPECT_FALSE(session.IsActive());
}

} // namespace
